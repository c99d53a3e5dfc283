#pragma once

#include "core/InternalPlugin.h"
#include "dsp_filters/Cascade.h"
#include "effects/DynFilterProcessor.h"
#include "modulation_processors/FFTProcessor.h"

#include <array>

/** The Parametric EQ (type 6, built by the factory only): four Dynamic Filter bands in series,
    each a fixed order-2 Butterworth shelf (low shelf, two band shelves, high shelf) gliding over
    50 samples, then an analyser. Each band's handle pair is its "Freq" and "Gain". The twelve
    parameters "p0" to "p11" carry names and values for the host and presets but drive nothing;
    the bands' own settings travel in the scene.

    processBlock_internal runs on the audio thread; the rest off it. */
class ParametricEQProcessor : public InternalPlugin
{
public:
    static constexpr int numBands = 4;
    static constexpr int numParameters = 12;
    /** Samples over which a band glides to a parameter change. */
    static constexpr int bandTransitionSamples = 50;
    /** The bands' design rate until the first preparation. */
    static constexpr double initialRate = 44100.0;
    /** The bands' gain (dB) after construction. */
    static constexpr float restingGainDb = 0.01f;
    /** Each band's "Freq" position after construction. */
    static constexpr float initialFreqPositions[numBands] = {0.1f, 0.3f, 0.5f, 0.8f};

    ParametricEQProcessor();
    ~ParametricEQProcessor() override;

    /** The bands in order, then the analyser. Audio thread. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Stage histories per channel the one-pass run can set back. */
    static constexpr int maxHeldStages = 32;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "Parametric EQ"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Stores the play head here, in every band and in the analyser. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Prepares the analyser and every band. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A new ParaEQControls. */
    juce::Component* createNativeUI() override;
    /** Restores each band from its child "band0" to "band3". */
    void loadScene (juce::ValueTree tree) override;
    /** Stores each band's state in a child "band0" to "band3". */
    void saveScene (juce::ValueTree tree) override;

    /** The bands, in processing order. */
    std::array<DynFilterProcessor, numBands> bands;
    /** The analyser of the equalised output, fed only while a view of it exists. */
    FFTProcessor fftProcessor;

private:
    static juce::Identifier bandKey (int band);
    /** Audio thread: the bands that filter the block, when none is gliding, in one pass over a
        stereo block; false, leaving block and bands as they were, where each band must run on
        its own (a mono block, a glide, a band's non-finite output, which it alone clears). */
    bool processBandsInOnePass (juce::AudioBuffer<float>& block) noexcept;

    /** The block's input and the bands' histories before a one-pass run. */
    juce::AudioBuffer<float> heldInput;
    std::array<Dsp::DirectFormI, 2 * maxHeldStages> heldRecords{};
    std::array<double, 2 * numBands> heldGuards{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricEQProcessor)
};
