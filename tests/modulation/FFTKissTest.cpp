/*
 * Tests a spectrum analyser that is fed audio blocks on one side and read on the other.
 * processBlock queues samples; calculateFFT drains the queue into a history of the last n samples,
 * windows them and transforms them; getNoteResponse runs that analysis itself and then reads a
 * level for each note from the spectrum. A size change made while running passes through both
 * sides in turn: the next block takes it up, and the next analysis starts to use it. The tests
 * also check that the work after construction allocates nothing.
 */
#include "modulation/FFTKiss.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

/** A full-scale sine in a buffer of the given channels. */
juce::AudioBuffer<float> sine (double hz, int numSamples, int numChannels = 2, float amplitude = 1.0f,
                               int startSample = 0)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i,
                         amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * hz *
                                                      (startSample + i) / rate));
    return b;
}

/** Feeds numSamples of a sine in blocks of blockSize. */
void feedSine (FFTKiss& a, double hz, int numSamples, int blockSize, int drainEvery = 0)
{
    int block = 0;
    for (int pos = 0; pos < numSamples; pos += blockSize, ++block)
    {
        const int n = juce::jmin (blockSize, numSamples - pos);
        a.processBlock (sine (hz, n, 2, 1.0f, pos));
        if (drainEvery > 0 && block % drainEvery == 0)
            a.calculateFFT();
    }
}
} // namespace

