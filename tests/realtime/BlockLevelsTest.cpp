/*
 * Checks the sum of squares, the peak and the finiteness that gl::blockLevels and gl::allFinite
 * report for a block of samples. Each test builds its signal from a table of lengths and one
 * planted sample, then compares with a plain loop or with the single-channel call. The lengths are
 * chosen around groups of four, since whole groups and the leftover tail are added separately.
 * Sums are compared within a tolerance in the first test and exactly in the later ones.
 */
#include <gtest/gtest.h>

#include "realtime/BlockLevels.h"

#include <cmath>
#include <limits>
#include <vector>

// A planted sample is the known peak; the sum is recomputed one sample at a time.
TEST (BlockLevelsTest, SumAndPeakOverEveryLaneAndTheTail)
{
    struct Case
    {
        // A peakAt of -1 plants nothing, as the empty block needs.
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
        // The filler stays within 0.5 either way, so every planted value in the table is larger
        // and must be the peak.
        for (int i = 0; i < c.length; ++i)
            samples[(size_t)i] = 0.5f * std::sin (0.1f * (float)i);
        if (c.peakAt >= 0)
            samples[(size_t)c.peakAt] = c.peakValue;

        double expectedSum = 0.0;
        for (const float v : samples)
            expectedSum += (double)v * (double)v;

        const auto levels = gl::blockLevels (samples.data(), c.length);
        // The largest float squared is about 1.2e77, which overflows a float but fits a double.
        // This fails if the squares are ever formed in single precision.
        EXPECT_TRUE (std::isfinite (levels.sumOfSquares)) << c.name;
        // The tolerance scales with the sum, so the empty block must give exactly 0.
        EXPECT_NEAR (levels.sumOfSquares, expectedSum, 1e-12 * expectedSum) << c.name;
        EXPECT_EQ (levels.peak, std::abs (c.peakValue)) << c.name;
    }
}

// NaN and infinity both make the sum non-finite, but they differ in the peak: infinity becomes the
// peak, while a NaN is passed over and the largest ordinary sample remains.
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
        // Eleven samples are two groups of four and a tail of three, so index 10 is in the tail
        // and index 5 in the second group.
        std::vector<float> samples (11, 0.25f);
        samples[(size_t)c.at] = c.value;
        const auto levels = gl::blockLevels (samples.data(), (int)samples.size());
        EXPECT_FALSE (std::isfinite (levels.sumOfSquares)) << c.name;
        EXPECT_FALSE (gl::allFinite (samples.data(), (int)samples.size())) << c.name;
        EXPECT_EQ (std::isinf (levels.peak), c.peakIsInfinite) << c.name;
        // With a NaN planted, the peak must still be the 0.25 of the other samples.
        if (!c.peakIsInfinite)
        {
            EXPECT_EQ (levels.peak, 0.25f) << c.name;
        }
    }
}

