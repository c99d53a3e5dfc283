#pragma once

#include "core/ParameterRow.h"
#include "effects_host/EffectHostReferencers.h"
#include "turntable/Turntable.h"

#include <array>
#include <vector>

class SamplePlayer;

/** The decks, their crossfader and the "focused turntable" and "focused item" handles that
    panels bind to. Each block the manager first moves the decks (their speeds and play
    points for the linked players), and after the players have mixed into the deck buffers
    it runs every deck's frame on its buffer and sums the crossfaded decks into the output.

    Threads: construction, createTurntables, the settings and scene operations on the message
    thread; processBlock and mixTurntables on the audio thread (noexcept, allocation-free). */
class TurntableManager : public ObjectWithParamArray
{
public:
    /** Indexes of the crossfader parameters, in table order. */
    enum ParameterIndex
    {
        crossfadeIndex = 0,
        crossfadeCurveIndex,
        crossfadeOffsetIndex,
        firstCrossPointIndex,
        numParameters = firstCrossPointIndex + 3
    };

    static const ParameterSpec parameterTable[numParameters];
    /** The crossfader position each cue point holds it at while pressed. */
    static constexpr std::array<float, 3> crossPointPositions{0.0f, 0.5f, 1.0f};

    TurntableManager();
    ~TurntableManager() override;

    //==============================================================================
    // Audio thread

    /** Crossfader MIDI learn, the decks' buffers cleared to the block's length and each
        deck's motion computed. Reads only the block's length. */
    void processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept;
    /** Runs each deck's frame on its buffer, clears block and adds the decks into its first
        two channels. */
    void mixTurntables (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept;
    /** The per-sample crossfade gains of deck index for the block mixTurntables runs (null
        outside it or for a deck it does not weight). */
    const float* getCrossfadeGains (int deckIndex) const noexcept;
    /** The crossfade gain of deck 0 (I) or 1 (II) at crossfader position c. */
    static float crossfadeGain (int deckIndex, float c, float offset, float curve) noexcept;

    //==============================================================================
    // Message thread

    /** Creates n decks listed after any existing ones; each deck's host is named "Turntable "
        + its number, and "focused item" and "focused turntable" aim at deck 1's host. */
    void createTurntables (int n);
    /** Room for blocks of blockSize samples at sampleRate; the decks call it from their
        preparation. */
    void prepareToPlay (double sampleRate, int blockSize);

    /** The crossfader's MIDI maps and settings and every deck's, in the child "ttManager". */
    void saveSettings (juce::ValueTree settingsTree);
    void loadSettings (juce::ValueTree settingsTree);
    /** Every deck's scene in "turntable" + index below the child "turntableManager". */
    void saveScene (juce::ValueTree scene);
    void loadScene (juce::ValueTree scene);

    MidiParam& parameter (int index) noexcept { return *params.getUnchecked (index); }

    //==============================================================================
    /** Deck I first, deck II second. */
    juce::OwnedArray<Turntable> decks;
    /** The sample players (set by their owner). */
    juce::Array<SamplePlayer*> players;
    EffectsReferencer::Ptr focusedTurntable;
    EffectsReferencer::Ptr focusedItem;

private:
    /** The block's crossfader positions into position (crossfade curve or a held cue point). */
    void buildCrossfadePositions (int n) noexcept;

    std::vector<float> positions;
    std::array<std::vector<float>, 2> gains;
    bool gainsValid = false;
    double preparedRate = 44100.0;
    juce::MidiBuffer midiCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TurntableManager)
};
