// "scan key" of the analysis row over a 5-minute clip at 44.1 kHz, on the message thread,
// which it blocks: seconds per scan (goal below 0.5).
#include "PlayingPlayer.h"
#include "panels/AnalysisControl.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double clipSeconds = 300.0;
constexpr double scanGoalSeconds = 0.5;

void BM_AnalysisRowScanKey (benchmark::State& state)
{
    PlayingPlayer setUp (clipSeconds);
    AnalysisControlRowUI row (*setUp.player);
    double total = 0.0;
    for (auto _ : state)
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        row.buttonClicked (row.scanKeyButton.get());
        total += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
        benchmark::DoNotOptimize (setUp.player->analyser->data.frames.size());
    }
    state.counters["seconds"] = total / (double)state.iterations();
    state.counters["goal"] = scanGoalSeconds;
    state.counters["frames"] = setUp.player->analyser->data.frames.size();
}
} // namespace

BENCHMARK (BM_AnalysisRowScanKey)->Unit (benchmark::kMillisecond)->Iterations (3);
