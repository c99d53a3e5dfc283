/*
 * Drives the scan panel and its window against a real LibraryManager, with short WAV files written
 * to disk. The fixture starts each test from an emptied library and runs the message loop until
 * loading is done. The scan test then sets folders in the path list, triggers the button and runs
 * the loop again, reading the outcome from the library, its scanner and the recorded messages.
 * Clicks take effect through the message loop, so a check made straight after one would still see
 * the old state.
 */
#include "globals/globals.h"
#include "library_views/LibraryInstall.h"
#include "library_views/ScanForAudioUI.h"
#include "library_model/LibraryTestFiles.h"
#include "library_model/LibraryTrees.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerLoadActions.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
// The scan folders lie beside appDir, not inside it, so SetUp has to delete the two separately.
juce::File folderNamed (const char* name)
{
    return appDir.getSiblingFile ("scan-ui").getChildFile (name);
}

class ScanForAudioUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appDir.deleteRecursively();
        folderNamed ("").deleteRecursively();
        // These trees exist without any LibraryManager, so items from an earlier test would still
        // be in them when the new one loads.
        for (auto* root : {&gl::library::presetsRoot(), &gl::library::packsRoot()})
            root->removeAllChildren (nullptr);
        library = std::make_unique<LibraryManager>();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a library
        // that has not loaded.
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
    }
    void TearDown() override
    {
        // The library is destroyed first, while the folders it may refer to still exist.
        library.reset();
        folderNamed ("").deleteRecursively();
    }
    std::unique_ptr<LibraryManager> library;
    gltest::MessageRecorder messages;
};
} // namespace

TEST_F (ScanForAudioUITest, TheWindowShowsTheScanFoldersAndItsParts)
{
    library->scanPaths.add (folderNamed ("A"));
    folderNamed ("A").createDirectory();
    ScanForAudioUI panel (library.get());
    EXPECT_EQ (panel.getWidth(), 350);
    EXPECT_EQ (panel.getHeight(), 420);
    // The margins are 10: 10 + 330 + 10 fills the width, the button is centred at (350 - 50) / 2 =
    // 150, and it ends at 390 + 20 = 410 of 420.
    EXPECT_EQ (panel.pathList.getBounds(), juce::Rectangle<int> (10, 30, 330, 350));
    EXPECT_EQ (panel.scanButton.getBounds(), juce::Rectangle<int> (150, 390, 50, 20));
    EXPECT_EQ (panel.pathList.getPath().toString(), library->scanPaths.toString());
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (panel, "ScanForAudioUI")));

    auto* window = new ScanForAudioWindow (library.get());
    EXPECT_EQ (window->getName(), "Scan for Audio");
    EXPECT_NE (dynamic_cast<ScanForAudioUI*> (window->getContentComponent()), nullptr);
    EXPECT_TRUE (window->isAlwaysOnTop());
    window->closeButtonPressed();
}

TEST_F (ScanForAudioUITest, APlayersScanForAudioOpensTheWindowForItsLibrary)
{
    // The load actions are shared by all players, so the previous set is kept here and put back by
    // the last line, after the player has gone.
    const auto before = SamplePlayerLoadActions::get();
    gl::library::install();
    {
        SamplePlayer player;
        player.autoLoadDefaultProgram = false;
        player.loadMenuCallback (SamplePlayer::scanForAudioMenuId);
        ScanForAudioWindow* window = nullptr;
        // The menu callback hands back no window, so it is looked up among the desktop's top-level
        // components.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* w = dynamic_cast<ScanForAudioWindow*> (juce::Desktop::getInstance().getComponent (i)))
                window = w;
        ASSERT_NE (window, nullptr);
        auto* panel = dynamic_cast<ScanForAudioUI*> (window->getContentComponent());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->library, player.library);
        window->closeButtonPressed();
    }
    EXPECT_TRUE (messages.get().isEmpty());
    SamplePlayerLoadActions::install (before);
}

TEST_F (ScanForAudioUITest, ScanEmptiesTheLibraryAndScansEachFolderInTurn)
{
    for (auto* name : {"A/a.wav", "B/b.wav"})
        ASSERT_TRUE (gltest::writeShortWav (folderNamed (name), 0.5));
    for (int i = 0; i < 4000; ++i)
        ASSERT_TRUE (gltest::writeShortWav (
            folderNamed ("B").getChildFile ("more" + juce::String (i) + ".wav"), 0.01));
    library->samples.appendChild (juce::ValueTree ("Sample", {{"path", "/old.wav"}, {"onlineLocation", "x"}}),
                                  nullptr);
    library->uidCounter = 15000;
    downloadDirectory.createDirectory();

    ScanForAudioUI panel (library.get());
    panel.pathList.setPath (juce::FileSearchPath (folderNamed ("A").getFullPathName() + ";" +
                                                  folderNamed ("B").getFullPathName()));
    panel.scanButton.triggerClick();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isScanning(); }));

    // The progress dialog in mid-scan.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return library->getScanner() != nullptr && library->getScanner()->folders.size() == 3; },
        20000));
    gltest::runMessageLoop (250); // the dialog shows the status from its timer ticks
    if (auto* dialog = library->getScanner()->getAlertWindow())
        gltest::saveSnapshot (*dialog, "ScanProgressDialog");

    // The second scan was already seen running, so this wait cannot end in a pause between the
    // two.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !library->isScanning(); }, 20000));
    EXPECT_EQ (library->scanPaths.getNumPaths(), 2);
    EXPECT_EQ (messages.get(), juce::StringArray ({"Scan Complete", "Scan Complete"}))
        << "A and the downloads, then A, B and the downloads";
    EXPECT_FALSE (library->getItemWithPath ("/old.wav").isValid()) << "the earlier items are gone";
    // One file in A plus 4001 in B; a.wav is covered by both scans but counted once.
    EXPECT_EQ (library->samples.getNumChildren(), 4002);
    EXPECT_LT (library->uidCounter, 15000) << "the ids start again at 10000";

    // An empty list empties the library and starts no scan.
    panel.pathList.setPath ({});
    panel.scanButton.triggerClick();
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return library->samples.getNumChildren() == 0; }));
    EXPECT_FALSE (library->isScanning());
}
