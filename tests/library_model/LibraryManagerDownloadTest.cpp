/*
 * Runs a LibraryManager against a local test web server and checks what its downloads leave on
 * disk, in the library trees and in the saved file. The fixture loads a library before a test
 * starts, and the test then registers replies, calls downloadFile() and lets waitForDownloads()
 * run the message loop. Files and items are examined only after that wait, because downloads
 * finish while the loop runs. The refusal cases also look at the server's request log, which shows
 * whether anything was fetched at all.
 */
#include "globals/BinaryTreeReader.h"
#include "globals/globals.h"
#include "library_model/LibraryManager.h"
#include "library_model/LibraryTestFiles.h"
#include "library_model/LibraryTrees.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/TestWebServer.h"

#include <gtest/gtest.h>

namespace
{
// The size is passed along because MP3 data contains zero bytes; a string built from the pointer
// alone would end at the first one.
std::string text (const juce::MemoryBlock& bytes)
{
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

class LibraryManagerDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appDir.deleteRecursively();
        // These roots are shared objects that outlive a library, so items from an earlier test
        // would otherwise turn up in the new one.
        for (auto* root : {&gl::library::presetsRoot(), &gl::library::packsRoot()})
            root->removeAllChildren (nullptr);
        library = std::make_unique<LibraryManager>();
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
        gltest::runMessageLoop (20); // the listener hook-up is posted
    }
    // Members are destroyed in reverse order of declaration, so without this reset the recorder
    // would be gone before the library.
    void TearDown() override { library.reset(); }
    // Paths come without a leading slash here, while the server's replies are registered with one:
    // at ("a/one.mp3") asks for "/a/one.mp3".
    juce::URL at (const juce::String& pathAndQuery) const
    {
        return juce::URL (server.baseUrl() + pathAndQuery);
    }
    // An idle download queue is not enough: a pack may still be installing, so both must be
    // finished. Returns false if that state is not reached in time.
    bool waitForDownloads()
    {
        return gltest::runMessageLoopUntil (
            [&] { return library->pendingDownloads() == 0 && !library->isInstallingPack(); }, 20000);
    }
    gltest::TestWebServer server;
    std::unique_ptr<LibraryManager> library;
    gltest::MessageRecorder messages;
};
} // namespace

TEST_F (LibraryManagerDownloadTest, AFinishedTrackIsAddedWithItsTagsAndAddressAndSaved)
{
    server.reply ("/media/clips/kick one.mp3",
                  {200, text (gltest::silentMp3 (90.0, "Kick Title", "Kick Artist")), "audio/mpeg"});
    // The escaped space becomes a real one in the file name and the query is left out of it, yet
    // the stored address keeps both.
    const auto url = at ("media/clips/kick%20one.mp3?session=7");
    library->downloadFile (url);
    ASSERT_TRUE (waitForDownloads());

    const auto file = downloadDirectory.getChildFile ("media/clips/kick one.mp3");
    ASSERT_TRUE (file.existsAsFile());
    const auto item = library->getItemWithPath (file.getFullPathName());
    ASSERT_TRUE (item.isValid());
    EXPECT_EQ (item.getType().toString(), "Track");
    EXPECT_EQ (item["title"].toString(), "Kick Title");
    EXPECT_EQ (item["onlineLocation"].toString(), url.toString (true));

    // Saved as it goes: the file on disk holds the download without a shut-down.
    library->waitForWrites();
    const auto saved =
        gl::BinaryTreeReader::readFile (libraryDir.getChildFile ("Tracks"), {64u << 20, 64, 4096});
    EXPECT_EQ (saved.tree.getChildWithProperty ("path", file.getFullPathName())["onlineLocation"].toString(),
               url.toString (true));
}

