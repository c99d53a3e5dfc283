/*
 * Puts single spikes into a bar, refreshes part of a BarOverview and looks for their peaks in the
 * cells around the expected place. A limit on the sum of the cells shows that the peaks have not
 * spread elsewhere.
 */
#include <gtest/gtest.h>

#include "effects/BarOverview.h"

TEST (BarOverview, RefreshesTheCellsItsSamplesFallIn)
{
    struct Case
    {
        int length;
        std::vector<int> spikes;
        int start, count;
        const char* name;
    };
    // In the second case 88000 + 512 runs past 88200 and wraps to the first 312 samples. In the
    // last case the range 10 to 14 holds no spike, yet all three must appear: a bar this short is
    // refreshed whole.
    const Case cases[] = {{88200, {1000, 1300}, 900, 512, "inside the bar"},
                          {88200, {88100, 100}, 88000, 512, "across the bar's end"},
                          {88200, {344, 345}, 344, 2, "on a cell boundary"},
                          {1000, {999}, 999, 1, "the last sample"},
                          {100, {0, 50, 99}, 10, 5, "a bar shorter than the overview"}};
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> bar (2, c.length);
        bar.clear();
        for (int s : c.spikes)
        {
            // The negative sign and the differing levels show that cells hold magnitudes and that
            // the channels are not swapped.
            bar.setSample (0, s, -0.75f);
            bar.setSample (1, s, 0.5f);
        }
        BarOverview overview;
        overview.refresh (bar, c.start, c.count);
        for (int s : c.spikes)
        {
            const int cell = (int)((juce::int64)s * BarOverview::numCells / c.length);
            bool found = false;
            // A neighbouring cell also counts, since rounding at a boundary may put the spike
            // there.
            for (int k = juce::jmax (0, cell - 1); k <= juce::jmin (BarOverview::numCells - 1, cell + 1); ++k)
                found = found || (overview.getPeak (0, k) == 0.75f && overview.getPeak (1, k) == 0.5f);
            EXPECT_TRUE (found) << c.name << ": sample " << s;
        }
        float total = 0.0f;
        for (int k = 0; k < BarOverview::numCells; ++k)
            total += overview.getPeak (0, k);
        EXPECT_LE (total, 0.75f * 3.0f * (float)c.spikes.size()) << c.name << ": no cell without a spike";
    }
    BarOverview overview;
    EXPECT_EQ (overview.getPeak (2, 0), 0.0f);
    EXPECT_EQ (overview.getPeak (0, BarOverview::numCells), 0.0f);
}
