/*
 * Tests how a player takes in audio and keeps its state: files with their tags, downloads from the
 * harness server, an offline render, and round trips through presets, scenes and MIDI maps. Loads
 * and downloads finish asynchronously, so the tests start them and then run the message loop until
 * the clip, its loading flag and the tempo in metaTree show that the result was taken in. Round
 * trips restore into a second player, so nothing can be left over from the first. The fixture
 * clears its temporary folder and the downloads, while tests that write presets or recordings
 * remove those themselves.
 */
#include "globals/globals.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/AudioFiles.h"
#include "support/MessageRecorder.h"
#include "support/LV2Plugins.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace gltest;

namespace
{
/** Writes a stereo 24-bit WAV of a sine at rate with metadata (RIFF INFO and "smpl" keys). */
bool writeWav (const juce::File& file, double seconds, double freq = 440.0,
               const juce::StringPairArray& metadata = {})
{
    return gltest::writeSineWav (file, seconds, rate, freq, metadata);
}

/** An ID3v2.3 tag of ISO-8859-1 text frames. */
juce::MemoryBlock id3Tag (std::initializer_list<std::pair<const char*, const char*>> frames)
{
    juce::MemoryOutputStream body;
    for (const auto& [id, text] : frames)
    {
        // A frame's size counts the encoding byte and the text but not the frame header: "Mp3
        // Title" has 9 characters and gives 10.
        const auto size = (juce::uint32)std::strlen (text) + 1;
        body.write (id, 4);
        body.writeIntBigEndian ((int)size);
        // Two bytes of frame flags, followed by the encoding byte, where 0 stands for ISO-8859-1.
        body.writeShort (0);
        body.writeByte (0);
        body.write (text, size - 1);
    }
    juce::MemoryOutputStream tag;
    tag.write ("ID3", 3);
    tag.writeByte (3);
    tag.writeByte (0);
    tag.writeByte (0);
    const auto size = (juce::uint32)body.getDataSize();
    // The tag size is written in four bytes of seven bits each, with the top bit clear. A size of
    // 200 becomes 0, 0, 1, 72, since 200 is 1 * 128 + 72.
    for (int shift : {21, 14, 7, 0})
        tag.writeByte ((char)((size >> shift) & 0x7f));
    tag.write (body.getData(), body.getDataSize());
    return tag.getMemoryBlock();
}

juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

class SamplePlayerLoadingTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        folder = juce::File::createTempFile ("playerLoading");
        folder.createDirectory();
        player = makePlayer();
    }

    void TearDown() override
    {
        // The player is destroyed before the folders are deleted, so that it no longer has files
        // in them open.
        player.reset();
        folder.deleteRecursively();
        downloadDirectory.getChildFile ("files").deleteRecursively();
        ProcessorTest::TearDown();
    }

    // The flag is cleared before prepare runs, so the player is never prepared with it still set.
    // Tests use this for additional players too, which gives them all the same starting state.
    std::unique_ptr<SamplePlayer> makePlayer()
    {
        auto p = std::make_unique<SamplePlayer>();
        p->autoLoadDefaultProgram = false;
        prepare (*p);
        return p;
    }

    /** Loads f and waits until the load has finished and been taken in. */
    static bool loadAndWait (SamplePlayer& p, const juce::File& f)
    {
        p.loadAudio (f);
        return waitForClip (p, f);
    }

    // The tempo is part of the condition because the file and the flag alone do not show that the
    // metadata has been filled in. On a timeout it gives false and leaves the failure to the
    // caller's assertion.
    static bool waitForClip (SamplePlayer& p, const juce::File& f, int timeoutMs = 10000)
    {
        return runMessageLoopUntil (
            [&] { return !p.clip->loading.load() && p.clip->file == f && p.metaTree.hasProperty ("bpm"); },
            timeoutMs);
    }

    // Needed where no clip will arrive to wait for, as after a failed download. Both the thread
    // and the timer must have stopped, since either may still be active without the other.
    static bool waitForDownloader (SamplePlayer& p)
    {
        return runMessageLoopUntil (
            [&]
            {
                auto& d = p.apiAdaptor.downloader;
                return !d.isThreadRunning() && !d.isTimerRunning();
            },
            10000);
    }

    MessageRecorder messages;
    juce::File folder;
    std::unique_ptr<SamplePlayer> player;
};

