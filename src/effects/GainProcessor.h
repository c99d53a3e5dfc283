#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"

/** The gain effect (type 40): one "Gain" parameter in dB applied to the block, each change of
    gain spread linearly over one block. InternalPlugin::CreatePluginInstance builds it: the
    constructor only makes the stereo buses; the factory sets the type and the parameter.

    processBlock_internal runs on the audio thread (no allocation); everything else on the
    message thread. */
class GainProcessor : public InternalPlugin
{
public:
    /** Indexes of the parameters the factory adds from parameterTable. */
    enum ParameterIndex
    {
        gainIndex = 0
    };
    /** "Gain", -100 to +24 dB, 0 dB at mid travel, which is also its default; the value
        starts at 0 dB. */
    static const ParameterSpec parameterTable[1];

    GainProcessor();
    ~GainProcessor() override;

    const juce::String getName() const override { return "Gain"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    void* getPlatformSpecificData() override { return nullptr; }
    void prepareToPlay_internal (double, int) override {}
    /** Audio thread: ramps from previousGain to this block's gain. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    void valueChanged (juce::Value&) override {}
    /** A new GainUI for this processor. */
    juce::Component* createNativeUI() override;
    void loadScene (juce::ValueTree) override {}
    void saveScene (juce::ValueTree) override {}

    /** The linear gain reached at the end of the previous block (audio thread only). */
    double previousGain = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};
