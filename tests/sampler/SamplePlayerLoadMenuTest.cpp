/*
 * Drives the player's load menu from both ends: the built menu is read back as plain entries to
 * check groups and ids, and ids are passed to the callback to see which file, download, action or
 * uploader follows. An item's UID ties the two together, as it is both the menu id and the key for
 * loading. The fixture gives each test a prepared player and an emptied library, and resets the
 * global actions and staff list afterwards. Loads finish asynchronously, so the tests run the
 * message loop until the clip holds the expected file.
 */
#include "shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "globals/globals.h"
#include "library_model/LibraryTestFiles.h"
#include "online/StoreAssetPaths.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerLoadActions.h"
#include "sampler/ScannerPresetUploader.h"
#include "support/MessageRecorder.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
/** One entry of a menu, with its submenu's entries. */
struct Entry
{
    juce::String text;
    int id = 0;
    bool separator = false;
    std::vector<Entry> children;
};

// Copies the menu by recursion, one call for each submenu, so the tests can index and compare
// entries without JUCE's iterator. A separator becomes an entry too and counts towards the size.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Entry e{item.text, item.itemID, item.isSeparator, {}};
        if (item.subMenu != nullptr)
            e.children = entriesOf (*item.subMenu);
        entries.push_back (std::move (e));
    }
    return entries;
}

/** Every item id anywhere in the menu. */
void collectIds (const std::vector<Entry>& entries, juce::Array<int>& ids)
{
    for (const auto& e : entries)
    {
        // JUCE returns 0 for a dismissed menu, so 0 is no usable choice; entries that carry it are
        // left out, but their children are still visited.
        if (e.id != 0)
            ids.add (e.id);
        collectIds (e.children, ids);
    }
}

// With uid 0 the property is left off altogether, so the item looks like one that has not been
// given an id yet.
juce::ValueTree item (const juce::String& artist, const juce::String& title, int uid = 0)
{
    juce::ValueTree tree ("Sample");
    tree.setProperty ("artist", artist, nullptr);
    tree.setProperty ("title", title, nullptr);
    if (uid != 0)
        tree.setProperty ("UID", uid, nullptr);
    return tree;
}

juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

class SamplePlayerLoadMenuTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        folder = juce::File::createTempFile ("loadMenu");
        folder.createDirectory();
        player = std::make_unique<SamplePlayer>();
        player->autoLoadDefaultProgram = false;
        prepare (*player);
        library = player->library;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return library->isLoaded(); }));
        // Emptied only after the reader has finished, as items it added later would otherwise turn
        // up in the menus under test.
        library->samples.removeAllChildren (nullptr);
        library->tracks.removeAllChildren (nullptr);
        // Puts the counter at the start of the library range, which lets a test name the exact ids
        // that are given out.
        library->uidCounter = SamplePlayer::firstLibraryMenuId;
    }

    void TearDown() override
    {
        // The player goes before the files it may have open. The actions and the staff list are
        // global and would otherwise carry over into the next test.
        player.reset();
        SamplePlayerLoadActions::install ({});
        gl::DeploymentSettings::set ("staffEmails", "");
        folder.deleteRecursively();
        downloadDirectory.getChildFile ("files").deleteRecursively();
        ProcessorTest::TearDown();
    }

    // The file is compared as well, because a clip loaded earlier already meets the other two
    // conditions. Gives false after ten seconds.
    bool waitForClip (const juce::File& f)
    {
        return runMessageLoopUntil (
            [&] {
                return !player->clip->loading.load() && player->clip->file == f &&
                       player->getClipLength() > 0;
            },
            10000);
    }

    MessageRecorder messages;
    juce::File folder;
    std::unique_ptr<SamplePlayer> player;
    // Taken from the player in SetUp and not owned by the fixture.
    LibraryManager* library = nullptr;
};
} // namespace