//==============================================================================
TEST_F (SamplePlayerLoadingTest, TagsLengthAndTempoGoIntoTheMeta)
{
    juce::StringPairArray wavTags;
    // INAM, IART and IPRD are RIFF INFO fields and are expected back as title, artist and album.
    // The loop keys are JUCE's names for the contents of the "smpl" chunk.
    for (auto [key, value] : {std::pair{"INAM", "Song"},
                              {"IART", "Band"},
                              {"IPRD", "Record"},
                              {"NumSampleLoops", "1"},
                              {"Loop0Start", "1000"},
                              {"Loop0End", "5000"},
                              {"Loop0Type", "0"}})
        wavTags.set (key, value);
    const auto tagged = folder.getChildFile ("Tagged.wav");
    ASSERT_TRUE (writeWav (tagged, 2.0, 440.0, wavTags));

    // The name has a space and brackets on purpose: the expected "MyLoop2" shows that they are
    // dropped and the digit is kept, and that an untagged file gets this name as its title.
    const auto untagged = folder.getChildFile ("My Loop (2).wav");
    ASSERT_TRUE (writeWav (untagged, 2.0));

    // An ID3v2 tag stands at the start of a file, so the audio is appended to the tag.
    auto mp3Bytes = id3Tag ({{"TIT2", "Mp3 Title"}, {"TPE1", "Mp3 Artist"}});
    mp3Bytes.append (fileBytes (juce::File (GL_SAMPLER_FIXTURES).getChildFile ("tone440_48k.mp3")).getData(),
                     fileBytes (juce::File (GL_SAMPLER_FIXTURES).getChildFile ("tone440_48k.mp3")).getSize());
    const auto mp3 = folder.getChildFile ("tagged.mp3");
    ASSERT_TRUE (mp3.replaceWithData (mp3Bytes.getData(), mp3Bytes.getSize()));

    struct Case
    {
        juce::File file;
        bool looping;
        const char *filename, *title, *artist, *album, *loopStart, *loopEnd;
        // A negative bpm or measures is not checked. A null loopStart, however, is: the property
        // must then be missing.
        double bpm;
        float measures;
        const char* name;
    };
    // Two seconds at 120 beats per minute are four beats, which is the one measure expected of the
    // looping case.
    const Case cases[] = {
        {tagged, true, "Tagged", "Song", "Band", "Record", "1000", "5000", 120.0, 1.0f,
         "WAV with INFO and smpl"},
        {mp3, false, "tagged", "Mp3 Title", "Mp3 Artist", "unknown", nullptr, nullptr, -1.0, -1.0f,
         "MP3 with ID3"},
        {untagged, false, "MyLoop2", "MyLoop2", "Unknown", "", nullptr, nullptr, 120.0, -1.0f, "untagged"},
    };
    for (const auto& c : cases)
    {
        // Each case gets a new player, so no tag of the previous file can stand in for one that
        // was not read.
        auto p = makePlayer();
        p->setLooping (c.looping);
        ASSERT_TRUE (loadAndWait (*p, c.file)) << c.name;
        const auto& meta = p->metaTree;
        EXPECT_EQ (meta["filename"].toString(), c.filename) << c.name;
        EXPECT_EQ (meta["path"].toString(), c.file.getFullPathName()) << c.name;
        EXPECT_EQ (meta["title"].toString(), c.title) << c.name;
        EXPECT_EQ (meta["artist"].toString(), c.artist) << c.name;
        EXPECT_EQ (meta["album"].toString(), c.album) << c.name;
        EXPECT_EQ (meta.hasProperty ("loop_start"), c.loopStart != nullptr) << c.name;
        if (c.loopStart != nullptr)
        {
            EXPECT_EQ (meta["loop_start"].toString(), c.loopStart) << c.name;
            EXPECT_EQ (meta["loop_end"].toString(), c.loopEnd) << c.name;
        }
        EXPECT_GT ((double)meta["duration"], 0.0) << c.name;
        EXPECT_EQ ((double)meta["duration"], (double)meta["length"]) << c.name;
        if (c.bpm > 0.0)
        {
            EXPECT_DOUBLE_EQ ((double)meta["bpm"], c.bpm) << c.name;
            EXPECT_DOUBLE_EQ ((double)meta["tempo"], c.bpm) << c.name;
        }
        if (c.measures > 0.0f)
        {
            EXPECT_EQ (p->shifter.syncedLengthParam.getPlainValue(), c.measures) << c.name;
        }
        EXPECT_TRUE (p->isPresetOwned()) << c.name;
    }
}

TEST_F (SamplePlayerLoadingTest, LoadingTheLoadedFileChangesNothing)
{
    const auto f = folder.getChildFile ("Same.wav");
    ASSERT_TRUE (writeWav (f, 0.5));
    ASSERT_TRUE (loadAndWait (*player, f));
    // A reload would fill in the metadata again and could drop this property, so it serves as the
    // sign that nothing was loaded.
    player->metaTree.setProperty ("marker", 1, nullptr);
    // In upper case the path names the same file if the system ignores case, and otherwise a file
    // that does not exist. The player has to stay as it is either way.
    player->loadAudio (juce::File (f.getFullPathName().toUpperCase()));
    runMessageLoop (50);
    EXPECT_TRUE (player->metaTree.hasProperty ("marker"));
    EXPECT_FALSE (player->clip->loading.load());
}

