#pragma once

#include "effects/EffectWithLFO.h"
#include "effects/ModulatedDelayLine.h"

/** The flanger (type 8, "Flanger"): the input, with the feedback return of a sixteenth of a
    bar earlier added, is written into a delay ring and read back at a centre delay of "Depth"
    swung by the LFO in opposite directions on the two channels; the wet signal is smoothed at
    the LFO's jumps, fed back, spread in stereo, sent to the goniometer queues and added to
    the dry signal: out = 0.7 (input + feedback return) + 0.7 wet. The frame applies neither
    "Enabled" nor "Mix"; an owner that embeds it calls mixToBuffer.

    processBlock_internal runs on the audio thread; the editor reads scopeLeft and scopeRight
    on the message thread. */
class FlangerProcessor : public EffectWithLFO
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
    /** "Depth" (the LFO's "Amp"), "Feedback" and "Spread". */
    static const ParameterSpec depthSpec, feedbackSpec, spreadSpec;
    /** Factor of the width of the jump corrections. */
    static constexpr double blepFactor = 8.0;
    /** Values each goniometer queue holds. */
    static constexpr int scopeSize = 1000;

    FlangerProcessor();
    ~FlangerProcessor() override;

    //==============================================================================
    // Audio thread

    /** A block longer than prepared passes unchanged; MIDI is ignored. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Flanger"; }
    /** Rings for two seconds or a bar at the current tempo, whichever is longer, and a
        sixteenth of that; the LFO prepared. Positions are kept, wrapped into the rings. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** A new FlangerUI, owned by the caller. */
    juce::Component* createNativeUI() override;

    /** The delay ring, its modulated read and the wet signal (audio thread). */
    ModulatedDelayLine line;
    /** Smooths the wet signal at the LFO's jumps (audio thread). */
    WetStepSmoother smoother;
    /** Every tenth wet sample, left and right, for the goniometer. */
    LockFreeQueue scopeLeft, scopeRight;
    /** Decimation phase of the scope feed, 0 .. 9 (audio thread). */
    int scopePhase = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerProcessor)
};
