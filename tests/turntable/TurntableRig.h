#pragma once

#include "sampler/SamplePlayer.h"
#include "support/MessageRecorder.h"
#include "support/ProcessorHarness.h"
#include "turntable/TurntableManager.h"

#include <memory>
#include <vector>

namespace gltest
{
/** A manager with two prepared decks and sixteen prepared players listed by both, run in the
    main processor's order: the manager's block, every player's block and mix, then the
    manager's mix. Messages to the user are kept in messages. */
class TurntableRig : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        manager.createTurntables (2);
        for (int i = 0; i < Turntable::numPlayers; ++i)
        {
            auto& p = *players.emplace_back (std::make_unique<SamplePlayer>());
            p.autoLoadDefaultProgram = false;
            p.setIndex (i);
            prepare (p);
            manager.players.add (&p);
        }
        for (auto* deck : manager.decks)
        {
            deck->players = manager.players;
            deck->currentPlayer = manager.players[0];
            prepare (*deck);
        }
    }

    Turntable& deck (int i) { return *manager.decks[i]; }

    /** Player i linked to deck d, playing a 100000-sample loop synced to one bar of a running
        120 BPM 4/4 master. */
    SamplePlayer& startLinkedLoop (int i, int d = 0)
    {
        clock.setTransport (120.0, 4, 0.0, true);
        auto& p = *players[(size_t)i];
        p.linkedDeck = &deck (d);
        p.clip->buffer.setSize (2, 100000);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (p.clip->buffer.getWritePointer (c), 0.5f, 100000);
        p.setLooping (true);
        p.parameter (SamplePlayer::syncedLengthIndex).setPlainValue (1.0f);
        p.play (0);
        return p;
    }

    /** One block of the whole mix into out. */
    void runBlock (juce::AudioBuffer<float>& out)
    {
        juce::MidiBuffer midi;
        runBlock (out, midi);
    }

    /** One block of the whole mix into out, with midi for the manager, the players and the decks. */
    void runBlock (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi)
    {
        out.clear();
        manager.processBlock (out, midi);
        for (auto& p : players)
        {
            playerBuffer.clear();
            p->processBlock (playerBuffer, midi);
            p->mixOutput (out);
        }
        manager.mixTurntables (out, midi);
    }

    void runBlocks (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            runBlock (output);
    }

    TurntableManager manager;
    std::vector<std::unique_ptr<SamplePlayer>> players;
    juce::AudioBuffer<float> playerBuffer{2, blockSize}, output{2, blockSize};
    MessageRecorder messages;
};
} // namespace gltest