//==============================================================================
TEST_F (SamplePlayerLoadingTest, DownloadsLandInTheDownloadsFolderAndLoad)
{
    const auto source = folder.getChildFile ("Beat.wav");
    ASSERT_TRUE (writeWav (source, 0.5));
    const auto bytes = fileBytes (source);
    server.reply ("/files/Beat.wav",
                  Reply (200, std::string ((const char*)bytes.getData(), bytes.getSize()), "audio/wav"));

    player->downloadFile (juce::URL (server.baseUrl() + "files/Beat.wav"));
    // The part of the URL after the base is kept as a path below the downloads folder, so the file
    // lands in its "files" subfolder.
    const auto target = downloadDirectory.getChildFile ("files/Beat.wav");
    ASSERT_TRUE (waitForClip (*player, target));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_GT (player->getClipLength(), 0);
}

TEST_F (SamplePlayerLoadingTest, NamesThatLeaveTheDownloadsFolderAreRefused)
{
    // The server would answer any path, so a request count of zero at the end proves that the
    // names were refused before anything was sent.
    server.setDefaultReply (Reply (200, "RIFF", "audio/wav"));
    // The place the traversals aim at. From the downloads folder, a/../../x goes into a, back out
    // of it and then one level up, which ends at x beside the folder.
    const auto outside = downloadDirectory.getParentDirectory().getChildFile ("x");
    struct Case
    {
        juce::String url, name;
        const char* what;
    };
    // %2E is an escaped dot, so the first URL shows where it leads only after unescaping. The
    // other two have a harmless URL and a bad name, which is passed separately.
    const Case cases[] = {
        {server.baseUrl() + "a/%2E%2E/%2E%2E/x", {}, "escaped traversal URL"},
        {server.baseUrl() + "files/y.wav", "../../x", "traversal name"},
        {server.baseUrl() + "files/y.wav", folder.getChildFile ("x").getFullPathName(), "absolute name"},
    };
    for (const auto& c : cases)
    {
        messages.clear();
        player->downloadFile (juce::URL (c.url), false, c.name);
        EXPECT_EQ (messages.get().size(), 1) << c.what;
        EXPECT_FALSE (player->apiAdaptor.downloader.isThreadRunning()) << c.what;
        EXPECT_FALSE (player->apiAdaptor.downloader.isTimerRunning()) << c.what;
    }
    // Gives a request or a file that should not be there time to appear before the checks.
    runMessageLoop (100);
    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (folder.getChildFile ("x").exists());
}

TEST_F (SamplePlayerLoadingTest, ASecondDownloadLeavesTheRunningOneIntact)
{
    const auto source = folder.getChildFile ("Slow.wav");
    ASSERT_TRUE (writeWav (source, 0.2));
    const auto bytes = fileBytes (source);
    const std::string body ((const char*)bytes.getData(), bytes.getSize());
    server.reply ("/files/Slow.wav", Reply::announcing ((long long)body.size(), body, (int)body.size() * 2));
    server.reply ("/files/Other.wav", Reply (200, body, "audio/wav"));

    player->downloadFile (juce::URL (server.baseUrl() + "files/Slow.wav"));
    // The second download is asked for only when the first has reached the server; earlier there
    // might be no running transfer to protect.
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    messages.clear();
    player->downloadFile (juce::URL (server.baseUrl() + "files/Other.wav"));
    EXPECT_EQ (messages.get().size(), 1);
    // The refusal must come before the target is changed, or the rest of the first file would be
    // stored under the second one's name.
    EXPECT_EQ (player->apiAdaptor.downloader.targetFile, downloadDirectory.getChildFile ("files/Slow.wav"));

    const auto target = downloadDirectory.getChildFile ("files/Slow.wav");
    ASSERT_TRUE (waitForClip (*player, target));
    // The whole content is compared, as a transfer that was cut short or mixed with another could
    // still load as audio.
    EXPECT_EQ (fileBytes (target), bytes);
    EXPECT_FALSE (downloadDirectory.getChildFile ("files/Other.wav").exists());
}

TEST_F (SamplePlayerLoadingTest, AFailedDownloadKeepsTheLoadedClip)
{
    const auto f = folder.getChildFile ("Kept.wav");
    ASSERT_TRUE (writeWav (f, 0.5));
    ASSERT_TRUE (loadAndWait (*player, f));

    player->downloadFile (juce::URL (juce::String (noWebService) + "files/Gone.wav"));
    ASSERT_TRUE (waitForDownloader (*player));
    // An idle downloader does not show that its failure has been handled, so the loop runs on
    // before the clip is compared.
    runMessageLoop (100);
    EXPECT_EQ (player->clip->file, f);
    EXPECT_GT (player->getClipLength(), 0);
    EXPECT_EQ (player->metaTree["filename"].toString(), "Kept");
}

