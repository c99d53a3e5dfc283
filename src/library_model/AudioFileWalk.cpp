/*
 * Finds audio files below a list of folders and measures single ones. A walk keeps a stack of
 * listed folders: next takes a root when the stack is empty, enter lists one folder and pushes it,
 * and next then hands out that folder's files before going down into its subfolders, depth first.
 * Each folder owns a slice of the 0 to 1 progress range. Both the walk and probeAudioFile ask the
 * file system for the link-resolved type.
 */
#include "library_model/AudioFileWalk.h"

#include <filesystem>

namespace gl::library
{
juce::String audioWildcards (juce::AudioFormatManager& formats)
{
    juce::StringArray patterns;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        for (auto extension : formats.getKnownFormat (i)->getFileExtensions())
        {
            extension = extension.trim();
            if (extension.isEmpty())
                continue;
            const auto pattern = (extension.startsWithChar ('.') ? "*" : "*.") + extension;
            if (!patterns.contains (pattern, true))
                patterns.add (pattern);
        }
    return patterns.joinIntoString (";");
}

namespace
{
std::filesystem::file_type typeOf (const juce::File& file)
{
    // The error code keeps status from throwing; a missing file comes back as not_found.
    std::error_code error;
    return std::filesystem::status (file.getFullPathName().toStdString(), error).type();
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    return typeOf (file) == std::filesystem::file_type::regular;
}

bool isSpecialFile (const juce::File& file)
{
    using type = std::filesystem::file_type;
    const auto kind = typeOf (file);
    return kind != type::regular && kind != type::directory && kind != type::not_found && kind != type::none;
}

bool probeAudioFile (juce::AudioFormatManager& formats, const juce::File& file, AudioFileFacts& facts)
{
    // The name and type checks come first, so that a pipe or device is not opened by
    // createReaderFor.
    if (file.getFileNameWithoutExtension().endsWith ("_p") || !isRegularFile (file))
        return false;
    std::unique_ptr<juce::AudioFormatReader> audio (formats.createReaderFor (file));
    if (audio == nullptr || audio->sampleRate <= 0)
        return false;
    facts = {file, audio->lengthInSamples, audio->sampleRate};
    return true;
}

AudioFileWalk::AudioFileWalk (juce::StringArray folders, const juce::String& wildcards)
    : roots (std::move (folders))
{
    patterns.addTokens (wildcards, ";", {});
    patterns.trim();
    patterns.removeEmptyStrings();
}

bool AudioFileWalk::matches (const juce::String& name) const
{
    for (const auto& pattern : patterns)
        if (name.matchesWildcard (pattern, !juce::File::areFileNamesCaseSensitive()))
            return true;
    return false;
}

bool AudioFileWalk::enter (const juce::File& folder, double start, double span)
{
    std::error_code error;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    // Canonical paths resolve links, so a link back to an ancestor gives a path already in visited
    // and the loop ends here.
    if (error || !visited.insert (real.string()).second)
        return false;

    Level level;
    level.start = start;
    level.span = span;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto kind = typeOf (entry.getFile());
        if (kind == std::filesystem::file_type::directory)
            level.folders.push_back (entry.getFile());
        else if (kind == std::filesystem::file_type::regular && matches (entry.getFile().getFileName()))
            level.files.push_back (entry.getFile());
    }
    stack.push_back (std::move (level));
    return true;
}

bool AudioFileWalk::next (juce::File& file)
{
    for (;;)
    {
        if (stack.empty())
        {
            if (nextRoot >= roots.size())
            {
                progress = 1.0;
                return false;
            }
            const double share = 1.0 / roots.size();
            const juce::File root (roots[nextRoot]);
            progress = share * nextRoot;
            ++nextRoot;
            if (root.isDirectory())
                enter (root, progress, share);
            continue;
        }

        // A folder's share of the progress is split evenly between its files and its folders.
        auto& level = stack.back();
        // In an empty folder parts is 0, but then neither branch below divides by it.
        const auto parts = (double)(level.files.size() + level.folders.size());
        if (level.nextFile < level.files.size())
        {
            file = level.files[level.nextFile++];
            // A level with start 0.5, span 0.5, three files and one folder reports 0.625 after its
            // first file; the folder then starts at 0.875 with a span of 0.125.
            progress = level.start + level.span * (double)level.nextFile / parts;
            return true;
        }
        if (level.nextFolder < level.folders.size())
        {
            const auto at = (double)(level.files.size() + level.nextFolder);
            // Copied out, because enter pushes onto stack and may move the levels, after which the
            // reference level no longer holds.
            const auto folder = level.folders[level.nextFolder++];
            const double start = level.start + level.span * at / parts;
            progress = start;
            enter (folder, start, level.span / parts);
            continue;
        }
        progress = level.start + level.span;
        stack.pop_back();
    }
}
} // namespace gl::library
