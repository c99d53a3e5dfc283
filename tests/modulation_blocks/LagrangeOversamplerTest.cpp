/*
 * Compares LagrangeOversampler with two InlineLagrange objects, one per direction, over blocks of
 * noise. Calls to up and down alternate on one oversampler channel, so the two directions must not
 * disturb each other's history.
 */
#include "modulation_blocks/InlineLagrange.h"
#include "modulation_blocks/LagrangeOversampler.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <vector>

// Up and down, block after block and again after a reset, the oversampler gives the inline
// interpolator's samples at the ratios 1 / factor and factor: up to rounding on the way up,
// exactly on the way down.
TEST (LagrangeOversampler, GivesTheInlineInterpolatorsSamples)
{
    struct Case
    {
        int factor, n;
    };
    for (const auto& c : {Case{4, 64}, Case{6, 64}, Case{8, 37}, Case{10, 64}, Case{10, 1}})
    {
        LagrangeOversampler oversampler;
        oversampler.prepare (c.n);
        oversampler.setFactor (c.factor);
        const int length = c.n * c.factor;
        for (int pass = 0; pass < 2; ++pass)
        {
            // Made anew in each pass: the second pass matches only if reset has emptied the
            // oversampler in both directions. setFactor is not called again, so the factor must
            // outlast the reset.
            InlineLagrange up, down;
            std::vector<float> expected ((size_t)length), got ((size_t)length);
            for (int block = 0; block < 5; ++block)
            {
                // One noise block serves both ways: up reads its first n samples, down reads n *
                // factor of them. For factor 10 and n 64 that is 64 and 640.
                const auto input = gltest::makeNoise (1, length, 7 + block);
                up.process (1.0 / c.factor, input.getReadPointer (0), expected.data(), length, c.n);
                oversampler.up (0, input.getReadPointer (0), got.data(), c.n);
                for (int i = 0; i < length; ++i)
                    ASSERT_NEAR (got[(size_t)i], expected[(size_t)i], 2e-6f)
                        << "up by " << c.factor << ", n " << c.n << ", pass " << pass << ", block " << block
                        << ", sample " << i;

                down.process ((double)c.factor, input.getReadPointer (0), expected.data(), c.n, length);
                oversampler.down (0, input.getReadPointer (0), got.data(), c.n);
                for (int i = 0; i < c.n; ++i)
                    ASSERT_EQ (got[(size_t)i], expected[(size_t)i])
                        << "down by " << c.factor << ", n " << c.n << ", pass " << pass << ", block " << block
                        << ", sample " << i;
            }
            oversampler.reset();
        }
    }
}