TEST_F (SamplePlayerLoadingTest, ADownloadedPresetIsAppliedNotLoaded)
{
    player->metaTree.setProperty ("name", "Groove", nullptr);
    ASSERT_TRUE (player->saveCurrentPreset());
    const auto preset = player->getFileForPreset ("Groove");
    ASSERT_TRUE (preset.existsAsFile());
    const auto bytes = fileBytes (preset);
    server.reply ("/files/Groove.fx",
                  Reply (200, std::string ((const char*)bytes.getData(), bytes.getSize()), "text/xml"));
    // The saved name is wiped from the player first. When "Groove" shows up again, it can only
    // have come from the downloaded preset.
    player->clearMetaAndState();
    player->setCurrentProgram (-1);
    ASSERT_TRUE (waitForLoad (*player));

    player->downloadFile (juce::URL (server.baseUrl() + "files/Groove.fx"));
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return player->metaTree["name"].toString() == "Groove"; }, 10000));
    ASSERT_TRUE (waitForLoad (*player));
    // A preset passed on to the audio loader would have left its file in the clip, so the clip
    // must still have none.
    EXPECT_EQ (player->clip->file, juce::File());
    EXPECT_FALSE (player->clip->loading.load());
    // The fixture does not clean up presets, so the test deletes the one it saved.
    preset.deleteFile();
}

TEST_F (SamplePlayerLoadingTest, APresetKeepsTheValuesOfAnLV2EffectInThePlayersChain)
{
    const auto delay = knownLV2Plugin (*clock.shared, mdaDelayUri);
    ASSERT_TRUE (delay.has_value()) << "needs Debian's mda-lv2";
    auto& host = *player->playerEffectsHost;
    ASSERT_TRUE (host.loadEffect (std::make_unique<juce::PluginDescription> (*delay)));
    auto* plugin = host.getSlot (0)->getPlugin();
    ASSERT_NE (plugin, nullptr);
    // The three values differ from one another, so a restore that swapped two parameters would be
    // noticed.
    const std::pair<const char*, float> values[] = {{"L Delay", 0.1f}, {"Feedback", 0.2f}, {"Output", 0.9f}};
    for (auto [name, value] : values)
        parameterNamed (*plugin, name)->setValueNotifyingHost (value);
    // The plug-in takes parameter values into its state when it processes a block.
    auto b = constantBlock();
    juce::MidiBuffer midi;
    host.applyEffects (b, midi);

    player->metaTree.setProperty ("name", "Echoes", nullptr);
    ASSERT_TRUE (player->saveCurrentPreset());
    // Built only after the preset was saved and given no effect of its own, so the plug-in found
    // in it must come from the preset.
    auto other = makePlayer();
    ASSERT_TRUE (other->setCurrentProgramByName ("Echoes", false));
    ASSERT_TRUE (waitForLoad (*other));
    runMessageLoop (50);
    // A missing slot becomes a null plug-in here, so the assertion below reports it instead of the
    // test reading through a null pointer.
    auto* loaded = other->playerEffectsHost->getSlot (0) != nullptr
                       ? other->playerEffectsHost->getSlot (0)->getPlugin()
                       : nullptr;
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getName(), "MDA Delay");
    // Compares the normalised values with a small tolerance, which allows for rounding on the way
    // through the plug-in's state.
    for (auto [name, value] : values)
        EXPECT_NEAR (parameterNamed (*loaded, name)->getValue(), value, 1e-6f) << name;
    player->getFileForPreset ("Echoes").deleteFile();
}

