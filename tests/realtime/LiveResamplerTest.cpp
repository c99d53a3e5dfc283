/*
 * Checks the resampler that reads a source at a speed given for each output sample, with low-pass
 * filters tuned to that speed. The tests cover pitch, aliasing, retuning, edges of the source, the
 * ring and fixed-ratio forms, and allocation. Expected values come from linear interpolation, a
 * juce::IIRFilter run beside it, or a slower per-sample reader. In each test prepareToPlay comes
 * before the source reads, and filtersOn is set after it. State carries over between calls, so a
 * fresh resampler is made wherever a case must start clean.
 */
#include "realtime/LiveResampler.h"
#include "support/SignalTools.h"
#include "support/AllocationGuard.h"
#include "support/PerSampleResampler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double sr = 44100.0;

// The block reader takes one speed for each output sample, so a steady speed is an array of n
// equal values.
juce::Array<float> constantSpeeds (float speed, int n)
{
    juce::Array<float> a;
    a.insertMultiple (0, speed, n);
    return a;
}

// The expected value of an unfiltered read: at 100.25 it is 0.75 of sample 100 plus 0.25 of sample
// 101. It also reads sample i + 1, so x must be at least 0 and below the last index.
float lerpAt (const juce::AudioBuffer<float>& b, int channel, double x)
{
    const int i = (int)std::floor (x);
    const auto f = (float)(x - i);
    return b.getSample (channel, i) * (1.0f - f) + b.getSample (channel, i + 1) * f;
}

/** A source of length samples inside a larger block whose margins hold `guard`, so a read
    outside the source shows up in the output. */
struct GuardedSource
{
    // The samples stay within 0.5, far below the guard value, and the channels differ in phase.
    GuardedSource (int length, float guard)
        : storage (2, std::vector<float> ((size_t)(length + 2 * margin), guard))
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                storage[(size_t)c][(size_t)(margin + i)] = 0.5f * (float)std::sin (0.3 * i + c);
        float* channels[2] = {storage[0].data() + margin, storage[1].data() + margin};
        // The buffer only refers to the memory in storage, so storage must live as long and must
        // not be resized.
        buffer.setDataToReferTo (channels, 2, length);
    }

    // Wide enough that a stray read still lands on guard values: the fastest case starts at 2 and
    // covers 32 * 7 = 224 samples.
    static constexpr int margin = 4096;
    std::vector<std::vector<float>> storage;
    juce::AudioBuffer<float> buffer;
};
} // namespace

// Reading at speed s multiplies the pitch by its magnitude, so 1000 Hz at 1.5 must peak at 1500
// Hz, and -1 must leave the pitch alone.
TEST (LiveResampler, OutputFrequencyFollowsTheSpeed)
{
    struct Case
    {
        float speed;
        const char* name;
    };
    const Case cases[] = {{0.5f, "half speed"},
                          {1.0f, "unit speed"},
                          {1.5f, "1.5x"},
                          {2.0f, "double speed"},
                          {-1.0f, "backwards"}};
    constexpr double inputFreq = 1000.0;
    constexpr int n = 8192;

    for (const auto& c : cases)
    {
        const auto source = gltest::makeSine (2, 40000, inputFreq, sr, 0.5f);
        LiveResampler r;
        r.prepareToPlay ((int)sr);
        juce::AudioBuffer<float> out (2, n);
        out.clear();
        auto speeds = constantSpeeds (c.speed, n);
        // Backward reads start near the end: 8192 samples from 39000 reach 30809. Forwards at
        // double speed they reach 16392, so no case runs out of source.
        r.resample_Using_Freq_Array (&source, out, speeds, c.speed < 0 ? 39000.0f : 10.0f);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Both channels are checked, since each has its own filter.
            const auto* data = out.getReadPointer (ch);
            EXPECT_NEAR (gltest::peakFrequency (data, n, sr), inputFreq * std::abs (c.speed), 2.0)
                << c.name << ", channel " << ch;
            // Skip the filters' settling; a pass-band tone keeps its level.
            EXPECT_NEAR (gltest::rms (data + 512, n - 512), 0.5 / std::sqrt (2.0), 0.02)
                << c.name << ", channel " << ch;
        }
    }
}

