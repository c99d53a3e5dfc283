// The transport panel's full paint at 300 x 180 over a playing 8-bar loop, as a fraction of
// its parts' 50 ms timer period (goal below 0.05).
#include "PlayingPlayer.h"
#include "panels/SamplePlayerUI.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double timerPeriod = LaunchButton::blinkTimerMs / 1000.0;
constexpr double paintGoal = 0.05;

void BM_TransportPanelPaint (benchmark::State& state)
{
    PlayingPlayer setUp (16.0);
    SamplePlayerUI panel (setUp.player.get());
    measurePaints (state, panel, timerPeriod, paintGoal);
}
} // namespace

BENCHMARK (BM_TransportPanelPaint)->Unit (benchmark::kMillisecond);