TEST_F (SamplePlayerLoadMenuTest, AnEmptyLibraryGivesTwoEmptySubmenusAndTheFixedEntries)
{
    const auto entries = entriesOf (player->getLoadMenu());
    ASSERT_EQ (entries.size(), 6u);
    EXPECT_EQ (entries[0].text, "Samples");
    EXPECT_TRUE (entries[0].children.empty());
    EXPECT_EQ (entries[1].text, "Tracks");
    EXPECT_TRUE (entries[1].children.empty());
    EXPECT_TRUE (entries[2].separator);
    // These follow the two submenus and the separator, so row i is compared with menu entry 3 + i;
    // 219, for instance, is expected at entry 4.
    const std::pair<int, const char*> fixed[] = {
        {217, "Open File"}, {219, "Scan for Audio"}, {220, "Browse Online"}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (entries[3 + i].id, fixed[i].first) << fixed[i].second;
        EXPECT_EQ (entries[3 + i].text, fixed[i].second);
    }
}

TEST_F (SamplePlayerLoadMenuTest, ItemsGroupByArtistAndKeepTheirIds)
{
    // The artists are added out of order, with two that differ only in case. Each title repeats
    // its artist after "by ", so a child can be traced to the group it belongs in.
    for (auto* artist : {"b", "", "B", "a"})
        library->samples.appendChild (item (artist, juce::String ("by ") + artist), nullptr);
    // 20000 is outside the range the menu lists and 12345 inside it. Neither track draws a number
    // from the counter: the four samples take 10000 to 10003, which leaves it at 10004.
    library->tracks.appendChild (item ("t", "track", 20000), nullptr);
    library->tracks.appendChild (item ("t", "kept", 12345), nullptr);

    const auto first = entriesOf (player->getLoadMenu());
    const auto& groups = first[0].children;
    ASSERT_GE (groups.size(), 3u);
    EXPECT_EQ (groups[0].text, "") << "an empty artist sorts first";
    EXPECT_EQ (groups[1].text, "a");
    // The order of "b" and "B" is left open, so they are collected and looked up by exact case
    // instead of by position.
    juce::StringArray rest;
    for (size_t i = 2; i < groups.size(); ++i)
        rest.add (groups[i].text);
    EXPECT_TRUE (rest.contains ("b") && rest.contains ("B")) << rest.joinIntoString (",");
    // A title such as "by B" yields "B", which must equal the group's text exactly; the title of
    // the empty artist yields an empty string.
    for (const auto& g : groups)
        for (const auto& child : g.children)
            EXPECT_EQ (child.text.fromFirstOccurrenceOf ("by ", false, false), g.text)
                << "item in a foreign group";

    juce::Array<int> ids;
    collectIds (first, ids);
    EXPECT_FALSE (ids.contains (20000)) << "an id outside the library range was listed";
    EXPECT_FALSE (ids.contains (SamplePlayer::folderUploadMenuId));
    EXPECT_TRUE (ids.contains (12345));
    for (int uid = 10000; uid < 10004; ++uid)
        EXPECT_TRUE (ids.contains (uid)) << uid;
    EXPECT_EQ (library->uidCounter, 10004) << "the counter ends one past the last id given";

    // By now the items carry their ids, so a second build must list the same set and leave the
    // counter alone. Both lists are sorted, as only the set matters.
    juce::Array<int> again;
    collectIds (entriesOf (player->getLoadMenu()), again);
    ids.sort();
    again.sort();
    EXPECT_EQ (ids, again) << "a second build changed the ids";
    EXPECT_EQ (library->uidCounter, 10004);
}

