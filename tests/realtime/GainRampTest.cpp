/*
 * Checks the gain ramps over a block: scaling in place, adding a ramped copy into another block,
 * and mixing dry with wet. Expected samples come from the one-sample formula in rampAt, mostly
 * compared exactly, so the arithmetic and its rounding are part of what is tested. The buffer
 * tests also watch the cleared flag, which must survive when nothing audible is written. The last
 * test repeats scaling and adding at lengths that are not multiples of four.
 */
#include <gtest/gtest.h>

#include "realtime/GainRamp.h"
#include "support/SignalTools.h"

#include <vector>

using gltest::constantBuffer;

namespace
{
constexpr int length = 64;

/** The gain of sample k of a ramp, in the rounding every owner of a ramp relies on. */
float rampAt (float start, float end, int k)
{
    // The end value itself is not reached: from 0 to 1 over 64 samples the last gain is 63/64 =
    // 0.984375. A following block that starts at this end continues without a repeated value.
    return start + (float)k * ((end - start) / (float)length);
}
} // namespace

TEST (GainRampTest, GainRampOverABlock)
{
    struct Case
    {
        float start, end;
        bool cleared;
        bool expectClear;
        const char* name;
    };
    // A steady 0 must set the cleared flag and not just write zeros, and a ramp over a cleared
    // block must not unset it.
    const Case cases[] = {
        {0.0f, 1.0f, false, false, "fade in"},
        {1.0f, 0.25f, false, false, "fade down"},
        {0.5f, 0.5f, false, false, "steady gain scales"},
        {1.0f, 1.0f, false, false, "unity leaves the block"},
        {0.0f, 0.0f, false, true, "steady 0 clears the block"},
        {0.0f, 1.0f, true, true, "a cleared block stays cleared"},
    };

    for (const auto& c : cases)
    {
        auto block = constantBuffer (2, length, 0.5f);
        if (c.cleared)
            block.clear();
        gl::applyGainRamp (block, c.start, c.end);

        EXPECT_EQ (block.hasBeenCleared(), c.expectClear) << c.name;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < length; ++k)
            {
                // For the fade from 1 to 0.25, sample 32 has gain 0.625 and must come out as
                // 0.3125.
                const float expected = c.cleared ? 0.0f : 0.5f * rampAt (c.start, c.end, k);
                ASSERT_EQ (block.getSample (ch, k), expected)
                    << c.name << ", channel " << ch << ", sample " << k;
            }
    }
}

// The source has one channel and the destination two, so each case also shows that a channel
// without a source is left alone.
TEST (GainRampTest, RampedCopyAddsIntoABlockOrFillsAClearedOne)
{
    struct Case
    {
        float start, end;
        bool destCleared, sourceCleared;
        int sourceLength;
        // What the destination holds before the call: 0.25, or 0 once it is cleared.
        float before;
        const char* name;
    };
    const Case cases[] = {
        {1.0f, 0.0f, false, false, length, 0.25f, "ramp adds"},
        {0.5f, 0.5f, false, false, length, 0.25f, "steady gain adds"},
        {1.0f, 1.0f, true, false, length, 0.0f, "steady 1 fills a cleared block"},
        {0.0f, 0.5f, true, false, length, 0.0f, "ramp from a cleared block"},
        {0.0f, 0.0f, true, false, length, 0.0f, "steady 0 leaves a cleared block cleared"},
        {1.0f, 1.0f, false, true, length, 0.25f, "a cleared source adds nothing"},
        {1.0f, 1.0f, false, false, length - 1, 0.25f, "a shorter source adds nothing"},
    };

    for (const auto& c : cases)
    {
        auto dest = constantBuffer (2, length, 0.25f);
        if (c.destCleared)
            dest.clear();
        auto source = constantBuffer (1, c.sourceLength, 0.5f);
        if (c.sourceCleared)
            source.clear();

        gl::addGainRamp (dest, source, c.start, c.end);

        // A cleared source, a source of another length or a ramp that is 0 throughout must leave
        // the destination untouched.
        const bool adds = !c.sourceCleared && c.sourceLength == length && !(c.start == 0.0f && c.end == 0.0f);
        // The flag may only survive when nothing was added; losing it later than the first write
        // would let real samples count as silence.
        EXPECT_EQ (dest.hasBeenCleared(), c.destCleared && !adds) << c.name;
        for (int k = 0; k < length; ++k)
        {
            // For the ramp from 1 to 0, sample 16 has gain 0.75, so 0.25 + 0.5 * 0.75 = 0.625.
            const float expected = c.before + (adds ? 0.5f * rampAt (c.start, c.end, k) : 0.0f);
            ASSERT_EQ (dest.getSample (0, k), expected) << c.name << ", sample " << k;
            ASSERT_EQ (dest.getSample (1, k), c.before) << c.name << ": channel 1 has no source";
        }
    }
}

