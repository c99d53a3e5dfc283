#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class SamplePlayer;

/** What a sample player needs of the deck it is linked to. The decks sit above the sampler,
    so the deck implements this interface and the player only knows it.

    The speed, touch, friction and buffer accessors run on the audio thread, after the deck
    has computed the block's speeds and before it mixes its buffer; they allocate nothing.
    makeCurrentPlayer runs on the message thread. */
class SamplePlayerDeck
{
public:
    virtual ~SamplePlayerDeck() = default;

    /** The deck's per-sample speeds of the current block; numSpeeds receives their number. */
    virtual const float* getBlockSpeeds (int& numSpeeds) const noexcept = 0;
    /** The same speeds for rewriting in place (the live stream's catch-up); none here. */
    virtual float* getBlockSpeedsForWriting (int& numSpeeds) noexcept
    {
        numSpeeds = 0;
        return nullptr;
    }
    /** The deck's "Touch" is on (the platter is held). */
    virtual bool isTouched() const noexcept = 0;
    /** The deck's "Friction", normalised 0 .. 1. */
    virtual float getFriction() const noexcept = 0;
    /** The deck's two-channel buffer into which its linked players mix. */
    virtual juce::AudioBuffer<float>& getDeckBuffer() noexcept = 0;
    /** The deck's index among the decks. */
    virtual int getDeckIndex() const noexcept = 0;
    /** Makes player the deck's current player and sends the deck's change message. */
    virtual void makeCurrentPlayer (SamplePlayer& player) = 0;
};
