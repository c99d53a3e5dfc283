#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/SeriesIIRFilter.h"
#include "globals/SharedTransport.h"
#include "modulation_processors/FFTProcessor.h"

#include <array>
#include <atomic>

/** The four-band tone control (type 5): a low shelf at 80 Hz, peaks at 250 Hz and 2500 Hz and
    a high shelf at 11 kHz in series on channels 0 and 1, each band's gain in dB; further
    channels pass unchanged. The equalised output feeds fftProcessor for a spectrum view.

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (it only
    hands new coefficients to the filters, whose spin locks guard them); the rest on the message
    thread. */
class MultiBandEQProcessor : public InternalPlugin
{
public:
    /** Parameter indexes; 0 is a proxy of the frame's Mix. */
    enum ParameterIndex
    {
        mixIndex = 0,
        lowIndex,
        midIndex,
        midHighIndex,
        highIndex,
        freqLowIndex,
        freqHighIndex
    };
    /** Rows for parameters 1 to 6 (the Mix proxy is made from the frame's Mix). */
    static const ParameterSpec parameterTable[6];
    static constexpr int numBands = 4;
    static constexpr int numFilteredChannels = 2;

    MultiBandEQProcessor();
    ~MultiBandEQProcessor() override;

    //==============================================================================
    // Audio thread

    /** Runs the four bands on channels 0 and 1 (channel 0 alone for a mono block), all in one
        loop, then the analyser. A non-finite output gives a silent block and clears the filter states. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: a band gain change redesigns that band at the design rate (none known: at
        the next preparation). */
    void parameterValueChanged (int index, float) override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Multi Band EQ"; }
    bool hasEditor() const override { return true; }
    void* getPlatformSpecificData() override { return nullptr; }
    /** Stores the play head here and in the analyser. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Designs every band from its current gain at rate, clears the filter states and
        prepares the analyser. */
    void prepareToPlay_internal (double rate, int blockSize) override;
    /** A new MultiBandEQ_UI. */
    juce::Component* createNativeUI() override;

    /** The coefficients of band at gainDb and rate (frequency limited to 0.49 x rate). */
    static juce::IIRCoefficients designBand (int band, float gainDb, double rate) noexcept;

    /** The analyser of the equalised output. */
    FFTProcessor fftProcessor;

private:
    /** The shared device rate, else the last prepared rate; 0 when neither is known. */
    double designRate() const noexcept;
    void designBand (int band) noexcept;

    /** filters[band][channel]: low shelf, mid peak, mid-high peak, high shelf. */
    std::array<std::array<SeriesIIRFilter, numFilteredChannels>, numBands> filters;
    std::atomic<double> preparedRate{0.0};
    juce::SharedResourcePointer<gl::SharedTransport> transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiBandEQProcessor)
};
