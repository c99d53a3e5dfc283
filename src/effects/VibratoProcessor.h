#pragma once

#include "effects/EffectWithLFO.h"
#include "effects/ModulatedDelayLine.h"

/** The vibrato (type 35, "Vibrato"): the flanger's modulated delay line with the delayed
    signal alone as output, so the LFO bends the pitch. The centre delay is "Depth"; the LFO
    swings both channels alike; the wet signal (with its feedback return a sixteenth of a bar
    later) is spread in stereo and replaces the block. The rings follow the tempo in both
    directions. The frame applies neither "Enabled" nor "Mix".

    processBlock_internal runs on the audio thread; the editor reads scopeLeft and scopeRight
    on the message thread. */
class VibratoProcessor : public EffectWithLFO
{
public:
    /** Parameter indexes. */
    enum ParameterIndex
    {
        mixIndex = 0,
        depthIndex,
        feedbackIndex,
        freqIndex,
        warpIndex,
        spreadIndex
    };
    static const ParameterSpec depthSpec, feedbackSpec, spreadSpec;

    VibratoProcessor();
    ~VibratoProcessor() override;

    //==============================================================================
    // Audio thread

    /** A block longer than prepared passes unchanged; a mono block gets the left wet
        channel. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Vibrato"; }
    /** Rings for two seconds or a bar at the current tempo, whichever is longer, and a
        sixteenth of that; the LFO prepared. Positions are kept, wrapped into the rings. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** A new VibratoUI, owned by the caller. */
    juce::Component* createNativeUI() override;

    /** The delay ring, its modulated read and the wet signal (audio thread). */
    ModulatedDelayLine line;
    /** Every tenth output sample, left and right, for the goniometer. */
    LockFreeQueue scopeLeft, scopeRight;
    /** Decimation phase of the scope feed, 0 .. 9 (audio thread). */
    int scopePhase = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoProcessor)
};
