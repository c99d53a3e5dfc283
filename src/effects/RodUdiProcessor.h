#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/AutoFilterProcessor.h"
#include "globals/SharedTransport.h"
#include "modulation_processors/Envelope_Follower.h"
#include "modulation_processors/ProcessorChangeNotice.h"

/** RodUdi (type 20), the envelope-modulated filter: an envelope follower listens to the input and
    its envelope moves an AutoFilter's cutoff, resonance, mix and LFO, each by its own signed depth.
    Both members run through their own frames on a work copy of the block; their parameters are
    exposed here as proxies and named links.

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (the mode's
    name and the enabled flags are carried to the message thread); the rest off the audio thread. */
class RodUdiProcessor : public InternalPlugin
{
public:
    enum ParameterIndex
    {
        mixIndex = 0,
        modeIndex,
        thresholdIndex,
        attackIndex,
        decayIndex,
        sustainIndex,
        releaseIndex,
        attackSlopeIndex,
        releaseSlopeIndex,
        mixModIndex,
        freqModIndex,
        resModIndex,
        lfoFreqModIndex,
        lfoAmpModIndex,
        baseIndex,
        resIndex,
        lfoFreqIndex,
        lfoAmpIndex,
        lfoWarpIndex,
        lfoPhaseIndex
    };
    /** Rows of the five depths (-100 to 100 %, reporting 0 % as their default). */
    static const ParameterSpec depthTable[5];
    /** Envelope values below this count as none. */
    static constexpr double envelopeFloor = 0.0001;
    /** Cutoff offsets below this are none. */
    static constexpr double offsetFloor = 1e-5;

    RodUdiProcessor();
    ~RodUdiProcessor() override;

    /** The filter's offset for a "Freq Mod" depth (%) and envelope e: 2 x depth / 100 x e, exactly 0
        when |depth / 100 x e| is below offsetFloor. */
    static float offsetFor (float freqModPercent, double envelope) noexcept;

    //==============================================================================
    // Audio thread

    /** Follower, modulation, filter, on a work copy of channels 0 and 1. Passes the block
        unchanged without a device rate, for an empty block and for blocks longer than prepared. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: the mode sets the envelope's decay stage at once and carries its name and the
        enabled flags of "Decay" and "Sustain" to the message thread; then a change message. */
    void parameterValueChanged (int index, float value) override;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "RodUdi"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Stores the play head here and in both members (the filter hands it on). */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sizes the work buffer and prepares both members. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A new RodUdiUI. */
    juce::Component* createNativeUI() override;
    /** Restores both members from their children, then re-applies the ranges of "Freq Mod",
        "Base" and "Threshold" (keeping the restored threshold). */
    void loadScene (juce::ValueTree tree) override;
    /** Stores the filter's state, then the follower's. */
    void saveScene (juce::ValueTree tree) override;

    //==============================================================================
    /** Copy of the block the members process; sized in preparation. */
    juce::AudioBuffer<float> workBuffer;
    /** Measures the input and produces the envelope. */
    EnvFollowerProcessor follower;
    /** The modulated filter. */
    AutoFilterProcessor filter;

private:
    /** Message thread: the mode's shown name and the enabled flags follow its value. */
    class ModeNotice : public MessageThreadCarrier::Client
    {
    public:
        explicit ModeNotice (RodUdiProcessor& p) : owner (p) {}
        void handleCarriedWork (juce::uint32) override { owner.showMode(); }

    private:
        RodUdiProcessor& owner;
    };

    bool triggerMode() const noexcept;
    void showMode();
    /** The ranges "Freq Mod", "Base" and "Threshold" take after a scene. */
    void applyRanges();

    juce::SharedResourcePointer<gl::SharedTransport> transport;
    ProcessorChangeNotice changeNotice{*this};
    ModeNotice modeNotice{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RodUdiProcessor)
};
