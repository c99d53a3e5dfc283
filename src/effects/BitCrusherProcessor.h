#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/AutoFilterProcessor.h"
#include "globals/SharedTransport.h"
#include "modulation_processors/ProcessorChangeNotice.h"
#include "realtime/LockFreeQueue.h"

#include <array>

/** The bit crusher (type 17, "BitCrusher"): quantises the signal to 2^-bits steps (truncating
    towards zero), holds every "Rate Reduction"-th sample, adds Gaussian noise (in "Noise Mode" 1
    multiplied by the crushed signal) that alone passes the embedded AutoFilter, sets the stereo
    width ("Spread") and feeds every tenth output pair to the goniometer queues.

    processBlock_internal runs on the audio thread; construction, preparation and scenes off it
    (scenes on the load worker). */
class BitCrusherProcessor : public InternalPlugin
{
public:
    /** Parameter indexes; the order is part of the interface. */
    enum ParameterIndex
    {
        enabledIndex = 0,
        mixIndex,
        noiseIndex,
        bitsIndex,
        rateReductionIndex,
        noiseModeIndex,
        filterEnabledIndex,
        filterMixIndex,
        filterFreqIndex,
        filterResIndex,
        filterLfoFreqIndex,
        filterLfoAmpIndex,
        filterWarpIndex,
        filterPhaseIndex,
        spreadIndex,
        numParameters
    };
    /** Rows of "Noise" to "Noise Mode" (indexes 2 to 5). */
    static const std::array<ParameterSpec, 4> parameterTable;
    /** The row of "Spread" (index 14). */
    static const ParameterSpec spreadSpec;
    /** Values each goniometer queue holds. */
    static constexpr int goniometerSize = 1000;
    /** Every goniometerStep-th output pair feeds the goniometer. */
    static constexpr int goniometerStep = 10;

    BitCrusherProcessor();
    ~BitCrusherProcessor() override;

    /** x truncated towards zero to a multiple of 2^-bits (bits limited to 2 .. 24). */
    static float quantise (float x, float bits) noexcept;

    //==============================================================================
    // Audio thread

    /** Passes the block unchanged while the shared device rate is 0 and for blocks longer than
        prepared. With "Noise" at -100 dB or lower no noise is added (the filter still runs). A mono block's
       second work channel copies the first; only the block's own channels (at most two) are written back. A
       non-finite output gives silence and clears the filter. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: hands a change of "Filter Freq" or "Filter Res" to the filter's own handler
        (a shared value does not call it). */
    void parameterValueChanged (int index, float value) override;
    /** A bypassed block passes unchanged. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "BitCrusher"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Stores the play head here and in the filter (which hands it on). */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Prepares the filter, then sizes the noise and work buffers (cleared). */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A BitCrusherUI for this processor. */
    juce::Component* createNativeUI() override;
    /** Restores the filter from the child "filter" (made when missing), then sends a change
        message. */
    void loadScene (juce::ValueTree tree) override;
    /** Stores the filter's state in the child "filter". */
    void saveScene (juce::ValueTree tree) override;

    /** The goniometer phase: position of the next goniometer pair in the next block (0 .. 9). */
    int getGoniometerPhase() const noexcept { return goniometerPhase; }

    //==============================================================================
    /** The filter on the noise. */
    AutoFilterProcessor filter;
    /** Output samples for the editor's goniometer (audio thread writes, message thread reads). */
    LockFreeQueue goniometerLeft, goniometerRight;

private:
    juce::AudioBuffer<float> noiseBuffer;
    int goniometerPhase = 0;
    juce::AudioBuffer<float> workBuffer;
    int maxBlock = 0;
    juce::Random random;
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    ProcessorChangeNotice changeNotice{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusherProcessor)
};
