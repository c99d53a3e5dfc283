#include <gtest/gtest.h>

#include "effects/ParallelBiquads.h"
#include "support/SignalTools.h"

#include <vector>

using namespace gltest;

namespace
{
constexpr double rate = 44100.0;

juce::IIRCoefficients design (int filter, float q)
{
    return juce::IIRCoefficients::makeBandPass (rate, 30.0 * std::pow (1.2, filter), q);
}
} // namespace

// The bank's sum is, bit for bit, each juce::IIRFilter's output added in filter order as
// juce::AudioBuffer::addFrom adds it: over blocks of several sizes (with and without a rest of
// fewer than four samples), gains of 0 (left out) and 1, a filter never given coefficients
// (passes through), a coefficient change between blocks, a quiet tail whose state snaps to zero,
// and a requested reset.
TEST (ParallelBiquadsTest, SumsWhatJuceIIRFiltersSum)
{
    for (int filters : {1, 5, 16, 31})
    {
        ParallelBiquads bank (filters, 2);
        std::vector<std::vector<juce::IIRFilter>> reference (2,
                                                             std::vector<juce::IIRFilter> ((size_t)filters));
        const auto setAll = [&] (float q)
        {
            for (int f = 0; f < filters; ++f)
                if (f != filters - 1 || filters == 1)
                {
                    bank.setCoefficients (f, design (f, q));
                    for (auto& channel : reference)
                        channel[(size_t)f].setCoefficients (design (f, q));
                }
        };
        setAll (4.3f);
        std::vector<float> gains ((size_t)filters);
        for (int f = 0; f < filters; ++f)
            gains[(size_t)f] = f % 7 == 3 ? 0.0f : f % 5 == 1 ? 1.0f : 0.1f + 0.13f * (float)f;
        const auto input = makeNoise (2, 4096, filters, 0.5f);
        int start = 0, blockIndex = 0;
        for (int n : {1, 7, 512, 128, 33, 512, 512, 64, 200})
        {
            if (blockIndex == 4)
                setAll (0.7f);
            if (blockIndex == 7)
            {
                bank.requestReset(); // done at the next takeCoefficients
                for (auto& channel : reference)
                    for (auto& f : channel)
                        f.reset();
            }
            bank.takeCoefficients();
            for (int c = 0; c < 2; ++c)
            {
                std::vector<float> in (input.getReadPointer (c, start), input.getReadPointer (c, start) + n);
                if (blockIndex == 5)
                    std::fill (in.begin(), in.end(), 1.0e-12f); // a tail near silence
                std::vector<float> sum ((size_t)n, 0.0f);
                bank.addTo (sum.data(), c, in.data(), gains.data(), n);

                juce::AudioBuffer<float> expected (1, n), band (1, n);
                expected.clear();
                for (int f = 0; f < filters; ++f)
                {
                    band.copyFrom (0, 0, in.data(), n);
                    reference[(size_t)c][(size_t)f].processSamples (band.getWritePointer (0), n);
                    expected.addFrom (0, 0, band, 0, 0, n, gains[(size_t)f]);
                }
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (sum[(size_t)i], expected.getSample (0, i))
                        << filters << " filters, channel " << c << ", block " << blockIndex << ", sample "
                        << i;
            }
            start += n;
            ++blockIndex;
        }
    }
}
