/*
 * Builds small zip archives and checks that installing one either puts its entries into the
 * application folder or leaves that folder exactly as it was. Archives come from two builders: one
 * goes through juce::ZipFile::Builder for well-formed packs, the other writes the bytes itself for
 * packs whose headers disagree with their contents. The tests take a listing of the application
 * folder before the install and compare it with one taken after, so a stray file, a lost file or
 * changed contents all show. Archives are kept outside that folder for the same reason. The last
 * test goes the whole way, from a download off a local web server through LibraryManager to the
 * unpacked files.
 */
#include "globals/globals.h"
#include "library_model/LibraryManager.h"
#include "library_model/LibraryTrees.h"
#include "library_model/PackInstaller.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/TestWebServer.h"

#include <gtest/gtest.h>

namespace
{
/** Where archives are built: beside the application folder, so they never show in its listing. */
juce::File workFolder()
{
    return appDir.getSiblingFile ("packs");
}

/** Every file and folder below folder (hidden ones too), as relative paths with the sizes and
    a hash of the contents of files. */
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray entries;
    // No flag to ignore hidden files is passed, so a temporary folder whose name starts with a dot
    // would show up here too.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::String line = entry.getFile().getRelativePathFrom (folder);
        if (!entry.isDirectory())
        {
            // The hash covers the contents, so a file overwritten by another of the same length
            // still changes its line. The bytes go through Base64 because the hash used is one of
            // juce::String.
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            line << " " << entry.getFileSize() << " "
                 << juce::String::toHexString (bytes.toBase64Encoding().hashCode64());
        }
        entries.add (line);
    }
    // A directory is walked in no promised order; sorting makes two listings of the same tree
    // compare equal.
    entries.sort (false);
    return entries;
}

// The path is the name written into the archive, not a place on disk, so it may be one that no
// installer should accept.
struct Stored
{
    juce::String path;
    juce::String content; // "->target" makes a symbolic link
};

/** A zip archive of the given entries, written to name in workFolder(). */
juce::File makeArchive (const juce::String& name, const std::vector<Stored>& entries)
{
    // Each call gets a fresh source folder, so a test that builds many archives does not mix the
    // files of one with those of another.
    const auto sources = workFolder().getChildFile ("sources").getNonexistentChildFile ("set", "");
    sources.createDirectory();
    juce::ZipFile::Builder builder;
    int n = 0;
    for (const auto& e : entries)
    {
        // Source files are called 0, 1, 2 and so on, and the entry's path is given to the builder
        // apart from that. Names such as "../x" or "/abs" thus exist in the archive alone and
        // nothing is written at those places while it is built.
        const auto source = sources.getChildFile (juce::String (n++));
        if (e.content.startsWith ("->"))
            juce::File (e.content.substring (2)).createSymbolicLink (source, true);
        else
            source.replaceWithText (e.content);
        builder.addFile (source, 6, e.path);
    }
    const auto archive = workFolder().getChildFile (name);
    // A juce::FileOutputStream on an existing file writes after its end, so an archive left by an
    // earlier case must go first.
    archive.deleteFile();
    juce::FileOutputStream out (archive);
    builder.writeToStream (out, nullptr);
    return archive;
}

/** Rewrites the uncompressed size of the first entry in the archive's central directory. */
void declareFirstSize (const juce::File& archive, juce::uint32 size)
{
    // Looks for the signature that starts a central directory record, "PK" then 1 and 2, and
    // overwrites the four bytes at offset 24, where the ZIP format keeps the uncompressed size.
    // The stored data stays as it is, so the entry then unpacks to more or less than it claims.
    juce::MemoryBlock bytes;
    archive.loadFileAsData (bytes);
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = 0; i + 28 < bytes.getSize(); ++i)
        if (data[i] == 'P' && data[i + 1] == 'K' && data[i + 2] == 1 && data[i + 3] == 2)
        {
            // Little-endian, lowest byte first: a size of 100 becomes 0x64, 0, 0, 0.
            for (int b = 0; b < 4; ++b)
                data[i + 24 + (size_t)b] = (juce::uint8) (size >> (8 * b));
            break;
        }
    archive.replaceWithData (bytes.getData(), bytes.getSize());
}

/** One entry of a hand-made archive: its name as raw bytes (a NUL may stand in it), stored
    content, and a declared size when it should lie. */
struct RawEntry
{
    std::string name;
    std::string content;
    // A negative value means that the true length of content is declared.
    juce::int64 declared = -1;
};