TEST (FFTKiss, ResolutionIsTheNextSmoothEvenSize)
{
    struct Case
    {
        int request;
        int expected;
        const char* name;
    };
    // The search starts one below the request and goes up to a number built only from the factors
    // 2, 3 and 5; an odd result gets one added. 1025 starts at 1024, which already fits. 82 starts
    // at 81 = 3 x 3 x 3 x 3, which fits but is odd, so it becomes 82.
    const Case cases[] = {
        {16000, 16000, "16000 (search from 15999)"},
        {16001, 16000, "16001"},
        {500, 500, "500"},
        {1025, 1024, "1025 starts at 1024"},
        {82, 82, "82: 81 made even"},
        {2, 2, "smallest"},
        {0, 2, "below 2"},
        {7, 6, "7: 6 = 2 x 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (FFTKiss::sizeForRequest (c.request), c.expected) << c.name;

    FFTKiss a;
    EXPECT_EQ (a.getFftSize(), 16000);
    a.setResolution (82);
    EXPECT_EQ (a.getFftSize(), 82);
}

TEST (FFTKiss, NoteResponseOfA440PeaksAtNote69)
{
    FFTKiss a;
    // The default frame is 16000 samples and the queue holds fewer, so it is drained every four
    // blocks (2048 samples). getNoteResponse takes in whatever is left.
    feedSine (a, 440.0, 16000, 512, 4);

    const auto r = a.getNoteResponse (0, 128, 1, rate);
    ASSERT_EQ (r.size(), 128);
    int best = 0;
    for (int i = 1; i < r.size(); ++i)
        if (r[i] > r[best])
            best = i;
    EXPECT_EQ (best, 69);
    // Bins are 44100 / 16000 = 2.756 Hz apart, so 440 Hz falls at bin 159.64. Interpolating
    // between bins 159 and 160 reads a little less than the 0.25 of a sine that sits exactly on a
    // bin.
    EXPECT_NEAR (r[69], 0.2155f, 0.002f);
    EXPECT_LT (r[68], 5.0e-4f);
    EXPECT_LT (r[70], 5.0e-4f);
    EXPECT_GT (r[68], 1.0e-5f);
    EXPECT_GT (r[70], 1.0e-5f);
}

TEST (FFTKiss, OnBinSineGivesAQuarterAndNotesAboveNyquistGiveZero)
{
    FFTKiss a;
    a.setResolution (1025); // 1024
    const int bin = 40;
    const double hz = bin * rate / 1024.0;
    feedSine (a, hz, 1024, 256);
    a.calculateFFT();
    // A full-scale sine divided by n gives 0.25: half is lost to the mean of the window, and half
    // of the rest belongs to the mirrored negative frequency.
    EXPECT_NEAR (a.getBinMagnitude (bin) / 1024.0f, 0.25f, 1.0e-3f);
    EXPECT_EQ (a.getBinMagnitude (-1), 0.0f);
    EXPECT_EQ (a.getBinMagnitude (1024), 0.0f);

    // Broadband content: every note up to 136 reads something, 137 (22.35 kHz) and up 0.
    juce::Random rnd (7);
    juce::AudioBuffer<float> noise (1, 1024);
    for (int i = 0; i < 1024; ++i)
        noise.setSample (0, i, rnd.nextFloat() * 2.0f - 1.0f);
    a.processBlock (noise);
    const auto r = a.getNoteResponse (130, 140, 1, rate);
    for (int i = 0; i < r.size(); ++i)
    {
        // Note 136 is about 21.1 kHz, still under the Nyquist limit of 22.05 kHz.
        if (130 + i >= 137)
            EXPECT_EQ (r[i], 0.0f) << "note " << 130 + i;
        else
            EXPECT_GT (r[i], 0.0f) << "note " << 130 + i;
    }
    EXPECT_EQ (a.getNoteResponse (0, 128, 1, 0.0)[69], 0.0f) << "no device rate";
}

TEST (FFTKiss, NumberOfNotes)
{
    struct Case
    {
        int low, high, step, expected;
        const char* name;
    };
    // The count is (high - low) / step rounded down, with high itself left out: 76 / 2 = 38, and 1
    // / 2 = 0. A reversed range or a zero step gives 0 instead of a negative count or a division
    // by zero.
    const Case cases[] = {
        {12, 88, 1, 76, "12..88"},  {12, 88, 2, 38, "step 2"}, {12, 13, 2, 0, "short range"},
        {88, 12, 1, 0, "reversed"}, {12, 88, 0, 0, "step 0"},
    };
    FFTKiss a;
    a.setResolution (500);
    for (const auto& c : cases)
    {
        EXPECT_EQ (FFTKiss::getNumNotes (c.low, c.high, c.step), c.expected) << c.name;
        EXPECT_EQ (a.getNoteResponse (c.low, c.high, c.step, rate).size(), c.expected) << c.name;
    }

    float dest[10];
    std::fill (std::begin (dest), std::end (dest), -1.0f);
    EXPECT_EQ (a.getNoteResponse (12, 88, 1, rate, dest, 4), 4) << "limited by the caller's room";
    EXPECT_EQ (dest[4], -1.0f) << "nothing written past the room given";
    EXPECT_EQ (a.getNoteResponse (12, 88, 1, rate, nullptr, 4), 0);
}

TEST (FFTKiss, DrainingInPiecesGivesTheSameFrameAsAtOnce)
{
    // The history ring and the queue's wrap must keep the last n samples in order.
    FFTKiss often, seldom;
    often.setResolution (1000);
    seldom.setResolution (1000);
    feedSine (often, 1234.5, 5003, 97, 1);
    // Nine blocks of 97 are 873 samples, which still fit in the 999 the queue can hold, so
    // draining this seldom loses nothing.
    feedSine (seldom, 1234.5, 5003, 97, 9);
    often.calculateFFT();
    seldom.calculateFFT();

    // The frame is the windowed last n samples, oldest first.
    const auto expected = sine (1234.5, 1000, 1, 1.0f, 5003 - 1000);
    for (int i = 0; i < 1000; ++i)
    {
        // The window divides by n, not n - 1, so it starts at 0 but does not return to 0 on the
        // last sample.
        const float w = (float)(0.5 * (1.0 - std::cos (6.2831852 * i / 1000)));
        ASSERT_NEAR (often.getFrame()[i], expected.getSample (0, i) * w, 1.0e-5f) << "sample " << i;
        // Both analysers hold the same samples in the same order, so exact equality is right here;
        // a tolerance could hide a sample out of place.
        ASSERT_EQ (often.getFrame()[i], seldom.getFrame()[i]) << "sample " << i;
    }
}

TEST (FFTKiss, EmptyQueueRepeatsTheAnalysisAndSameSizeKeepsHistory)
{
    FFTKiss a;
    a.setResolution (500);
    feedSine (a, 3000.0, 700, 100);
    a.calculateFFT();
    const std::vector<float> before (a.getFrame(), a.getFrame() + 500);
    a.calculateFFT();
    a.setResolution (500);
    // 501 resolves to the size already in use, so it must not reset the history; a reset would
    // show up as a frame of zeros.
    a.setResolution (501); // also 500
    a.calculateFFT();
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ (a.getFrame()[i], before[(size_t)i]) << "sample " << i;
}

TEST (FFTKiss, ResolutionChangeWaitsForTheNextBlockWhileRunning)
{
    FFTKiss a;
    a.calculateFFT();
    a.setRunning (true);
    a.setResolution (500);
    EXPECT_EQ (a.getFftSize(), 16000) << "not applied off the audio thread";
    EXPECT_TRUE (a.isResolutionPending());

    a.setResolution (1025); // replaces the waiting size
    a.setResolution (1024); // same as the waiting one: nothing
    EXPECT_EQ (a.getFftSize(), 16000);

    // The block is built before the guard, so that its own allocation is not counted against
    // processBlock.
    auto block = sine (440.0, 256);
    {
        gltest::AllocationGuard guard;
        a.processBlock (block);
    }
    EXPECT_FALSE (a.isResolutionPending());
    EXPECT_EQ (a.getFftSize(), 16000) << "the consumer still reads the state it analysed";
    a.calculateFFT();
    EXPECT_EQ (a.getFftSize(), 1024);

    // Back to the size in force before the hand-over reached the block: withdrawn.
    a.setResolution (600);
    a.setResolution (1024);
    EXPECT_FALSE (a.isResolutionPending());
    a.processBlock (block);
    a.calculateFFT();
    EXPECT_EQ (a.getFftSize(), 1024);

    // Stopped: at once.
    a.setRunning (false);
    a.setResolution (82);
    EXPECT_EQ (a.getFftSize(), 82);
    EXPECT_FALSE (a.isResolutionPending());
}

TEST (FFTKiss, MonoShortAndOverfullBlocksStayInsideTheBuffers)
{
    FFTKiss a;
    a.setResolution (64);
    struct Case
    {
        int channels, samples;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, "mono, one sample"},      {1, 300, "mono, more than the queue holds"},
        {0, 16, "no channels"},          {2, 0, "no samples"},
        {2, 3, "stereo, three samples"},
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> b (c.channels, c.samples);
        b.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                b.setSample (ch, i, 0.5f);
        gltest::AllocationGuard guard;
        a.processBlock (b);
        a.calculateFFT();
        float out[4];
        a.getNoteResponse (60, 64, 1, rate, out, 4);
    }
    SUCCEED();
}

TEST (FFTKiss, SignalFlagFollowsTheBlockLevel)
{
    struct Case
    {
        float amplitude;
        int channels;
        bool clear;
        bool expected;
        const char* name;
    };
    // The threshold of 1e-5 applies to the RMS. One analyser runs through all the cases, so the
    // flag has to fall again after a loud block as well as rise.
    const Case cases[] = {
        {0.5f, 2, false, true, "loud stereo"},
        {1.0e-6f, 2, false, false, "below 1e-5"},
        {2.0e-5f, 1, false, true, "quiet mono"},
        {0.5f, 2, true, false, "marked clear"},
    };
    FFTKiss a;
    a.setResolution (500);
    for (const auto& c : cases)
    {
        // A sine's RMS is its peak over sqrt(2), so this factor makes the RMS equal to the
        // amplitude listed; 441 samples are ten whole cycles.
        auto b = sine (1000.0, 441, c.channels, c.amplitude * std::sqrt (2.0f));
        if (c.clear)
            b.clear();
        a.processBlock (b);
        EXPECT_EQ (a.hasSignal.load(), c.expected) << c.name;
        EXPECT_NE (a.lastBlockTime.load(), 0u) << c.name;
    }
}

TEST (FFTKiss, AnalysisAllocatesNothing)
{
    FFTKiss a;
    feedSine (a, 440.0, 4096, 512);
    // The output and the fed blocks are allocated before the guard starts, leaving only the
    // analysis under it.
    std::vector<float> out (76);
    gltest::AllocationGuard guard;
    a.calculateFFT();
    EXPECT_EQ (a.getNoteResponse (12, 88, 1, rate, out.data(), (int)out.size()), 76);
}

TEST (FFTKiss, TheNoteRuleOverAGivenSpectrumIsTheAnalysersOwn)
{
    // Eight bins of magnitudes 0, 1, ..., 7 (as 3-4-5 triangles); at 1408 Hz note 69 lies
    // half-way between bins 2 and 3.
    std::vector<FFTKiss::Bin> spectrum (8);
    for (int k = 0; k < 8; ++k)
        spectrum[(size_t)k] = {0.6f * (float)k, 0.8f * (float)k};
    float one[1] = {-1.0f};
    ASSERT_EQ (FFTKiss::noteResponseOf (spectrum.data(), 8, 69, 70, 1, 1408.0, one, 1), 1);
    // Note 69 is 440 Hz, and 440 x 8 / 1408 = 2.5, so the reading is the mean of magnitudes 2 and
    // 3 divided by the 8 bins.
    EXPECT_NEAR (one[0], 2.5f / 8.0f, 1.0e-6f);
    EXPECT_EQ (FFTKiss::noteResponseOf (nullptr, 8, 69, 70, 1, 1408.0, one, 1), 0) << "no spectrum";

    FFTKiss a;
    a.setResolution (500);
    const auto tone = sine (880.0, 500, 1);
    // transformFrame takes a whole frame directly, without the queue or the history, so its
    // spectrum can be compared with the one reached through processBlock.
    a.transformFrame (tone.getReadPointer (0));
    std::vector<FFTKiss::Bin> given (a.getSpectrum(), a.getSpectrum() + 500);
    float fromGiven[76] = {};
    ASSERT_EQ (FFTKiss::noteResponseOf (given.data(), 500, 12, 88, 1, rate, fromGiven, 76), 76);

    // The same 500 samples through the queue, in two halves (it holds n - 1 at a time).
    a.processBlock (sine (880.0, 250, 1));
    a.calculateFFT();
    a.processBlock (sine (880.0, 250, 1, 1.0f, 250));
    const auto own = a.getNoteResponse (12, 88, 1, rate);
    ASSERT_EQ (own.size(), 76);
    for (int i = 0; i < 76; ++i)
        EXPECT_NEAR (own[i], fromGiven[i], 1.0e-6f) << "note " << 12 + i;
    EXPECT_EQ (std::max_element (fromGiven, fromGiven + 76) - fromGiven, 81 - 12) << "880 Hz is note 81";
}
