/*
 * Tests a convolution effect end to end: impulse response (IR) files are written to disk, loaded
 * into a processor and judged by the samples that come out. The fixture owns a temporary folder
 * and a message recorder, and its helpers build tapped IRs and store them as WAV files. The sign
 * of the first output sample tells a unit IR from an inverted one. An IR loaded before prepare
 * sounds from the first block, while one loaded afterwards is built on another thread and has to
 * be waited for. The scene tests add a local web server and run the message loop until the loader
 * is idle.
 */
#include <gtest/gtest.h>

#include "effects/ConvolutionProcessor.h"
#include "globals/globals.h"
#include "support/AudioFiles.h"
#include "support/MessageRecorder.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace gltest;

namespace
{
/** Fixture IRs and the messages shown while a test runs. */
class ConvolutionTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("convolution-" + juce::String::toHexString (juce::Random().nextInt64()));
        folder.createDirectory();
    }

    void TearDown() override
    {
        // Both folders go before the base class tears down. A fall-back IR left in irFolder could
        // be found by a later scene test that expects no local match.
        folder.deleteRecursively();
        ConvolutionProcessor::irFolder().deleteRecursively();
        ProcessorTest::TearDown();
    }

    /** A mono IR of length samples with the given taps. */
    static juce::AudioBuffer<float> taps (int length, std::initializer_list<std::pair<int, float>> list)
    {
        juce::AudioBuffer<float> ir (1, length);
        // A new AudioBuffer holds undefined samples, so without the clear the gaps between the
        // taps would not be silent.
        ir.clear();
        for (const auto& [at, value] : list)
            ir.setSample (0, at, value);
        return ir;
    }

    // Writes ir into the fixture folder and returns its path. A name used again replaces the
    // earlier file, which the reload tests rely on to swap the IR under an unchanged path.
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& ir, double irRate = rate)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (writeWav (f, ir, irRate)) << name;
        return f;
    }

    /** Channel 0 of the response of p to a unit impulse, length samples. */
    static juce::AudioBuffer<float> impulseResponse (ConvolutionProcessor& p, int length = 1024)
    {
        return processInBlocks (p, makeImpulse (2, length));
    }

    MessageRecorder messages;
    juce::File folder;
};

/** The first sample of the response to a unit impulse: 0.125 for the unit IR, -0.125 for the
    inverted one. */
float firstSample (ConvolutionProcessor& p)
{
    // The impulse is on both channels at sample 0. With the 16-sample IRs used here the tail ends
    // inside the block, so nothing from an earlier call reaches the sample that is returned.
    juce::AudioBuffer<float> b = makeImpulse (2, blockSize);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    return b.getSample (0, 0);
}

/** Runs impulse blocks (1 ms apart) until the first sample of p's response is expected (the
    engine builds a new IR on its own thread, then crossfades to it in 50 ms). */
bool settlesAt (ConvolutionProcessor& p, float expected, int timeoutMs = 5000)
{
    // The count is of pauses, not of measured time, so a busy machine waits longer than timeoutMs
    // rather than failing early.
    for (int waited = 0; waited < timeoutMs; ++waited)
    {
        // The tolerance is far smaller than the 0.25 between the unit and inverted results, so a
        // half-finished crossfade does not pass as settled.
        if (std::abs (firstSample (p) - expected) < 1e-4f)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}
} // namespace