// At 1.5x, 20 kHz becomes 30 kHz and folds back to 14.1 kHz; at 2x it becomes 40 kHz and folds to
// 4.1 kHz. Only a filter applied before samples are skipped can prevent that.
TEST (LiveResampler, ToneAboveTheNewNyquistIsAttenuated)
{
    struct Case
    {
        float speed;
        double freq;
        const char* name;
    };
    const Case cases[] = {{1.5f, 20000.0, "1.5x over 20 kHz"},
                          {2.0f, 20000.0, "2x over 20 kHz"},
                          {2.0f, 18000.0, "2x over 18 kHz"},
                          {-2.0f, 20000.0, "-2x over 20 kHz"}};
    constexpr int n = 8192;

    for (const auto& c : cases)
    {
        const auto source = gltest::makeSine (2, 40000, c.freq, sr, 0.5f);
        double level[2]{};
        // The same read is done without and with filters, so the second level is judged against
        // the alias itself.
        for (int filtered = 0; filtered < 2; ++filtered)
        {
            LiveResampler r;
            r.prepareToPlay ((int)sr);
            r.filtersOn = filtered == 1;
            juce::AudioBuffer<float> out (2, n);
            out.clear();
            auto speeds = constantSpeeds (c.speed, n);
            r.resample_Using_Freq_Array (&source, out, speeds, c.speed < 0 ? 39000.0f : 10.0f);
            // The first 512 samples are left out so that the filters' start does not count.
            level[filtered] = gltest::rms (out.getReadPointer (0) + 512, n - 512);
        }
        // A full tone would measure about 0.35. Interpolating between samples lowers so high a
        // tone somewhat, hence the modest bound of 0.15.
        EXPECT_GT (level[0], 0.15) << c.name << ": unfiltered aliases at full level";
        // A quarter of the level is about 12 dB of attenuation.
        EXPECT_LT (level[1], 0.25 * level[0]) << c.name;
    }
}

// At unit speed the filters pass everything, so the output is plain interpolation from the first
// sample on, with no delay and no settling.
TEST (LiveResampler, UnitSpeedReadsTheSourceAtTheStartPosition)
{
    const auto source = gltest::makeSine (2, 1000, 440.0, sr, 0.8f);
    LiveResampler r;
    r.prepareToPlay ((int)sr);
    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    auto speeds = constantSpeeds (1.0f, 256);
    // A start between two samples makes the interpolation weights matter; a whole position would
    // hide an error in them.
    r.resample_Using_Freq_Array (&source, out, speeds, 100.25f);

    EXPECT_DOUBLE_EQ (r.tunedSpeed, 1.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < 256; ++j)
            ASSERT_NEAR (out.getSample (ch, j), lerpAt (source, ch, 100.25 + j), 1e-6) << "sample " << j;
}

// One resampler does both reads, so the history left by the forward pass must not disturb the
// backward one.
TEST (LiveResampler, BackwardsAfterForwardsReadsTheSameValuesReversed)
{
    const auto source = gltest::makeSine (2, 1000, 440.0, sr, 0.8f);
    for (const bool filtersOn : {true, false})
    {
        LiveResampler r;
        r.prepareToPlay ((int)sr);
        r.filtersOn = filtersOn;
        constexpr int n = 64;
        juce::AudioBuffer<float> forward (2, n), backward (2, n);
        forward.clear();
        backward.clear();
        auto ahead = constantSpeeds (1.0f, n);
        auto back = constantSpeeds (-1.0f, n);
        r.resample_Using_Freq_Array (&source, forward, ahead, 300.25f);
        // The forward read ends at 300.25 + 63 = 363.25. The backward read starts there and
        // returns to 300.25, so sample j matches forward sample 63 - j.
        r.resample_Using_Freq_Array (&source, backward, back, 300.25f + n - 1);
        EXPECT_DOUBLE_EQ (r.tunedSpeed, 1.0) << "no retune for the same magnitude";
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR (backward.getSample (0, j), forward.getSample (0, n - 1 - j), 1e-6)
                << "sample " << j << (filtersOn ? " filtered" : " raw");
    }
}

