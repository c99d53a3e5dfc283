/*
 * Runs InlineLagrange and JUCE's interpolator side by side on the same noise and compares samples
 * and consumed input counts. Both objects live through five blocks, so the history and the
 * fractional read position carried between calls are compared as well.
 */
#include "modulation_blocks/InlineLagrange.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <vector>

// The inline interpolator must give JUCE's LagrangeInterpolator's samples bit for bit, across
// consecutive blocks, up and down, and when the input runs out.
TEST (InlineLagrange, MatchesJuceLagrangeInterpolatorExactly)
{
    struct Case
    {
        int inLength, outLength;
        int available;
        const char* name;
    };
    // With 20 inputs available at a ratio of 64 / 256 = 0.25, the input is used up after about 80
    // of the 256 outputs. The odd lengths give ratios such as 0.37, whose fractional positions do
    // not line up with whole samples.
    const Case cases[] = {{64, 256, 64, "up by 4"},     {64, 640, 64, "up by 10"},
                          {640, 64, 640, "down by 10"}, {100, 37, 100, "down, odd"},
                          {37, 100, 37, "up, odd"},     {64, 256, 20, "input runs out"}};
    for (const auto& c : cases)
    {
        juce::LagrangeInterpolator reference;
        InlineLagrange inlined;
        const double ratio = (double)c.inLength / (double)c.outLength;
        std::vector<float> expected ((size_t)c.outLength), got ((size_t)c.outLength);
        for (int block = 0; block < 5; ++block)
        {
            const auto input = gltest::makeNoise (1, c.inLength, 40 + block);
            const int usedReference = reference.process (ratio, input.getReadPointer (0), expected.data(),
                                                         c.outLength, c.available, 0);
            const int usedInline =
                inlined.process (ratio, input.getReadPointer (0), got.data(), c.outLength, c.available);
            EXPECT_EQ (usedInline, usedReference) << c.name << ", block " << block;
            for (int i = 0; i < c.outLength; ++i)
                ASSERT_EQ (got[(size_t)i], expected[(size_t)i])
                    << c.name << ", block " << block << " sample " << i;
        }
        reference.reset();
        inlined.reset();
        // Five blocks of other noise came before this one, so history that survived the reset on
        // one side alone would show up as a difference.
        const auto input = gltest::makeNoise (1, c.inLength, 9);
        reference.process (ratio, input.getReadPointer (0), expected.data(), c.outLength, c.available, 0);
        inlined.process (ratio, input.getReadPointer (0), got.data(), c.outLength, c.available);
        EXPECT_EQ (got, expected) << c.name << " after reset";
    }
}