/** A stored (uncompressed) zip archive of entries, written byte by byte: with zip64 the end
    record says 0xFFFF entries and a ZIP64 end record and locator stand before it. */
juce::File makeRawArchive (const juce::String& fileName, const std::vector<RawEntry>& entries,
                           bool zip64 = false)
{
    // The local headers and data go straight to out while the central directory is gathered beside
    // them, since it has to follow the last entry.
    juce::MemoryOutputStream out, directory;
    const auto le16 = [] (juce::MemoryOutputStream& o, juce::int64 v)
    { o.writeShort ((short)(juce::uint16)v); };
    const auto le32 = [] (juce::MemoryOutputStream& o, juce::int64 v) { o.writeInt ((int)(juce::uint32)v); };
    const auto le64 = [] (juce::MemoryOutputStream& o, juce::int64 v) { o.writeInt64 (v); };
    for (const auto& e : entries)
    {
        // Taken before the local header is written: the central record must point at the start of
        // that header.
        const auto offset = (juce::int64)out.getPosition();
        const auto size = (juce::int64)e.content.size();
        const auto declared = e.declared >= 0 ? e.declared : size;
        le32 (out, 0x04034b50);
        // Version needed, flags, method 0 (stored), time and date; 0x21 is 1 January 1980, the
        // first date the format can hold.
        for (auto v : {20, 0, 0, 0, 0x21})
            le16 (out, v);
        // The checksum is left at zero in both headers, and the archive that is expected to
        // install carries it like that as well.
        le32 (out, 0);
        // The compressed size is the true one, so a reader can still step from entry to entry; the
        // lie sits in the uncompressed size after it.
        le32 (out, size);
        le32 (out, declared);
        le16 (out, (juce::int64)e.name.size());
        le16 (out, 0);
        out.write (e.name.data(), e.name.size());
        out.write (e.content.data(), e.content.size());

        le32 (directory, 0x02014b50);
        for (auto v : {20, 20, 0, 0, 0, 0x21})
            le16 (directory, v);
        le32 (directory, 0);
        le32 (directory, size);
        le32 (directory, declared);
        le16 (directory, (juce::int64)e.name.size());
        // Extra field length, comment length, disk number and internal attributes, all zero; the
        // external attributes follow.
        for (int i = 0; i < 4; ++i)
            le16 (directory, 0);
        le32 (directory, 0);
        le32 (directory, offset);
        directory.write (e.name.data(), e.name.size());
    }
    const auto directoryAt = (juce::int64)out.getPosition();
    const auto directorySize = (juce::int64)directory.getDataSize();
    out << directory.getMemoryBlock();
    const auto count = (juce::int64)entries.size();
    if (zip64)
    {
        const auto recordAt = (juce::int64)out.getPosition();
        le32 (out, 0x06064b50);
        // The length of the rest of this record, without its first 12 bytes: two 16-bit and two
        // 32-bit fields (12 bytes) and four 64-bit ones (32 bytes) make 44.
        le64 (out, 44);
        le16 (out, 45);
        le16 (out, 45);
        le32 (out, 0);
        le32 (out, 0);
        for (auto v : {count, count, directorySize, directoryAt})
            le64 (out, v);
        // The locator gives the position of the ZIP64 record, so that position was noted before
        // the record was written.
        le32 (out, 0x07064b50);
        le32 (out, 0);
        le64 (out, recordAt);
        le32 (out, 1);
    }
    le32 (out, 0x06054b50);
    le16 (out, 0);
    le16 (out, 0);
    // Without zip64 the count keeps its low 16 bits: 100 002 entries are declared as 100 002 - 65
    // 536 = 34 466. With zip64, 0xFFFF sends the reader to the ZIP64 record for the real number.
    le16 (out, zip64 ? 0xffff : count & 0xffff);
    le16 (out, zip64 ? 0xffff : count & 0xffff);
    le32 (out, directorySize);
    le32 (out, directoryAt);
    le16 (out, 0);
    const auto archive = workFolder().getChildFile (fileName);
    archive.replaceWithData (out.getData(), out.getDataSize());
    return archive;
}

/** count entries named Presets/Delay/Many/<n>.fx, each holding "x". */
std::vector<RawEntry> manyEntries (int count)
{
    std::vector<RawEntry> entries;
    entries.reserve ((size_t)count);
    for (int i = 0; i < count; ++i)
        entries.push_back ({"Presets/Delay/Many/" + std::to_string (i) + ".fx", "x"});
    return entries;
}

