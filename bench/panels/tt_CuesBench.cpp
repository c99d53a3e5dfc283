// The deck cues panel's full paint at 400 x 200 over a playing 8-bar loop, as a fraction of
// its cue waveform's 50 ms timer period (goal below 0.05).
#include "PlayingPlayer.h"
#include "panels/tt_Cues.h"
#include "turntable/Turntable.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double timerPeriod = WaveformViewer::timerMs / 1000.0;
constexpr double paintGoal = 0.05;

void BM_DeckCuesPanelPaint (benchmark::State& state)
{
    PlayingPlayer setUp (16.0);
    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    deck.currentPlayer = setUp.player.get();
    tt_Cues panel (&deck);
    measurePaints (state, panel, timerPeriod, paintGoal);
    deck.currentPlayer = nullptr;
}
} // namespace

BENCHMARK (BM_DeckCuesPanelPaint)->Unit (benchmark::kMillisecond);
