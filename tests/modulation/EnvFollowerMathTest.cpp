/*
 * Pins the numeric edges of the envelope follower's helpers: the smoothing coefficient, the RMS of
 * a channel and the conversion of a level to decibels. Each is a plain function of its arguments,
 * so the tests share no state and need no order of calls.
 */
#include "modulation/EnvFollowerMath.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (EnvFollowerMath, SmoothingCoefficients)
{
    struct Case
    {
        double ms, rate;
        float expected;
        const char* name;
    };
    // The coefficient is exp(-1 / n) for n samples of time, held within 0.01 to 1. 10 ms at 44.1
    // kHz gives n = 441; -5 ms would give exp(1 / 220.5), just over 1, and is cut to 1.
    const Case cases[] = {
        {10.0, 44100.0, (float)std::exp (-1.0 / 441.0), "10 ms at 44.1 kHz"},
        {1000.0, 48000.0, (float)std::exp (-1.0 / 48000.0), "1 s at 48 kHz"},
        {0.1, 44100.0, (float)std::exp (-1.0 / 4.41), "0.1 ms"},
        {0.0, 44100.0, 0.01f, "zero time"},
        {0.001, 44100.0, 0.01f, "exp(-1/0.0441) below 0.01"},
        {-5.0, 44100.0, 1.0f, "never above 1"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (EnvFollowerMath::smoothingCoefficient (c.ms, c.rate), c.expected) << c.name;
}

TEST (EnvFollowerMath, ChannelRms)
{
    juce::AudioBuffer<float> b (2, 4410);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // 100 Hz over 4410 samples is exactly ten cycles, so the RMS is sqrt(0.5) with no error
        // from a partial cycle.
        b.setSample (0, i, (float)std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / 44100.0));
        b.setSample (1, i, 0.25f);
    }
    EXPECT_NEAR (EnvFollowerMath::channelRms (b, 0), std::sqrt (0.5f), 1.0e-5f);
    EXPECT_FLOAT_EQ (EnvFollowerMath::channelRms (b, 1), 0.25f);
    EXPECT_EQ (EnvFollowerMath::channelRms (b, 2), 0.0f) << "missing channel";
    EXPECT_EQ (EnvFollowerMath::channelRms (b, -1), 0.0f) << "negative channel";

    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_EQ (EnvFollowerMath::channelRms (empty, 0), 0.0f) << "no samples";
    b.clear();
    EXPECT_EQ (EnvFollowerMath::channelRms (b, 1), 0.0f) << "marked clear";
}

TEST (EnvFollowerMath, LevelToDb)
{
    struct Case
    {
        double level, expected;
        const char* name;
    };
    // The floor is -100 dB, which also keeps zero and negative levels away from the logarithm.
    const Case cases[] = {
        {1.0, 0.0, "unity"},        {0.5, 20.0 * std::log10 (0.5), "half"},
        {0.0, -100.0, "silence"},   {1.0e-6, -100.0, "floored"},
        {-1.0, -100.0, "negative"}, {1.0e-5, -100.0, "exactly -100"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (EnvFollowerMath::levelToDb (c.level), c.expected, 1.0e-9) << c.name;
}
