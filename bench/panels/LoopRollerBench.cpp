// The Loop Roll deck form's full paint at 350 x 200 while two linked players play long clips,
// with a roll held, the deck off its speed and out of phase, as a fraction of its phase strip's
// and speed slider's 100 ms timer period (goal below 0.02).
#include "PlayingPlayer.h"
#include "panels/LoopRoller.h"
#include "turntable/Turntable.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double timerPeriod = PhaseMonitor::repaintMs / 1000.0;
constexpr double paintGoal = 0.02;

void BM_LoopRollDeckFormPaint (benchmark::State& state)
{
    PlayingPlayer first (120.0), second (120.0);
    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    for (auto* p : {first.player.get(), second.player.get()})
    {
        p->linkedDeck = &deck;
        deck.players.add (p);
    }
    deck.currentPlayer = first.player.get();
    deck.freqShift->getParamObject()->value = 1.6f;
    deck.barPhase = 0.3f;
    deck.parameter (Turntable::sliceLengthIndex).setPlainValue (0.125f);
    deck.parameter (Turntable::sliceTriggerIndex).setPlainValue (1.0f);

    LoopRoller panel (&deck);
    measurePaints (state, panel, timerPeriod, paintGoal);
    deck.currentPlayer = nullptr;
    for (auto* p : {first.player.get(), second.player.get()})
        p->linkedDeck = nullptr;
}
} // namespace

BENCHMARK (BM_LoopRollDeckFormPaint)->Unit (benchmark::kMillisecond);
