// The result table: sorting 5000 rows by "name" as a title click does (reported against
// std::sort with the same natural comparison over the same texts, aim <= 1.5x), and painting
// one screen of cells with their file-existence checks (per cell, aim <= 0.2 ms).
#include "BenchSetUp.h"
#include "globals/globals.h"
#include "library_model/ValueTreeSorter.h"
#include "store_ui/CellComponent.h"
#include "style/Style.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace
{
constexpr int rowCount = 5000;

/** rowCount clip rows in a shuffled order, named "Kick <n>" in mixed case. */
juce::ValueTree shuffledRows()
{
    std::vector<int> order (rowCount);
    for (int i = 0; i < rowCount; ++i)
        order[(size_t)i] = i;
    // The fixed seed gives the same order on each call, so both sort benchmarks start from the
    // same arrangement and their times can be compared.
    std::shuffle (order.begin(), order.end(), std::mt19937 (7));
    juce::ValueTree results ("results");
    results.setProperty ("searchtype", "clips", nullptr);
    // Even numbers get "Kick 12", odd ones "kick 13", so a sort has to ignore case to put them in
    // number order. The id equals the number in the name and in the link.
    for (const int n : order)
        results.appendChild (
            juce::ValueTree (
                "object", {{"id", n},
                           {"name", (n % 2 == 0 ? "Kick " : "kick ") + juce::String (n)},
                           {"download_link", "https://store.example.com/clips/" + juce::String (n) + ".wav"},
                           {"price", 4.99},
                           {"bpm", 120 + n % 40},
                           {"length", 30 + n % 300}}),
            nullptr);
    return results;
}

using Clock = std::chrono::steady_clock;

void BM_SortRowsByName (benchmark::State& state)
{
    const auto rows = shuffledRows();
    const ValueTreeSorter sorter ("name", true);
    double seconds = 0.0;
    for (auto _ : state)
    {
        // A plain assignment of a ValueTree shares the same data, so sorting it would leave rows
        // sorted for every later round. createCopy() gives each round its own shuffled tree, made
        // before the clock starts.
        auto copy = rows.createCopy();
        const auto start = Clock::now();
        sorter.sortChildren (copy);
        seconds += std::chrono::duration<double> (Clock::now() - start).count();
        benchmark::DoNotOptimize (copy.getChild (0));
    }
    state.counters["ms_per_sort"] = seconds / (double)state.iterations() * 1.0e3;
}
BENCHMARK (BM_SortRowsByName)->Unit (benchmark::kMillisecond);

void BM_StdSortOfTheSameTexts (benchmark::State& state)
{
    const auto rows = shuffledRows();
    std::vector<juce::String> names;
    // The texts are taken out of the rows beforehand, so the timed sort does no property look-ups
    // and is the bare cost of comparing and moving strings.
    for (const auto& row : rows)
        names.push_back (row["name"].toString());
    double seconds = 0.0;
    for (auto _ : state)
    {
        auto copy = names;
        const auto start = Clock::now();
        // The natural comparison reads digits as numbers and, with false, ignores case: "kick 9"
        // comes before "Kick 10", where a plain comparison would put "10" first.
        std::sort (copy.begin(), copy.end(),
                   [] (const juce::String& a, const juce::String& b)
                   { return a.compareNatural (b, false) < 0; });
        seconds += std::chrono::duration<double> (Clock::now() - start).count();
        benchmark::DoNotOptimize (copy.front());
    }
    // The same counter name as in BM_SortRowsByName, whose value divided by this one is the ratio
    // to hold against 1.5: 12 ms against 10 ms is 1.2.
    state.counters["ms_per_sort"] = seconds / (double)state.iterations() * 1.0e3;
}
BENCHMARK (BM_StdSortOfTheSameTexts)->Unit (benchmark::kMillisecond);

/** One 1600 x 1200 screen: 50 rows of 24 pixels in six columns. */
void BM_PaintOneScreenOfCells (benchmark::State& state)
{
    glbench::redirectWebService();
    StyleSheet sheet;
    juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    {
        // Six columns of 266 pixels take 1596 of the 1600 across, and 50 rows of 24 fill the 1200
        // down exactly.
        constexpr int visibleRows = 50, rowHeight = 24, columnWidth = 266;
        const char* columns[] = {"name", "user", "bpm", "length", "price", "pack"};
        const auto rows = shuffledRows();
        // Half the rows have their downloaded copy on disk.
        downloadDirectory.getChildFile ("clips").createDirectory();
        // The files are named by the row's id, not by its place in the shuffled list, and go to
        // places 0, 2, 4 and so on, which makes 25 of the 50 rows.
        for (int i = 0; i < visibleRows; i += 2)
            downloadDirectory.getChildFile ("clips/" + rows.getChild (i)["id"].toString() + ".wav")
                .replaceWithText ("x");

        std::vector<std::unique_ptr<CellComponent>> cells;
        // Row by row, so cell i belongs to row i / 6 and column i % 6. The painting loop relies on
        // this order and on there being six columns.
        for (int r = 0; r < visibleRows; ++r)
            for (const auto* column : columns)
            {
                cells.push_back (std::make_unique<CellComponent> (rows.getChild (r), column, nullptr));
                cells.back()->setSize (columnWidth, rowHeight);
            }
        juce::Image screen (juce::Image::ARGB, 1600, 1200, true);
        double seconds = 0.0;
        for (auto _ : state)
        {
            juce::Graphics g (screen);
            const auto start = Clock::now();
            for (size_t i = 0; i < cells.size(); ++i)
            {
                // setOrigin() moves relative to the current origin, so the state must be restored
                // after each cell or the offsets would add up. Cell 13 is drawn at column 1 of row
                // 2, which is (266, 48).
                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin ((int)(i % 6) * columnWidth, (int)(i / 6) * rowHeight);
                cells[i]->paintEntireComponent (g, false);
            }
            seconds += std::chrono::duration<double> (Clock::now() - start).count();
        }
        // Divided by the 300 cells as well as the rounds: 30 ms for a screen is 0.1 ms per cell.
        state.counters["ms_per_cell"] = seconds / (double)state.iterations() / (double)cells.size() * 1.0e3;
        state.counters["aim_ms"] = 0.2;
        // Removes the copies made above, so later benchmarks in the same process don't find them.
        downloadDirectory.getChildFile ("clips").deleteRecursively();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_PaintOneScreenOfCells)->Unit (benchmark::kMillisecond);
} // namespace
