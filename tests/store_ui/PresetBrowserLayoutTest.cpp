/*
 * Drives the preset browser window from its opener to its closing, with a test server answering
 * the downloads. A LoadingProcessor supplies saved presets and records each file handed to it.
 * open() shows the window, choose() puts a row into the result table, and load() also sets the
 * search mode and presses Load. The tests then compare the current program, the recorded files,
 * the server's requests and the open screens. Much of the window's work happens on timer ticks and
 * download threads, so the message loop has to run between an action and its check.
 */
#include "StoreTestSupport.h"

#include "frame/AP_Layout.h"
#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "globals/globals.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerLoadActions.h"
#include "store_ui/PresetBrowserLayout.h"
#include "store_ui/StoreInstall.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"

namespace
{
/** A processor of a name of its own (so no other test's presets are in its list) that
    records the files it is handed. */
class LoadingProcessor : public gltest::IdleProcessor
{
public:
    // The millisecond clock alone could repeat for two processors made in quick succession, so a
    // random number below 1000000 is added to it.
    LoadingProcessor()
        : name ("Browser " + juce::String (juce::Time::currentTimeMillis()) + " " +
                juce::String (juce::Random::getSystemRandom().nextInt (1000000)))
    {
        usesPresetPacks = true;
        usesClips = true;
    }
    // Members outlive the destructor body, so name is still valid while the folder is looked up
    // and deleted with every preset saved in it.
    ~LoadingProcessor() override { getPresetFolder().deleteRecursively(); }

    const juce::String getName() const override { return name; }
    // Only records the file and never opens it, so a file that does not exist is accepted too.
    // Repeats are kept, which lets a test notice a second hand-over by the array's size.
    void loadAudio (juce::File file) override { loaded.add (file); }

    // Saves one preset per name from a freshly cleared state. The tests pass "Start" last and
    // expect it to be the current program afterwards.
    void addPresets (const juce::StringArray& names)
    {
        getNumPrograms();
        for (const auto& n : names)
        {
            clearMetaAndState();
            metaTree.setProperty ("name", n, nullptr);
            // ASSERT_TRUE leaves only this helper when a save fails. The calling test is marked as
            // failed but carries on with the presets saved so far.
            ASSERT_TRUE (saveCurrentPreset()) << n;
        }
    }

    juce::String currentName() { return getProgramName (getCurrentProgram()); }

    juce::String name;
    juce::Array<juce::File> loaded;
};

class PresetBrowserLayoutTest : public storetest::SharedLibraryFixture
{
protected:
    // A test may end with its window still open, by design or after a failed ASSERT. Those windows
    // are deleted first, then the test's download folder, and the base fixture is torn down last.
    void TearDown() override
    {
        for (auto* s : Screen::getOpenScreens())
            delete s;
        downloads.deleteRecursively();
        SharedLibraryFixture::TearDown();
    }

    /** A window shown as the openers show it; its first tick has run. */
    PresetBrowserLayout* open (InternalPlugin& p)
    {
        gl::store::openPresetBrowser (p);
        // The cast gives null when the panel holds something other than the browser, so each
        // caller asserts the result before using it.
        auto* window = dynamic_cast<PresetBrowserLayout*> (settingsWindow()->getContent());
        settle();
        gltest::runMessageLoop (150);
        return window;
    }

    // Looks only at the screen opened last. Gives null when no screen is open or when that
    // screen's content is not a SettingsWindow.
    SettingsWindow* settingsWindow() const
    {
        const auto screens = Screen::getOpenScreens();
        return screens.isEmpty() ? nullptr : dynamic_cast<SettingsWindow*> (screens.getLast()->getContent());
    }

    /** Makes item the chosen row and lets the window's tick take it. */
    void choose (PresetBrowserLayout& window, const juce::ValueTree& item)
    {
        auto& holder = window.searchPage.resultTable.focusedItem;
        holder.removeAllChildren (nullptr);
        // A ValueTree node can have only one parent, so a copy goes in and the caller's row stays
        // free to be chosen again. The old child is removed first, which leaves the holder with
        // exactly one row.
        holder.appendChild (item.createCopy(), nullptr);
        gltest::runMessageLoop (150);
    }