// Extreme but finite values must pass, and a single bad sample must be found wherever it sits.
TEST (BlockLevelsTest, AllFiniteFindsAnInfiniteOrNaNSampleInEveryLaneAndTheTail)
{
    struct Case
    {
        int length, at;
        float value;
        bool finite;
        const char* name;
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float largest = std::numeric_limits<float>::max();
    // In 515 samples the tail is 512 to 514. The largest float, a denormal and negative zero guard
    // against a test that takes unusual bit patterns for non-finite ones.
    const Case cases[] = {
        {0, -1, 0.0f, true, "empty"},
        {512, -1, 0.0f, true, "a finite block"},
        {512, 300, -largest, true, "the largest float"},
        {512, 300, std::numeric_limits<float>::denorm_min(), true, "a denormal"},
        {515, 513, -0.0f, true, "a negative zero in the tail"},
        {3, 1, nan, false, "NaN in a short block"},
        {512, 0, inf, false, "infinity in the first lane"},
        {512, 7, -inf, false, "minus infinity in the last lane"},
        {512, 509, nan, false, "NaN in the last group"},
        {515, 514, inf, false, "infinity in the tail"},
        {515, 513, -nan, false, "negative NaN in the tail"},
    };
    for (const auto& c : cases)
    {
        std::vector<float> samples ((size_t)c.length);
        for (int i = 0; i < c.length; ++i)
            samples[(size_t)i] = 0.5f * std::sin (0.1f * (float)i);
        if (c.at >= 0)
            samples[(size_t)c.at] = c.value;
        EXPECT_EQ (gl::allFinite (samples.data(), c.length), c.finite) << c.name;
    }
}

// The two-channel call must give what two single calls give. The channels hold different signals,
// so swapped or mixed results show.
TEST (BlockLevelsTest, TwoChannelsAtOnceGiveEachChannelsLevelsBitForBit)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int length, at;
        float value;
        const char* name;
    };
    const Case cases[] = {
        {0, -1, 0.0f, "empty"},
        {3, 1, -0.9f, "tail only"},
        {4, -1, 0.0f, "one lane group"},
        {7, 6, 0.8f, "peak in the tail"},
        {513, 258, -1.5f, "a block and one"},
        {512, 9, nan, "NaN in the second"},
    };
    for (const auto& c : cases)
    {
        std::vector<float> first ((size_t)c.length), second ((size_t)c.length);
        for (int i = 0; i < c.length; ++i)
        {
            first[(size_t)i] = 0.5f * std::sin (0.1f * (float)i);
            second[(size_t)i] = 0.3f * std::cos (0.37f * (float)i);
        }
        // Only the second channel gets the planted value; a NaN there must not reach the first
        // channel's levels.
        if (c.at >= 0)
            second[(size_t)c.at] = c.value;
        gl::BlockLevels a, b;
        gl::blockLevels (first.data(), second.data(), c.length, a, b);
        const auto expectedA = gl::blockLevels (first.data(), c.length);
        const auto expectedB = gl::blockLevels (second.data(), c.length);
        // NaN never equals itself, so two NaN sums need their own branch to count as the same.
        const auto same = [] (double x, double y) { return x == y || (std::isnan (x) && std::isnan (y)); };
        EXPECT_TRUE (same (a.sumOfSquares, expectedA.sumOfSquares)) << c.name;
        EXPECT_TRUE (same (b.sumOfSquares, expectedB.sumOfSquares)) << c.name;
        // No such branch is needed for the peaks, because a NaN sample leaves the peak an ordinary
        // number.
        EXPECT_EQ (a.peak, expectedA.peak) << c.name;
        EXPECT_EQ (b.peak, expectedB.peak) << c.name;
    }
}

// The meters' values are pinned by the order of the additions: lane k sums samples k, k + 4, ...
// in turn, the tail goes to lane 0 and the lanes add as (0 + 1) + (2 + 3), whichever instructions
// the processor runs. Samples of widely spread sizes make any other order show.
TEST (BlockLevelsTest, SumsAddEachLaneInItsOrderBitForBit)
{
    // 5 and 515 leave tails of one and three samples; 64 and 512 leave none.
    for (const int length : {5, 64, 512, 515})
    {
        std::vector<float> samples ((size_t)length);
        // The factor runs from 1e-4 to 1e4 in a cycle of nine. Nine and four share no factor, so
        // in the longer blocks each lane meets all nine sizes and rounding depends on the order.
        for (int i = 0; i < length; ++i)
            samples[(size_t)i] = std::sin (0.7f * (float)i) * std::pow (10.0f, (float)(i % 9) - 4.0f);
        double lanes[4]{};
        int k = 0;
        for (; k + 4 <= length; k += 4)
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] += (double)samples[(size_t)(k + lane)] * (double)samples[(size_t)(k + lane)];
        // With 5 samples, sample 4 joins sample 0 in lane 0, giving ((s0² + s4²) + s1²) + (s2² +
        // s3²).
        for (; k < length; ++k)
            lanes[0] += (double)samples[(size_t)k] * (double)samples[(size_t)k];
        const double expected = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        // Equality is exact on purpose: a tolerance would hide a changed order.
        EXPECT_EQ (gl::blockLevels (samples.data(), length).sumOfSquares, expected) << length << " samples";
    }
}