TEST (LiveResampler, RetunesOnlyForRealSpeedChanges)
{
    struct Case
    {
        float speed;
        double expectedTuning;
        double expectedCutoff;
        const char* name;
    };
    // 1.004 is only 0.004 away from the tuning of 1, and 0.005 is far from it but almost a
    // standstill; both must keep 1.
    const Case cases[] = {
        {2.0f, 2.0, sr / 4, "double speed tunes to sr/4"},
        {0.5f, 0.5, sr / 4, "half speed tunes to sr/4"},
        {4.0f, 4.0, sr / 8, "4x tunes to sr/8"},
        {1.004f, 1.0, sr / 2, "a step under 0.005 keeps the tuning"},
        {0.005f, 1.0, sr / 2, "a near standstill keeps the tuning"},
        {-2.0f, 2.0, sr / 4, "direction does not matter"},
    };
    for (const auto& c : cases)
    {
        const auto source = gltest::makeSine (2, 1000, 440.0, sr, 0.5f);
        LiveResampler r;
        r.prepareToPlay ((int)sr);
        juce::AudioBuffer<float> out (2, 4);
        // Four samples are enough, since the tuning follows the speed at once.
        out.clear();
        auto speeds = constantSpeeds (c.speed, 4);
        r.resample_Using_Freq_Array (&source, out, speeds, 500.0f);
        EXPECT_NEAR (r.tunedSpeed, c.expectedTuning, 1e-6) << c.name;

        // At half the sample rate there is nothing to cut, so the filter is a pass-through: the
        // first coefficient is 1 and the other four are 0.
        const auto expected = c.expectedCutoff >= sr / 2
                                  ? juce::IIRCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
                                  : juce::IIRCoefficients::makeLowPass (sr, c.expectedCutoff);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR (r.filters[ch].getCoefficients().coefficients[k], expected.coefficients[k], 1e-5)
                    << c.name << ", coefficient " << k;
    }
}

// The quick coefficient formula must agree with the library's low-pass to float precision at every
// rate and speed listed.
TEST (LiveResampler, RetuneCoefficientsEqualTheLibraryDesign)
{
    // Speeds across the retune's whole range: near standstill, both sides of unit speed
    // (where the tangent's two halves meet), unit speed (the pass-through) and far above.
    const float speeds[] = {0.01f, 0.0137f, 0.1f, 0.33f,   0.5f, 0.7071f, 0.75f, 0.999f,
                            1.0f,  1.0001f, 1.3f, 1.4142f, 2.0f, 3.7f,    10.0f, 99.0f};
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const float speed : speeds)
        {
            // At 44100 the cutoff runs from 220.5 Hz at speed 0.01 up to 22050 Hz at speed 1, then
            // down again to about 223 Hz at 99.
            const float cutoff = rate * juce::jmin (speed, 1.0f / speed) * 0.5f;
            const auto expected = LiveResampler::lowPassFor (rate, cutoff);
            float fast[5];
            LiveResampler::lowPassCoefficients (rate, cutoff, fast);
            for (int k = 0; k < 5; ++k)
            {
                const float e = expected.coefficients[k];
                // Within one step of the float's rounding; a coefficient that cancels to 0 within
                // a double's rounding of the others.
                const float step = std::abs (std::nextafter (e, 2.0f * e + 1.0f) - e);
                // For an expected 0 the float step is the smallest denormal, which no real
                // calculation would meet, so the 1e-14 floor decides there.
                EXPECT_LE (std::abs (fast[k] - e), juce::jmax (step, 1e-14f))
                    << "rate " << rate << ", speed " << speed << ", coefficient " << k;
            }
        }
}