    /** Puts the window's search into mode type and chooses item, then presses Load. */
    void load (PresetBrowserLayout& window, int type, const juce::ValueTree& item)
    {
        // The row is chosen before the mode is set, so a test can show that the mode in force at
        // the click decides what Load does.
        choose (window, item);
        window.searchPage.search().searchType = type;
        // triggerClick() only posts the click. The button's handler runs in the message loop
        // below, so nothing may be checked before that.
        window.loadButton.triggerClick();
        gltest::runMessageLoop (30);
    }

    // A var keeps the type it is given, so -1 stays a number and true a bool. A key left out stays
    // missing, which the cases tell apart from a key set to an empty string.
    static juce::ValueTree row (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree item{"row"};
        for (const auto& [key, value] : properties)
            item.setProperty (key, value, nullptr);
        return item;
    }

    // Pairs with localCopy(): link ("new_p.mp3") is the server address whose download is expected
    // at localCopy ("new_p.mp3"), inside the same random folder name on disk.
    juce::String link (const juce::String& path) const { return server.baseUrl() + folderName + "/" + path; }
    /** How often the server was asked for a clip below the test's folder. */
    size_t clipRequests() const
    {
        size_t count = 0;
        for (const auto& r : server.requests())
            count += juce::String (r.path).startsWith ("/" + folderName) ? 1u : 0u;
        return count;
    }
    juce::File localCopy (const juce::String& path) const { return downloads.getChildFile (path); }

    // Must stay declared before downloads, whose initialiser reads it, because members are
    // initialised in declaration order. The random part gives the test a folder that TearDown can
    // delete whole without touching other downloads.
    const juce::String folderName =
        "browser-test-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
    const juce::File downloads = downloadDirectory.getChildFile (folderName);
};
} // namespace

TEST_F (PresetBrowserLayoutTest, OpensAt700By450AndEnablesLoadAtTheFirstTick)
{
    LoadingProcessor p;
    // Calls the opener directly instead of open(), which would already run the first tick. The
    // disabled Load button can only be seen before the message loop runs.
    gl::store::openPresetBrowser (p);
    ASSERT_NE (settingsWindow(), nullptr);
    EXPECT_EQ (settingsWindow()->getTitle(), p.getName() + " Presets");
    auto* window = dynamic_cast<PresetBrowserLayout*> (settingsWindow()->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getParentComponent(), settingsWindow()) << "taken off the desktop";
    EXPECT_EQ (window->getBounds().getWidth(), 700);
    EXPECT_EQ (window->getBounds().getHeight(), 450);
    // The bounds leave a 4 pixel border: the page ends at x = 462 and the box starts at 466. The
    // page ends at y = 446 of 450. The button starts 4 below the box, at 420, ends level with the
    // page at 446 and is inset by 4 on both sides of the box, from 470 to 691.
    EXPECT_EQ (window->searchPage.getBounds(), juce::Rectangle<int> (4, 30, 458, 416));
    EXPECT_EQ (window->propertiesBox.getBounds(), juce::Rectangle<int> (466, 30, 229, 386));
    EXPECT_EQ (window->loadButton.getBounds(), juce::Rectangle<int> (470, 420, 221, 26));
    EXPECT_FALSE (window->loadButton.isEnabled());

    settle();
    gltest::runMessageLoop (150);
    EXPECT_TRUE (window->loadButton.isEnabled()) << "the first tick always counts as a change";
    EXPECT_EQ (window->shownItem, window->searchPage.resultTable.focusedItem);
    EXPECT_EQ (window->propertiesBox.item, window->shownItem);
    gltest::saveSnapshot (*settingsWindow(), "PresetBrowserWelcome");

    // Modes 0 and 2 are the clip list and the preset list, the two in which Load acts on a row.
    // Modes 1 and 3 are the pack grids, tried in TheModeIsReadAtTheClick.
    for (int type : {0, 2})
    {
        window->searchPage.search().searchType = type;
        window->loadButton.triggerClick();
        gltest::runMessageLoop (30);
    }
    EXPECT_TRUE (p.loaded.isEmpty()) << "nothing chosen: no name and no link";
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (shown().isEmpty());

    auto chosen = row ({{"name", "First"}});
    choose (*window, chosen);
    // ValueTree compares by node and not by content. Two copies of an equal row therefore differ,
    // and the second choice counts as a new one.
    const auto firstCopy = window->shownItem;
    choose (*window, chosen);
    EXPECT_NE (window->shownItem, firstCopy) << "the same row chosen again is a new copy";
    EXPECT_EQ (window->propertiesBox.item, window->shownItem);

    // The quotes in tags hold "lo fi" together as one tag with a space in it, so the snapshot
    // shows both a plain and a quoted tag.
    choose (*window, row ({{"name", "Night Drive"},
                           {"tags", "warm \"lo fi\""},
                           {"comments", "A slow pad with tape wobble."},
                           {"userId", -1}}));
    gltest::saveSnapshot (*settingsWindow(), "PresetBrowserPreset");
}

