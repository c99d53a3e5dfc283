#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/AutoFilterProcessor.h"
#include "effects/CombAllPassReverb.h"

#include <atomic>

/** The algorithmic reverb (type 10, "Reverb"): a copy of the block runs through an AutoFilter,
    juce::Reverb's reverb (CombAllPassReverb, fully wet) and a pre-delay ring, and is added to the input:
    out = 0.66 input + 0.33 delayed reverb, whatever "Mix" says (the effect slot applies it).

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (it only
    leaves a new parameter record for the audio thread); the rest on the message thread. */
class ReverbProcessor : public InternalPlugin
{
public:
    /** Parameter indexes. */
    enum ParameterIndex
    {
        mixIndex = 0,
        preDelayIndex,
        sizeIndex,
        dampingIndex,
        widthIndex,
        freezeIndex
    };
    /** Rows of "PreDelay" to "Freeze", in index order. */
    static const ParameterSpec parameterTable[5];
    /** Gain of the input in the output. */
    static constexpr float dryGain = 0.66f;
    /** Gain of the delayed reverb in the output. */
    static constexpr float wetGain = 0.33f;
    /** Shortest pre-delay ring, in seconds. */
    static constexpr double ringSeconds = 0.5;
    /** Longest pre-delay, in seconds (the top of "PreDelay"). */
    static constexpr double maximumPreDelaySeconds = 0.2;

    ReverbProcessor();
    ~ReverbProcessor() override;

    /** The reverb's record for the given parameter values (percent for size, damping and width,
        0 to 1 for freeze): each limited to 0 to 1, fully wet. */
    static juce::Reverb::Parameters parametersFor (float sizePercent, float dampingPercent,
                                                   float widthPercent, float freeze) noexcept;

    //==============================================================================
    // Audio thread

    /** Takes a pending parameter record, then filter, reverb, pre-delay and mix. A mono block's
        second wet channel copies the first. Blocks longer than prepared pass unchanged. A
        non-finite sample in the output silences the block and restarts the wet path from
        silence. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: a change of "Size", "Damping", "Width" or "Freeze" leaves a new record for the
        next block. */
    void parameterValueChanged (int index, float value) override;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "Reverb"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Stores the play head here and in the filter (which hands it on). */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Tells the reverb the rate, sizes the wet buffer and the pre-delay ring (cleared) and
        prepares the filter. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A new Reverb_Editor, owned by the caller. */
    juce::Component* createNativeUI() override;
    /** Restores the filter from its child (none: the filter stays as it is). */
    void loadScene (juce::ValueTree tree) override;
    /** Stores the filter's state. */
    void saveScene (juce::ValueTree tree) override;

    /** The record the reverb runs with; read it only while no block runs. */
    const juce::Reverb::Parameters& getReverbParameters() const noexcept { return reverb.getParameters(); }
    /** Length of the pre-delay ring in samples. */
    int getRingLength() const noexcept { return preDelayBuffer.getNumSamples(); }

    //==============================================================================
    /** The filter on the wet path. */
    AutoFilterProcessor filter;

private:
    /** The record for the current parameter values. */
    juce::Reverb::Parameters currentParameters() const noexcept;
    /** Audio thread: silence in the ring, the reverb and the filter. */
    void restartWetPath() noexcept;

    CombAllPassReverb reverb;
    /** Wet copy of the block; 2 x the prepared block. */
    juce::AudioBuffer<float> wetBuffer;
    /** The pre-delay ring, 2 channels. */
    juce::AudioBuffer<float> preDelayBuffer;
    int preDelayWritePos = 0;

    /** The values parameterValueChanged left for the audio thread (percent; freeze 0 to 1). */
    std::atomic<float> pendingSize{50.0f}, pendingDamping{50.0f}, pendingWidth{50.0f}, pendingFreeze{0.0f};
    /** Set when a pending record waits. */
    std::atomic<bool> parametersPending{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbProcessor)
};