class PackInstallerTest : public ::testing::Test
{
protected:
    // Starts from nothing each time, because one test calls this again between its cases to undo
    // what an earlier case installed. The folders and the two files stand for an application in
    // use, and give refused entries something to collide with.
    void SetUp() override
    {
        appDir.deleteRecursively();
        workFolder().deleteRecursively();
        workFolder().createDirectory();
        for (auto* folder : {"Settings", "Library", "Updates", "Presets/Delay"})
            appDir.getChildFile (folder).createDirectory();
        appDir.getChildFile ("plugins.xml").replaceWithText ("<KNOWNPLUGINS/>");
        appDir.getChildFile ("Presets/Delay/old.fx").replaceWithText ("old");
    }
    void TearDown() override { workFolder().deleteRecursively(); }
};
} // namespace

TEST_F (PackInstallerTest, APackUnpacksAtItsPathsOverwritingFiles)
{
    // One entry replaces a file that SetUp made; the other two need folders that do not exist yet.
    const auto archive = makeArchive ("pack.zip", {{"Presets/Delay/old.fx", "new"},
                                                   {"Presets/Delay/Pack/Echo.fx", "echo"},
                                                   {"Downloads/Pack/echo.wav", "read me"}});
    const auto result = gl::library::installPack (archive, appDir, {});
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (appDir.getChildFile ("Presets/Delay/old.fx").loadFileAsString(), "new");
    EXPECT_EQ (appDir.getChildFile ("Presets/Delay/Pack/Echo.fx").loadFileAsString(), "echo");
    EXPECT_EQ (appDir.getChildFile ("Downloads/Pack/echo.wav").loadFileAsString(), "read me");
    EXPECT_FALSE (listing (appDir).joinIntoString ("|").contains (".pack-install"))
        << "no temporary folder stays";
}

TEST_F (PackInstallerTest, ARefusedEntryRefusesTheWholeArchive)
{
    // A limit of 1 GiB applies unless a case lowers it, and a negative declared size leaves the
    // archive as built.
    struct Case
    {
        std::vector<Stored> entries;
        const char* name;
        juce::int64 limit = (juce::int64)1 << 30;
        juce::int64 declared = -1;
    };
    const auto elsewhere = workFolder().getChildFile ("elsewhere.txt");
    elsewhere.replaceWithText ("outside");
    // Nearly every case puts an acceptable entry first, so an installer that unpacked as it went
    // would leave a.fx behind and fail the comparison. The last case has a single entry because
    // declareFirstSize changes the first one: it claims 100 bytes and holds 3000, with the limit
    // far above both. In the case before it the 3000 bytes are declared truthfully but exceed a
    // limit of 2000.
    const std::vector<Case> cases = {
        {{{"Presets/Delay/a.fx", "a"}, {"../x", "x"}}, "a parent step"},
        {{{"Presets/Delay/a.fx", "a"}, {"/abs", "x"}}, "an absolute path"},
        {{{"Presets/Delay/a.fx", "a"}, {"Presets/link", "->" + elsewhere.getFullPathName()}},
         "a symbolic link"},
        {{{"Presets/Delay/a.fx", "a"}, {"Settings/user", "x"}}, "the settings folder"},
        {{{"Presets/Delay/a.fx", "a"}, {"Library/Tracks", "x"}}, "the library folder"},
        {{{"Presets/Delay/a.fx", "a"}, {"updates/x", "x"}}, "the updates folder, in another case"},
        {{{"Presets/Delay/a.fx", "a"}, {"plugins.xml", "x"}}, "the plug-in list"},
        {{{"Presets/Delay/a.fx", "a"}, {"crashLog", "x"}}, "the crash log"},
        {{{"Presets/Delay/a.fx", "a"}, {"Presets/Delay", "x"}}, "a file where a folder stands"},
        {{{"Presets/Delay/a.fx", "a"}, {"Presets/Delay/old.fx/b.fx", "x"}}, "a path through a file"},
        {{{"Presets/Delay/a.fx", "a"}, {"Presets/big.fx", juce::String::repeatedString ("x", 3000)}},
         "too large",
         2000},
        {{{"Presets/big.fx", juce::String::repeatedString ("x", 3000)}},
         "larger than declared",
         1 << 30,
         100},
    };
    // One listing serves all the cases, since each of them must leave the folder unchanged for the
    // next.
    const auto before = listing (appDir);
    for (const auto& c : cases)
    {
        const auto archive = makeArchive ("pack.zip", c.entries);
        if (c.declared >= 0)
            declareFirstSize (archive, (juce::uint32)c.declared);
        gl::library::PackLimits limits;
        limits.maxUnpackedBytes = c.limit;
        EXPECT_TRUE (gl::library::installPack (archive, appDir, limits).failed()) << c.name;
        EXPECT_EQ (listing (appDir), before) << c.name;
    }
}