TEST_F (PresetBrowserLayoutTest, ThePresetListSelectsTheFirstNonEmptyNameAndHidesOnSuccess)
{
    // With each store download answered by 404, a name can only be selected when the processor
    // already has a preset of that name.
    server.reply ("/presets/download_preset/", gltest::Reply (404, ""));
    struct Case
    {
        juce::ValueTree item;
        juce::String selected; // empty: nothing happens
        const char* name;
    };
    // The keys are tried in the order preset_name, presetName, name, and an empty value is passed
    // over like a missing one. In the second case preset_name is "", so "Beta" from presetName
    // wins although name holds "Gamma".
    const Case cases[] = {
        {row ({{"preset_name", "Alpha"}, {"presetName", "Beta"}, {"name", "Gamma"}}), "Alpha",
         "preset_name first"},
        {row ({{"preset_name", ""}, {"presetName", "Beta"}, {"name", "Gamma"}}), "Beta", "then presetName"},
        {row ({{"presetName", ""}, {"name", "Gamma"}}), "Gamma", "then name"},
        {row ({{"preset_name", ""}, {"presetName", ""}, {"name", ""}}), "", "all empty"},
        {row ({{"id", 3}}), "", "all missing"},
    };
    for (const auto& c : cases)
    {
        LoadingProcessor p;
        // No case selects "Start", so finding it still current afterwards proves that Load changed
        // nothing.
        p.addPresets ({"Alpha", "Beta", "Gamma", "Start"});
        auto* window = open (p);
        ASSERT_NE (window, nullptr) << c.name;
        // A SafePointer turns null when its component is deleted, so the closing can be polled
        // without touching a dead window. For the same reason window itself is used only in the
        // branch where it stays open.
        juce::Component::SafePointer<SettingsWindow> panel (settingsWindow());
        load (*window, 2, c.item);
        if (c.selected.isEmpty())
        {
            EXPECT_EQ (p.currentName(), "Start") << c.name;
            EXPECT_TRUE (window->isVisible()) << c.name;
        }
        else
        {
            EXPECT_EQ (p.currentName(), c.selected) << c.name;
            EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return panel == nullptr; }))
                << c.name << ": panel closed";
            EXPECT_TRUE (Screen::getOpenScreens().isEmpty()) << c.name;
        }
        EXPECT_TRUE (shown().isEmpty()) << c.name;
        // p ends with this pass of the loop, so the windows opened on it are deleted before that.
        for (auto* s : Screen::getOpenScreens())
            delete s;
    }
}

TEST_F (PresetBrowserLayoutTest, APresetThatCannotBeHadKeepsTheWindowOpenWithAMessage)
{
    server.reply ("/presets/download_preset/", gltest::Reply (404, ""));
    LoadingProcessor p;
    p.addPresets ({"Start"});
    auto* window = open (p);
    ASSERT_NE (window, nullptr);
    load (*window, 2, row ({{"name", "Nowhere"}}));
    // The refusal comes back from a download, so the message is polled for, up to ten seconds,
    // before the state of the window is checked.
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !shown().isEmpty(); }, 10000));
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->busyOverlay.isVisible());
    EXPECT_EQ (Screen::getOpenScreens().size(), 1);
    // Comparing with an array of one string also proves that the message appeared only once.
    EXPECT_EQ (shown(), juce::StringArray ("Preset Not Available"));
    EXPECT_EQ (p.currentName(), "Start");
}