TEST_F (LibraryManagerDownloadTest, FailuresAndRefusalsKeepWhatStoodThere)
{
    // Every row serves the same valid audio where it serves any, so the "_p" name, and not the
    // content, decides that the preview stays out of the library.
    const auto audio = text (gltest::silentMp3 (2.0));
    server.reply ("/clips/kick_p.mp3", {200, audio, "audio/mpeg"});
    server.reply ("/clips/missing.mp3", {404, "not found", "text/plain"});
    server.reply ("/clips/short.mp3", {200, audio, "audio/mpeg", 0, gltest::Reply::Mode::shortBody});
    server.reply ("/clips/folder.mp3", {200, audio, "audio/mpeg"});
    struct Case
    {
        const char* path;
        const char* before; // nullptr: nothing; "/": a folder; else a file's text
        bool fileAfter;
        bool added;
        const char* name;
    };
    const Case cases[] = {
        {"clips/kick_p.mp3", nullptr, true, false, "a store preview arrives and is not added"},
        {"clips/missing.mp3", nullptr, false, false, "a 404 leaves no file"},
        {"clips/missing.mp3", "older", true, false, "a 404 keeps an older non-audio file"},
        {"clips/short.mp3", "older", true, false, "a short body keeps an older non-audio file"},
        {"clips/folder.mp3", "/", false, false, "a folder at the target is untouched"},
    };
    for (const auto& c : cases)
    {
        const auto target = downloadDirectory.getChildFile (c.path);
        // Two rows share missing.mp3, so each row first clears what the one before left at its
        // target.
        target.deleteRecursively();
        target.getParentDirectory().createDirectory();
        if (c.before != nullptr && juce::String (c.before) == "/")
        {
            target.createDirectory();
            target.getChildFile ("inside.txt").replaceWithText ("kept");
        }
        else if (c.before != nullptr)
            target.replaceWithText (c.before);
        // With both trees emptied, the sum checked below counts this row's items only.
        library->samples.removeAllChildren (nullptr);
        library->tracks.removeAllChildren (nullptr);

        library->downloadFile (at (c.path));
        ASSERT_TRUE (waitForDownloads()) << c.name;
        // existsAsFile() is false for a folder, which is why the folder row expects no file
        // although its target is still there.
        EXPECT_EQ (target.existsAsFile(), c.fileAfter) << c.name;
        if (c.before != nullptr)
        {
            const auto kept = juce::String (c.before) == "/" ? target.getChildFile ("inside.txt") : target;
            EXPECT_EQ (kept.loadFileAsString(), juce::String (c.before) == "/" ? "kept" : c.before) << c.name;
        }
        EXPECT_EQ (library->samples.getNumChildren() + library->tracks.getNumChildren(), c.added ? 1 : 0)
            << c.name;
    }
    // The log spans all rows, so it is read once after the loop.
    for (const auto& request : server.requests())
        EXPECT_NE (request.path, "/clips/folder.mp3") << "the folder's download never starts";
}

TEST_F (LibraryManagerDownloadTest, DownloadsAskedForTogetherBothArriveAndAreAdded)
{
    server.reply ("/a/one.mp3", {200, text (gltest::silentMp3 (1.0)), "audio/mpeg", 200});
    server.reply ("/a/two.mp3", {200, text (gltest::silentMp3 (1.0)), "audio/mpeg"});
    // Both downloads are requested before the message loop runs, so neither call can rely on the
    // other having been added.
    library->downloadFile (at ("a/one.mp3"));
    library->downloadFile (at ("a/two.mp3"), {}, nullptr);
    ASSERT_TRUE (waitForDownloads());
    for (auto* name : {"a/one.mp3", "a/two.mp3"})
    {
        const auto file = downloadDirectory.getChildFile (name);
        EXPECT_TRUE (file.existsAsFile()) << name;
        EXPECT_EQ (library->getItemWithPath (file.getFullPathName())["onlineLocation"].toString(),
                   at (name).toString (true))
            << name;
    }
}

TEST_F (LibraryManagerDownloadTest, RefusedAddressesAndPathsStartNothing)
{
    struct Case
    {
        juce::URL url;
        juce::String subPath;
        const char* name;
    };
    // In the third row "%2e%2e" decodes to "..", so "a/../../x.mp3" goes into a, back out, and
    // then one level above the download folder.
    const Case cases[] = {
        {juce::URL ("not a web address/kick.mp3"), {}, "a space and no scheme"},
        {at (""), {}, "no path"},
        {at ("a/%2e%2e/%2e%2e/x.mp3"), {}, "an escaped parent step"},
        {at ("a/x.mp3"), "../outside.mp3", "a caller's path leaving the folder"},
    };
    for (const auto& c : cases)
    {
        library->downloadFile (c.url, c.subPath);
        // The count is read right after the call, so a refusal has to happen inside downloadFile()
        // and not later on the loop.
        EXPECT_EQ (library->pendingDownloads(), 0) << c.name;
    }
    // Gives a request that was started by mistake time to reach the server before the count is
    // read.
    gltest::runMessageLoop (100);
    EXPECT_EQ (server.requestCount(), 0u);
}
