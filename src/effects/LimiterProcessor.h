#pragma once

#include "effects/CompressorProcessor.h"

/** The limiter (type 16, "Limiter"): three compressor stages run on the block one after another,
    a compressor with a limiting preset, then a gate, then an expander. Its fourteen parameters
    share their values with the stages' main controls, so presets and scenes restore the stages
    through them; the stages' other settings keep their construction values.

    processBlock_internal runs on the audio thread; construction and preparation on the message
    thread; setPlayHead on any thread. */
class LimiterProcessor : public InternalPlugin
{
public:
    /** Parameter indexes. */
    enum ParameterIndex
    {
        pregainIndex = 0,
        compThresholdIndex,
        compRatioIndex,
        compAttackIndex,
        compReleaseIndex,
        expThresholdIndex,
        expRatioIndex,
        expAttackIndex,
        expReleaseIndex,
        gateThresholdIndex,
        gateRatioIndex,
        gateAttackIndex,
        gateReleaseIndex,
        postGainIndex,
        numParameters
    };
    /** One value of the compressor stage's limiting preset (plain, in the stage's units). */
    struct PresetValue
    {
        int stageIndex;
        float value;
    };
    /** The limiting preset, in the order it is written. */
    static const std::array<PresetValue, 9> compressorPreset;

    LimiterProcessor();
    ~LimiterProcessor() override;

    //==============================================================================
    // Audio thread

    /** With "Enabled" at 0 the block passes untouched; else compressor, gate and expander stage
        run on it in place. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Limiter"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Any thread: stores the play head here and in every stage. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Stereo at this rate and block size; the stages prepared in declaration order. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A new LimiterUI, owned by the caller. */
    juce::Component* createNativeUI() override;

    /** The stages, in declaration order (the chain runs compressor, gate, expander). */
    CompressorProcessor compressorStage, expanderStage, gateStage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterProcessor)
};