TEST_F (PresetBrowserLayoutTest, AStorePresetLoadsBehindTheBusyOverlayAndCancelKeepsTheOldProgram)
{
    LoadingProcessor p;
    p.addPresets ({"Start"});
    // Builds a preset file the processor can read: its own plug ID as the root tag and its present
    // state as hex digits. The group size of 0 keeps spaces out of the digits.
    const auto presetFile = [&] (const juce::String& name)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        juce::XmlElement root (p.getPlugID());
        root.setAttribute ("name", name);
        root.setAttribute ("product_version", "7.28");
        root.setAttribute ("state", juce::String::toHexString (state.getData(), (int)state.getSize(), 0));
        return root.toString().toStdString();
    };

    // The cancelled pass has to come first. Both passes share p and expect "Start" to be current
    // after the press, and the second pass ends with "Quick One" selected.
    for (const bool cancel : {true, false})
    {
        const juce::String name = cancel ? "Slow One" : "Quick One";
        // 200 bytes a second without a length: the cancelled one would take minutes.
        auto reply =
            cancel ? gltest::Reply::trickle (presetFile (name), 200) : gltest::Reply (200, presetFile (name));
        reply.chunked = cancel;
        server.reply ("/presets/download_preset/", reply);

        auto* window = open (p);
        ASSERT_NE (window, nullptr) << name;
        juce::Component::SafePointer<SettingsWindow> panel (settingsWindow());
        const auto started = juce::Time::getMillisecondCounterHiRes();
        load (*window, 2, row ({{"name", name}}));
        // load() itself spends about 180 ms in the message loop, 150 for the choice and 30 for the
        // click. The limit of 2000 leaves room for that, yet would catch a Load that waited for
        // the slow reply.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0)
            << name << ": Load does not wait";
        EXPECT_EQ (p.currentName(), "Start") << name;
        if (cancel)
        {
            ASSERT_TRUE (window->busyOverlay.isVisible()) << name;
            EXPECT_EQ (window->fetchingPreset(), name);
            // At 200 bytes a second about 100 bytes can arrive in this time, so Cancel meets a
            // transfer that is under way.
            gltest::runMessageLoop (500);
            window->busyOverlay.cancelButton.triggerClick();
            gltest::runMessageLoop (50);
            EXPECT_FALSE (window->busyOverlay.isVisible()) << name;
            EXPECT_TRUE (gltest::runMessageLoopUntil (
                [&] { return !p.apiAdaptor.downloader.isThreadRunning(); }, 2000));
            // Even after the thread has ended, a callback it posted may still be queued. Running
            // the loop gives such a callback the chance to change the program or show a message
            // before the checks.
            gltest::runMessageLoop (300);
            EXPECT_EQ (p.currentName(), "Start") << name;
            EXPECT_TRUE (window->isVisible()) << name;
            EXPECT_EQ (p.getPresetFolder().findChildFiles (juce::File::findFiles, true, "*Slow*").size(), 0)
                << "no partial file";
            EXPECT_TRUE (shown().isEmpty()) << shown().joinIntoString ("\n");
            for (auto* s : Screen::getOpenScreens())
                delete s;
        }
        else
        {
            EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return panel == nullptr; }, 10000))
                << name << ": the window closes once it is selected";
            EXPECT_EQ (p.currentName(), name);
        }
    }
}

TEST_F (PresetBrowserLayoutTest, TheModeIsReadAtTheClick)
{
    LoadingProcessor p;
    p.addPresets ({"Kick Loop", "Start"});
    auto* window = open (p);
    ASSERT_NE (window, nullptr);
    // The row carries both a name and a link. The pack modes use neither, and the preset mode goes
    // by the name alone, which matches a saved preset.
    const auto clipRow = row ({{"name", "Kick Loop"}, {"preview_link", link ("kick_p.mp3")}});
    for (int type : {1, 3})
        load (*window, type, clipRow);
    EXPECT_TRUE (p.loaded.isEmpty()) << "the pack grids load nothing";
    EXPECT_EQ (p.currentName(), "Start");

    load (*window, 2, clipRow);
    EXPECT_EQ (p.currentName(), "Kick Loop") << "a clip row chosen before the switch follows the preset rule";
}

