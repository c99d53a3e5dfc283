// The store's pack grid: merging answers into a grid of 1000 packs, the id check included
// (reported per pack, aim <= 50 us), and laying out 500 tiles after an answer, re-targeting
// included (the whole layout on the message thread, aim <= 16 ms).
#include "BenchSetUp.h"
#include "store_ui/PackSearchView.h"
#include "style/Style.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
/** One answer's "packs" tree: count packs from firstId on. */
juce::ValueTree answer (int firstId, int count)
{
    // answer (200, 100) holds the ids 200 to 299, so calls whose ranges don't overlap never share
    // an id.
    juce::ValueTree packs ("packs");
    for (int i = 0; i < count; ++i)
        packs.appendChild (juce::ValueTree ("pack", {{"id", firstId + i},
                                                     {"name", "Pack " + juce::String (firstId + i)},
                                                     {"price", 4.99},
                                                     {"num_presets", 12}}),
                           nullptr);
    return packs;
}

void BM_MergeAnswersIntoAThousandPacks (benchmark::State& state)
{
    glbench::redirectWebService();
    StyleSheet sheet;
    juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    {
        // The inner block destroys the grid, then the library it refers to, before the default
        // look and feel is cleared and sheet goes.
        LibraryManager library;
        PackSearchView grid (library);
        constexpr int pages = 10, perPage = 100;
        double seconds = 0.0;
        for (auto _ : state)
        {
            // Ten pages with the ids 0 to 99, 100 to 199 and so on up to 999, built outside the
            // timed span. No id occurs twice, so every pack is new to the grid.
            std::vector<juce::ValueTree> answers;
            for (int p = 0; p < pages; ++p)
                answers.push_back (answer (p * perPage, perPage));
            // Each round starts from an empty tree. Without this, the second round would meet only
            // ids that are already there.
            grid.packs = juce::ValueTree ("packs");
            const auto start = std::chrono::steady_clock::now();
            for (auto& a : answers)
                grid.parsePacksTree (a);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (grid.packs.getNumChildren());
        }
        // Divided by rounds and by the 1000 packs of a round: 0.02 s for one round is 20 us per
        // pack.
        state.counters["us_per_pack"] = seconds / (double)state.iterations() / (pages * perPage) * 1.0e6;
        state.counters["aim_us"] = 50.0;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_MergeAnswersIntoAThousandPacks)->Unit (benchmark::kMillisecond);

void BM_LayOutFiveHundredTilesAfterAnAnswer (benchmark::State& state)
{
    glbench::redirectWebService();
    StyleSheet sheet;
    juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    {
        LibraryManager library;
        PackSearchView grid (library);
        grid.setSize (400, 200);
        constexpr int tiles = 500;
        grid.packs = answer (0, tiles);
        // This first layout is left out of the timing, so the loop measures tiles given other
        // packs and not their creation.
        grid.resized(); // the tiles exist from here on
        double seconds = 0.0;
        int round = 1;
        for (auto _ : state)
        {
            // round starts at 1, so the first timed answer has the ids 500 to 999 and the next
            // 1000 to 1499. No tile meets the pack it showed before. Building the tree stays
            // outside the timed span.
            grid.packs = answer (round++ * tiles, tiles); // every tile re-targeted
            const auto start = std::chrono::steady_clock::now();
            grid.resized();
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }
        // The mean over the rounds of one whole layout, not a time per tile: 0.8 s over 100 rounds
        // is 8 ms.
        state.counters["ms_per_layout"] = seconds / (double)state.iterations() * 1.0e3;
        state.counters["aim_ms"] = 16.0;
        benchmark::DoNotOptimize (grid.getNumTiles());
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_LayOutFiveHundredTilesAfterAnAnswer)->Unit (benchmark::kMillisecond);
} // namespace