TEST_F (PackInstallerTest, ArchivesThatLieAreRefusedBeforeAnythingIsWritten)
{
    const RawEntry good{"Presets/Delay/good.fx", "g"};
    // Comes to 8 + 2000 * 2 characters, well past the limit of 1024 on a name. The forty-deep path
    // below is only 88 characters long, so it gets past that limit and meets the one on depth.
    std::string deep = "Presets/";
    for (int i = 0; i < 2000; ++i)
        deep += "d/";
    std::string fortyDeep = "Presets/";
    for (int i = 0; i < 40; ++i)
        fortyDeep += "d/";
    auto many = manyEntries (100001);
    many.insert (many.begin(), good);
    struct Case
    {
        std::vector<RawEntry> entries;
        const char* reason; // nullptr: installs
        const char* name;
        bool zip64 = false;
        juce::int64 freeBytes = (juce::int64)1 << 40;
    };
    // Cases with a reason name a part of the expected message, which shows that the intended rule
    // refused the archive and not another one. The name holding a NUL is built with its length,
    // 17, because a plain C string would end at the NUL. The last case declares one byte less than
    // 1 GiB for a single stored byte, against 32 MiB said to be free.
    const std::vector<Case> cases = {
        {{good, {"Downloads/Pack/echo.wav", "e"}}, nullptr, "presets and their audio install"},
        {many, "ZIP64", "100 001 entries in ZIP64", true},
        {many, "more entries than the archive declares", "100 001 entries, the count wrapped"},
        {{good, {"Presets/Delay/Echo.fx", "a"}, {"Presets/Delay/ECHO.fx", "b"}},
         "two entries",
         "names in two cases"},
        {{good, {"Presets/Delay/Echo.fx", "a"}, {"Presets/Delay/Echo.fx", "b"}},
         "two entries",
         "one name twice"},
        {{good, {"Presets/Delay/x", "a"}, {"Presets/Delay/X/y.fx", "b"}},
         "a file where the archive puts a folder",
         "a file, then a folder of its name"},
        {{good, {"Presets/Delay/x/", ""}, {"Presets/Delay/x", "b"}},
         "two entries",
         "a folder, then a file of its name"},
        {{good, {deep + "x.fx", "a"}}, "longer than 1024", "depth 2000"},
        {{good, {fortyDeep + "x.fx", "a"}}, "deeper than 32", "depth 40"},
        {{good, {std::string ("Presets/a\0b/x.txt", 17), "a"}}, "a NUL", "a NUL in a name"},
        {{good, {"Updates", "a"}}, "outside the folders a pack is for", "a top-level file \"Updates\""},
        {{good, {"Presets", "a"}}, "where the program keeps a folder", "a top-level file \"Presets\""},
        {{good, {"Midi Maps", "a"}}, "outside the folders a pack is for", "a top-level file \"Midi Maps\""},
        {{good, {"Midi Maps/Delay", "a"}}, "outside the folders a pack is for", "a MIDI map"},
        {{good, {"readme.txt", "a"}}, "outside the folders a pack is for", "any other top-level file"},
        {{good, {"Presets/Sampler", "a"}},
         "where the program keeps a folder",
         "a file for a processor's folder"},
        {{good, {"Downloads/API", "a"}}, "where the program keeps a folder", "a file for the media folder"},
        {{good, {"Presets/Delay/big.fx", "x", ((juce::int64)1 << 30) - 1}},
         "not enough free space",
         "a 1 GiB entry on a small volume",
         false,
         (juce::int64)32 << 20},
    };
    for (const auto& c : cases)
    {
        // The first case does install its files, so the folder is reset before every listing.
        SetUp();
        const auto before = listing (appDir);
        const auto archive = makeRawArchive ("raw.zip", c.entries, c.zip64);
        gl::library::PackLimits limits;
        // Stands in for asking the real volume, so the result does not depend on the disk the
        // tests run on.
        limits.freeBytes = [&c] (const juce::File&) { return c.freeBytes; };
        const auto result = gl::library::installPack (archive, appDir, limits);
        if (c.reason == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
            for (const auto& e : c.entries)
                EXPECT_EQ (appDir.getChildFile (e.name).loadFileAsString(), juce::String (e.content))
                    << c.name;
            continue;
        }
        // A successful install has an empty message, so this fails as well when an archive that
        // should be refused is accepted.
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason))
            << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (listing (appDir), before) << c.name;
    }
}

