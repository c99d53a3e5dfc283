#pragma once

#include "PlayingPlayer.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableManager.h"

#include <array>
#include <memory>

/** A manager's two decks on the shared play head, with two players playing long clips linked
    to deck I, their level caches built, and deck I's speed history full. Message thread. */
struct LinkedDecks
{
    static constexpr double clipSeconds = 120.0;

    LinkedDecks()
    {
        manager.createTurntables (2);
        for (auto* deck : manager.decks)
        {
            deck->autoLoadDefaultProgram = false;
            deck->setPlayHead (&players[0]->playHead);
            deck->prepareToPlay (PlayingPlayer::rate, PlayingPlayer::blockSize);
        }
        for (auto& p : players)
        {
            p->player->clip->buildCachedArray (512.0f);
            p->player->linkedDeck = manager.decks[0];
            manager.decks[0]->players.add (p->player.get());
        }
        // A full speed history for the graphs.
        juce::MidiBuffer midi;
        for (int i = 0; i < 40; ++i)
            manager.decks[0]->calculateCurrentFreq (PlayingPlayer::blockSize, midi);
        manager.decks[0]->barPhase = 0.3f;
    }

    ~LinkedDecks()
    {
        for (auto* deck : manager.decks)
            deck->players.clear();
    }

    Turntable& deck() { return *manager.decks[0]; }

    std::array<std::unique_ptr<PlayingPlayer>, 2> players{std::make_unique<PlayingPlayer> (clipSeconds),
                                                          std::make_unique<PlayingPlayer> (clipSeconds)};
    TurntableManager manager;
};
