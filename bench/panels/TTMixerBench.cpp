// The mixer cell's full paint at its opening size over two decks playing linked players, as a
// fraction of its meters' 40 ms timer period (goal below 0.02).
#include "LinkedDecks.h"
#include "panels/TTMixer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double timerPeriod = AudioLevelIndicator::timerPeriodMs / 1000.0;
constexpr double paintGoal = 0.02;

void BM_MixerPaint (benchmark::State& state)
{
    LinkedDecks decks (120.0);
    TTMixer mixer (&decks.manager);
    // The cell as it lives on: its creation flash faded out.
    while (mixer.highlight.getLevel() > 0.0f)
        mixer.highlight.timerCallback();
    measurePaints (state, mixer, timerPeriod, paintGoal);
}
} // namespace

BENCHMARK (BM_MixerPaint)->Unit (benchmark::kMillisecond);