TEST_F (PresetBrowserLayoutTest, TheClipListHandsTheLocalCopyOrFetchesItFirst)
{
    server.reply ("/" + folderName.toStdString() + "/new_p.mp3",
                  gltest::Reply (200, std::string (3000, 'a'), "audio/mpeg"));
    server.reply ("/" + folderName.toStdString() + "/gone_p.mp3", gltest::Reply (404, ""));
    ASSERT_TRUE (downloads.createDirectory());
    ASSERT_TRUE (localCopy ("owned.wav").replaceWithText ("wav"));
    // A full-quality file beside the preview's target. The fetch of new_p.mp3 must neither use it
    // nor write over it, which the last line of the test checks.
    ASSERT_TRUE (localCopy ("new.wav").replaceWithText ("full quality"));

    struct Case
    {
        juce::ValueTree item;
        juce::File handed; // what the processor gets; a file with no path when empty
        // fetched means a transfer runs, handedAtAll that loadAudio is called, and exists that the
        // handed file is on disk. An empty file can be handed over too, so the last two may
        // differ.
        bool fetched, handedAtAll, exists;
        const char* name;
    };
    // With owned true the download link is used, otherwise the preview link. In the second case
    // owned is false and there is no preview link, so an empty file is handed over without a
    // request. The last case has no link of either kind, and loadAudio is not called at all.
    const Case cases[] = {
        {row ({{"owned", true}, {"download_link", link ("owned.wav")}}), localCopy ("owned.wav"), false, true,
         true, "an owned copy on disk is handed at once"},
        {row ({{"owned", false}, {"download_link", link ("owned.wav")}}),
         {},
         false,
         true,
         false,
         "not owned with only a download link: the empty preview link"},
        {row ({{"preview_link", link ("new_p.mp3")}}), localCopy ("new_p.mp3"), true, true, true,
         "the preview itself is fetched, though a full-quality copy lies beside it"},
        {row ({{"preview_link", link ("gone_p.mp3")}}), localCopy ("gone_p.mp3"), true, true, false,
         "a failed transfer still hands the target"},
        {row ({{"preview_link", "relative/clip.wav"}}), {}, false, true, false, "not a web address"},
        {row ({{"preview_link", server.baseUrl() + "/../escape.wav"}}),
         {},
         false,
         true,
         false,
         "a refused path"},
        {row ({{"name", "No Links"}}), {}, false, false, false, "no link at all"},
    };
    for (const auto& c : cases)
    {
        LoadingProcessor p;
        auto* window = open (p);
        ASSERT_NE (window, nullptr) << c.name;
        load (*window, 0, c.item);
        if (c.fetched)
        {
            EXPECT_TRUE (window->isFetching()) << c.name;
            // Were this second press not ignored, the checks below would find a second request or
            // a second file.
            window->loadButton.triggerClick(); // ignored while the transfer runs
            EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !window->isFetching(); }, 10000))
                << c.name;
            EXPECT_EQ (window->loadButton.getButtonText(), "Load") << c.name;
        }
        EXPECT_EQ (clipRequests(), c.fetched ? 1u : 0u) << c.name;
        ASSERT_EQ (p.loaded.size(), c.handedAtAll ? 1 : 0) << c.name;
        if (c.handedAtAll)
        {
            // The array is known to have exactly one entry here, because the ASSERT on its size
            // ends the test otherwise.
            EXPECT_EQ (p.loaded[0], c.handed) << c.name;
            EXPECT_EQ (p.loaded[0].existsAsFile(), c.exists) << c.name;
        }
        EXPECT_TRUE (window->isVisible()) << c.name << ": the window stays open";
        for (auto* s : Screen::getOpenScreens())
            delete s;
    }
    EXPECT_EQ (localCopy ("new.wav").loadFileAsString(), "full quality");
}

