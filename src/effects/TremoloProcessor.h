#pragma once

#include "effects/EffectWithLFO.h"

/** The tremolo (type 34, "Tremolo"): every channel is scaled by 0.5 (lfo + 1 - d), lfo the
    LFO's output (a sine times the "Depth" position d and the pan gain) and d = "Depth" / 100;
    at "Depth" 0 that is exactly 0.5, at 100 the polarity follows the LFO. While the transport
    plays, the LFO is kept aligned with the bar. The frame applies neither "Enabled" nor "Mix".

    processBlock_internal runs on the audio thread. */
class TremoloProcessor : public EffectWithLFO
{
public:
    /** Parameter indexes. */
    enum ParameterIndex
    {
        mixIndex = 0,
        depthIndex,
        freqIndex,
        warpIndex
    };
    /** "Depth" (the LFO's "Amp"). */
    static const ParameterSpec depthSpec;

    TremoloProcessor();
    ~TremoloProcessor() override;

    //==============================================================================
    // Audio thread

    /** A mono block is scaled by the left gain. MIDI is ignored. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Tremolo"; }
    void valueChanged (juce::Value&) override {}
    /** The LFO prepared for the rate and block size. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** A new TremoloUI, owned by the caller. */
    juce::Component* createNativeUI() override;

private:
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloProcessor)
};