// Feeding the filter only the samples actually read would alias first and filter afterwards.
TEST (LiveResampler, DecimatingReadPassesEverySkippedSampleThroughTheFilter)
{
    // At speed 2 every source sample reaches the filter; the output follows the filtered
    // stream at the read positions.
    const auto source = gltest::makeSine (1, 2000, 3000.0, sr, 0.5f);
    LiveResampler r;
    r.prepareToPlay ((int)sr);
    constexpr int n = 400;
    juce::AudioBuffer<float> out (1, n);
    out.clear();
    auto speeds = constantSpeeds (2.0f, n);
    r.resample_Using_Freq_Array (&source, out, speeds, 100.0f);

    juce::IIRFilter reference;
    // Speed 2 tunes to a quarter of the sample rate, the same design the resampler should hold.
    reference.setCoefficients (juce::IIRCoefficients::makeLowPass (sr, sr / 4));
    std::vector<float> filtered (2000, 0.0f);
    // The reference starts at sample 100 with empty state, as the resampler does, so the
    // transients at the start agree as well. The last read is at 100 + 2 * 399 = 898, inside the
    // filtered stretch.
    for (int i = 100; i < 2000; ++i)
        filtered[(size_t)i] = reference.processSingleSampleRaw (source.getSample (0, i));
    for (int j = 0; j < n; ++j)
        ASSERT_NEAR (out.getSample (0, j), filtered[(size_t)(100 + 2 * j)], 1e-5) << "sample " << j;
}

// With the filters off, skipping ahead must still land on the exact fractional position.
TEST (LiveResampler, DecimatingWithoutFiltersReadsExactPositions)
{
    const auto source = gltest::makeSine (2, 2000, 700.0, sr, 0.5f);
    struct Case
    {
        float start;
        float speed;
        const char* name;
    };
    // The backward case walks from 1500.75 down to 1253.25, and the 3x case goes up to 397.25, so
    // all reads stay within 2000 samples.
    const Case cases[] = {{100.0f, 2.0f, "whole positions at 2x"},
                          {100.5f, 2.0f, "half positions at 2x"},
                          {100.25f, 3.0f, "quarter positions at 3x"},
                          {1500.75f, -2.5f, "backwards at 2.5x"}};
    for (const auto& c : cases)
    {
        LiveResampler r;
        r.prepareToPlay ((int)sr);
        r.filtersOn = false;
        constexpr int n = 100;
        juce::AudioBuffer<float> out (2, n);
        out.clear();
        auto speeds = constantSpeeds (c.speed, n);
        r.resample_Using_Freq_Array (&source, out, speeds, c.start);
        // The first sample after a reset builds the history; from the second on the reads are exact.
        for (int j = 1; j < n; ++j)
            ASSERT_NEAR (out.getSample (1, j), lerpAt (source, 1, c.start + (double)c.speed * j), 1e-5)
                << c.name << ", sample " << j;
    }
}

// The read positions leave the 16-sample source on either side, and some start outside it.
TEST (LiveResampler, NeverReadsOutsideTheSource)
{
    struct Case
    {
        float start;
        float speed;
        bool filters;
        const char* name;
    };
    const Case cases[] = {
        {10.5f, 1.0f, false, "running off the end"},   {3.5f, -1.0f, false, "running below 0"},
        {2.0f, 3.0f, false, "decimating off the end"}, {14.0f, -3.0f, false, "decimating below 0"},
        {-5.25f, 1.0f, false, "starting before 0"},    {40.0f, -0.5f, false, "starting past the end"},
        {2.0f, 7.0f, true, "filtered, decimating"},    {15.9f, 0.75f, true, "filtered, slow"},
    };
    for (const auto& c : cases)
    {
        GuardedSource source (16, 50.0f);
        LiveResampler r;
        r.prepareToPlay ((int)sr);
        r.filtersOn = c.filters;
        // 32 outputs are twice the source's length, so even a unit-speed read runs well past the
        // end.
        juce::AudioBuffer<float> out (2, 32);
        out.clear();
        auto speeds = constantSpeeds (c.speed, 32);
        r.resample_Using_Freq_Array (&source.buffer, out, speeds, c.start);
        // The source peaks at 0.5 and the guards are 50, so a guard sample read with a weight of a
        // quarter adds about 12. The bound leaves the filters some room to overshoot.
        EXPECT_LT (gltest::maxAbs (out), 1.5f) << c.name;
    }
}

