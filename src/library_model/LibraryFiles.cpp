/*
 * Converts between stored bytes and the trees the library works on. parseLibraryFile turns a
 * file's bytes into a tree and finds its largest UID, with uidValue forcing whatever is stored
 * into an int. makeSettingsTree and readScanPaths are the two directions of the scan-folder list,
 * and serialise writes a tree back to bytes. Nothing here keeps state between calls.
 */
#include "library_model/LibraryFiles.h"

#include <cmath>
#include <limits>

namespace gl::library
{
BinaryTreeLimits libraryFileLimits()
{
    BinaryTreeLimits limits;
    limits.maxBytes = size_t (512) << 20;
    limits.maxDepth = 64;
    return limits;
}

int uidValue (const juce::var& value)
{
    constexpr auto lowest = (double)std::numeric_limits<int>::min();
    constexpr auto highest = (double)std::numeric_limits<int>::max();
    if (value.isInt())
        return (int)value;
    // Wide integers are limited before the cast: 5000000000 becomes 2147483647.
    if (value.isInt64() || value.isBool())
        return (int)juce::jlimit ((juce::int64)lowest, (juce::int64)highest, (juce::int64)value);
    const auto number = (double)value;
    // NaN has to be sorted out first, since it passes through jlimit and converting it to int is
    // undefined.
    return std::isnan (number) ? 0 : (int)juce::jlimit (lowest, highest, number);
}

int uidAfter (int largest)
{
    return largest < std::numeric_limits<int>::max() ? largest + 1 : largest;
}

LibraryFileContent parseLibraryFile (const void* data, size_t size)
{
    if (size == 0)
        return {};
    auto read = BinaryTreeReader::read (data, size, libraryFileLimits());
    // The fallback text keeps error non-empty on a refusal, which is how a caller tells it from a
    // fresh start.
    if (!read)
        return {{}, read.error.isNotEmpty() ? read.error : juce::String ("no tree")};
    const juce::Identifier uid ("UID");
    int largest = 0;
    for (int i = 0; i < read.tree.getNumChildren(); ++i)
        if (const auto* value = read.tree.getChild (i).getPropertyPointer (uid))
            largest = std::max (largest, uidValue (*value));
    return {read.tree, {}, largest};
}

juce::ValueTree makeSettingsTree (const juce::FileSearchPath& scanPaths)
{
    juce::ValueTree settings ("settings");
    settings.appendChild (juce::ValueTree ("Library"), nullptr);
    juce::ValueTree pathList ("PathList");
    for (int i = 0; i < scanPaths.getNumPaths(); ++i)
    {
        juce::ValueTree entry ("pathType");
        entry.setProperty ("path", scanPaths[i].getFullPathName(), nullptr);
        pathList.appendChild (entry, nullptr);
    }
    settings.appendChild (pathList, nullptr);
    return settings;
}

juce::FileSearchPath readScanPaths (const juce::ValueTree& settings)
{
    juce::FileSearchPath paths;
    juce::StringArray seen;
    for (const auto& entry : settings.getChildWithName ("PathList"))
    {
        const auto& stored = entry.getProperty ("path");
        if (!stored.isString())
            continue;
        const auto path = stored.toString();
        // The check comes before the File is made, as juce::File expects an absolute path.
        if (path.isEmpty() || !juce::File::isAbsolutePath (path))
            continue;
        const juce::File folder (path);
        // seen holds full paths as juce::File normalises them, so /Music and /music/ are taken as
        // one folder.
        if (!folder.exists() || seen.contains (folder.getFullPathName(), true))
            continue;
        seen.add (folder.getFullPathName());
        paths.add (folder);
    }
    return paths;
}

juce::MemoryBlock serialise (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace gl::library
