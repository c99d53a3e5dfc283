// The slicer's measure waveform at 350 x 55 over a deck playing a linked player, as a fraction
// of its 50 ms timer period (goal below 0.02): painting a held snapshot, and taking a new one
// at every paint (a bar change each time).
#include "LinkedDecks.h"
#include "panels/tt_Slicer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double timerPeriod = LoopWaveform::repaintMs / 1000.0;
constexpr double paintGoal = 0.02;

void BM_SlicerWaveformPaint (benchmark::State& state)
{
    LinkedDecks decks (120.0);
    LoopWaveform waveform (&decks.deck (0));
    waveform.setSize (350, 55);
    // The first paint takes the snapshot the others draw.
    waveform.lastBar = -1;
    measurePaints (state, waveform, timerPeriod, paintGoal);
    state.counters["snapshot_values"] = (double)waveform.snapshot.size();
}

void BM_SlicerWaveformPaintWithNewSnapshot (benchmark::State& state)
{
    LinkedDecks decks (120.0);
    LoopWaveform waveform (&decks.deck (0));
    waveform.setSize (350, 55);
    juce::Image image (juce::Image::ARGB, waveform.getWidth(), waveform.getHeight(), true);
    double total = 0.0;
    for (auto _ : state)
    {
        waveform.lastBar = -1;
        total += timePaint (waveform, image);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    state.counters["of_period"] = total / (double)state.iterations() / timerPeriod;
    state.counters["goal"] = paintGoal;
}
} // namespace

BENCHMARK (BM_SlicerWaveformPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SlicerWaveformPaintWithNewSnapshot)->Unit (benchmark::kMillisecond);