// Positions wrap to the ring's length, including those several turns away. Unlike the other reads,
// this one takes separate speeds and start positions for each channel.
TEST (LiveResampler, RingReadWrapsAtBothEnds)
{
    juce::AudioBuffer<float> ring (2, 1000);
    // The sine does not close on itself: sample 999 is about -0.54 and sample 0 of the first
    // channel is 0, so a wrong partner at the seam shows.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ring.setSample (c, i, (float)std::sin (0.01 * i + c));

    struct Case
    {
        float start;
        float speed;
        std::vector<float> expected;
        const char* name;
    };
    const auto r = [&ring] (int i) { return ring.getSample (0, i); };
    // 999.5 and -0.5 are the same place, halfway between samples 999 and 0. 2000.25 is two whole
    // turns plus 0.25. Backwards from 0.25 the first output is already read at 999.25, one sample
    // further on.
    const Case cases[] = {
        {999.5f, 1.0f, {0.5f * (r (999) + r (0)), 0.5f * (r (0) + r (1))}, "over the end"},
        {-0.5f, 1.0f, {0.5f * (r (999) + r (0)), 0.5f * (r (0) + r (1))}, "below the start"},
        {2000.25f, 1.0f, {0.75f * r (0) + 0.25f * r (1), 0.75f * r (1) + 0.25f * r (2)}, "far outside"},
        {10.0f, 1.0f, {r (10), r (11)}, "whole positions"},
        {0.25f,
         -1.0f,
         {0.75f * r (999) + 0.25f * r (0), 0.75f * r (998) + 0.25f * r (999)},
         "backwards trails by one sample"},
    };
    for (const auto& c : cases)
    {
        LiveResampler resampler;
        juce::AudioBuffer<float> out (2, 2);
        // The speeds must stay alive during the call, since only pointers to them are passed.
        std::vector<float> speedStore[2] = {std::vector<float> (2, c.speed), std::vector<float> (2, c.speed)};
        float* speeds[2] = {speedStore[0].data(), speedStore[1].data()};
        float starts[2] = {c.start, c.start};
        resampler.resampleFromCircularBuffer (ring, out, speeds, starts, 2);
        for (int d = 0; d < 2; ++d)
            EXPECT_NEAR (out.getSample (0, d), c.expected[(size_t)d], 1e-5) << c.name << ", sample " << d;
        // The tuning keeps the speed's magnitude, so -1 also leaves it at 1.
        EXPECT_NEAR (resampler.tunedSpeed, std::abs (c.speed), 1e-9) << c.name;
    }
}