TEST_F (ConvolutionTest, ANewStageAndItsNormalisedTaps)
{
    ConvolutionProcessor p;
    EXPECT_EQ (p.getName(), "Impulse Tester");
    EXPECT_EQ (p.pluginType, ConvolutionProcessor::uniqueId);
    ASSERT_EQ (p.getNumParams(), 1);
    EXPECT_EQ (p.getControlParameter (ConvolutionProcessor::mixIndex)->getName (64), "Mix");
    EXPECT_TRUE (p.getFile().isEmpty());
    EXPECT_EQ (p.getLoadedSampleRate(), 0);

    const auto ir = write ("taps.wav", taps (128, {{0, 1.0f}, {10, 0.5f}, {100, 0.25f}}));
    ASSERT_TRUE (p.loadImpulseResponseFile (ir));
    EXPECT_EQ (p.getFile(), ir.getFullPathName());
    prepare (p);
    EXPECT_EQ (p.getLatencySamples(), blockSize);
    EXPECT_EQ (p.getLoadedSampleRate(), 44100);

    const auto out = impulseResponse (p);
    struct Case
    {
        int at;
        float expected;
    };
    // The taps have an energy of 1 + 0.25 + 0.0625 = 1.3125. Normalising scales by 0.125 /
    // sqrt(1.3125) = 0.10911, which gives 0.10911, 0.05455 and 0.02728 for taps of 1, 0.5 and
    // 0.25.
    for (const auto& c : {Case{0, 0.10911f}, Case{10, 0.05455f}, Case{100, 0.02728f}})
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (out.getSample (ch, c.at), c.expected, 2e-5f)
                << "sample " << c.at << " channel " << ch;
    EXPECT_NEAR (out.getSample (0, 50), 0.0f, 1e-5f);
    EXPECT_TRUE (messages.get().isEmpty());
}

TEST_F (ConvolutionTest, TapsBeyondTheHeadPartitionSoundOnTime)
{
    ConvolutionProcessor p;
    // One tap lies 808 samples past the head partition and the other 5 samples past three head
    // lengths, so neither sits on a partition border. The IR is last + 1 long, the shortest length
    // that has an index last.
    constexpr int late = ConvolutionProcessor::headSamples + 808,
                  last = 3 * ConvolutionProcessor::headSamples + 5;
    ASSERT_TRUE (p.loadImpulseResponseFile (
        write ("long.wav", taps (last + 1, {{0, 1.0f}, {late, 0.5f}, {last, 0.25f}}))));
    prepare (p);
    const auto out = impulseResponse (p, last + 2 * blockSize);
    struct Case
    {
        int at;
        float expected;
    };
    for (const auto& c : {Case{0, 0.10911f}, Case{late, 0.05455f}, Case{last, 0.02728f}, Case{late - 1, 0.0f},
                          Case{late + 1, 0.0f}, Case{last + 1, 0.0f}})
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (out.getSample (ch, c.at), c.expected, 2e-5f)
                << "sample " << c.at << " channel " << ch;
}

TEST_F (ConvolutionTest, TheStageSoundsAsJuceConvolutionOnTheSameFile)
{
    // juce::dsp::Convolution without latency, trimming and normalising, as the reference.
    auto stereoHall = makeNoise (2, 30000, 5, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 30000; ++i)
            stereoHall.setSample (c, i, stereoHall.getSample (c, i) * std::exp (-i / 6000.0f));
    auto lateMono = makeNoise (1, 12000, 6, 0.3f);
    lateMono.clear (0, 0, 700);
    struct Case
    {
        juce::AudioBuffer<float> ir;
        double irRate, processRate;
        int block;
        const char* name;
    };
    const Case cases[] = {
        {stereoHall, rate, rate, blockSize, "a stereo hall past the head partition"},
        {stereoHall, 48000.0, rate, blockSize, "a 48 kHz IR resampled"},
        {lateMono, rate, 48000.0, 256, "a mono IR with leading silence, resampled, 256-sample blocks"},
        {taps (16, {{0, 1.0f}}), rate, rate, 100, "a unit tap, blocks of 100"},
    };
    for (const auto& c : cases)
    {
        const auto irFile = write ("reference.wav", c.ir, c.irRate);
        ConvolutionProcessor p;
        ASSERT_TRUE (p.loadImpulseResponseFile (irFile)) << c.name;
        prepare (p, c.processRate, c.block);
        // The reference gets the file before prepare, so JUCE has the IR ready at the first
        // process call and no crossfade blurs the comparison. Its size limit is in samples at the
        // processing rate, so four seconds become 192000 at 48 kHz.
        juce::dsp::Convolution reference;
        reference.loadImpulseResponse (irFile, juce::dsp::Convolution::Stereo::yes,
                                       juce::dsp::Convolution::Trim::yes,
                                       (size_t)(ConvolutionProcessor::maximumIRSeconds * c.processRate),
                                       juce::dsp::Convolution::Normalise::yes);
        reference.prepare ({c.processRate, (juce::uint32)c.block, 2});
        EXPECT_EQ (p.getCurrentIRSize(), reference.getCurrentIRSize()) << c.name;

        const auto input = makeNoise (2, 60000, 8, 0.5f);
        const auto out = processInBlocks (p, input, c.block);
        auto expected = input;
        for (int at = 0; at < expected.getNumSamples(); at += c.block)
        {
            juce::dsp::AudioBlock<float> block (expected);
            // The last block may be short: 60000 samples in blocks of 256 leave 96 after 234 full
            // ones, and a full sub-block there would run past the end.
            auto part =
                block.getSubBlock ((size_t)at, (size_t)juce::jmin (c.block, expected.getNumSamples() - at));
            reference.process (juce::dsp::ProcessContextReplacing<float> (part));
        }
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (out.getSample (ch, i) - expected.getSample (ch, i)));
        EXPECT_LT (worst, 5e-7f) << c.name << ", peak "
                                 << expected.getMagnitude (0, expected.getNumSamples());
    }
}