// The ramp is the wet gain and the dry side gets 1 minus it. The output shares memory with one of
// the inputs, so both must be read before a sample is written.
TEST (GainRampTest, DryWetRampWritesIntoEitherSide)
{
    enum Out
    {
        intoWet,
        intoDry
    };
    struct Case
    {
        float start, end;
        Out out;
        bool dryIsSilent;
        const char* name;
    };
    const Case cases[] = {
        {0.0f, 1.0f, intoWet, false, "wet fades in, written over the wet"},
        {1.0f, 0.3f, intoDry, false, "wet fades out, written over the dry"},
        {0.3f, 0.3f, intoWet, false, "steady mix over the wet"},
        {0.3f, 0.3f, intoDry, false, "steady mix over the dry"},
        {1.0f, 1.0f, intoDry, false, "fully wet over the dry"},
        {0.2f, 0.8f, intoDry, true, "silent dry"},
        {0.4f, 0.4f, intoDry, true, "steady mix, silent dry"},
    };

    for (const auto& c : cases)
    {
        std::vector<float> wet ((size_t)length), dry ((size_t)length);
        for (int k = 0; k < length; ++k)
        {
            wet[(size_t)k] = 1.0f + 0.01f * (float)k;
            dry[(size_t)k] = -0.5f - 0.02f * (float)k;
        }
        // The call overwrites one of the inputs, so the expectation is built from copies.
        const auto wetIn = wet, dryIn = dry;

        float* out = c.out == intoWet ? wet.data() : dry.data();
        // A null dry pointer stands for silence; here the output may still be the dry block's
        // memory, whose old content must not leak into the mix.
        gl::mixDryWetRamp (out, wet.data(), c.dryIsSilent ? nullptr : dry.data(), length, c.start, c.end);

        for (int k = 0; k < length; ++k)
        {
            const float g = rampAt (c.start, c.end, k);
            const float drySample = c.dryIsSilent ? 0.0f : dryIn[(size_t)k];
            // At a steady 0.3, sample 0 is 1.0 * 0.3 - 0.5 * 0.7 = -0.05.
            const float expected = wetIn[(size_t)k] * g + drySample * (1.0f - g);
            ASSERT_NEAR (out[k], expected, 1e-6f) << c.name << ", sample " << k;
        }
    }
}

// Four samples at a time and the rest one by one: every sample's gain as the one-sample
// formula rounds it, at any length.
TEST (GainRampTest, RampsMatchTheOneSampleFormulaAtEveryLength)
{
    // 1 and 3 have no full group of four, 4 and 64 have no rest, and 5, 7 and 515 have both.
    for (const int n : {1, 3, 4, 5, 7, 64, 515})
        for (const auto& [start, end] : {std::pair{0.0f, 1.0f}, std::pair{0.7f, 0.013f}})
        {
            const auto source = gltest::makeNoise (2, n, n, 0.8f);
            auto applied = source;
            const auto before = gltest::makeNoise (1, n, n + 1, 0.5f);
            // The vector is a copy, so the values before the addition remain for the comparison.
            std::vector<float> dest (before.getReadPointer (0), before.getReadPointer (0) + n);
            gl::applyGainRamp (applied.getWritePointer (0), n, start, end);
            gl::addGainRamp (dest.data(), source.getReadPointer (1), n, start, end, false);
            const float step = (end - start) / (float)n;
            for (int k = 0; k < n; ++k)
            {
                // The gain is computed from k each time. Adding the step again and again would
                // round differently and fail the exact comparison.
                const float gain = start + (float)k * step;
                ASSERT_EQ (applied.getSample (0, k), source.getSample (0, k) * gain)
                    << n << " samples, " << k;
                ASSERT_EQ (dest[(size_t)k], before.getSample (0, k) + source.getSample (1, k) * gain)
                    << n << " samples, " << k;
            }
        }
}