TEST_F (PresetBrowserLayoutTest, ClosingTheWindowMidTransferLeavesNoFile)
{
    gltest::Reply slow (200, std::string (64000, 'a'), "audio/mpeg");
    // 64000 bytes at 4000 a second take 16 seconds, so the transfer is still running when the
    // window is closed.
    slow.bytesPerSecond = 4000;
    server.reply ("/" + folderName.toStdString() + "/slow_p.mp3", slow);
    LoadingProcessor p;
    auto* window = open (p);
    ASSERT_NE (window, nullptr);
    load (*window, 0, row ({{"preview_link", link ("slow_p.mp3")}}));
    ASSERT_TRUE (window->isFetching());
    // Waiting for a percentage makes sure the transfer has really begun. Closing before that would
    // say nothing about a partial file.
    ASSERT_TRUE (
        gltest::runMessageLoopUntil ([&] { return window->loadButton.getButtonText().contains ("%"); }))
        << "the button shows the transfer's progress";
    settingsWindow()->getCloseButton().triggerClick();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return Screen::getOpenScreens().isEmpty(); }));
    EXPECT_TRUE (p.loaded.isEmpty());
    EXPECT_FALSE (localCopy ("slow_p.mp3").exists());
    // The search looks inside the folder, so the folder itself may exist, but no file or subfolder
    // may be in it.
    EXPECT_EQ (downloads.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0)
        << "no partial file left";
}

TEST_F (PresetBrowserLayoutTest, TheBrowseButtonAndBrowseOnlineOpenItOnTheOverlay)
{
    // install() replaces hooks that the whole process shares, so both are kept beforehand and put
    // back at the end for the tests that follow.
    const auto before = AP_Layout::browseOpener();
    const auto actions = SamplePlayerLoadActions::get();
    gl::store::install();

    LoadingProcessor p;
    AP_Layout bar (new juce::Component(), &p);
    // The handler is called directly and not through a posted click, so the screen can be checked
    // at once without running the message loop.
    bar.buttonClicked (&bar.browseButton);
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* window = dynamic_cast<PresetBrowserLayout*> (settingsWindow()->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getParentComponent(), settingsWindow());
    juce::Component::SafePointer<PresetBrowserLayout> browser (window);
    settle();

    settingsWindow()->getCloseButton().triggerClick();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return Screen::getOpenScreens().isEmpty(); }));
    EXPECT_EQ (browser, nullptr) << "closing the settings window deletes the browser";

    {
        SamplePlayer player;
        player.autoLoadDefaultProgram = false;
        player.loadMenuCallback (SamplePlayer::browseOnlineMenuId);
        ASSERT_EQ (Screen::getOpenScreens().size(), 1);
        EXPECT_NE (dynamic_cast<PresetBrowserLayout*> (settingsWindow()->getContent()), nullptr);
        settle();
        // The screen goes while the player that opened it is still alive. The player ends with
        // this block, before the hooks are put back.
        delete Screen::getOpenScreens()[0];
    }
    EXPECT_TRUE (shown().isEmpty());

    AP_Layout::browseOpener() = before;
    SamplePlayerLoadActions::install (actions);
}

// The window can be deleted directly or through the screen above it. When it goes first, the panel
// must drop its pointer, or the later deletion of the screen would delete the window a second
// time.
TEST_F (PresetBrowserLayoutTest, EachOwnerDeletesTheWindowOnce)
{
    LoadingProcessor p;
    // Deleted first (as at shut-down, where the overlay may go later): the panel lets it go.
    auto* window = open (p);
    ASSERT_NE (window, nullptr);
    delete window;
    ASSERT_NE (settingsWindow(), nullptr);
    EXPECT_EQ (settingsWindow()->getContent(), nullptr);
    for (auto* s : Screen::getOpenScreens())
        delete s;

    // The overlay deleted first takes the panel and the window with it.
    window = open (p);
    ASSERT_NE (window, nullptr);
    juce::Component::SafePointer<PresetBrowserLayout> browser (window);
    delete Screen::getOpenScreens()[0];
    EXPECT_EQ (browser, nullptr);
}
