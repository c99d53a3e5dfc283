#include <gtest/gtest.h>

#include "realtime/BlockLevels.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

TEST (BlockLevelsTest, SumAndPeakOverEveryLaneAndTheTail)
{
    struct Case
    {
        int length, peakAt;
        float peakValue;
        const char* name;
    };
    const Case cases[] = {
        {0, -1, 0.0f, "empty"},
        {1, 0, -0.75f, "one negative sample"},
        {3, 2, 0.9f, "tail only"},
        {4, 3, -0.9f, "one lane group"},
        {7, 6, 0.8f, "peak in the tail"},
        {513, 258, -1.5f, "a block and one"},
        {512, 100, std::numeric_limits<float>::max(), "the largest float"},
    };
    for (const auto& c : cases)
    {
        std::vector<float> samples ((size_t)c.length);
        for (int i = 0; i < c.length; ++i)
            samples[(size_t)i] = 0.5f * std::sin (0.1f * (float)i);
        if (c.peakAt >= 0)
            samples[(size_t)c.peakAt] = c.peakValue;

        double expectedSum = 0.0;
        for (const float v : samples)
            expectedSum += (double)v * (double)v;

        const auto levels = gl::blockLevels (samples.data(), c.length);
        EXPECT_TRUE (std::isfinite (levels.sumOfSquares)) << c.name;
        EXPECT_NEAR (levels.sumOfSquares, expectedSum, 1e-12 * expectedSum) << c.name;
        EXPECT_EQ (levels.peak, std::abs (c.peakValue)) << c.name;
    }
}

TEST (BlockLevelsTest, NonFiniteSamplesSpoilTheSumAndNaNLeavesThePeak)
{
    struct Case
    {
        int at;
        float value;
        bool peakIsInfinite;
        const char* name;
    };
    const Case cases[] = {
        {1, std::numeric_limits<float>::quiet_NaN(), false, "NaN in a lane"},
        {10, std::numeric_limits<float>::quiet_NaN(), false, "NaN in the tail"},
        {5, -std::numeric_limits<float>::infinity(), true, "minus infinity"},
    };
    for (const auto& c : cases)
    {
        std::vector<float> samples (11, 0.25f);
        samples[(size_t)c.at] = c.value;
        const auto levels = gl::blockLevels (samples.data(), (int)samples.size());
        EXPECT_FALSE (std::isfinite (levels.sumOfSquares)) << c.name;
        EXPECT_EQ (std::isinf (levels.peak), c.peakIsInfinite) << c.name;
        if (!c.peakIsInfinite)
        {
            EXPECT_EQ (levels.peak, 0.25f) << c.name;
        }
    }
}

TEST (BlockLevelsTest, TwoChannelsInOnePassEqualEachChannelAlone)
{
    struct Case
    {
        int length;
        float special;
        const char* name;
    };
    const Case cases[] = {
        {0, 0.0f, "empty"},
        {3, 0.9f, "tail only"},
        {512, -1.5f, "a block"},
        {515, 0.7f, "a block and a tail"},
        {64, std::numeric_limits<float>::quiet_NaN(), "NaN in the second channel"},
    };
    for (const auto& c : cases)
    {
        std::vector<float> first ((size_t)c.length), second ((size_t)c.length);
        for (int i = 0; i < c.length; ++i)
        {
            first[(size_t)i] = 0.5f * std::sin (0.1f * (float)i);
            second[(size_t)i] = 0.3f * std::cos (0.37f * (float)i) + 1.0e-7f * (float)i;
        }
        if (c.length > 0)
            second[(size_t)(c.length - 1)] = c.special;

        gl::BlockLevels a, b;
        gl::blockLevels (first.data(), second.data(), c.length, a, b);
        const auto aloneA = gl::blockLevels (first.data(), c.length);
        const auto aloneB = gl::blockLevels (second.data(), c.length);
        // Bit for bit: the same additions in the same order (a NaN sum only as NaN).
        EXPECT_EQ (std::memcmp (&a.sumOfSquares, &aloneA.sumOfSquares, sizeof (double)), 0) << c.name;
        EXPECT_EQ (a.peak, aloneA.peak) << c.name;
        if (std::isnan (aloneB.sumOfSquares))
            EXPECT_TRUE (std::isnan (b.sumOfSquares)) << c.name;
        else
            EXPECT_EQ (std::memcmp (&b.sumOfSquares, &aloneB.sumOfSquares, sizeof (double)), 0) << c.name;
        EXPECT_EQ (b.peak, aloneB.peak) << c.name;
    }
}