TEST_F (ConvolutionTest, APrepareReloadsTheFileOnlyAtAnotherRate)
{
    struct Case
    {
        double first, second;
        bool reloads;
        const char* name;
    };
    // The reported rate is a whole number, so 44100.5 shows as 44100. A rate with a fraction is
    // expected to reload even when it has not changed.
    const Case cases[] = {{44100.0, 44100.0, false, "the same rate"},
                          {44100.0, 48000.0, true, "a new rate"},
                          {44100.5, 44100.5, true, "a rate with a fraction"}};
    for (const auto& c : cases)
    {
        ConvolutionProcessor p;
        const auto ir = write ("ir.wav", taps (16, {{0, 1.0f}}));
        ASSERT_TRUE (p.loadImpulseResponseFile (ir));
        prepare (p, c.first);
        ASSERT_GT (firstSample (p), 0.1f) << c.name;

        write ("ir.wav", taps (16, {{0, -1.0f}})); // the same path, inverted
        prepare (p, c.second);
        // The sign tells which file is heard: a reload picks up the inverted tap, while a kept IR
        // stays positive. The block right after prepare must already show it, with no wait.
        EXPECT_EQ (firstSample (p) < 0.0f, c.reloads) << c.name;
        EXPECT_EQ (p.getLoadedSampleRate(), (int)c.second) << c.name;
    }
}

TEST_F (ConvolutionTest, ResetForgetsThePathWhileTheIRKeepsSounding)
{
    ConvolutionProcessor p;
    const auto ir = write ("ir.wav", taps (16, {{0, 1.0f}}));
    ASSERT_TRUE (p.loadImpulseResponseFile (ir));
    prepare (p);

    juce::ValueTree saved ("scene");
    p.saveScene (saved);
    EXPECT_EQ (saved["file"].toString(), ir.getFullPathName());

    p.reset();
    EXPECT_TRUE (p.getFile().isEmpty());
    juce::ValueTree afterReset ("scene");
    p.saveScene (afterReset);
    EXPECT_FALSE (afterReset.hasProperty ("file"));

    write ("ir.wav", taps (16, {{0, -1.0f}}));
    // The rate change would reload a remembered path, as the test above shows, and the output
    // would turn negative. A positive sample therefore means that reset dropped the path but kept
    // the IR.
    prepare (p, 48000.0);
    EXPECT_GT (firstSample (p), 0.1f) << "no reload after reset, the old IR still sounds";

    // A file deleted after it was loaded is not saved either.
    ConvolutionProcessor q;
    ASSERT_TRUE (q.loadImpulseResponseFile (ir));
    ir.deleteFile();
    juce::ValueTree deleted ("scene");
    q.saveScene (deleted);
    EXPECT_FALSE (deleted.hasProperty ("file"));
}

