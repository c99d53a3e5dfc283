#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/ParallelBiquads.h"
#include "globals/SharedTransport.h"
#include "modulation_processors/FFTProcessor.h"

#include <atomic>
#include <vector>

/** The graphic equaliser (type 39 with 31 bands): a bank of band-pass filters in parallel,
    centres 20 x 10^(3i/N) Hz, each band's copy scaled by its gain and summed into the output;
    the output feeds fftProcessor for a spectrum view. With every band at 0 dB the sum is not
    unity (the skirts of neighbouring bands add).

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (it only
    hands new coefficients to the filter bank, which passes them on without a lock); the rest on
    the message thread. */
class GraphicEQProcessor : public InternalPlugin
{
public:
    /** Parameter indexes; band i is bandIndex + i. */
    enum ParameterIndex
    {
        mixIndex = 0,
        qIndex = 1,
        bandIndex = 2
    };
    /** "Q", 0.1 to 20, 5 at mid travel, 4.3189 at first, reporting 0.41771287 as its default. */
    static const ParameterSpec qSpec;

    explicit GraphicEQProcessor (int numBands = 31);
    ~GraphicEQProcessor() override;

    /** Centre of band (Hz) of numBands, limited to 20 .. 20000. */
    static float bandFrequency (int band, int numBands) noexcept;
    /** The coefficients of a band-pass at frequency and q (q limited to 0.01 .. 20, the
        frequency to 0.49 x rate). */
    static juce::IIRCoefficients designBand (float frequency, float q, double rate) noexcept;

    //==============================================================================
    // Audio thread

    /** Filters a copy of the block per band, scales it by the band gain (0 at -100 dB) and sums
        channels 0 and 1 into the block; a mono block stays mono, further channels and blocks
        longer than prepared pass unchanged. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: "Q" redesigns every band, a band gain its own band, at the design rate (none
        known: nothing, the next preparation designs). */
    void parameterValueChanged (int index, float) override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Graphic Equalizer"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    void* getPlatformSpecificData() override { return nullptr; }
    /** Stores the play head here and in the analyser. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sizes the work buffers; a new rate designs every band and clears the filter states, the
        same rate keeps both. */
    void prepareToPlay_internal (double rate, int blockSize) override;
    /** A new GraphicEQUI. */
    juce::Component* createNativeUI() override;
    void loadScene (juce::ValueTree) override {}
    void saveScene (juce::ValueTree) override {}

    int getNumBands() const noexcept { return numBands; }

    /** The analyser of the equalised output. */
    FFTProcessor fftProcessor;

private:
    /** The shared device rate, else the last prepared rate; 0 when neither is known. */
    double designRate() const noexcept;
    float currentQ() noexcept;
    void designBand (int band, float q, double rate) noexcept;

    const int numBands;
    /** Filter i is band i's band-pass, for channels 0 and 1. */
    ParallelBiquads filters;
    /** The rate, truncated, of the last preparation at a new rate. */
    int lastSampleRate = 0;
    std::atomic<double> preparedRate{0.0};
    /** Per band, the gain in dB its factor bandGains was formed from (audio thread). */
    std::vector<float> bandDecibels, bandGains;
    /** Work buffer, two channels of the prepared block size (audio thread once prepared). */
    juce::AudioBuffer<float> sumBuffer;
    juce::SharedResourcePointer<gl::SharedTransport> transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEQProcessor)
};
