#pragma once

#include "effects/EffectWithLFO.h"
#include "effects/ModulatedDelayLine.h"

#include <atomic>

/** The chorus (type 15, "Chorus"): the input is written into a one-second delay ring and read
    back "Delay" milliseconds later, the read swung by the LFO (at most by the low end of the
    "Delay" range times "Depth", and always short of the write position); the wet signal is
    smoothed at the LFO's jumps and added to the dry one: out = 0.7 input + 0.7 wet. "Stereo"
    makes the LFO swing the right channel the other way. The frame applies neither "Enabled"
    nor "Mix".

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (it
    only leaves a request for the audio thread). */
class ChorusProcessor : public EffectWithLFO
{
public:
    /** Parameter indexes. */
    enum ParameterIndex
    {
        mixIndex = 0,
        freqIndex,
        delayIndex,
        depthIndex,
        stereoIndex
    };
    /** "Delay", "Depth" (the LFO's "Amp") and the "Stereo" switch. */
    static const ParameterSpec delaySpec, depthSpec, stereoSpec;
    /** Factor of the width of the jump corrections (32 x 256 equals the flanger's 8 x 1024). */
    static constexpr double blepFactor = 32.0;

    ChorusProcessor();
    ~ChorusProcessor() override;

    //==============================================================================
    // Audio thread

    /** A block longer than prepared passes unchanged; MIDI is ignored. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** A change of "Stereo": asks the audio thread to set the LFO's stereo option at its next
        block. */
    void parameterValueChanged (int index, float value) override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Chorus"; }
    /** A one-second ring; the LFO prepared. Positions are kept, wrapped into the ring. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** A new ChorusUI, owned by the caller. */
    juce::Component* createNativeUI() override;

    /** The delay ring, its modulated read and the wet signal (audio thread). */
    ModulatedDelayLine line;
    /** Smooths the wet signal at the LFO's jumps (audio thread). */
    WetStepSmoother smoother;
    /** The smoothing runs while set. */
    std::atomic<bool> blepsOn{true};

    /** What the editor's markers show, published at the end of every block for any thread to
        read: the left channel's last swing and the centre delay of the block, both in samples,
        and the length of the delay ring. */
    std::atomic<double> lastLfoLeft{0.0};
    std::atomic<double> previousDelay{0.0};
    std::atomic<int> ringLength{1};

private:
    /** The stereo option the audio thread is to set: -1 none, else 0 or 1. */
    std::atomic<int> stereoRequest{-1};
    /** The "Stereo" value the handler last saw. */
    std::atomic<int> lastStereo{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusProcessor)
};