TEST_F (ConvolutionTest, FilesThatCannotBeUsedLeaveThePreviousIR)
{
    auto nan = taps (16, {{0, 1.0f}});
    // One such sample must reject the whole file, since convolution would spread a NaN over the
    // output.
    nan.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    const auto nanFile = write ("nan.wav", nan);
    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("RIFF this is not audio at all, only text pretending");
    const auto dotWav = folder.getChildFile (".wav");
    dotWav.replaceWithText ("");
    const auto empty = folder.getChildFile ("empty.wav");
    empty.create();
    const auto sub = folder.getChildFile ("folder.wav");
    sub.createDirectory();

    struct Case
    {
        juce::File file;
        const char* message;
        const char* name;
    };
    // A null message means that the load must fail silently: a folder, a missing file and an empty
    // path show nothing, while a file that exists but cannot be used is named to the user.
    const Case cases[] = {{sub, nullptr, "a folder"},
                          {folder.getChildFile ("missing.wav"), nullptr, "a missing file"},
                          {juce::File(), nullptr, "no path"},
                          {garbage, "Unable to load audio file garbage.wav", "a garbage file"},
                          {empty, "Unable to load audio file empty.wav", "an empty file"},
                          {dotWav, "Unable to load audio file .wav", "an empty file named .wav"},
                          {nanFile, "Unable to load audio file nan.wav", "a sample that is not a number"}};
    for (const auto& c : cases)
    {
        ConvolutionProcessor p;
        // A good IR is loaded first so that a failed load has something to disturb; both its path
        // and its sound are checked afterwards.
        const auto good = write ("good.wav", taps (16, {{0, 1.0f}}));
        ASSERT_TRUE (p.loadImpulseResponseFile (good));
        prepare (p);
        messages.clear();

        EXPECT_FALSE (p.loadImpulseResponseFile (c.file)) << c.name;
        const auto shown = messages.get();
        if (c.message == nullptr)
            EXPECT_TRUE (shown.isEmpty()) << c.name << ": " << shown.joinIntoString ("|");
        else
            EXPECT_EQ (shown.joinIntoString ("|"), c.message) << c.name;
        EXPECT_EQ (p.getFile(), good.getFullPathName()) << c.name;
        EXPECT_TRUE (settlesAt (p, 0.125f, 50)) << c.name;
    }
}

TEST_F (ConvolutionTest, TheIRIsLimitedToFourSecondsAtTheCurrentRate)
{
    struct Case
    {
        double irRate, seconds, processRate;
        int expectedSize;
        const char* name;
    };
    // Six seconds are 264600 samples and get cut to 4 * 44100 = 176400. One second at 48 kHz is
    // 48000 samples in the file and 44100 after resampling, so sizes are counted at the processing
    // rate.
    const Case cases[] = {{44100.0, 6.0, 44100.0, 4 * 44100, "6 s at 44.1 kHz"},
                          {44100.0, 0.5, 44100.0, 22050, "0.5 s passes whole"},
                          {48000.0, 1.0, 44100.0, 44100, "a 48 kHz IR at 44.1 kHz"}};
    for (const auto& c : cases)
    {
        ConvolutionProcessor p;
        const auto ir = write ("noise.wav", makeNoise (2, (int)(c.seconds * c.irRate), 7, 0.5f), c.irRate);
        prepare (p, c.processRate);
        ASSERT_TRUE (p.loadImpulseResponseFile (ir)) << c.name;
        // The load hands the IR over for building on the engine's thread. Preparing again takes it
        // up at once, so the size can be read without waiting.
        prepare (p, c.processRate);
        EXPECT_NEAR (p.getCurrentIRSize(), c.expectedSize, 2) << c.name;
    }
}

TEST_F (ConvolutionTest, AStereoIRKeepsItsChannelsApart)
{
    juce::AudioBuffer<float> ir (2, 16);
    ir.clear();
    // The input impulse is on both channels, so the different tap positions alone tell the IR's
    // channels apart. Trimming the right channel by itself would move its tap from 5 to 0.
    ir.setSample (0, 0, 1.0f);
    ir.setSample (1, 5, 1.0f);
    ConvolutionProcessor p;
    ASSERT_TRUE (p.loadImpulseResponseFile (write ("stereo.wav", ir)));
    prepare (p);
    const auto out = impulseResponse (p, blockSize);
    EXPECT_GT (out.getSample (0, 0), 0.05f);
    EXPECT_NEAR (out.getSample (0, 5), 0.0f, 1e-5f);
    EXPECT_NEAR (out.getSample (1, 0), 0.0f, 1e-5f) << "trimming is shared by both channels";
    EXPECT_GT (out.getSample (1, 5), 0.05f);
}