//==============================================================================
TEST_F (SamplePlayerLoadingTest, RenderIsTakenOverAndLaterLoadsPlayTheNewClip)
{
    const auto low = folder.getChildFile ("Low.wav"), high = folder.getChildFile ("High.wav");
    // The second tone is five times as high as the first, so the peak frequency at the end tells
    // which clip is playing.
    ASSERT_TRUE (writeWav (low, 1.0, 441.0));
    ASSERT_TRUE (writeWav (high, 1.0, 2205.0));
    ASSERT_TRUE (loadAndWait (*player, low));
    const int before = player->getClipLength();

    player->parameter (SamplePlayer::syncLockIndex).setPlainValue (0.0f);
    // Tempo 2 halves the length: the render of a clip of one second has about rate / 2 samples,
    // and the wait further down looks for that length.
    player->shifter.tempoParam.setPlainValue (2.0f);

    // Blocks run on a second thread throughout, allocating nothing and never reading
    // anything but the clip or the render (a sine of peak 1 at most after normalising).
    player->play (0);
    std::atomic<bool> done{false};
    // Written by the second thread alone and read here only after the join, so it needs no atomic.
    float loudest = 0.0f;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> b (2, blockSize);
            juce::MidiBuffer midi;
            // Comes after the buffer has been built, as setting that up allocates memory itself.
            AllocationGuard guard;
            while (!done.load())
            {
                b.clear();
                player->processBlock (b, midi);
                loudest = juce::jmax (loudest, maxAbs (player->audioNode.buffer));
            }
        });

    player->renderToNewBuffer();
    const bool rendered = runMessageLoopUntil (
        [&] {
            // The thread having stopped does not show that its result is in use. The length does:
            // it must be within 2000 samples of half the original.
            return !player->renderer->isThreadRunning() &&
                   std::abs (player->getClipLength() - before / 2) < 2000;
        },
        20000);
    // The new clip is loaded while the second thread is still processing blocks, so the exchange
    // of the audio is tested under playback too.
    player->loadAudio (high);
    const bool reloaded = waitForClip (*player, high);
    // The thread is stopped and joined before the first assertion. A failed ASSERT leaves the
    // function, and destroying a std::thread that is still joinable would terminate the whole test
    // program.
    done = true;
    audio.join();
    ASSERT_TRUE (rendered) << "the clip holds the render at tempo 2";
    EXPECT_GT (loudest, 0.1f) << "the player sounded meanwhile";
    EXPECT_LE (loudest, 1.5f) << "no torn block";
    EXPECT_FALSE (std::isnan (loudest));
    ASSERT_TRUE (reloaded);

    // After the render was taken over, a later load has to point the shifter back to the clip's
    // own buffer, or the old render would go on playing.
    EXPECT_EQ (player->shifter.input.load(), &player->clip->buffer);
    player->play (0);
    juce::AudioBuffer<float> b (2, blockSize), played (1, 4 * blockSize);
    juce::MidiBuffer midi;
    // Gathers the first channel of four blocks in a row, because a single block gives the
    // frequency estimate fewer samples to work with.
    for (int i = 0; i < 4; ++i)
    {
        b.clear();
        player->processBlock (b, midi);
        played.copyFrom (0, i * blockSize, player->audioNode.buffer, 0, 0, blockSize);
    }
    // The low clip has its tone at 441 Hz, so with a tolerance of 50 Hz neither that clip nor a
    // render of it at double speed, at most 882 Hz, could pass.
    EXPECT_NEAR (peakFrequency (played.getReadPointer (0), played.getNumSamples(), rate), 2205.0, 50.0)
        << "the new clip plays, not the render";
}
} // namespace

//==============================================================================
namespace
{
/** The controller numbers a parameter has learnt, in learn order. */
std::vector<int> learntControllers (MidiParam& p)
{
    std::vector<int> numbers;
    for (const auto& m : p.getLearntMessages())
        numbers.push_back (m.message.getControllerNumber());
    return numbers;
}

// Maps the controller on MIDI channel 1 straight to the parameter, with no MIDI input involved.
// The controller's value of 0 plays no part in the checks, which compare numbers only.
void learnController (MidiParam& p, int controller)
{
    MidiMessageParsed record (juce::MidiMessage::controllerEvent (1, controller, 0), {});
    p.mapMidiCommand (record);
}

// The place where the tests expect a recording without a file of its own to be stored when its
// scene is saved.
juce::File mediaFile (const juce::String& name)
{
    return mediaDirectory.getChildFile ("anonymous").getChildFile (name);
}

/** A clip of one second of a constant level that has no file, as a recording leaves it. */
void fillRecording (SamplePlayer& p, float level)
{
    // Only the buffer is filled and clip->file stays empty, which is the state in which saving a
    // scene has to write a file first.
    p.clip->buffer.setSize (2, (int)rate);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (p.clip->buffer.getWritePointer (c), level, (int)rate);
}
} // namespace

