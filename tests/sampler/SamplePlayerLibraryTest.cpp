/*
 * Checks how players share one sample library. The first player built creates it and later players
 * point to the same object, and saving a scene copies the properties of the player's node onto the
 * library item that has the clip's path. Both tests redirect the web service before they build a
 * player, and they run the message loop while the library loads.
 */
#include "shared/SharedData.h"
#include "globals/globals.h"
#include "library_model/LibraryTestFiles.h"
#include "sampler/SamplePlayer.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace gltest;

// In a binary of its own: the first test needs a process in which no library exists yet.
TEST (SamplePlayerLibrary, FirstPlayerCreatesTheLibraryAndEveryPlayerKeepsIt)
{
    redirectWebService();
    // Fetched before there is a player, so the null check that follows shows that the shared data
    // alone does not create a library.
    juce::SharedResourcePointer<MySharedData> shared;
    ASSERT_EQ (shared->getLibraryIfCreated(), nullptr);

    SamplePlayer first;
    auto* library = shared->getLibraryIfCreated();
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (first.library, library);
    SamplePlayer second;
    EXPECT_EQ (second.library, library);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return library->isLoaded(); })) << "the reader did not start";
}

TEST (SamplePlayerLibrary, SceneSaveCopiesThePlayerNodeOntoTheItemOfItsClip)
{
    redirectWebService();
    juce::SharedResourcePointer<MySharedData> shared;
    SamplePlayer player;
    player.autoLoadDefaultProgram = false;
    auto* library = player.library;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return library->isLoaded(); }));

    // An item without a path must not take the settings of a player without a file.
    juce::ValueTree pathless ("Sample");
    pathless.setProperty ("path", juce::String(), nullptr);
    library->samples.appendChild (pathless, nullptr);
    SamplePlayer empty;
    juce::ValueTree emptyScene ("Scene");
    empty.saveScene (emptyScene);
    EXPECT_FALSE (pathless.hasProperty ("playMode")) << "a player without a file wrote onto a pathless item";

    auto wav = appDir.getChildFile ("audio").getChildFile ("loop.wav");
    ASSERT_TRUE (writeShortWav (wav, 2.0));
    ASSERT_TRUE (library->addAudio (wav, false).isValid());
    player.clip->loadFileToClip (wav);
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return player.getClipLength() > 0 && !player.clip->loading.load(); }));

    struct Case
    {
        bool onWorker;
        int entranceType;
        const char* name;
    };
    const Case cases[] = {{false, 2, "saved on the message thread"}, {true, 3, "saved on a worker thread"}};
    for (const auto& c : cases)
    {
        // The value differs between the cases, 2 and then 3, so the second check cannot pass on
        // what the first save left on the item.
        player.entranceType = c.entranceType;
        juce::ValueTree scene ("Scene");
        if (c.onWorker)
        {
            std::atomic<bool> saved{false};
            // The message loop keeps running while the worker saves. The flag is set last, so the
            // scene tree is complete once it reads true.
            ASSERT_TRUE (juce::Thread::launch (
                [&]
                {
                    player.saveScene (scene);
                    saved = true;
                }))
                << c.name;
            ASSERT_TRUE (runMessageLoopUntil ([&] { return saved.load(); })) << c.name;
        }
        else
        {
            player.saveScene (scene);
        }

        const auto node = scene.getChildWithName ("samplePlayer");
        const auto item = library->getItemWithPath (wav.getFullPathName());
        ASSERT_TRUE (item.isValid()) << c.name;
        EXPECT_EQ ((int)item["entranceType"], c.entranceType) << c.name;
        // Walks the node's own properties instead of a fixed list, so a key added to the node
        // later is compared as well.
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto key = node.getPropertyName (i);
            EXPECT_EQ (item[key], node[key]) << c.name << ": " << key.toString();
        }
        EXPECT_FALSE (item.getChildWithName ("AudioClip").isValid()) << c.name << ": a child was copied";
    }
    // The file lies under appDir and not in a temporary folder, so the test removes it itself.
    wav.deleteFile();
}
