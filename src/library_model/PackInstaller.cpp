#include "library_model/PackInstaller.h"

#include "online/StoreAssetPaths.h"

#include <juce_events/juce_events.h>

namespace gl::library
{
namespace
{
constexpr int copyBlockBytes = 65536;
/** The name of the temporary folder entries unpack into (with a number when taken). */
constexpr const char* temporaryPrefix = ".pack-install";

const juce::StringArray& ownFolders()
{
    static const juce::StringArray names{"Settings", "Library", "Updates"};
    return names;
}

struct Entry
{
    int index;
    juce::String relative;
    bool isFolder;
    juce::int64 size;
};

/** Copies the entry's stream into file, failing when it gives another size than declared. */
juce::Result unpackEntry (juce::ZipFile& zip, const Entry& entry, const juce::File& file)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (entry.index));
    if (in == nullptr)
        return juce::Result::fail ("unreadable entry " + entry.relative);
    if (!file.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot make the folder of " + entry.relative);
    // Unbuffered, so that every write's outcome is known here; no sync per file.
    juce::FileOutputStream out (file, 0);
    if (out.failedToOpen())
        return juce::Result::fail ("cannot write " + entry.relative);
    juce::HeapBlock<char> buffer (copyBlockBytes);
    juce::int64 written = 0;
    for (;;)
    {
        const auto wanted = (int)juce::jmin ((juce::int64)copyBlockBytes, entry.size + 1 - written);
        const auto got = in->read (buffer, wanted);
        if (got <= 0)
            break;
        written += got;
        if (written > entry.size)
            return juce::Result::fail ("entry larger than declared: " + entry.relative);
        if (!out.write (buffer, (size_t)got))
            return juce::Result::fail ("cannot write " + entry.relative);
    }
    if (written != entry.size || !out.getStatus().wasOk())
        return juce::Result::fail ("entry shorter than declared: " + entry.relative);
    return juce::Result::ok();
}

/** The checked entries of zip, or a failure naming the first refused one. */
juce::Result checkEntries (juce::ZipFile& zip, const juce::File& appFolder, const PackLimits& limits,
                           std::vector<Entry>& entries)
{
    if (zip.getNumEntries() == 0)
        return juce::Result::fail ("not an archive, or an empty one");
    if (zip.getNumEntries() > limits.maxEntries)
        return juce::Result::fail ("too many entries");
    juce::int64 total = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        auto name = entry->filename;
        const bool isFolder = name.endsWithChar ('/');
        if (isFolder)
            name = name.dropLastCharacters (1);
        if (entry->isSymbolicLink)
            return juce::Result::fail ("symbolic link " + name);
        if (name.startsWithChar ('/') || name.containsChar ('\\'))
            return juce::Result::fail ("path outside the folder: " + name);
        const auto target = gl::online::safeChildFile (appFolder, name);
        if (target == juce::File())
            return juce::Result::fail ("path outside the folder: " + name);
        const auto first = name.upToFirstOccurrenceOf ("/", false, false);
        const bool topLevel = !name.containsChar ('/');
        if (first.startsWithIgnoreCase (temporaryPrefix))
            return juce::Result::fail ("path of the installer's own folder: " + name);
        if ((!topLevel || isFolder) && ownFolders().contains (first, true))
            return juce::Result::fail ("path inside the program's folders: " + name);
        if (topLevel && !isFolder && protectedTopLevelNames().contains (name, true))
            return juce::Result::fail ("the program's own file: " + name);
        if (entry->uncompressedSize < 0 || entry->uncompressedSize > limits.maxUnpackedBytes - total)
            return juce::Result::fail ("unpacks to more than allowed: " + name);
        total += entry->uncompressedSize;
        // The place must be free for its kind: no folder where a file goes, no file on the way.
        if (!isFolder && target.isDirectory())
            return juce::Result::fail ("a folder stands at " + name);
        if (isFolder && target.existsAsFile())
            return juce::Result::fail ("a file stands at " + name);
        for (auto parent = target.getParentDirectory(); parent != appFolder && parent.isAChildOf (appFolder);
             parent = parent.getParentDirectory())
            if (parent.existsAsFile())
                return juce::Result::fail ("a file stands in the way of " + name);
        entries.push_back ({i, name, isFolder, entry->uncompressedSize});
    }
    return juce::Result::ok();
}
} // namespace

const juce::StringArray& protectedTopLevelNames()
{
    static const juce::StringArray names{"plugins.xml",        "crashLog", "Gramo Lux.",
                                         "Gramo Lux.settings", "user",     "deployment.settings"};
    return names;
}

juce::Result installPack (const juce::File& archive, const juce::File& appFolder, const PackLimits& limits)
{
    if (!archive.existsAsFile())
        return juce::Result::fail ("no archive");
    juce::ZipFile zip (archive);
    std::vector<Entry> entries;
    if (auto checked = checkEntries (zip, appFolder, limits, entries); checked.failed())
        return checked;

    const auto temporary = appFolder.getNonexistentChildFile (temporaryPrefix, "", false);
    if (!temporary.createDirectory())
        return juce::Result::fail ("cannot make a temporary folder");
    for (const auto& entry : entries)
    {
        if (entry.isFolder)
            continue;
        if (auto unpacked = unpackEntry (zip, entry, temporary.getChildFile (entry.relative));
            unpacked.failed())
        {
            temporary.deleteRecursively();
            return unpacked;
        }
    }
    auto result = juce::Result::ok();
    for (const auto& entry : entries)
    {
        const auto target = appFolder.getChildFile (entry.relative);
        if (entry.isFolder)
        {
            if (!target.createDirectory())
                result = juce::Result::fail ("cannot make " + entry.relative);
            continue;
        }
        const auto unpacked = temporary.getChildFile (entry.relative);
        if (!target.getParentDirectory().createDirectory() || !unpacked.moveFileTo (target))
            result = juce::Result::fail ("cannot move " + entry.relative + " into place");
    }
    temporary.deleteRecursively();
    return result;
}

//==============================================================================
PackInstaller::PackInstaller (juce::File archiveToInstall, juce::File appFolder, PackLimits packLimits,
                              std::function<void (juce::Result)> done)
    : juce::Thread ("Pack Installer"), archive (std::move (archiveToInstall)), folder (std::move (appFolder)),
      limits (packLimits), onDone (std::move (done))
{
    startThread();
}

PackInstaller::~PackInstaller()
{
    *alive = false;
    stopThread (-1);
}

void PackInstaller::run()
{
    const auto result = installPack (archive, folder, limits);
    archive.deleteFile();
    juce::MessageManager::callAsync (
        [alive = alive, done = onDone, result]
        {
            if (*alive)
                done (result);
        });
}
} // namespace gl::library
