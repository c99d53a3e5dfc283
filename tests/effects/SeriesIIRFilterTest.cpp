#include "effects/SeriesIIRFilter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

namespace
{
template <std::size_t bands> void expectSeriesEqualsEachFilterInTurn (int channels)
{
    constexpr double rate = 44100.0;
    const juce::IIRCoefficients designs[] = {juce::IIRCoefficients::makeLowShelf (rate, 120.0, 0.7, 2.0),
                                             juce::IIRCoefficients::makePeakFilter (rate, 900.0, 1.2, 0.5),
                                             juce::IIRCoefficients::makePeakFilter (rate, 3100.0, 0.8, 1.8),
                                             juce::IIRCoefficients::makeHighShelf (rate, 9000.0, 0.7, 0.4)};
    std::array<std::array<SeriesIIRFilter, 2>, bands> series;
    std::array<std::array<juce::IIRFilter, 2>, bands> alone;
    for (std::size_t b = 0; b < bands; ++b)
        for (std::size_t c = 0; c < 2; ++c)
        {
            const auto& design = bands == 1 ? juce::IIRCoefficients::makeHighPass (rate, 5.0) : designs[b];
            series[b][c].setCoefficients (design);
            alone[b][c].setCoefficients (design);
        }
    juce::int64 seed = 11;
    for (const int n : {1, 2, 3, 4, 5, 512, 7, 511})
    {
        auto got = gltest::makeNoise (channels, n, ++seed, 0.9f);
        auto expected = got;
        SeriesIIRFilter::processSeries (series, got.getArrayOfWritePointers(), channels, n);
        for (int c = 0; c < channels; ++c)
            for (auto& band : alone)
                band[(size_t)c].processSamples (expected.getWritePointer (c), n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (got.getSample (c, i), expected.getSample (c, i))
                    << bands << " bands, " << channels << " channels, block of " << n << ", channel " << c
                    << ", sample " << i;
    }
}
} // namespace

// One loop over the filters in series (four filters side by side in a register on two
// channels) gives each juce::IIRFilter's samples in turn, bit for bit, its state carried from
// block to block, also blocks shorter than the four filters.
TEST (SeriesIIRFilter, SeriesInOneLoopEqualsEachFilterInTurn)
{
    for (int channels : {1, 2})
    {
        expectSeriesEqualsEachFilterInTurn<4> (channels);
        expectSeriesEqualsEachFilterInTurn<1> (channels);
    }
}
