/*
 * Reduces the bar, written as a ring, to one peak per cell that another thread can read without a
 * lock. refresh turns a span of samples into a run of cells, rescans those cells in full and
 * stores each peak as its own relaxed atomic. A reader calling getPeak for cell after cell may
 * therefore see results of two different refreshes side by side.
 */
#include "effects/BarOverview.h"

#include <cmath>

void BarOverview::refresh (const juce::AudioBuffer<float>& bar, int start, int count) noexcept
{
    const int length = bar.getNumSamples();
    if (length <= 0 || count <= 0)
        return;
    const auto cellOf = [length] (int sample) { return (int)((juce::int64)sample * numCells / length); };
    const auto firstSampleOf = [length] (int cell) { return (int)((juce::int64)cell * length / numCells); };

    start = juce::jlimit (0, length - 1, start);
    const int first = cellOf (start);
    const int last = start + count - 1;
    // Example with length 1000, start 990, count 20: first is 253 and last is 1009, which wraps to
    // sample 9 in cell 2, so total is 256 - 253 + 2 + 2 = 7 cells, 253 to 255 and 0 to 3.
    int total = numCells;
    // A bar shorter than the overview shares samples between cells: all of them are refreshed.
    if (count < length && length >= numCells)
        // The cell after the last one computed may hold the last sample too.
        total = (last < length ? cellOf (last) - first : numCells - first + cellOf (last - length)) + 2;
    for (int k = 0; k < juce::jmin (numCells, total); ++k)
    {
        const int cell = (first + k) % numCells;
        const int from = firstSampleOf (cell);
        const int to = juce::jmax (from + 1, firstSampleOf (cell + 1));
        for (int c = 0; c < juce::jmin (numChannels, bar.getNumChannels()); ++c)
        {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax (bar.getReadPointer (c, from), to - from);
            const float peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
            // A NaN or infinite peak is stored as 0, so getPeak returns finite values.
            peaks[(size_t)(c * numCells + cell)].store (std::isfinite (peak) ? peak : 0.0f,
                                                        std::memory_order_relaxed);
        }
    }
}

void BarOverview::clear() noexcept
{
    for (auto& p : peaks)
        p.store (0.0f, std::memory_order_relaxed);
}

float BarOverview::getPeak (int channel, int cell) const noexcept
{
    if (channel < 0 || channel >= numChannels || cell < 0 || cell >= numCells)
        return 0.0f;
    return peaks[(size_t)(channel * numCells + cell)].load (std::memory_order_relaxed);
}