TEST_F (SamplePlayerLoadingTest, SceneRoundTripKeepsClipCuesLoopsAndEntrances)
{
    const auto f = folder.getChildFile ("Scene.wav");
    ASSERT_TRUE (writeWav (f, 0.5));
    ASSERT_TRUE (loadAndWait (*player, f));
    // Cue 7 is the last one saved, as the key checks below expect playPoint0 to playPoint7 and no
    // playPoint8. Changing it covers the end of the range.
    player->cuePoints[3] = 0.6f;
    player->cuePoints[7] = 0.9f;
    player->loopIn->setPlainValue (0.125f);
    player->loopOut->setPlainValue (0.75f);
    player->entranceType = 0;
    player->soloEntranceType = true;
    player->tempoEntranceType = 2;

    juce::ValueTree scene ("Sampler0");
    player->saveScene (scene);
    const auto node = scene.getChildWithName ("samplePlayer");
    ASSERT_TRUE (node.isValid());
    // Both keys and the AudioClip child must name the file, since a scene load can fall back from
    // one to another.
    for (const char* key : {"fileToLoad", "path"})
        EXPECT_EQ (node[key].toString(), f.getFullPathName()) << key;
    EXPECT_EQ (node.getChildWithName ("AudioClip")["path"].toString(), f.getFullPathName());
    EXPECT_EQ ((int)node["linkedTT"], 0);
    EXPECT_TRUE (node.hasProperty ("playPoint0") && node.hasProperty ("playPoint7") &&
                 !node.hasProperty ("playPoint8"));

    // The cues and loop points are compared only after the clip has arrived, so a load that reset
    // them on completion would be noticed.
    auto restored = makePlayer();
    restored->loadScene (scene);
    ASSERT_TRUE (waitForClip (*restored, f));
    EXPECT_EQ (restored->getCuePoints(), player->getCuePoints());
    EXPECT_FLOAT_EQ (restored->loopIn->getPlainValue(), 0.125f);
    EXPECT_FLOAT_EQ (restored->loopOut->getPlainValue(), 0.75f);
    EXPECT_EQ (restored->entranceType.load(), 0);
    EXPECT_TRUE (restored->soloEntranceType.load());
    EXPECT_EQ (restored->tempoEntranceType.load(), 2);
}

TEST_F (SamplePlayerLoadingTest, SceneLoadFallsBackAndDefaults)
{
    const auto existing = folder.getChildFile ("Third.wav");
    ASSERT_TRUE (writeWav (existing, 0.5));
    const auto missing = folder.getChildFile ("Deleted.wav").getFullPathName();

    // The first two paths name a file that is not there, which leaves the path in the AudioClip
    // child as the only one that can load.
    juce::ValueTree scene ("Sampler0");
    auto node = scene.getOrCreateChildWithName ("samplePlayer", nullptr);
    node.setProperty ("fileToLoad", missing, nullptr);
    node.setProperty ("path", missing, nullptr);
    node.getOrCreateChildWithName ("AudioClip", nullptr)
        .setProperty ("path", existing.getFullPathName(), nullptr);
    node.setProperty ("playMode", (int)SamplePlayer::drumMode, nullptr);
    // Each value breaks a different rule: index 9 is past the last cue, 7.5 is above the upper
    // bound of 1, NaN cannot be bounded, and -3 is below 0.
    node.setProperty ("playPoint9", 0.5, nullptr);
    node.setProperty ("playPoint2", 7.5, nullptr);
    node.setProperty ("playPoint1", std::numeric_limits<double>::quiet_NaN(), nullptr);
    node.setProperty ("loopPoint1", -3.0, nullptr);

    // The player starts with values unlike the expected ones where a change is due, so a setting
    // the load did not touch is told apart from one it reset.
    player->setLooping (true);
    player->entranceType = 0;
    player->soloEntranceType = true;
    player->loopIn->setPlainValue (0.5f);
    auto cues = player->getCuePoints();
    // This is the expected result and not a change to the player: the stored 7.5 is bounded to 1,
    // and the other cues keep what they had.
    cues[2] = 1.0f; // stored fractions are bounded; a stored NaN keeps the cue
    player->loopOut->setPlainValue (0.5f);
    player->loadScene (scene);
    ASSERT_TRUE (waitForClip (*player, existing)) << "the clip's own path is the last choice";
    EXPECT_FALSE (player->isLooping());
    EXPECT_EQ (player->getCuePoints(), cues) << "missing keys keep the cues; playPoint9 has no cue";
    // Both loop points stood at 0.5 before. One goes to 0 because -3 is bounded, the other because
    // its key is missing, so loop points are reset where cues are kept.
    EXPECT_EQ (player->loopIn->getPlainValue(), 0.0f);
    EXPECT_EQ (player->loopOut->getPlainValue(), 0.0f);
    // The node has neither entrance key, yet the two differ: entranceType still reads 0 as set
    // above, while soloEntranceType goes back to false.
    EXPECT_EQ (player->entranceType.load(), 0);
    EXPECT_FALSE (player->soloEntranceType.load());

    node.setProperty ("playMode", 42, nullptr);
    // Read after the first load, so the mode that must survive is the one that load left behind.
    const int mode = player->playMode.load();
    player->loadScene (scene);
    EXPECT_EQ (player->playMode.load(), mode) << "a stored mode outside the four is not taken";
}

