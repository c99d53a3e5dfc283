/*
 * Checks the signal generators and measurements against values that can be worked out by hand.
 * Each test builds a signal with a known property (a position, level, delay or frequency), passes
 * it to a measuring function and compares the result. The noise is seeded, so every run sees the
 * same samples. The tests share no state and can run in any order.
 */
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gltest;

TEST (SignalToolsTest, MeasuresReadKnownSignals)
{
    constexpr double rate = 44100.0;
    const auto impulse = makeImpulse (2, 100, 37, 0.25f);
    const auto noise = makeNoise (1, 44100, 7);
    const auto sines = makeSines (1, 4410, {1000.0, 3000.0}, rate, 0.5f);

    struct Case
    {
        double measured;
        double expected;
        double tolerance;
        const char* name;
    };
    // Uniform noise over -1 to 1 has a variance of 1/3, hence the RMS of 1 / sqrt (3). Over 4410
    // samples the two sines complete 100 and 300 whole cycles, so neither leaks into the fit of
    // the other; 1234 samples hold about 27.98 cycles of 1000 Hz.
    const Case cases[] = {
        {(double)firstNonZero (impulse.getReadPointer (1), 100), 37.0, 0.0, "impulse position"},
        {(double)firstNonZero (impulse.getReadPointer (0), 100, 0.5f), -1.0, 0.0,
         "nothing above the threshold"},
        {(double)maxAbs (impulse), 0.25, 0.0, "impulse peak"},
        {rms (noise.getReadPointer (0), 44100), 1.0 / std::sqrt (3.0), 0.01, "uniform noise RMS"},
        {toneAmplitude (sines.getReadPointer (0), 4410, 3000.0, rate), 0.5, 1e-3, "one of two sines"},
        {toneAmplitude (sines.getReadPointer (0), 1234, 1000.0, rate), 0.5, 1e-3, "a span of part cycles"},
        {settledGainDb ([] (juce::AudioBuffer<float>&) {}, 440.0, rate), 0.0, 1e-4, "identity is 0 dB"},
        {settledGainDb ([] (juce::AudioBuffer<float>& b) { b.applyGain (0.1f); }, 97.0, rate), -20.0, 1e-4,
         "a gain of 0.1 is -20 dB"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.measured, c.expected, c.tolerance) << c.name;
}

TEST (SignalToolsTest, NoiseRepeatsForOneSeedOnly)
{
    const auto a = makeNoise (2, 64, 11), b = makeNoise (2, 64, 11), c = makeNoise (2, 64, 12);
    bool sameAsB = true, sameAsC = true, channelsDiffer = false;
    for (int i = 0; i < 64; ++i)
    {
        sameAsB =
            sameAsB && a.getSample (0, i) == b.getSample (0, i) && a.getSample (1, i) == b.getSample (1, i);
        sameAsC = sameAsC && a.getSample (0, i) == c.getSample (0, i);
        // One differing sample is enough here, while sameAsB needs all 64 to match in both
        // channels.
        channelsDiffer = channelsDiffer || a.getSample (0, i) != a.getSample (1, i);
    }
    EXPECT_TRUE (sameAsB);
    EXPECT_FALSE (sameAsC);
    EXPECT_TRUE (channelsDiffer);
    EXPECT_LE (maxAbs (a), 1.0f);
}

TEST (SignalToolsTest, CorrelationFindsTheDelayOfNoise)
{
    const auto noise = gltest::makeNoise (1, 4096, 11);
    for (const int delay : {0, 1, 153, 552})
    {
        std::vector<float> delayed (4096, 0.0f);
        for (int i = delay; i < 4096; ++i)
            delayed[(size_t)i] = 0.5f * noise.getSample (0, i - delay);
        // The search reads input from 1000 - 700 = 300 on, inside the buffer. The leading zeros of
        // delayed end by sample 552, before the window, and halving the level leaves the
        // normalised score unchanged.
        EXPECT_EQ (gltest::delayByCorrelation (noise.getReadPointer (0), delayed.data(), 1000, 256, 0, 700),
                   delay)
            << "delay " << delay;
    }
}

TEST (SignalToolsTest, ThirdOctaveLevelsPlaceATone)
{
    constexpr double rate = 44100.0;
    constexpr int n = 1 << 16;
    const auto tone = makeSine (1, n, 1000.0, rate, 0.5f);
    const auto bands = thirdOctaveLevels (tone.getReadPointer (0), n, rate);
    // Band indices run from -17 to 13, which makes 31; the next centre, about 25119 Hz, lies past
    // the limit.
    ASSERT_EQ (bands.size(), 31u) << "19.95 Hz to 19.95 kHz";
    EXPECT_NEAR (bands.front().centre, 19.95, 0.01);
    EXPECT_NEAR (bands.back().centre, 19953.0, 1.0);
    const auto loudest = std::max_element (
        bands.begin(), bands.end(), [] (const BandLevel& a, const BandLevel& b) { return a.db < b.db; });
    EXPECT_NEAR (loudest->centre, 1000.0, 1e-6);
    // The neighbours at 794 and 1259 Hz are exempt; the nearest bands checked are 631 and 1585 Hz.
    for (const auto& b : bands)
        if (b.centre < 700.0 || b.centre > 1400.0)
        {
            EXPECT_LT (b.db, loudest->db - 60.0) << b.centre << " Hz";
        }

    // White noise against itself scaled by 0.5: every band 6.02 dB down.
    const auto noise = makeNoise (1, n, 3);
    auto half = noise;
    half.applyGain (0.5f);
    const auto full = thirdOctaveLevels (noise.getReadPointer (0), n, rate, 100.0);
    const auto down = thirdOctaveLevels (half.getReadPointer (0), n, rate, 100.0);
    // The loop indexes down by the size of full, so a mismatch has to end the test here.
    ASSERT_EQ (full.size(), down.size());
    for (size_t k = 0; k < full.size(); ++k)
        EXPECT_NEAR (full[k].db - down[k].db, 6.0206, 1e-3) << full[k].centre << " Hz";
}
