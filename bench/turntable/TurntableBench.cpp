// The decks' share of the mix: the manager with both decks driving sixteen linked players on
// synced loops (the manager's block, the players' blocks and mixes, the manager's mix), side
// by side with the same sixteen players unlinked, as the players benchmark runs them (timed
// in turns in the same run); the ratio is decks and players / players alone. Block by block
// at 44.1 kHz / 512, as the fraction of one core.
#include "PlayerSetUp.h"
#include "core/CustomPlayHead.h"
#include "turntable/TurntableManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
using glbench::blockSeconds;
using glbench::blockSize;
using glbench::rate;
constexpr int players = 16;
constexpr double ratioGoal = 1.2;

void BM_DecksWithSixteenLinkedPlayers (benchmark::State& state)
{
    glbench::redirectWebService();
    const auto shared = glbench::publishDeviceRate();
    glbench::startTransport (*shared);
    CustomPlayHead playHead;

    const auto loop = glbench::twoSineClip (100000);
    auto linked = glbench::syncedLoopPlayers (playHead, loop, players);
    auto alone = glbench::syncedLoopPlayers (playHead, loop, players);

    TurntableManager manager;
    manager.createTurntables (2);
    for (auto& p : linked)
        manager.players.add (p.get());
    for (int d = 0; d < 2; ++d)
    {
        auto& deck = *manager.decks[d];
        deck.players = manager.players;
        deck.setPlayHead (&playHead);
        deck.prepareToPlay (rate, blockSize);
    }
    for (int k = 0; k < players; ++k)
        linked[(size_t)k]->linkedDeck = manager.decks[k % 2];

    juce::AudioBuffer<float> input (2, blockSize), master (2, blockSize), aloneMix (2, blockSize);
    juce::MidiBuffer midi;
    double deckSeconds = 0.0, aloneSeconds = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        master.clear();
        manager.processBlock (master, midi);
        for (auto& p : linked)
        {
            input.clear();
            p->processBlock (input, midi);
            p->mixOutput (master);
        }
        manager.mixTurntables (master, midi);
        deckSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        aloneMix.clear();
        for (auto& p : alone)
        {
            input.clear();
            p->processBlock (input, midi);
            p->mixOutput (aloneMix);
        }
        aloneSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (master.getReadPointer (0));
        benchmark::DoNotOptimize (aloneMix.getReadPointer (0));
    }
    const double n = (double)state.iterations();
    state.counters["decks_and_players_fraction_of_core"] = deckSeconds / n / blockSeconds;
    state.counters["players_fraction_of_core"] = aloneSeconds / n / blockSeconds;
    state.counters["ratio_to_players"] = aloneSeconds > 0.0 ? deckSeconds / aloneSeconds : 0.0;
    state.counters["ratio_goal"] = ratioGoal;
}
} // namespace

BENCHMARK (BM_DecksWithSixteenLinkedPlayers)->Unit (benchmark::kMicrosecond);