// The whole input is fitted to the whole output. Stretching filters before interpolating and
// shrinking filters after it, and the two orders give different samples.
TEST (LiveResampler, FixedRatioFiltersOnTheRightSide)
{
    struct Case
    {
        int inLength;
        int outLength;
        double cutoff;
        bool filterFirst;
        const char* name;
    };
    const Case cases[] = {{64, 256, sr / 8, true, "stretch 4x filters the input"},
                          {256, 64, sr / 8, false, "shrink 4x filters the output"},
                          {100, 150, sr / 3, true, "stretch 1.5x"}};
    for (const auto& c : cases)
    {
        auto in = gltest::makeSine (2, c.inLength, 5000.0, sr, 0.5f);
        // Copied before the call because the input is passed as writable; the expectation must
        // start from the untouched samples.
        auto reference = in;
        LiveResampler r;
        r.prepareToPlay ((int)sr);
        juce::AudioBuffer<float> out (2, c.outLength);
        r.resampleToNewPlaySpeed (in, out);

        // Output length over input length, so 64 to 256 gives 4 and a cutoff of sr/8, while 256 to
        // 64 gives 0.25 and the same cutoff.
        const float ratio = (float)c.outLength / (float)c.inLength;
        EXPECT_NEAR (r.tunedSpeed, ratio, 1e-6) << c.name;
        juce::IIRFilter f;
        f.setCoefficients (juce::IIRCoefficients::makeLowPass (sr, c.cutoff));
        if (c.filterFirst)
            f.processSamples (reference.getWritePointer (0), c.inLength);

        std::vector<float> expected ((size_t)c.outLength);
        for (int j = 0; j < c.outLength; ++j)
        {
            // When stretching 4x, output 5 reads at 1.25: 0.75 of sample 1 plus 0.25 of sample 2.
            const double q = j / (double)ratio;
            const int i = (int)q;
            const auto w = (float)(q - i);
            // Output 255 of that stretch reads at 63.75. There is no sample 64, so the last sample
            // is its own partner and is held.
            const float partner = reference.getSample (0, juce::jmin (i + 1, c.inLength - 1));
            expected[(size_t)j] = reference.getSample (0, i) * (1.0f - w) + partner * w;
        }
        // When shrinking, the filter runs over the interpolated output, so it sees 64 samples and
        // not 256.
        if (!c.filterFirst)
            f.processSamples (expected.data(), c.outLength);

        for (int j = 0; j < c.outLength; ++j)
            ASSERT_NEAR (out.getSample (0, j), expected[(size_t)j], 1e-5) << c.name << ", sample " << j;
    }
}

TEST (LiveResampler, ReturningToUnitSpeedLeavesNoResonance)
{
    // After a fast passage the filters go back to the whole band; the state left from the
    // low cutoff dies away instead of ringing at the Nyquist frequency.
    const auto source = gltest::makeSine (2, 20000, 500.0, sr, 0.5f);
    LiveResampler r;
    r.prepareToPlay ((int)sr);
    juce::AudioBuffer<float> out (2, 4000);
    out.clear();
    juce::Array<float> speeds;
    // A thousand samples at triple speed tune the filters down, then unit speed opens them again
    // within the same block.
    speeds.insertMultiple (0, 3.0f, 1000);
    speeds.insertMultiple (1000, 1.0f, 3000);
    r.resample_Using_Freq_Array (&source, out, speeds, 10.0f);
    // Output 1000 is the first read at unit speed, at 10 + 3 * 1000 = 3010.
    const float position = 10.0f + 3000.0f;
    // Outputs 1000 and 1001 are skipped, as the old filter state may still colour them. From then
    // on the output must equal plain interpolation.
    for (int j = 1002; j < 4000; ++j)
        ASSERT_NEAR (out.getSample (0, j), lerpAt (source, 0, position + (j - 1000)), 1e-4) << "sample " << j;
}

