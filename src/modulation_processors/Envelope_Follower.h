#pragma once

#include "realtime/LockFreeQueue.h"
#include "core/InternalPlugin.h"
#include "modulation_envelope/ADSR_Generator.h"
#include "modulation_processors/ProcessorChangeNotice.h"

/** The envelope follower (type 1, "Envelope Follower"): measures each block's level, gates
    its envelope with the level against "Threshold" and advances the envelope once per block;
    the envelope value is the follower's output for its owners. The audio passes unchanged.

    Threads: processBlock_internal runs on the audio thread and allocates nothing.
    parameterValueChanged runs on the thread that changed the parameter. The queues carry one
    value per block to one reader on the message thread. */
class EnvFollowerProcessor : public InternalPlugin
{
public:
    /** Parameter indices. */
    enum ParameterIndex
    {
        modeIndex = 0,
        thresholdIndex = 1,
        attackIndex = 2,
        decayIndex = 3,
        sustainIndex = 4,
        releaseIndex = 5,
        attackSlopeIndex = 6,
        releaseSlopeIndex = 7
    };

    EnvFollowerProcessor();
    ~EnvFollowerProcessor() override;

    const juce::String getName() const override { return "Envelope Follower"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }

    /** Two inputs and two outputs at rate and blockSize; the envelope takes the rate. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** Measure, gate, advance and publish. Audio thread. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** "Attack" and "Release" recompute their smoothing coefficient at the shared device
        rate (nothing while it is 0); then a change message. Any thread. */
    void parameterValueChanged (int index, float value) override;
    /** A new editor: the envelope history over one knob per parameter. */
    juce::Component* createNativeUI() override;
    /** The parameters travel with the framework's state; nothing of its own. */
    void loadScene (juce::ValueTree) override {}
    void saveScene (juce::ValueTree) override {}

    //==============================================================================
    /** The envelope value per channel after the last block (both the same); written by the
        audio thread, read by owners and the editor. */
    std::atomic<double> channelEnvelope[2]{0.0, 0.0};
    /** Filled by owners that run a detector of their own; not used by the follower. */
    juce::Array<float> channelBuffers[2];
    /** One-pole smoothing coefficients for owners' detectors. */
    std::atomic<double> attackCoefficient{0.774};
    std::atomic<double> releaseCoefficient{0.999};
    /** State of an owner's detector. */
    double detectorState = 0.0;
    /** The measured level in dB, one value per block. */
    LockFreeQueue levelQueue;
    /** The envelope value, one value per block. */
    LockFreeQueue envelopeQueue;
    /** The envelope the level gates. */
    ADSR_Generator generator;
    /** RMS of channels 0 and 1 in the last block that had them. */
    float channelRms[2] = {0.0f, 0.0f};

private:
    /** Resynchronises a silent envelope that is not attacking to idle. */
    void resyncSilentEnvelope() noexcept;

    ProcessorChangeNotice changeNotice{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerProcessor)
};
