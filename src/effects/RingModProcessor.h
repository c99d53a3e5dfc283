#pragma once

#include "core/InternalPlugin.h"
#include "effects/AutoFilterProcessor.h"
#include "effects/ChorusProcessor.h"
#include "effects/FlangerProcessor.h"
#include "modulation_processors/WaveGenProcessor.h"
#include "realtime/LockFreeQueue.h"

/** The ring modulator (type 32, "RingMod"): the input times a carrier LFO (a sine in measures,
    its right channel the inverted left), then optionally through a flanger, a chorus and a
    filter, each run through its own frame and blended by its own "Mix". The frame's "Enabled"
    and "Mix" are not read by the processing (the effect slot applies them). One sample in 16 of
    carrier plus output goes to scopeQueue.

    processBlock_internal runs on the audio thread; preparation, scenes and the editor on the
    message thread or the load worker. A scope view reads scopeQueue on the message thread. */
class RingModProcessor : public InternalPlugin
{
public:
    /** Parameter indexes. */
    enum ParameterIndex
    {
        enabledIndex = 0,
        mixIndex,
        freqIndex,
        warpIndex,
        phaseIndex,
        toneIndex,
        depthIndex,
        flangerEnableIndex,
        flangerMixIndex,
        flangerFreqIndex,
        flangerFeedbackIndex,
        chorusEnableIndex,
        chorusMixIndex,
        chorusFreqIndex,
        chorusDepthIndex,
        filterEnableIndex,
        filterMixIndex,
        filterFreqIndex,
        filterResIndex,
        numParameters
    };
    /** One scope value per this many samples. */
    static constexpr int scopeDecimation = 16;
    /** Values the scope queue holds. */
    static constexpr int scopeSize = 512;

    RingModProcessor();
    ~RingModProcessor() override;

    //==============================================================================
    // Audio thread

    /** Carrier, product, the enabled sections, scope feed. A mono block's second work channel
        copies the first and only channel 0 is written back; a block longer than prepared
        passes unchanged; a non-finite output gives silence. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "RingMod"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Stores the play head here and in the carrier and the three sections (which hand it to
        their own members). */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Prepares the filter, sizes the carrier and work buffers for maximumBlockSize, then
        prepares the carrier, the flanger and the chorus. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** A RingModUI; the caller owns it. */
    juce::Component* createNativeUI() override;
    /** Restores the carrier, flanger, chorus and filter from their children (a missing child
        leaves its member as it is), then shows "Flanger F" and "Chorus F" in the ranges of
        their loaded modes and sends a change message. */
    void loadScene (juce::ValueTree scene) override;
    /** Saves the carrier, flanger, chorus and filter as children named by their plug ids. */
    void saveScene (juce::ValueTree scene) override;

    //==============================================================================
    /** The carrier oscillator. */
    WaveGenProcessor carrier;
    /** Index of the next scope sample within the current block, 0 .. 15 (audio thread). */
    int scopePhase = 0;
    /** The "Filter" section. */
    AutoFilterProcessor filter;
    /** The "Flanger" section. */
    FlangerProcessor flanger;
    /** The "Chorus" section. */
    ChorusProcessor chorus;
    /** Carrier channel 0 plus output channel 0, one in 16 samples, for the circle scope. */
    LockFreeQueue scopeQueue;

private:
    /** Runs section through its frame and its own dry/wet blend on wet (audio thread). */
    void runSection (InternalPlugin& section, juce::AudioBuffer<float>& wet, juce::MidiBuffer& midi) noexcept;
    /** "Flanger F" and "Chorus F" take the range of their active mode again. */
    void applySectionRanges();

    /** The carrier's output of the current block; two channels. */
    juce::AudioBuffer<float> carrierBuffer;
    /** The product, processed in place by the sections; two channels. */
    juce::AudioBuffer<float> wetBuffer;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingModProcessor)
};