TEST_F (SamplePlayerLoadMenuTest, AChosenItemLoadsItsFileOrDownloadsItsAddress)
{
    const auto audio = folder.getChildFile ("audio.wav");
    const auto byPath = folder.getChildFile ("path.wav");
    ASSERT_TRUE (writeShortWav (audio, 0.5) && writeShortWav (byPath, 0.6));
    const juce::URL localLink (server.baseUrl() + "files/Local.wav");
    // Puts a file where a download of this link would be stored, so the case that uses it must
    // find the copy and send no request.
    const auto localCopy = get_CM_Path_From_URL (localLink);
    ASSERT_TRUE (writeShortWav (localCopy, 0.7));

    const auto served = folder.getChildFile ("served.wav");
    ASSERT_TRUE (writeShortWav (served, 0.8));
    const auto bytes = fileBytes (served);
    const std::string body ((const char*)bytes.getData(), bytes.getSize());
    // Both addresses serve the same audio, so the requested path, not the sound, tells which link
    // was followed.
    for (auto* path : {"/files/Remote.wav", "/files/Preview.wav"})
        server.reply (path, Reply (200, body, "audio/wav"));

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, juce::String>> properties;
        juce::File expected;
        // The one path under /files/ that the server should see, or null if a local file must be
        // enough.
        const char* requested;
    };
    // The cases go down the order of choice: an existing audioFile wins over path, path steps in
    // when audioFile is gone, a local copy spares the download, and preview_link is used when
    // there is no download_link.
    const Case cases[] = {
        {"audioFile",
         {{"audioFile", audio.getFullPathName()}, {"path", byPath.getFullPathName()}},
         audio,
         nullptr},
        {"path",
         {{"audioFile", folder.getChildFile ("gone.wav").getFullPathName()},
          {"path", byPath.getFullPathName()}},
         byPath,
         nullptr},
        {"local download copy", {{"download_link", localLink.toString (false)}}, localCopy, nullptr},
        {"missing download",
         {{"download_link", server.baseUrl() + "files/Remote.wav"},
          {"preview_link", server.baseUrl() + "files/Preview.wav"}},
         downloadDirectory.getChildFile ("files/Remote.wav"),
         "/files/Remote.wav"},
        {"preview only",
         {{"preview_link", server.baseUrl() + "files/Preview.wav"}},
         downloadDirectory.getChildFile ("files/Preview.wav"),
         "/files/Preview.wav"},
    };
    int uid = 11000;
    for (const auto& c : cases)
    {
        server.clearRequests();
        auto tree = item ("x", c.name, ++uid);
        for (const auto& [key, value] : c.properties)
            tree.setProperty (key, value, nullptr);
        library->samples.appendChild (tree, nullptr);
        player->loadMenuCallback (uid);
        EXPECT_TRUE (waitForClip (c.expected)) << c.name << ": " << player->clip->file.getFullPathName();
        auto& downloader = player->apiAdaptor.downloader;
        // A load can be complete while the downloader is still winding down. Waiting for both its
        // thread and its timer keeps the next case from meeting a busy downloader.
        EXPECT_TRUE (runMessageLoopUntil (
            [&] { return !downloader.isThreadRunning() && !downloader.isTimerRunning(); }))
            << c.name;
        // Other requests to the same server do not count, so only paths under /files/ are
        // compared.
        juce::StringArray downloads;
        for (const auto& r : server.requests())
            if (juce::String (r.path).startsWith ("/files/"))
                downloads.add (r.path);
        EXPECT_EQ (downloads, c.requested == nullptr ? juce::StringArray() : juce::StringArray (c.requested))
            << c.name;
    }

    const auto before = player->clip->file;
    // None of these ids belongs to an item: the test's own items have 11001 to 11005. The list
    // includes 0, a negative id, ids close to the fixed entries and the two values around the
    // upper end of the range.
    for (int id : {0, -1, 218, 221, 222, 20000, 19999})
        player->loadMenuCallback (id);
    // A load started by mistake would finish later, so it gets time to show before the clip is
    // compared.
    runMessageLoop (100);
    EXPECT_EQ (player->clip->file, before) << "an id without an item changed the player";
}

