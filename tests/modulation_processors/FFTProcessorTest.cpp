/*
 * Checks that the analyser passes audio through unchanged while collecting it, and that
 * getNoteResponse turns the collected samples into one magnitude per note. Blocks reach the
 * analyser through processBlock, which also keeps hasSignal and lastBlockTime for the view; the
 * note reading is a separate step that can follow on any thread. Whether blocks are collected
 * depends on the enabled parameter and, on request, on the existence of a view. The frequency of a
 * note is worked out when it is read, from the shared device rate.
 */
#include "modulation_processors/FFTGraphView.h"
#include "modulation_processors/FFTProcessor.h"

#include "support/ProcessorHarness.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace gltest;

namespace
{
class FFTProcessorTest : public ProcessorTest
{
protected:
    /** Feeds `total` samples of a full-scale sine at hz through the frame in 512-sample
        blocks on an audio thread, under the allocation guard; true when every block came
        out as it went in. */
    bool feedSine (FFTProcessor& p, double hz, int total)
    {
        bool unchanged = true;
        juce::AudioBuffer<float> b (2, blockSize), copy (2, blockSize);
        // The block count is rounded up, so a total that isn't a multiple of 512 still gets a last
        // full block; 16384 gives exactly 32.
        runGuardedBlocks (
            p, b, (total + blockSize - 1) / blockSize,
            [&] (juce::AudioBuffer<float>& block, int i)
            {
                fillSine (block, hz, rate, 1.0f, (long long)i * blockSize);
                copy.makeCopyOf (block, true);
            },
            [&] (juce::AudioBuffer<float>& block, int)
            {
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < blockSize; ++k)
                        unchanged = unchanged && block.getSample (c, k) == copy.getSample (c, k);
            });
        return unchanged;
    }
};

// Returns an index, which equals the note number just for responses that start at note 0 with step
// 1. Equal maxima give the lowest index, and so does an array of zeros.
int loudestNote (const juce::Array<float>& r)
{
    return (int)(std::max_element (r.begin(), r.end()) - r.begin());
}
} // namespace

TEST_F (FFTProcessorTest, IsTheAnalyserOfTypeTwelveWithoutParametersOfItsOwn)
{
    FFTProcessor p;
    EXPECT_EQ (p.getName(), "FFT Processor");
    EXPECT_EQ (p.pluginType, 12);
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    EXPECT_EQ (p.getParameters().size(), 0);
    EXPECT_EQ (p.getFftSize(), 16000);
    EXPECT_FALSE (p.autoLoadDefaultProgram);
    EXPECT_FALSE (p.ownerFlag);
    EXPECT_FALSE (p.hasSignal.load());
    // Zero stands for no block processed yet, and the tests below use it that way.
    EXPECT_EQ (p.lastBlockTime.load(), 0u);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getPlatformSpecificData(), nullptr);
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getChannelCountOfBus (true, 0), 2);

    std::unique_ptr<juce::Component> ui (p.createNativeUI());
    EXPECT_NE (ui, nullptr);
}

