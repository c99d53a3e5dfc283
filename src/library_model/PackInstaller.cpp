/*
 * Installs a pack archive in stages: it checks the raw central directory, checks each entry
 * against the limits and the target folder, unpacks into a temporary folder and then moves the
 * files into place. The stages before the move leave existing files alone, and Placement undoes a
 * move that fails halfway. juce::ZipFile opens the archive once checkDirectory has passed, and the
 * later stages work from the entry list checkEntries built. PackInstaller runs all this on its own
 * thread and posts the outcome to the message thread.
 */
#include "library_model/PackInstaller.h"

#include "online/Downloader.h"
#include "online/StoreAssetPaths.h"

#include <juce_events/juce_events.h>

#include <set>

namespace gl::library
{
namespace
{
constexpr int copyBlockBytes = 65536;
/** The name of the temporary folder entries unpack into (with a number when taken). */
constexpr const char* temporaryPrefix = ".pack-install";
/** Where replaced files wait inside the temporary folder; entries lie in packFolders only. */
constexpr const char* replacedFolder = "replaced";
constexpr int maxNameBytes = 1024;
constexpr int maxDepth = 32;

constexpr juce::uint32 endSignature = 0x06054b50;
constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
constexpr juce::uint32 directorySignature = 0x02014b50;
// These are the fixed parts alone: an archive comment may follow the end record, and each
// directory record is followed by its name, extra field and comment.
constexpr int endRecordBytes = 22;
constexpr int directoryRecordBytes = 46;
/** How far from the archive's end its end record is looked for, as juce::ZipFile does. */
constexpr juce::int64 endSearchBytes = 1 << 20;

/** Folders the program makes below appFolder that a pack file may not take the place of. */
const juce::StringArray& programFolders()
{
    static const juce::StringArray paths{"Presets", "Downloads", "Downloads/API", "Downloads/API/Media"};
    return paths;
}

// Takes 1 to 4 bytes, lowest first, whatever the machine's byte order: 50 4b 01 02 gives
// 0x02014b50.
juce::uint32 readLittle (const juce::uint8* at, int bytes)
{
    juce::uint32 value = 0;
    for (int i = bytes; --i >= 0;)
        value = (value << 8) | at[i];
    return value;
}

/** Checks the central directory as juce::ZipFile reads it: its end record found the same way,
    no ZIP64, exactly the declared number of records, and names that are no longer than
    maxNameBytes, hold no NUL (which would shorten them) and are no deeper than maxDepth. */
juce::Result checkDirectory (const juce::File& archive)
{
    juce::FileInputStream in (archive);
    if (in.failedToOpen())
        return juce::Result::fail ("unreadable archive");
    const auto length = in.getTotalLength();
    // Covers the search range plus one whole end record, or the entire file when it is shorter
    // than that.
    const auto tailStart = juce::jmax ((juce::int64)0, length - endSearchBytes - endRecordBytes);
    juce::MemoryBlock tail;
    if (!in.setPosition (tailStart) || in.readIntoMemoryBlock (tail) != (size_t)(length - tailStart))
        return juce::Result::fail ("unreadable archive");
    const auto* bytes = static_cast<const juce::uint8*> (tail.getData());
    const auto tailSize = (juce::int64)tail.getSize();

    // The same backward walk in steps of 22 bytes as juce::ZipFile, so both find one record.
    juce::int64 end = -1;
    // With a tail of 100 bytes the windows start at 78, 56, 34 and 12. Each window is scanned
    // forwards, so of two signatures in one window the lower one is taken.
    for (auto pos = tailSize; end < 0 && pos - endRecordBytes >= 0;)
    {
        pos -= endRecordBytes;
        for (int i = 0; i < endRecordBytes && end < 0; ++i)
            if (pos + i + 4 <= tailSize && readLittle (bytes + pos + i, 4) == endSignature)
                end = pos + i;
    }
    // The fields read below reach up to 20 bytes into the record, so a signature too near the end
    // of the file is refused first.
    if (end < 0 || end + endRecordBytes > tailSize)
        return juce::Result::fail ("not an archive");
    const auto* record = bytes + end;
    const auto count = readLittle (record + 10, 2);
    auto offset = (juce::int64)readLittle (record + 16, 4);
    // A field with all bits set is how ZIP64 says that the real value is stored elsewhere, so at
    // most 65534 entries get past this test. The ZIP64 locator is 20 bytes long and stands
    // directly before the end record, hence the check on end.
    if (count == 0xffff || readLittle (record + 8, 2) == 0xffff ||
        readLittle (record + 12, 4) == 0xffffffff || offset == 0xffffffff ||
        (end >= 20 && readLittle (record - 20, 4) == zip64LocatorSignature))
        return juce::Result::fail ("a ZIP64 archive");

    const auto signatureAt = [&in] (juce::int64 at)
    {
        juce::uint8 word[4];
        return in.setPosition (at) && in.read (word, 4) == 4 && readLittle (word, 4) == directorySignature;
    };
    if (offset >= 4 && !signatureAt (offset) && signatureAt (offset - 4))
        offset -= 4; // juce::ZipFile takes an offset just past the first signature

    auto at = offset;
    juce::uint8 header[directoryRecordBytes];
    juce::HeapBlock<char> name (maxNameBytes + 1);
    for (juce::uint32 i = 0; i < count; ++i)
    {
        if (!in.setPosition (at) || in.read (header, directoryRecordBytes) != directoryRecordBytes ||
            readLittle (header, 4) != directorySignature)
            return juce::Result::fail ("a damaged central directory");
        const auto nameBytes = (int)readLittle (header + 28, 2);
        // Must come before the read, because the name buffer holds just maxNameBytes + 1 bytes
        // while the field can say up to 65535.
        if (nameBytes > maxNameBytes)
            return juce::Result::fail ("an entry name longer than " + juce::String (maxNameBytes) + " bytes");
        if (in.read (name, nameBytes) != nameBytes)
            return juce::Result::fail ("a damaged central directory");
        int depth = 0;
        // A slash at the very end adds no level, so "a/b/c.wav" and "a/b/c/" both count 2. A count
        // of 31 still passes and 32 is refused.
        for (int b = 0; b < nameBytes; ++b)
        {
            if (name[b] == 0)
                return juce::Result::fail ("a NUL in an entry name");
            if (name[b] == '/' && b + 1 < nameBytes)
                ++depth;
        }
        if (depth >= maxDepth)
            return juce::Result::fail ("an entry deeper than " + juce::String (maxDepth) + " levels");
        // The next record starts after this one's variable parts: a 10-byte name, no extra field
        // and a 5-byte comment move it on by 61 bytes.
        at += directoryRecordBytes + nameBytes + (juce::int64)readLittle (header + 30, 2) +
              (juce::int64)readLittle (header + 32, 2);
    }
    // A record straight after the last counted one means that the declared count is too low.
    if (signatureAt (at))
        return juce::Result::fail ("more entries than the archive declares");
    return juce::Result::ok();
}

// One archive entry that passed the checks: index is its place in the zip, relative its path
// without a closing slash, and size the unpacked size it declares.
struct Entry
{
    int index;
    juce::String relative;
    bool isFolder;
    juce::int64 size;
};

/** Copies the entry's stream into file, failing when it gives another size than declared. */
juce::Result unpackEntry (juce::ZipFile& zip, const Entry& entry, const juce::File& file,
                          const std::function<bool()>& shouldStop)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (entry.index));
    if (in == nullptr)
        return juce::Result::fail ("unreadable entry " + entry.relative);
    if (!file.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot make the folder of " + entry.relative);
    // Unbuffered, so that every write's outcome is known here; no sync per file.
    juce::FileOutputStream out (file, 0);
    // juce::FileOutputStream opens an existing file for appending, so the position and length are
    // set back to zero.
    if (out.failedToOpen() || !out.setPosition (0) || out.truncate().failed())
        return juce::Result::fail ("cannot write " + entry.relative);
    juce::HeapBlock<char> buffer (copyBlockBytes);
    juce::int64 written = 0;
    for (;;)
    {
        if (shouldStop())
            return juce::Result::fail ("stopped");
        // Asks for up to one byte more than declared, so an oversized stream shows itself without
        // being read to its end. For a size of 10 the first read wants 11 bytes; if it gets them,
        // the entry fails before that block is written. Once all 10 are in, the next read wants 1
        // and should get none.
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
    // A read error ends the loop just as the end of the stream does, and shows up here as a
    // missing count.
    if (written != entry.size || !out.getStatus().wasOk())
        return juce::Result::fail ("entry shorter than declared: " + entry.relative);
    return juce::Result::ok();
}

/** The checked entries of zip, or a failure naming the first refused one. */
juce::Result checkEntries (juce::ZipFile& zip, const juce::File& appFolder, const PackLimits& limits,
                           const std::function<bool()>& shouldStop, std::vector<Entry>& entries)
{
    if (zip.getNumEntries() == 0)
        return juce::Result::fail ("not an archive, or an empty one");
    if (zip.getNumEntries() > limits.maxEntries)
        return juce::Result::fail ("too many entries");
    juce::int64 total = 0;
    std::set<juce::String> names, folders;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        if (shouldStop())
            return juce::Result::fail ("stopped");
        const auto* entry = zip.getEntry (i);
        auto name = entry->filename;
        const bool isFolder = name.endsWithChar ('/');
        // Without the slash, "Presets/A/" and "Presets/A" share one key and are refused below as
        // duplicates.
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
        // The match is case-sensitive, so "presets/x" is refused. A name without a slash counts as
        // its own first step.
        if (!packFolders().contains (first))
            return juce::Result::fail ("path outside the folders a pack is for: " + name);
        // "Presets/x.dat" is refused because it lies directly in "Presets", while
        // "Presets/Synth/x.dat" passes. The folder list is compared ignoring case, so a file named
        // "Downloads/api" is refused too.
        if (!isFolder &&
            (programFolders().contains (name, true) ||
             (first == "Presets" && !name.fromFirstOccurrenceOf ("/", false, false).containsChar ('/'))))
            return juce::Result::fail ("a file where the program keeps a folder: " + name);
        // Names that differ only in case would be one file on a file system that ignores case, so
        // both sets hold lower-case keys.
        const auto key = name.toLowerCase();
        if (!names.insert (key).second)
            return juce::Result::fail ("two entries named " + name);
        // Every folder this entry lies in (and a folder entry itself), with its parents.
        const auto path = isFolder ? key + "/" : key;
        // The file "presets/a/b.wav" adds "presets/a" and then "presets"; the folder "presets/a/"
        // adds the same two.
        for (int slash = path.lastIndexOfChar ('/'); slash > 0;
             slash = path.substring (0, slash).lastIndexOfChar ('/'))
            if (!folders.insert (path.substring (0, slash)).second)
                break; // its parents are in already
        // Comparing with what is left of the limit avoids overflow in the sum: with a limit of 100
        // and 70 used, an entry of 40 exceeds the remaining 30. Because of this test, total stays
        // within the limit.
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
    // Needs a second pass, since a file "Presets/A" may come before the entry "Presets/A/x" that
    // makes it a folder.
    for (const auto& entry : entries)
        if (!entry.isFolder && folders.count (entry.relative.toLowerCase()) > 0)
            return juce::Result::fail ("a file where the archive puts a folder: " + entry.relative);

    const auto free = limits.freeBytes ? limits.freeBytes (appFolder) : appFolder.getBytesFreeOnVolume();
    // The reserve must remain free after unpacking. Nothing is deducted for files about to be
    // replaced, because they stay on the disk until the install ends.
    if (total > free - gl::online::reservedDiskBytes)
        return juce::Result::fail ("not enough free space to unpack " + juce::String (total) + " bytes");
    return juce::Result::ok();
}

/** Moves the unpacked entries into place, undoing every step when one fails: the files it
    replaced come back and the folders it made go. */
class Placement
{
public:
    Placement (const juce::File& appFolder, const juce::File& temporary)
        : root (appFolder), unpacked (temporary)
    {
    }

    // Works through the entries in archive order and stops at the first failure, returning the
    // error through undo.
    juce::Result place (const std::vector<Entry>& entries)
    {
        for (const auto& entry : entries)
        {
            const auto target = root.getChildFile (entry.relative);
            if (entry.isFolder)
            {
                if (!makeFolders (target))
                    return undo ("cannot make " + entry.relative);
                continue;
            }
            if (!makeFolders (target.getParentDirectory()))
                return undo ("cannot make the folder of " + entry.relative);
            // replaced stays an empty juce::File when the target was free, which tells undo that
            // there is nothing to bring back.
            Moved moved{target, {}};
            if (target.existsAsFile())
            {
                moved.replaced = unpacked.getChildFile (replacedFolder).getChildFile (entry.relative);
                if (!moved.replaced.getParentDirectory().createDirectory() ||
                    !target.moveFileTo (moved.replaced))
                    return undo ("cannot move the old " + entry.relative + " aside");
            }
            // Recorded before the final move, so that if this move fails undo still brings back
            // the old file that was just set aside. When setting it aside fails, there is no
            // record, and undo leaves that target alone.
            movedFiles.push_back (moved);
            if (!unpacked.getChildFile (entry.relative).moveFileTo (target))
                return undo ("cannot move " + entry.relative + " into place");
        }
        return juce::Result::ok();
    }

private:
    struct Moved
    {
        juce::File target, replaced;
    };

    // Creates the missing folders from the top down, one at a time, so that each is recorded for
    // undo; a single call for the deepest would make its parents unrecorded. If just "Presets"
    // exists, "Presets/A/B" records "Presets/A" and then "Presets/A/B".
    bool makeFolders (const juce::File& folder)
    {
        std::vector<juce::File> missing;
        for (auto f = folder; f != root && f.isAChildOf (root) && !f.isDirectory();
             f = f.getParentDirectory())
            missing.push_back (f);
        for (auto f = missing.rbegin(); f != missing.rend(); ++f)
        {
            if (!f->createDirectory())
                return false;
            madeFolders.push_back (*f);
        }
        return true;
    }

    juce::Result undo (const juce::String& error)
    {
        // The new file has to go first to free the path for the old one. It may be absent, when
        // its own move was the step that failed.
        for (auto m = movedFiles.rbegin(); m != movedFiles.rend(); ++m)
        {
            if (m->target.existsAsFile())
                m->target.deleteFile();
            if (m->replaced != juce::File())
                m->replaced.moveFileTo (m->target);
        }
        // Runs after the files are gone and from the newest folder back, so children are removed
        // before their parents.
        for (auto f = madeFolders.rbegin(); f != madeFolders.rend(); ++f)
            f->deleteFile(); // only while empty
        return juce::Result::fail (error);
    }

    const juce::File root, unpacked;
    std::vector<Moved> movedFiles;
    std::vector<juce::File> madeFolders;
};
} // namespace

const juce::StringArray& packFolders()
{
    static const juce::StringArray names{"Presets", "Downloads"};
    return names;
}

juce::Result installPack (const juce::File& archive, const juce::File& appFolder, const PackLimits& limits,
                          const std::function<bool()>& shouldStop)
{
    // An empty shouldStop becomes a function that says no, so the steps below can call it without
    // testing it.
    const std::function<bool()> stop = shouldStop ? shouldStop : [] { return false; };
    if (!archive.existsAsFile())
        return juce::Result::fail ("no archive");
    if (auto checked = checkDirectory (archive); checked.failed())
        return checked;
    juce::ZipFile zip (archive);
    std::vector<Entry> entries;
    if (auto checked = checkEntries (zip, appFolder, limits, stop, entries); checked.failed())
        return checked;

    // When the name is taken, another one is used, so leftovers of an earlier install do not mix
    // with these files. The folder lies below appFolder, beside the pack folders its files move
    // to.
    const auto temporary = appFolder.getNonexistentChildFile (temporaryPrefix, "", false);
    if (!temporary.createDirectory())
        return juce::Result::fail ("cannot make a temporary folder");
    auto result = juce::Result::ok();
    // Folder entries are skipped here, because Placement makes them directly below appFolder.
    for (const auto& entry : entries)
        if (!entry.isFolder)
            if (result = unpackEntry (zip, entry, temporary.getChildFile (entry.relative), stop);
                result.failed())
                break;
    // stop is not asked from here on: placing runs to its end or is undone.
    if (result.wasOk())
        result = Placement (appFolder, temporary).place (entries);
    // Comes after placing, because undo takes the replaced files back from this folder. On success
    // it deletes those old files for good.
    temporary.deleteRecursively();
    return result;
}

//==============================================================================
PackInstaller::PackInstaller (juce::File archiveToInstall, juce::File appFolder, PackLimits packLimits,
                              std::function<void (juce::Result)> done)
    : juce::Thread ("Pack Installer"), archive (std::move (archiveToInstall)), folder (std::move (appFolder)),
      limits (std::move (packLimits)), onDone (std::move (done))
{
    // Started last, when all the members that run reads have been set.
    startThread();
}

PackInstaller::~PackInstaller()
{
    *alive = false;
    // By now alive is false, so an outcome already posted is dropped when its message arrives. The
    // thread notices the stop request between entries or copied blocks, but not while files are
    // being placed.
    stopThread (stopWaitMs);
}

void PackInstaller::run()
{
    const auto result = installPack (archive, folder, limits, [this] { return threadShouldExit(); });
    // The archive goes whatever the outcome, so another attempt after a failure needs a new copy.
    archive.deleteFile();
    // The message carries its own copies of alive, the callback and the result instead of this,
    // because the installer may be gone before it runs.
    juce::MessageManager::callAsync (
        [alive = alive, done = onDone, result]
        {
            if (*alive)
                done (result);
        });
}
} // namespace gl::library