TEST_F (SamplePlayerLoadMenuTest, WindowEntriesReachTheInstalledActions)
{
    // No actions are installed yet, so each entry must answer with a message.
    player->loadMenuCallback (SamplePlayer::scanForAudioMenuId);
    player->loadMenuCallback (SamplePlayer::browseOnlineMenuId);
    EXPECT_EQ (messages.get(), juce::StringArray ({"not available yet", "not available yet"}));

    juce::StringArray calls;
    SamplePlayerLoadActions actions;
    // The lambdas refer to locals of this test and stay installed until TearDown replaces them, so
    // nothing may trigger them once the body has ended.
    actions.scanForAudio = [&] (SamplePlayer& p)
    { calls.add (&p == player.get() ? "scan" : "scan: other player"); };
    actions.browseOnline = [&] (SamplePlayer& p)
    { calls.add (&p == player.get() ? "browse" : "browse: other player"); };
    SamplePlayerLoadActions::install (actions);
    player->loadMenuCallback (SamplePlayer::scanForAudioMenuId);
    player->loadMenuCallback (SamplePlayer::browseOnlineMenuId);
    EXPECT_EQ (calls, juce::StringArray ({"scan", "browse"}));
}

TEST_F (SamplePlayerLoadMenuTest, TheFolderUploaderStartsOnlyForStaff)
{
    juce::SharedResourcePointer<MySharedData> shared;
    const auto email = shared->getEmail();
    gl::DeploymentSettings::set ("staffEmails", "someone.else@example.com");
    player->loadMenuCallback (SamplePlayer::folderUploadMenuId);
    EXPECT_EQ (player->getUploader(), nullptr) << "a non-staff account started the uploader";

    // The account stays the same and only the list changes, so the different outcome comes from
    // the list alone.
    gl::DeploymentSettings::set ("staffEmails", email);
    ASSERT_TRUE (shared->isUserAdmin());
    player->loadMenuCallback (SamplePlayer::folderUploadMenuId);
    ASSERT_NE (player->getUploader(), nullptr);
    player.reset(); // stops the scan
}

TEST_F (SamplePlayerLoadMenuTest, BadFilesAreRefusedAndLeaveThePlayerAsItWas)
{
    const auto good = folder.getChildFile ("good.wav");
    ASSERT_TRUE (writeShortWav (good, 0.5));
    // The player needs a clip first, or a refusal that wiped it could not be told from one that
    // left it alone.
    ASSERT_TRUE (player->loadCheckedAudio (good));
    ASSERT_TRUE (waitForClip (good));

    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    const auto garbage = folder.getChildFile ("bad.wav");
    garbage.replaceWithText ("RIFF garbage");
    // A foreign extension, a WAV name on unreadable content, a folder and a path with no file.
    // Each must give exactly one message.
    const juce::File cases[] = {text, garbage, folder, folder.getChildFile ("missing.wav")};
    for (const auto& f : cases)
    {
        messages.clear();
        EXPECT_FALSE (player->loadCheckedAudio (f)) << f.getFileName();
        EXPECT_EQ (messages.get().size(), 1) << f.getFileName();
        runMessageLoop (50);
        EXPECT_EQ (player->clip->file, good) << f.getFileName();
        EXPECT_GT (player->getClipLength(), 0) << f.getFileName();
    }
}

TEST (SamplePlayerOpenFile, OffersTheFormatsTheLoaderReads)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto patterns = juce::StringArray::fromTokens (SamplePlayer::openFilePatterns, ";", "");
    for (const auto& extension : {".wav", ".aif", ".aiff", ".flac", ".mp3"})
    {
        EXPECT_TRUE (patterns.contains (juce::String ("*") + extension)) << extension << " is offered";
        EXPECT_NE (formats.findFormatForFileExtension (extension), nullptr) << extension << " is read";
    }
    // The loop above shows that the expected formats are offered; this one goes the other way and
    // catches a pattern for which JUCE has no reader.
    for (const auto& pattern : patterns)
        EXPECT_NE (formats.findFormatForFileExtension (pattern.fromFirstOccurrenceOf ("*", false, false)),
                   nullptr)
            << pattern << ": nothing is offered that the loader cannot read";
}