TEST_F (FFTProcessorTest, SineAt440HzIsLoudestAtNote69)
{
    FFTProcessor p;
    prepare (p);
    // 16384 samples exceed the FFT size of 16000, so the analysis window is filled with the sine.
    EXPECT_TRUE (feedSine (p, 440.0, 16384)) << "the analyser changed its audio";
    EXPECT_TRUE (p.hasSignal.load());
    EXPECT_NE (p.lastBlockTime.load(), 0u);

    const auto r = p.getNoteResponse (0, 128, 1);
    ASSERT_EQ (r.size(), 128);
    // Note 69 is 440 Hz. A bin is 44100 / 16000 = 2.76 Hz wide, which puts the neighbouring notes
    // at 415 and 466 Hz about nine bins away, so they stay near zero.
    EXPECT_EQ (loudestNote (r), 69);
    EXPECT_NEAR (r[69], 0.2155f, 0.01f);
    EXPECT_LT (r[68], 1e-3f);
    EXPECT_LT (r[70], 1e-3f);

    // The caller's buffer form, as the audio thread uses it: the same values, no allocation.
    std::vector<float> dest (128, -1.0f);
    int written = 0;
    onAudioThread (
        [&]
        {
            gltest::AllocationGuard guard;
            written = p.getNoteResponse (0, 128, 1, dest.data(), (int)dest.size());
        });
    ASSERT_EQ (written, 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_FLOAT_EQ (dest[(size_t)i], r[i]) << "note " << i;
}

TEST_F (FFTProcessorTest, NotesAreReadAtTheSharedDeviceRate)
{
    struct Case
    {
        double sharedRate;
        int loudest;
        const char* name;
    };
    // The same bin means another frequency at another rate: 440 Hz recorded at 44100 is taken for
    // 220 Hz, note 57, at 22050 and for 880 Hz, note 81, at 88200.
    const Case cases[] = {
        {44100.0, 69, "the rate of the input"},
        {22050.0, 57, "half the rate reads an octave lower"},
        {88200.0, 81, "twice the rate reads an octave higher"},
    };

    FFTProcessor p;
    prepare (p, 48000.0); // the analyser's own rate plays no part
    // Fed once, before the loop: the collected samples stay the same and the cases change just the
    // rate they are read at.
    feedSine (p, 440.0, 16384);
    for (const auto& c : cases)
    {
        clock.setDeviceRate (c.sharedRate);
        EXPECT_EQ (loudestNote (p.getNoteResponse (0, 128, 1)), c.loudest) << c.name;
    }
}

TEST_F (FFTProcessorTest, DisabledAnalyserQueuesNothing)
{
    FFTProcessor p;
    prepare (p);
    p.enabledParam.setPlainValue (0.0f);
    feedSine (p, 440.0, 4 * blockSize);
    EXPECT_FALSE (p.hasSignal.load());
    EXPECT_EQ (p.lastBlockTime.load(), 0u);

    // The end note is exclusive, so this holds 20 values. The array must not be empty, because the
    // maximum is dereferenced.
    const auto r = p.getNoteResponse (60, 80, 1);
    EXPECT_EQ (*std::max_element (r.begin(), r.end()), 0.0f);
}

TEST_F (FFTProcessorTest, AnAnalyserFedOnlyWhileViewedQueuesOnlyWhileAViewExists)
{
    FFTProcessor p;
    prepare (p);
    p.setFedOnlyWhileViewed (true);
    feedSine (p, 440.0, 4 * blockSize);
    EXPECT_FALSE (p.hasSignal.load()) << "no view";
    EXPECT_EQ (p.lastBlockTime.load(), 0u);

    {
        FFTGraphView view (&p);
        // Blocks from before the view existed were dropped, so a full window is fed here before
        // the notes are read.
        ASSERT_TRUE (feedSine (p, 440.0, FFTProcessor::defaultResolution + blockSize));
        EXPECT_TRUE (p.hasSignal.load()) << "a view";
        EXPECT_EQ (loudestNote (p.getNoteResponse (0, 128, 1)), 69);
    }
    // Resets what the viewed feed has set, so the check below shows the effect of the new blocks
    // alone.
    p.hasSignal = false;
    feedSine (p, 440.0, 4 * blockSize);
    EXPECT_FALSE (p.hasSignal.load()) << "the view closed";
}

TEST_F (FFTProcessorTest, MonoShortAndSilentBlocksAreSafe)
{
    struct Case
    {
        int channels, samples;
        bool loud, clear;
        bool expectSignal;
        const char* name;
    };
    // The rows share one processor and their order matters: the loud rows leave the flag set,
    // which gives the silent row something to clear.
    const Case cases[] = {
        {1, 512, true, false, true, "mono block"},
        {1, 3, true, false, true, "three mono samples"},
        {2, 1, true, false, true, "one stereo sample"},
        {1, 1, true, false, true, "one mono sample"},
        {2, 64, false, false, false, "silence clears the signal flag"},
        {2, 64, true, true, false, "a block marked clear"},
    };

    FFTProcessor p;
    prepare (p);
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> b (c.channels, c.samples);
        // A constant 0.5 is enough to count as signal. Taking the write pointer also drops the
        // buffer's clear mark, so the silent row holds zeros that have to be found by looking at
        // the samples.
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), c.loud ? 0.5f : 0.0f, c.samples);
        if (c.clear)
            b.clear();
        juce::MidiBuffer midi;
        onAudioThread (
            [&]
            {
                gltest::AllocationGuard guard;
                p.processBlock (b, midi);
            });
        EXPECT_EQ (p.hasSignal.load(), c.expectSignal) << c.name;
    }
    const auto r = p.getNoteResponse (12, 88, 2);
    // Notes 12 to 87 in steps of 2: (88 - 12) / 2 = 38, without the end note.
    EXPECT_EQ (r.size(), 38);
}