TEST_F (SamplePlayerLoadingTest, UnsavedRecordingsGetTheirOwnFilesOnce)
{
    // Files from an earlier run would shift the numbering: "untitled 2.wav" is expected only
    // because "untitled.wav" is taken by then.
    mediaDirectory.getChildFile ("anonymous").deleteRecursively();
    auto second = makePlayer(), third = makePlayer();
    fillRecording (*player, 0.25f);
    fillRecording (*second, 0.5f);
    fillRecording (*third, 0.75f);
    player->metaTree.setProperty ("title", "Loop A", nullptr);

    struct Case
    {
        SamplePlayer* p;
        const char* fileName;
        const char* name;
    };
    // The order counts, because the second player has to write "untitled.wav" before the third
    // looks for a free name.
    const Case cases[] = {{player.get(), "Loop A.wav", "titled"},
                          {second.get(), "untitled.wav", "untitled"},
                          {third.get(), "untitled 2.wav", "second untitled keeps the first one's file"}};
    for (const auto& c : cases)
    {
        juce::ValueTree scene ("Sampler");
        c.p->saveScene (scene);
        const auto node = scene.getChildWithName ("samplePlayer");
        const auto expected = mediaFile (c.fileName);
        EXPECT_TRUE (expected.existsAsFile()) << c.name;
        // The node must carry the path of the file just written, not the empty path the clip had
        // when the save began.
        EXPECT_EQ (node["fileToLoad"].toString(), expected.getFullPathName()) << c.name;
        EXPECT_EQ (node["path"].toString(), expected.getFullPathName()) << c.name;
        EXPECT_EQ (node.getChildWithName ("AudioClip")["path"].toString(), expected.getFullPathName())
            << c.name;
    }

    // The clip has a file since the first save. An unchanged modification time shows that it was
    // not overwritten, and the missing "Loop A 2.wav" that no further copy was made.
    const auto written = mediaFile ("Loop A.wav").getLastModificationTime();
    juce::ValueTree again ("Sampler");
    player->saveScene (again);
    EXPECT_EQ (mediaFile ("Loop A.wav").getLastModificationTime(), written);
    EXPECT_FALSE (mediaFile ("Loop A 2.wav").exists()) << "saving again writes nothing";
    mediaDirectory.getChildFile ("anonymous").deleteRecursively();
}