// The block reader must give the per-sample reader's output, whatever the speed curve and however
// the stream is cut into blocks. Afterwards the two must also agree in their inner state, or the
// next block would drift apart.
TEST (LiveResampler, BlockReadMatchesThePerSampleForm)
{
    struct Case
    {
        std::function<float (int)> speedAt; // speed of output sample i of the whole stream
        const char* name;
        // The default start leaves room both ways in a source of 20000; the edge cases below set
        // their own.
        double start = 10000.25;
    };
    const Case cases[] = {
        {[] (int) { return 1.0f; }, "unit speed"},
        {[] (int) { return 0.75f; }, "constant 0.75"},
        {[] (int) { return 1.5f; }, "constant 1.5"},
        {[] (int) { return -1.3f; }, "constant backwards"},
        {[] (int i) { return 0.5f + 2.0f * (float)i / 2048.0f; }, "ramp 0.5 to 2.5"},
        {[] (int i) { return 2.0f * (float)std::sin (juce::MathConstants<double>::twoPi * i / 512.0); },
         "scratch between -2 and 2"},
        {[] (int i)
         {
             // Every sample retunes; every other one sits on a float beside the decimation
             // threshold of 1.0001, below it and then above it.
             const float around[] = {0.99f, 0x1.00068Cp+0f, 1.0101f, 0x1.00068Ep+0f};
             // Each speed differs from the one before by about 0.01, over the 0.005 a retune
             // needs, so no sample keeps the previous tuning.
             return around[i % 4];
         },
         "retunes onto the floats beside the decimation threshold"},
        {[] (int) { return 1.5f; }, "constant 1.5 across the source's end", 18000.5},
        {[] (int) { return 0.75f; }, "constant 0.75 across the source's end", 19000.25},
        {[] (int) { return 1.2f; }, "forwards from before the source's start", -300.5},
        {[] (int) { return -1.3f; }, "backwards across the source's start", 1500.75},
    };
    const auto source = gltest::makeSine (2, 20000, 3100.0, sr, 0.6f);
    constexpr int total = 2048;
    for (const auto& c : cases)
        for (const bool filtersOn : {true, false})
            for (const int block : {512, 7})
            {
                const auto name = std::string (c.name) + (filtersOn ? ", filtered" : ", raw") +
                                  ", blocks of " + std::to_string (block);
                // Two resamplers of the same type, each with its own history, one for each reader.
                LiveResampler fast, reference;
                for (auto* r : {&fast, &reference})
                {
                    r->prepareToPlay ((int)sr);
                    r->filtersOn = filtersOn;
                }
                juce::AudioBuffer<float> fastOut (2, total), referenceOut (2, total);
                fastOut.clear();
                referenceOut.clear();
                std::vector<float> speeds (total);
                for (int i = 0; i < total; ++i)
                    speeds[(size_t)i] = c.speedAt (i);

                // The caller carries the position from block to block, in double so that 2048
                // additions do not build up a float's rounding error.
                double position = c.start;
                for (int start = 0; start < total; start += block)
                {
                    // Blocks of 7 leave a last block of 4 samples, because 2048 = 292 * 7 + 4.
                    const int n = juce::jmin (block, total - start);
                    // The per-sample reader takes no output offset, so it gets a view of this
                    // block's part of the output; writing to the view fills referenceOut.
                    juce::AudioBuffer<float> part (referenceOut.getArrayOfWritePointers(), 2, start, n);
                    fast.resample_Using_Freq_Array (&source, fastOut, start, speeds.data() + start, n,
                                                    position);
                    gltest::readPerSample (reference, source, part, speeds.data() + start, n, position);
                    // Moved on only after both readers have used it, so they start each block from
                    // the same place.
                    for (int i = start; i < start + n; ++i)
                        position += speeds[(size_t)i];
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (int j = 0; j < total; ++j)
                        ASSERT_NEAR (fastOut.getSample (ch, j), referenceOut.getSample (ch, j), 1e-6)
                            << name << ", channel " << ch << ", sample " << j;
                // Exact, unlike the samples: the tuning and the fraction decide how the next block
                // is read.
                EXPECT_EQ (fast.tunedSpeed, reference.tunedSpeed) << name;
                EXPECT_EQ (fast.fraction, reference.fraction) << name;
                // The second channel is compared, so filters retuned in the first channel alone
                // would be noticed.
                for (int k = 0; k < 5; ++k)
                    EXPECT_EQ (fast.filters[1].getCoefficients().coefficients[k],
                               reference.filters[1].getCoefficients().coefficients[k])
                        << name << ", coefficient " << k;
            }
}

TEST (LiveResampler, CoefficientGlidesStayCloseToARetuneAtEverySample)
{
    // Where the speed moves smoothly the filters glide between two exact designs per segment;
    // the output stays close to a design at every retune (which lags the speed by up to the
    // retune's step itself).
    struct Case
    {
        std::function<float (int)> speedAt;
        const char* name;
    };
    // Over 4096 samples the ramp climbs to about 4.5 and its reads end near 30240. The wobble
    // averages -1.5 and ends near 13856, so both stay inside the 40000 samples.
    const Case cases[] = {
        {[] (int i) { return 0.5f + 2.0f * (float)i / 2048.0f; }, "ramp 0.5 to 2.5"},
        {[] (int i)
         { return -1.5f + 0.4f * (float)std::sin (juce::MathConstants<double>::twoPi * i / 700.0); },
         "backwards wobble"},
    };
    const auto source = gltest::makeSine (2, 40000, 3100.0, sr, 0.6f);
    constexpr int total = 4096, block = 512;
    for (const auto& c : cases)
    {
        LiveResampler glided, exact;
        for (auto* r : {&glided, &exact})
            r->prepareToPlay ((int)sr);
        juce::AudioBuffer<float> glidedOut (2, total), exactOut (2, total);
        glidedOut.clear();
        exactOut.clear();
        std::vector<float> speeds (total);
        for (int i = 0; i < total; ++i)
            speeds[(size_t)i] = c.speedAt (i);
        // Starting in the middle gives the forward and the backward case room on their own side.
        double position = 20000.25;
        for (int start = 0; start < total; start += block)
        {
            juce::AudioBuffer<float> part (exactOut.getArrayOfWritePointers(), 2, start, block);
            glided.resample_Using_Freq_Array (&source, glidedOut, start, speeds.data() + start, block,
                                              position);
            gltest::readPerSample (exact, source, part, speeds.data() + start, block, position, true);
            for (int i = start; i < start + block; ++i)
                position += speeds[(size_t)i];
        }
        // This copies the samples, so subtracting leaves glidedOut as it was.
        juce::AudioBuffer<float> difference (glidedOut);
        for (int ch = 0; ch < 2; ++ch)
            difference.addFrom (ch, 0, exactOut, ch, 0, total, -1.0f);
        // The largest single error in either channel is set against the average level of the
        // first, which is stricter than comparing two averages.
        const double relative =
            gltest::maxAbs (difference) / gltest::rms (exactOut.getReadPointer (0), total);
        // -30 dB allows an error of about 3 percent of the output's level.
        EXPECT_LT (juce::Decibels::gainToDecibels (relative), -30.0) << c.name;
    }
}

// All reading forms and the reset must work without touching the heap, as an audio callback
// requires.
TEST (LiveResampler, ReadingAllocatesNothing)
{
    const auto source = gltest::makeSine (2, 20000, 500.0, sr, 0.5f);
    juce::AudioBuffer<float> ring (2, 1000), out (2, 512);
    ring.clear();
    out.clear();
    juce::Array<float> speeds;
    // The speeds run from -2 to just under 2 and pass through 0, so one block covers both
    // directions, standstill, slow reads and decimation with their retunes.
    for (int i = 0; i < 512; ++i)
        speeds.add (-2.0f + 4.0f * i / 512.0f);
    std::vector<float> ringSpeeds (512, 1.3f);
    // Both channels may share one array of speeds, while each has its own start position.
    float* perChannel[2] = {ringSpeeds.data(), ringSpeeds.data()};
    float starts[2] = {3.0f, 4.0f};
    juce::AudioBuffer<float> small (2, 64), large (2, 256);
    small.clear();
    LiveResampler r;
    r.prepareToPlay ((int)sr);

    // Buffers, arrays and prepareToPlay come before the guard because they may allocate; anything
    // added after it is watched too.
    gltest::AllocationGuard guard;
    r.resample_Using_Freq_Array (&source, out, speeds, 5000.0f);
    r.resampleFromCircularBuffer (ring, out, perChannel, starts, 512);
    r.resampleToNewPlaySpeed (small, large);
    r.resetState();
}
