// The 16-pad container's full paint at 810 x 200 over playing players, and the deck speed
// graph's paint over a full history, as fractions of their 50 ms timer periods (goals below
// 0.15 and 0.01).
#include "PlayingPlayer.h"
#include "panels/PadsContainer.h"
#include "panels/TT_FreqGraph.h"
#include "turntable/Turntable.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double timerPeriod = SamplerPad::repaintMs / 1000.0;

void reportPaint (benchmark::State& state, juce::Component& view, double goal)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    timePaint (view, image); // builds the level caches
    double total = 0.0;
    for (auto _ : state)
    {
        total += timePaint (view, image);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    state.counters["of_period"] = total / (double)state.iterations() / timerPeriod;
    state.counters["goal"] = goal;
}

void BM_SixteenPadsPaint (benchmark::State& state)
{
    std::vector<std::unique_ptr<PlayingPlayer>> setUps;
    juce::Array<SamplePlayer*> players;
    for (int i = 0; i < 16; ++i)
        players.add (setUps.emplace_back (std::make_unique<PlayingPlayer> (4.0))->player.get());
    PadsContainer pads (players, 2);
    pads.setSize (810, 200);
    reportPaint (state, pads, 0.15);
}

void BM_DeckSpeedGraphPaint (benchmark::State& state)
{
    PlayingPlayer setUp (1.0);
    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    deck.prepareToPlay (PlayingPlayer::rate, PlayingPlayer::blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)
        deck.calculateCurrentFreq (PlayingPlayer::blockSize, midi);
    TT_FreqGraph graph (&deck);
    graph.setSize (200, 60);
    reportPaint (state, graph, 0.01);
}
} // namespace

BENCHMARK (BM_SixteenPadsPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DeckSpeedGraphPaint)->Unit (benchmark::kMillisecond);
