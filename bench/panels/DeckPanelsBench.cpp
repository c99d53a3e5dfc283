// The disc's and the deck control panel's full paints over a deck
// with two linked players playing long clips, each as a fraction of its timer period
// (goal below 0.02).
#include "LinkedDecks.h"
#include "panels/DeckControl.h"
#include "panels/tt_ScratchControl.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double paintGoal = 0.02;

void BM_DiscPaint (benchmark::State& state)
{
    LinkedDecks setUp;
    TT_DiscUI disc (&setUp.deck());
    disc.setSize (125, 125);
    measurePaints (state, disc, TT_DiscUI::repaintMs / 1000.0, paintGoal);
    int lit = 0;
    for (float v : setUp.deck().levelArray)
        lit += v > 0.0f ? 1 : 0;
    state.counters["lit_levels"] = lit;
}

void BM_DeckControlPaint (benchmark::State& state)
{
    LinkedDecks setUp;
    DeckControl panel (&setUp.deck());
    measurePaints (state, panel, TT_FreqGraph::repaintMs / 1000.0, paintGoal);
}
} // namespace

BENCHMARK (BM_DiscPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DeckControlPaint)->Unit (benchmark::kMillisecond);