TEST_F (PackInstallerTest, StoppingOrQuittingLeavesTheFoldersAsTheyWere)
{
    const auto before = listing (appDir);
    {
        const auto archive = makeRawArchive ("many.zip", manyEntries (2000));
        // The counter turns the stop request on at the 1501st question, part way through the 2000
        // entries while they are being checked.
        int checks = 0;
        const auto result = gl::library::installPack (archive, appDir, {}, [&] { return ++checks > 1500; });
        EXPECT_EQ (result.getErrorMessage(), "stopped") << "stopped while checking";
        // Starting at -2000 moves the stop to the 3501st question, after the 2000 entries are
        // checked and while files are being written.
        checks = -2000;
        EXPECT_EQ (
            gl::library::installPack (archive, appDir, {}, [&] { return ++checks > 1500; }).getErrorMessage(),
            "stopped")
            << "stopped while unpacking";
        EXPECT_EQ (listing (appDir), before);
    }

    const auto archive = makeRawArchive ("quit.zip", manyEntries (20000));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    {
        // The installer is destroyed at the end of this block, 50 ms after it was made, which is
        // how quitting in the middle of an install looks. With 20 000 entries the work should
        // still be under way then.
        gl::library::PackInstaller installer (archive, appDir, {}, [] (juce::Result) {});
        juce::Thread::sleep (50);
    }
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, gl::library::PackInstaller::stopWaitMs)
        << "quitting does not wait for the whole install";
    EXPECT_EQ (listing (appDir), before) << "a stopped install removes what it wrote";
}

TEST_F (PackInstallerTest, ADownloadedPackInstallsOnceAndItsArchiveGoes)
{
    gltest::TestWebServer server;
    juce::MemoryBlock zipBytes;
    makeArchive ("served.zip", {{"Presets/Delay/Pack/Echo.fx", "echo"}, {"Downloads/Pack/echo.wav", "hi"}})
        .loadFileAsData (zipBytes);
    // Built with an explicit length, as zip data contains zero bytes.
    const std::string body (static_cast<const char*> (zipBytes.getData()), zipBytes.getSize());
    // The same archive is served under two names that differ in the case of the extension, so that
    // the name alone decides whether it is unpacked.
    server.reply ("/packs/pack.zip", {200, body, "application/zip"});
    server.reply ("/packs/pack.ZIP", {200, body, "application/zip"});

    gltest::MessageRecorder messages;
    for (auto* root : {&gl::library::presetsRoot(), &gl::library::packsRoot()})
        root->removeAllChildren (nullptr);
    {
        LibraryManager library;
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library.isLoaded(); }));
        gltest::runMessageLoop (20);
        const juce::URL url (server.baseUrl() + "packs/pack.zip");
        library.downloadFile (url);
        library.downloadFile (juce::URL (server.baseUrl() + "packs/pack.ZIP"));
        // Both conditions are needed: the install begins after its download has ended, so an empty
        // download queue does not yet mean that the files are in place.
        ASSERT_TRUE (gltest::runMessageLoopUntil (
            [&] { return library.pendingDownloads() == 0 && !library.isInstallingPack(); }, 20000));
        // A second "downloaded" answer for the same archive finds nothing more to unpack.
        library.api.responses.add (library.api.responses.getFirst());
        // The change message is delivered asynchronously, hence the message loop run after it
        // before anything is checked.
        library.api.sendChangeMessage();
        gltest::runMessageLoop (300);
        EXPECT_FALSE (library.isInstallingPack());
    }

    EXPECT_EQ (appDir.getChildFile ("Presets/Delay/Pack/Echo.fx").loadFileAsString(), "echo");
    EXPECT_EQ (appDir.getChildFile ("Downloads/Pack/echo.wav").loadFileAsString(), "hi");
    EXPECT_FALSE (downloadDirectory.getChildFile ("packs/pack.zip").exists()) << "the archive is deleted";
    EXPECT_TRUE (downloadDirectory.getChildFile ("packs/pack.ZIP").existsAsFile())
        << "only \".zip\" is a pack";
    // A single message, although two files arrived and one answer came twice.
    EXPECT_EQ (messages.get(), juce::StringArray ("New Presets Installed"));
}