TEST_F (SamplePlayerLoadingTest, AnUnwritableMediaFolderKeepsTheRecordingInMemory)
{
    // A plain file in the place of the folder makes creating the folder fail without any change to
    // permissions.
    const auto blocker = mediaDirectory.getChildFile ("anonymous");
    blocker.deleteRecursively();
    // The parent folder has to exist, or the blocking file could not be written and the save would
    // succeed.
    ASSERT_TRUE (mediaDirectory.createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    fillRecording (*player, 0.25f);

    juce::ValueTree scene ("Sampler");
    player->saveScene (scene);
    const auto node = scene.getChildWithName ("samplePlayer");
    EXPECT_EQ (messages.get().size(), 1);
    EXPECT_TRUE (node["fileToLoad"].toString().isEmpty());
    EXPECT_TRUE (node["path"].toString().isEmpty());
    // The clip must not be given a path that was never written, and its full second of audio has
    // to remain.
    EXPECT_EQ (player->clip->file, juce::File());
    EXPECT_EQ (player->getClipLength(), (int)rate);
    // Left in place, this file would keep later tests from storing recordings.
    blocker.deleteFile();
}

TEST_F (SamplePlayerLoadingTest, MidiMapsRoundTripPerPlayer)
{
    auto second = makePlayer();
    // The index goes into the name of the settings node, samplePlayer0 or samplePlayer1, so it is
    // set before a map is loaded or saved.
    player->setIndex (0);
    second->setIndex (1);
    struct Case
    {
        SamplePlayer* p;
        int controller, slotController;
        const char* name;
    };
    // All four controller numbers differ, so a map taken from the wrong player or the wrong
    // parameter cannot pass.
    const Case cases[] = {{player.get(), 20, 30, "player 0"}, {second.get(), 21, 31, "player 1"}};
    // Learners keep their learnt messages in the settings tree they were loaded from.
    juce::ValueTree settings ("settings");
    for (const auto& c : cases)
    {
        // The added slot is the last one, and its mix parameter is the one that learns below.
        c.p->playerEffectsHost->addSlot();
        // For that reason the load comes before the learning, even though the tree has no map for
        // this player yet.
        c.p->loadMidiMap (settings);
        learnController (c.p->parameter (SamplePlayer::launchIndex), c.controller);
        learnController (
            c.p->playerEffectsHost->getSlot (c.p->playerEffectsHost->getNumSlots() - 1)->getMixParam(),
            c.slotController);
        c.p->saveMidiMap (settings);
    }
    EXPECT_TRUE (settings.getChildWithName ("samplePlayer0").isValid());
    EXPECT_TRUE (settings.getChildWithName ("samplePlayer1").isValid());

    for (const auto& c : cases)
    {
        // The new player has learnt nothing and gets no slot from the test. The equal slot count
        // below therefore shows that loading the map also creates the slots it needs.
        auto fresh = makePlayer();
        fresh->setIndex (c.p->index.load());
        fresh->loadMidiMap (settings);
        EXPECT_EQ (learntControllers (fresh->parameter (SamplePlayer::launchIndex)),
                   std::vector<int>{c.controller})
            << c.name;
        auto& host = *fresh->playerEffectsHost;
        ASSERT_EQ (host.getNumSlots(), c.p->playerEffectsHost->getNumSlots()) << c.name;
        EXPECT_EQ (learntControllers (host.getSlot (host.getNumSlots() - 1)->getMixParam()),
                   std::vector<int>{c.slotController})
            << c.name;
    }
}

TEST_F (SamplePlayerLoadingTest, AStorePreviewFindsItsItemAndAnOwnedOneFetchesTheFullFile)
{
    const auto full = folder.getChildFile ("Deep Hall source.wav");
    ASSERT_TRUE (writeWav (full, 0.5));
    const auto fullBytes = fileBytes (full);
    server.reply (
        "/files/Deep Hall.wav",
        Reply (200, std::string ((const char*)fullBytes.getData(), fullBytes.getSize()), "audio/wav"));
    const auto link = server.baseUrl() + "files/Deep%20Hall.wav";
    // The server knows the item by a single name and gives the download link only for its id, so
    // the player must find the id first and then ask again with it. Any other question gets an
    // empty object.
    server.handle ("/audioclip/get_audio_info/",
                   [link] (const RecordedRequest& r)
                   {
                       if (r.field ("filename") == "Deep_Hall.wav")
                           return Reply (200, "{\"id\": 42}");
                       if (r.field ("id") == "42")
                           return Reply (200,
                                         "{\"id\": 42, \"download_link\": \"" + link.toStdString() + "\"}");
                       return Reply (200, "{}");
                   });

    // The name is made up of a prefix, the title and the ending _p. The lookups are expected to
    // use the title alone with its space replaced, so "Reverb_Deep Hall_p.mp3" is asked for as
    // "Deep_Hall" with various extensions.
    const auto preview = folder.getChildFile ("Reverb_Deep Hall_p.mp3");
    ASSERT_TRUE (juce::File (GL_SAMPLER_FIXTURES).getChildFile ("tone440_48k.mp3").copyFileTo (preview));
    ASSERT_TRUE (loadAndWait (*player, preview));
    EXPECT_FALSE (player->isPresetOwned());

    ASSERT_TRUE (runMessageLoopUntil (
        [&] { return (int)player->metaTree.getChildWithName ("asset")["id"] == 42; }, 10000))
        << "the item found by the preview's store name becomes the asset";
    // Reads the server's record anew on each call, since requests can still arrive while the test
    // waits.
    const auto askedNames = [&]
    {
        std::vector<std::string> names;
        for (const auto& r : server.requests())
            if (r.path == "/audioclip/get_audio_info/" && r.hasField ("filename"))
                names.push_back (r.field ("filename"));
        return names;
    };
    // The result is not asserted, because the comparison that follows also shows which names did
    // arrive. All five extensions are expected, even though the first one already has a match.
    runMessageLoopUntil ([&] { return askedNames().size() >= 5; }, 10000);
    const auto names = askedNames();
    EXPECT_EQ (names, (std::vector<std::string>{"Deep_Hall.wav", "Deep_Hall.aif", "Deep_Hall.aiff",
                                                "Deep_Hall.flac", "Deep_Hall.mp3"}));

    player->uploadAssets ({}, true);
    // Ownership sets off the whole chain: the asset's id leads to the download link, and the link
    // to the full file, which then replaces the preview in the clip.
    player->setPresetOwned (true);
    const auto downloaded = downloadDirectory.getChildFile ("files/Deep Hall.wav");
    ASSERT_TRUE (waitForClip (*player, downloaded));
    EXPECT_TRUE (player->isPresetOwned());
    EXPECT_TRUE (preview.existsAsFile()) << "a preview outside the downloads folder is kept";

    // Checked after the wait for the download, which gave an unwanted upload time to reach the
    // server.
    for (const auto& r : server.requests())
        EXPECT_NE (r.path, "/audioclip/upload_audio/") << "only administrators upload";

    // Drops the requests made so far, so the ones examined below can only stem from the second
    // call, made with the full file already loaded.
    server.clearRequests();
    player->setPresetOwned (true);
    runMessageLoop (200);
    EXPECT_TRUE ((bool)player->metaTree["owned"]);
    for (const auto& r : server.requests())
        EXPECT_FALSE (r.hasField ("id")) << "an owned full file only records the ownership";
}