TEST_F (ConvolutionTest, ANewIRIsHandedOverWithoutAllocatingOnTheAudioThread)
{
    ConvolutionProcessor p;
    ASSERT_TRUE (p.loadImpulseResponseFile (write ("short.wav", taps (16, {{0, 1.0f}}))));
    prepare (p);
    // Loaded after prepare, this IR is still to be taken up when the blocks start, so the switch
    // happens while they run. The reset that follows must not cancel it.
    ASSERT_TRUE (p.loadImpulseResponseFile (write ("long.wav", makeNoise (2, 20000, 3, 0.5f))));
    p.reset();

    juce::AudioBuffer<float> b = makeNoise (2, blockSize, 9, 0.25f);
    int blocksUntilSwitch = -1;
    // The 2000 pauses of 500 microseconds add up to at least one second in which the engine's
    // thread can build the IR.
    runGuardedBlocks (
        p, b, 2000,
        [] (juce::AudioBuffer<float>&, int)
        { std::this_thread::sleep_for (std::chrono::microseconds (500)); },
        [&] (juce::AudioBuffer<float>&, int i)
        {
            if (blocksUntilSwitch < 0 && p.getCurrentIRSize() == 20000)
                blocksUntilSwitch = i;
        });
    EXPECT_GE (blocksUntilSwitch, 0) << "the engine switched to the new IR";
}

//==============================================================================
TEST_F (ConvolutionTest, ScenesResolveTheirFileLocallyThenFromTheWebService)
{
    // The served IR is inverted and the local ones are not, so a result of -0.125 can come from
    // the download alone.
    const auto irBytes = [&]
    {
        const auto f = write ("served.wav", taps (16, {{0, -1.0f}}));
        juce::MemoryBlock m;
        f.loadFileAsData (m);
        return std::string ((const char*)m.getData(), m.getSize());
    }();
    server.reply ("/irs/Bright_Hall_dl.wav", Reply (200, irBytes, "audio/wav"));

    const auto local = write ("local.wav", taps (16, {{0, 1.0f}}));
    auto windowsPath = "C:" + local.getFullPathName().replace ("/", "\\");
    windowsPath = windowsPath.replaceFirstOccurrenceOf ("\\", "\\\\"); // a doubled separator too
    const auto fallBack = ConvolutionProcessor::irFolder().getChildFile ("Bright_Hall.wav");
    // This file really exists in the case that asks for it, so the fall-back is chosen because of
    // the path and not because nothing is there.
    const auto outside = ConvolutionProcessor::irFolder().getParentDirectory().getChildFile ("outside.wav");
    const auto downloaded = downloadDirectory.getChildFile ("irs").getChildFile ("Bright_Hall_dl.wav");

    struct Case
    {
        juce::String file, presetName, presetNameKey;
        bool fallBackExists;
        std::string answer;
        juce::File expected;
        bool requested;
        const char* name;
    };
    const std::string link = (server.baseUrl() + "irs/Bright_Hall_dl.wav").toStdString();
    // Lookup goes from the saved path to a file in irFolder named after the preset, with its space
    // as an underscore, and then to the web service. Without a usable file name or a preset name
    // the service is not asked. An empty expected file means that nothing gets loaded.
    const Case cases[] = {
        {windowsPath, "", "preset_name", false, "{}", local, false, "drive letter and backslashes"},
        {"missing.wav", "Bright Hall", "preset_name", true, "{}", fallBack, false, "the fall-back name"},
        {"../outside.wav", "Bright Hall", "preset_name", true, "{}", fallBack, false,
         "a path leaving the folder"},
        {"missing.wav", "Bright Hall", "presetName", false, "{\"download_link\":\"" + link + "\"}",
         downloaded, true, "downloaded by presetName"},
        {"missing.wav", "Bright Hall", "preset_name", false, "{\"preview_link\":\"" + link + "\"}",
         downloaded, true, "downloaded by the preview link"},
        {".wav", "Bright Hall", "preset_name", false, "{}", {}, false, "only an extension"},
        {"missing.wav", "", "preset_name", false, "{}", {}, false, "no preset name"},
        {"missing.wav", "Bright Hall", "preset_name", false, "{}", {}, true, "an answer without a link"},
        {"missing.wav",
         "Bright Hall",
         "preset_name",
         false,
         "{\"download_link\":\"" + server.baseUrl().toStdString() + "../../x.wav\"}",
         {},
         true,
         "a link leaving the downloads folder"},
        {"missing.wav",
         "Bright Hall",
         "preset_name",
         false,
         "{\"download_link\":\"" + server.baseUrl().toStdString() + "%2E%2E/%2E%2E/x.wav\"}",
         {},
         true,
         "an escaped link leaving the downloads folder"},
    };
    for (const auto& c : cases)
    {
        // Two cases download to the same path, so the file is removed to make the second one fetch
        // it again. A leftover fall-back would likewise satisfy a later case before the service is
        // asked.
        downloaded.deleteFile();
        ConvolutionProcessor::irFolder().deleteRecursively();
        if (c.fallBackExists)
        {
            ASSERT_TRUE (writeWav (fallBack, taps (16, {{0, 1.0f}}), rate));
            ASSERT_TRUE (writeWav (outside, taps (16, {{0, 1.0f}}), rate));
        }
        server.clearRequests();
        server.reply ("/audioclip/get_audio_info/", Reply (200, c.answer));

        ConvolutionProcessor p;
        prepare (p);
        // An earlier, unrelated download is never loaded in place of this one.
        p.apiAdaptor.downloader.targetFile = local;
        juce::ValueTree scene ("scene");
        scene.setProperty ("file", c.file, nullptr);
        scene.setProperty (juce::Identifier (c.presetNameKey), c.presetName, nullptr);
        p.loadScene (scene);
        // The lookup finishes in the background, so the message loop runs until the loader is
        // idle. Reading the path earlier could see a state in between.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return !p.loader.isBusy(); }, 20000)) << c.name;

        EXPECT_EQ (p.getFile(), c.expected == juce::File() ? juce::String() : c.expected.getFullPathName())
            << c.name;
        const auto requests = server.requests();
        bool asked = false;
        for (const auto& r : requests)
            if (r.path == "/audioclip/get_audio_info/")
            {
                asked = true;
                EXPECT_EQ (r.describeFields(), "pack=Vaultsong&file=Bright Hall") << c.name;
            }
            else
                EXPECT_EQ (r.path, "/irs/Bright_Hall_dl.wav") << c.name << ": nothing else is fetched";
        EXPECT_EQ (asked, c.requested) << c.name;
        if (c.expected == downloaded)
        {
            EXPECT_TRUE (settlesAt (p, -0.125f)) << c.name << ": the served IR convolves";
        }
    }
    // Checked once for all cases: neither the plain nor the escaped link may write a file beside
    // the download folder.
    EXPECT_FALSE (downloadDirectory.getParentDirectory().getChildFile ("x.wav").exists());
}

