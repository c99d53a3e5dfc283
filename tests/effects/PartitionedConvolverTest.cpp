/*
 * Checks the partitioned convolver against a plain double-precision convolution of the same noise.
 * Each case pairs an impulse response length and two partition sizes with a pattern of block
 * sizes, since errors would show where blocks and partitions meet. Samples are compared at equal
 * positions, so the convolver may add no delay, even when fed one sample at a time.
 */
#include <gtest/gtest.h>

#include "effects/PartitionedConvolver.h"
#include "support/SignalTools.h"

#include <cmath>
#include <vector>

using namespace gltest;

namespace
{
/** The first length samples of x convolved with h, in double precision. */
std::vector<double> directConvolution (const float* x, int length, const float* h, int irLength)
{
    std::vector<double> y ((size_t)length, 0.0);
    // Input before the first sample counts as zero, which is what j <= t ensures: y[0] = h[0]
    // x[0], y[1] = h[0] x[1] + h[1] x[0].
    for (int t = 0; t < length; ++t)
        for (int j = 0; j <= t && j < irLength; ++j)
            y[(size_t)t] += (double)h[j] * x[t - j];
    return y;
}

/** The convolver's output in place over input, in blocks following the sizes in turn. */
std::vector<float> convolveInBlocks (PartitionedConvolver& c, const float* input, int length,
                                     const std::vector<int>& sizes)
{
    std::vector<float> out (input, input + length);
    for (int at = 0, k = 0; at < length; ++k)
    {
        // The sizes repeat until the input is used up, and the last block is cut to fit: 3001
        // samples in blocks of 7 end with a block of 5.
        const int n = std::min (sizes[(size_t)k % sizes.size()], length - at);
        c.process (out.data() + at, out.data() + at, n);
        at += n;
    }
    return out;
}

/** The largest difference between the convolver's output and the direct convolution. */
double largestError (const std::vector<float>& got, const std::vector<double>& expected)
{
    double worst = 0.0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max (worst, std::abs (got[i] - expected[i]));
    return worst;
}
} // namespace

TEST (PartitionedConvolver, EqualsTheDirectConvolutionForEveryPartitioningAndBlockPattern)
{
    struct Case
    {
        int irLength, head, tail;
        std::vector<int> blocks;
        const char* name;
    };
    const Case cases[] = {
        {10, 64, 1024, {64}, "shorter than one head partition"},
        {1, 16, 256, {7}, "a single tap"},
        {5000, 64, 1024, {64}, "head and tail, blocks of the head partition"},
        {5000, 64, 1024, {1}, "head and tail, sample by sample"},
        {5000, 64, 1024, {7, 100, 64, 300}, "head and tail, blocks across the partitions"},
        {1024, 64, 1024, {64}, "exactly the head's reach: no tail"},
        {1025, 64, 1024, {50}, "one tap into the tail"},
        {3000, 512, 256, {512, 33}, "a tail partition not above the head's: uniform"},
        {2048, 128, 128, {128}, "equal partitions: uniform"},
    };
    for (const auto& c : cases)
    {
        const auto ir = makeNoise (1, c.irLength, 11, 0.05f);
        // 3000 samples beyond the response's length let its last tap act on plenty of input.
        const int length = c.irLength + 3000;
        const auto input = makeNoise (1, length, 12, 1.0f);
        PartitionedConvolver convolver (ir.getReadPointer (0), c.irLength, c.head, c.tail);
        EXPECT_EQ (convolver.getLength(), c.irLength) << c.name;
        const auto expected =
            directConvolution (input.getReadPointer (0), length, ir.getReadPointer (0), c.irLength);
        const auto got = convolveInBlocks (convolver, input.getReadPointer (0), length, c.blocks);
        EXPECT_LT (largestError (got, expected), 2e-5) << c.name;

        // After a reset the input before it leaves no trace.
        convolver.reset();
        // The same input has to give the same expected output; anything left from the first run
        // would add to the early samples.
        const auto again = convolveInBlocks (convolver, input.getReadPointer (0), length, c.blocks);
        EXPECT_LT (largestError (again, expected), 2e-5) << c.name << ", after a reset";
    }
}
