// The MIDI platter panel's full paint at 216 x 430 (disc and speed graph included) as a
// fraction of its 50 ms timer period, and the link row's disc at 65 x 100 as a fraction of
// the disc's 66 ms period, over a deck playing a linked 16-second loop (goal below 0.03 each).
#include "PlayingPlayer.h"
#include "panels/TT_MidiAdaptorUI.h"
#include "panels/ttControlRowUI.h"
#include "turntable/TurntableManager.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double paintGoal = 0.03;

/** Two decks with the playing player linked to deck I, run for 40 blocks so that the disc's
    ring and the speed history have something to show. */
struct PlayingDeck
{
    PlayingDeck() : setUp (16.0)
    {
        manager.createTurntables (2);
        for (auto* d : manager.decks)
        {
            d->autoLoadDefaultProgram = false;
            d->setPlayHead (&setUp.playHead);
            d->prepareToPlay (PlayingPlayer::rate, PlayingPlayer::blockSize);
        }
        auto& player = *setUp.player;
        player.deckManager = &manager;
        player.linkedDeck = manager.decks[0];
        player.clip->buildCachedArray (512.0f);
        manager.decks[0]->players.add (&player);
        juce::AudioBuffer<float> block (2, PlayingPlayer::blockSize),
            playerBlock (2, PlayingPlayer::blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 40; ++i)
        {
            block.clear();
            manager.processBlock (block, midi);
            playerBlock.clear();
            player.processBlock (playerBlock, midi);
            player.mixOutput (block);
            manager.mixTurntables (block, midi);
        }
    }

    ~PlayingDeck()
    {
        setUp.player->linkedDeck = nullptr;
        for (auto* d : manager.decks)
            d->players.clear();
    }

    PlayingPlayer setUp;
    TurntableManager manager;
};

void BM_MidiPlatterPanelPaint (benchmark::State& state)
{
    PlayingDeck deck;
    TT_MidiAdaptorUI panel (deck.manager.decks[0]);
    panel.setSize (216, 430);
    measurePaints (state, panel, TT_MidiAdaptorUI::repaintMs / 1000.0, paintGoal);
}

void BM_LinkRowDiscPaint (benchmark::State& state)
{
    PlayingDeck deck;
    ttControlRowUI row (deck.setUp.player.get());
    measurePaints (state, row.disc, TT_DiscUI::repaintMs / 1000.0, paintGoal);
}
} // namespace

BENCHMARK (BM_MidiPlatterPanelPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LinkRowDiscPaint)->Unit (benchmark::kMillisecond);
