/*
 * Maps the URL of an asset to a file below a folder and refuses paths that could lead out of it.
 * get_CM_Path_From_URL hands the URL to localFileForURL, which cleans and unescapes the path and
 * lets safeChildFile walk it segment by segment. An empty juce::File means refusal at each level,
 * so a caller must test for it.
 */
#include "online/StoreAssetPaths.h"

#include "globals/globals.h"

namespace gl::online
{
juce::String fileNameProblem (const juce::String& name)
{
    if (name.isEmpty())
        return "it is empty";
    if (name == "." || name == "..")
        return "it names a folder";
    if (name.startsWithChar ('~'))
        return "it starts with \"~\"";

    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f)
            return "it holds a control character";
        if (c == '/' || c == '\\')
            return "it holds \"/\" or \"\\\"";
    }
    return {};
}

bool isSafeFileName (const juce::String& name)
{
    return fileNameProblem (name).isEmpty();
}

juce::File safeChildFile (const juce::File& folder, const juce::String& relativePath)
{
    if (folder == juce::File() || relativePath.isEmpty())
        return {};

    auto result = folder;
    int start = 0;
    for (;;)
    {
        // For "a/b" the first pass takes "a" and moves start to 2; the second finds no slash and
        // takes "b". A trailing slash leaves an empty last segment, which is refused.
        const int end = relativePath.indexOfChar (start, '/');
        const auto segment = relativePath.substring (start, end < 0 ? relativePath.length() : end);
        if (!isSafeFileName (segment))
            return {};
        result = result.getChildFile (segment);
        if (end < 0)
            break;
        start = end + 1;
    }

    return result.isAChildOf (folder) ? result : juce::File();
}

juce::File localFileForURL (const juce::URL& url, const juce::File& folder)
{
    // Cleaning comes before unescaping, so an escaped backslash ("%5C") does not become a
    // separator but reaches the segment check and is refused.
    const auto escaped = cleanFilePath (url.getSubPath (false));
    // An escaped NUL would end the unescaped text early and shorten the name.
    if (escaped.contains ("%00"))
        return {};
    return safeChildFile (folder, juce::URL::removeEscapeChars (escaped));
}
} // namespace gl::online

juce::String cleanFilePath (juce::String path)
{
    return path.replace ("\\", "/").replace ("//", "/").replace ("C:/", "/");
}

juce::File get_CM_Path_From_URL (juce::URL url)
{
    const auto candidate = gl::online::localFileForURL (url, downloadDirectory);
    if (candidate == juce::File() || !candidate.getFullPathName().endsWith ("_p.mp3"))
        return candidate;

    const auto name = candidate.getFileNameWithoutExtension();
    // "song_p.mp3" has the name "song_p" and the stem "song", so "song.wav" is tried first.
    const auto stem = name.length() > 2 ? name.dropLastCharacters (2) : juce::String();

    for (auto extension : {".wav", ".aif", ".aiff", ".flac", ".mp3"})
    {
        const auto full = candidate.getSiblingFile (stem + extension);
        if (full.existsAsFile())
            return full;
    }
    return candidate;
}
