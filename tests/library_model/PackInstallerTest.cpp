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

/** Every file and folder below folder, as relative paths with their sizes. */
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray entries;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        entries.add (entry.getFile().getRelativePathFrom (folder) + " " + juce::String (entry.getFileSize()));
    entries.sort (false);
    return entries;
}

struct Stored
{
    juce::String path;
    juce::String content; // "->target" makes a symbolic link
};

/** A zip archive of the given entries, written to name in workFolder(). */
juce::File makeArchive (const juce::String& name, const std::vector<Stored>& entries)
{
    const auto sources = workFolder().getChildFile ("sources").getNonexistentChildFile ("set", "");
    sources.createDirectory();
    juce::ZipFile::Builder builder;
    int n = 0;
    for (const auto& e : entries)
    {
        const auto source = sources.getChildFile (juce::String (n++));
        if (e.content.startsWith ("->"))
            juce::File (e.content.substring (2)).createSymbolicLink (source, true);
        else
            source.replaceWithText (e.content);
        builder.addFile (source, 6, e.path);
    }
    const auto archive = workFolder().getChildFile (name);
    archive.deleteFile();
    juce::FileOutputStream out (archive);
    builder.writeToStream (out, nullptr);
    return archive;
}

/** Rewrites the uncompressed size of the first entry in the archive's central directory. */
void declareFirstSize (const juce::File& archive, juce::uint32 size)
{
    juce::MemoryBlock bytes;
    archive.loadFileAsData (bytes);
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = 0; i + 28 < bytes.getSize(); ++i)
        if (data[i] == 'P' && data[i + 1] == 'K' && data[i + 2] == 1 && data[i + 3] == 2)
        {
            for (int b = 0; b < 4; ++b)
                data[i + 24 + (size_t)b] = (juce::uint8) (size >> (8 * b));
            break;
        }
    archive.replaceWithData (bytes.getData(), bytes.getSize());
}

class PackInstallerTest : public ::testing::Test
{
protected:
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
    const auto archive = makeArchive (
        "pack.zip",
        {{"Presets/Delay/old.fx", "new"}, {"Presets/Delay/Pack/Echo.fx", "echo"}, {"readme.txt", "read me"}});
    const auto result = gl::library::installPack (archive, appDir, {});
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (appDir.getChildFile ("Presets/Delay/old.fx").loadFileAsString(), "new");
    EXPECT_EQ (appDir.getChildFile ("Presets/Delay/Pack/Echo.fx").loadFileAsString(), "echo");
    EXPECT_EQ (appDir.getChildFile ("readme.txt").loadFileAsString(), "read me");
    EXPECT_FALSE (listing (appDir).joinIntoString ("|").contains (".pack-install"))
        << "no temporary folder stays";
}

TEST_F (PackInstallerTest, ARefusedEntryRefusesTheWholeArchive)
{
    struct Case
    {
        std::vector<Stored> entries;
        const char* name;
        juce::int64 limit = (juce::int64)1 << 30;
        juce::int64 declared = -1;
    };
    const auto elsewhere = workFolder().getChildFile ("elsewhere.txt");
    elsewhere.replaceWithText ("outside");
    const std::vector<Case> cases = {
        {{{"Presets/a.fx", "a"}, {"../x", "x"}}, "a parent step"},
        {{{"Presets/a.fx", "a"}, {"/abs", "x"}}, "an absolute path"},
        {{{"Presets/a.fx", "a"}, {"Presets/link", "->" + elsewhere.getFullPathName()}}, "a symbolic link"},
        {{{"Presets/a.fx", "a"}, {"Settings/user", "x"}}, "the settings folder"},
        {{{"Presets/a.fx", "a"}, {"Library/Tracks", "x"}}, "the library folder"},
        {{{"Presets/a.fx", "a"}, {"updates/x", "x"}}, "the updates folder, in another case"},
        {{{"Presets/a.fx", "a"}, {"plugins.xml", "x"}}, "the plug-in list"},
        {{{"Presets/a.fx", "a"}, {"crashLog", "x"}}, "the crash log"},
        {{{"Presets/a.fx", "a"}, {"Presets/Delay", "x"}}, "a file where a folder stands"},
        {{{"Presets/a.fx", "a"}, {"Presets/Delay/old.fx/b.fx", "x"}}, "a path through a file"},
        {{{"Presets/a.fx", "a"}, {"Presets/big.fx", juce::String::repeatedString ("x", 3000)}},
         "too large",
         2000},
        {{{"Presets/big.fx", juce::String::repeatedString ("x", 3000)}},
         "larger than declared",
         1 << 30,
         100},
    };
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

TEST_F (PackInstallerTest, ADownloadedPackInstallsOnceAndItsArchiveGoes)
{
    gltest::TestWebServer server;
    juce::MemoryBlock zipBytes;
    makeArchive ("served.zip", {{"Presets/Delay/Pack/Echo.fx", "echo"}, {"readme.txt", "hi"}})
        .loadFileAsData (zipBytes);
    const std::string body (static_cast<const char*> (zipBytes.getData()), zipBytes.getSize());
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
        ASSERT_TRUE (gltest::runMessageLoopUntil (
            [&] { return library.pendingDownloads() == 0 && !library.isInstallingPack(); }, 20000));
        // A second "downloaded" answer for the same archive finds nothing more to unpack.
        library.api.responses.add (library.api.responses.getFirst());
        library.api.sendChangeMessage();
        gltest::runMessageLoop (300);
        EXPECT_FALSE (library.isInstallingPack());
    }

    EXPECT_EQ (appDir.getChildFile ("Presets/Delay/Pack/Echo.fx").loadFileAsString(), "echo");
    EXPECT_EQ (appDir.getChildFile ("readme.txt").loadFileAsString(), "hi");
    EXPECT_FALSE (downloadDirectory.getChildFile ("packs/pack.zip").exists()) << "the archive is deleted";
    EXPECT_TRUE (downloadDirectory.getChildFile ("packs/pack.ZIP").existsAsFile())
        << "only \".zip\" is a pack";
    EXPECT_EQ (messages.get(), juce::StringArray ("New Presets Installed"));
}