TEST_F (ConvolutionTest, TheOldIRSoundsWhileTheNewOneDownloads)
{
    const auto served = write ("served.wav", taps (16, {{0, -1.0f}}));
    juce::MemoryBlock m;
    served.loadFileAsData (m);
    server.reply ("/irs/slow.wav",
                  Reply (200, std::string ((const char*)m.getData(), m.getSize()), "audio/wav", 2000));
    server.reply (
        "/audioclip/get_audio_info/",
        Reply (200, "{\"download_link\":\"" + (server.baseUrl() + "irs/slow.wav").toStdString() + "\"}"));

    ConvolutionProcessor p;
    ASSERT_TRUE (p.loadImpulseResponseFile (write ("old.wav", taps (16, {{0, 1.0f}}))));
    prepare (p);
    juce::ValueTree scene ("scene");
    scene.setProperty ("file", "slow.wav", nullptr);
    scene.setProperty ("preset_name", "Slow Hall", nullptr);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    p.loadScene (scene);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 200.0)
        << "loadScene does not wait for the web";
    // The first request asks for the link and the second for the file. Once both have arrived the
    // download is under way, which is the moment at which the old IR must still sound.
    ASSERT_TRUE (server.waitForRequests (2, 5000));
    EXPECT_NEAR (firstSample (p), 0.125f, 1e-4f) << "the previous IR sounds during the download";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !p.loader.isBusy(); }, 20000));
    EXPECT_TRUE (p.getFile().endsWith ("slow.wav"));
    EXPECT_TRUE (settlesAt (p, -0.125f)) << "then the new one";
}
