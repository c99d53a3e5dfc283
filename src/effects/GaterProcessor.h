#pragma once

#include "core/InternalPlugin.h"
#include "modulation/ProbabilitySequencer.h"
#include "modulation_envelope/ADSR_Generator.h"

/** The chance gate (type 29, "Chance Gate"): at every change of sixteenth of the shared
    transport a draw against that step's probability either restarts the attack of an envelope
    or releases it; once per block the envelope's level becomes the processor's channel-strip
    volume (its whole range, -80 to +6 dB), which the block passes through.

    processBlock_internal runs on the audio thread; the editor writes the step probabilities
    from the message thread (atomics); preparation and scenes off the audio thread. */
class GaterProcessor : public InternalPlugin
{
public:
    /** Parameter indexes: proxies of the envelope's "Attack" and "Release". */
    enum ParameterIndex
    {
        attackIndex = 0,
        releaseIndex
    };

    GaterProcessor();
    ~GaterProcessor() override;

    //==============================================================================
    // Audio thread

    /** Draws at a step change, advances the envelope by the block and applies it as the
        channel strip's volume. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Chance Gate"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Stores the play head and asks it for the position (nothing for a null one). */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** The GaterMachineUI. */
    juce::Component* createNativeUI() override;
    /** The step probabilities from "prob0" .. "prob15" (a missing key reads 0). */
    void loadScene (juce::ValueTree scene) override;
    /** Writes "prob0" .. "prob15". */
    void saveScene (juce::ValueTree scene) override;

    //==============================================================================
    /** The step pattern, its generator and the step that last opened the gate. */
    ProbabilitySequencer sequencer;
    /** The gate's envelope; its decay stage is off. */
    ADSR_Generator envelope;
    /** The step of the previous block's position, -1 where it had none (a negative or unknown
        position); noStepYet before the first block, so the first block at a valid step draws
        (audio thread). */
    static constexpr int noStepYet = -2;
    int lastStep = noStepYet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GaterProcessor)
};
