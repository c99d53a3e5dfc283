#include "globals/BinaryTreeReader.h"
#include "globals/globals.h"
#include "library_model/LibraryManager.h"
#include "library_model/LibraryTestFiles.h"
#include "library_model/LibraryTrees.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

namespace
{
juce::File scanRoot()
{
    return appDir.getSiblingFile ("scanned");
}

juce::StringArray itemPaths (const juce::ValueTree& items)
{
    juce::StringArray paths;
    for (const auto& item : items)
        paths.add (item["path"].toString());
    paths.sort (false);
    return paths;
}

class MyScannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appDir.deleteRecursively();
        scanRoot().deleteRecursively();
        for (auto* root : {&gl::library::presetsRoot(), &gl::library::packsRoot()})
            root->removeAllChildren (nullptr);
        library = std::make_unique<LibraryManager>();
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
    }
    void TearDown() override
    {
        library.reset();
        scanRoot().deleteRecursively();
    }
    bool waitForScans (int timeoutMs = 20000)
    {
        return gltest::runMessageLoopUntil ([&] { return !library->isScanning(); }, timeoutMs);
    }

    gltest::MessageRecorder messages;
    std::unique_ptr<LibraryManager> library;
};
} // namespace

TEST_F (MyScannerTest, ScansGiveOneItemPerAudioFileAndFollowLinksWithoutLooping)
{
    auto root = scanRoot();
    ASSERT_TRUE (gltest::writeShortWav (root.getChildFile ("loop.wav"), 1.0));
    ASSERT_TRUE (gltest::writeShortWav (root.getChildFile ("a/b/c/deep.wav"), 1.0));
    ASSERT_TRUE (gltest::writeShortWav (root.getChildFile ("loop_p.mp3"), 1.0));
    ASSERT_TRUE (root.getChildFile ("notes.txt").replaceWithText ("not audio"));
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("a/b/up"), true));

    // A second scan asked for while the first runs waits for it, and walks the folder again.
    library->scanDirectory (root);
    EXPECT_TRUE (library->isScanning());
    library->scanDirectory (root);
    ASSERT_TRUE (waitForScans());

    const juce::StringArray expected{root.getChildFile ("a/b/c/deep.wav").getFullPathName(),
                                     root.getChildFile ("loop.wav").getFullPathName()};
    EXPECT_EQ (itemPaths (library->samples), expected);
    EXPECT_EQ (library->tracks.getNumChildren(), 0);
    EXPECT_EQ (library->libraryTree.getChildWithName ("directories").getNumChildren(), 1);
    EXPECT_EQ (library->libraryTree.indexOf (library->libraryTree.getChildWithName ("directories")), 4)
        << "appended after the four library trees";
    EXPECT_EQ (messages.get(), juce::StringArray ({"Scan Complete", "Scan Complete"}));

    // Saved as it goes: the library file on disk holds the scan without a shut-down.
    library->waitForWrites();
    const auto saved =
        gl::BinaryTreeReader::readFile (libraryDir.getChildFile ("Samples"), {64u << 20, 64, 4096});
    EXPECT_EQ (itemPaths (saved.tree), expected);
}

TEST_F (MyScannerTest, PipesSocketsAndDevicesNamedLikeAudioAreSkipped)
{
    auto root = scanRoot();
    ASSERT_TRUE (gltest::writeShortWav (root.getChildFile ("real.wav"), 1.0));
    ASSERT_EQ (gltest::makeSpecialAudioNames (root).size(), 3u);
    library->scanDirectory (root);
    ASSERT_TRUE (waitForScans (5000)) << "opening the pipe would block for ever";
    EXPECT_EQ (itemPaths (library->samples),
               juce::StringArray (root.getChildFile ("real.wav").getFullPathName()));
    EXPECT_EQ (messages.get(), juce::StringArray ("Scan Complete"));
    gltest::removeSpecialAudioNames (root);
}

TEST_F (MyScannerTest, MissingFoldersAreRememberedButNotWalked)
{
    auto missing = scanRoot().getChildFile ("gone");
    ASSERT_TRUE (gltest::writeShortWav (downloadDirectory.getChildFile ("media/hit.wav"), 0.5));
    library->scanDirectory (missing);
    EXPECT_EQ (library->foldersToScan(), juce::StringArray (downloadDirectory.getFullPathName()));
    ASSERT_TRUE (waitForScans());
    EXPECT_EQ (library->libraryTree.getChildWithName ("directories").getChild (0)["path"].toString(),
               missing.getFullPathName());
    EXPECT_EQ (itemPaths (library->samples),
               juce::StringArray (downloadDirectory.getChildFile ("media/hit.wav").getFullPathName()))
        << "the downloads folder is walked by every scan";
    EXPECT_EQ (messages.get(), juce::StringArray ("Scan Complete"));
}

TEST_F (MyScannerTest, ALongScanKeepsTheMessageLoopRunningAndCancellingKeepsWhatItFound)
{
    constexpr int fileCount = 5000;
    auto root = scanRoot();
    for (int i = 0; i < fileCount; ++i)
        ASSERT_TRUE (gltest::writeShortWav (
            root.getChildFile ("f" + juce::String (i / 100)).getChildFile ("hit" + juce::String (i) + ".wav"),
            0.01));

    // An earlier scan still ending would leave this one waiting for the message thread,
    // which the loop below holds.
    ASSERT_TRUE (waitForScans());
    library->scanDirectory (root);
    ASSERT_NE (library->getScanner(), nullptr) << "no scan was waiting, so this one started at once";
    // The message thread is held from here on, so the walk cannot end before it is seen to
    // wait: it stops once 512 found files wait for the message thread.
    const auto until = juce::Time::getMillisecondCounter() + 20000;
    while (library->pendingFound() < 512 && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (2);
    ASSERT_GE (library->pendingFound(), 512u);
    juce::Thread::sleep (50);
    EXPECT_LT (library->pendingFound(), 1024u) << "the walk waits for the message thread";

    // A message posted now is delivered in the middle of the scan.
    std::atomic<int> deliveredWhileScanning{-1};
    juce::MessageManager::callAsync (
        [&]
        {
            deliveredWhileScanning = library->isScanning() ? 1 : 0;
            // The dialog's cancel; its next timer tick asks the thread to stop, which is done
            // here at once, in the same message, so that the walk cannot run to its end first.
            if (auto* scanner = library->getScanner())
            {
                scanner->getAlertWindow()->exitModalState (0);
                scanner->signalThreadShouldExit();
            }
        });
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return deliveredWhileScanning.load() >= 0; }, 20000));
    ASSERT_TRUE (waitForScans());

    EXPECT_EQ (deliveredWhileScanning.load(), 1) << "a posted message waits for no scan";
    const auto kept = library->samples.getNumChildren();
    EXPECT_GT (kept, 100) << "the files found before cancelling stay";
    EXPECT_LT (kept, fileCount) << "the walk stopped";
    EXPECT_EQ (messages.get(), juce::StringArray ("Scan Complete"));
}
