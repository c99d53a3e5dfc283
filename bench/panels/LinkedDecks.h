#pragma once

#include "PlayingPlayer.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableManager.h"

#include <array>
#include <memory>

/** A manager with two prepared decks on the shared play head, each driving one playing player
    on a long clip (its level cache built), after some blocks of the whole mix so that the
    strips' meters have levels and the speed histories are full; deck I's bar phase is 0.3.
    Message thread. */
struct LinkedDecks
{
    explicit LinkedDecks (double seconds = 120.0)
        : players{std::make_unique<PlayingPlayer> (seconds), std::make_unique<PlayingPlayer> (seconds)}
    {
        manager.createTurntables (2);
        for (int d = 0; d < 2; ++d)
        {
            auto& deck = *manager.decks[d];
            auto& player = *players[(size_t)d]->player;
            deck.autoLoadDefaultProgram = false;
            deck.setPlayHead (&players[0]->playHead);
            deck.prepareToPlay (PlayingPlayer::rate, PlayingPlayer::blockSize);
            deck.players.add (&player);
            deck.currentPlayer = &player;
            player.linkedDeck = &deck;
            player.setLooping (true);
            player.clip->buildCachedArray (cacheZoom);
        }
        juce::AudioBuffer<float> out (2, PlayingPlayer::blockSize), block (2, PlayingPlayer::blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 40; ++i)
        {
            out.clear();
            manager.processBlock (out, midi);
            for (auto& p : players)
            {
                block.clear();
                p->player->processBlock (block, midi);
                p->player->mixOutput (out);
            }
            manager.mixTurntables (out, midi);
        }
        manager.decks[0]->barPhase = 0.3f;
    }

    ~LinkedDecks()
    {
        for (int d = 0; d < 2; ++d)
        {
            manager.decks[d]->currentPlayer = nullptr;
            manager.decks[d]->players.clear();
            players[(size_t)d]->player->linkedDeck = nullptr;
        }
    }

    Turntable& deck (int d = 0) { return *manager.decks[d]; }

    /** Samples per entry of the clips' level caches. */
    static constexpr float cacheZoom = 256.0f;

    std::array<std::unique_ptr<PlayingPlayer>, 2> players;
    TurntableManager manager;
};
