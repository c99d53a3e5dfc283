#pragma once

#include "core/InternalPlugin.h"
#include "effects/CompressorProcessor.h"
#include "effects/MultiBandEQProcessor.h"
#include "globals/SharedTransport.h"

#include <array>

/** The multiband compressor (type 3, "Multiband Compressor"; built through the factory only):
    fourth-order Linkwitz-Riley crossovers at the equaliser stage's "Freq Lo" and "Freq Hi" split
    the block into a low, a mid and a high band (the low band also passes the upper crossover's
    all-pass, so the bands sum flat); each band runs through its own compressor stage, and the
    shared "Mix" sets the compressed share of every band against the same band uncompressed. The
    bands are summed into the second scratch buffer, which becomes the output. The equaliser stage
    stays out of the audio path: it only holds the crossover frequencies and the shared Mix.

    Twenty-seven parameters share their values with the stages: the three "Mix" proxies (one
    value, id "Mix"), then per band (low, mid, high) its "Threshold", "Ratio", "Attack",
    "Release", "Lookahead", "Window", "Gain" (the stage's "PostGain") and "Knee", each with an id
    of its own taken from its display name ("Lo Threshold" is LoThreshold).

    processBlock_internal runs on the audio thread; construction, preparation and scenes off it
    (scenes on the load worker); setPlayHead on any thread. */
class MBandCompressorProcessor : public InternalPlugin
{
public:
    /** Parameter indexes: the three Mix proxies, then eight per band from firstBandIndex. */
    enum ParameterIndex
    {
        loMixIndex = 0,
        midMixIndex,
        hiMixIndex,
        firstBandIndex,
        numParameters = firstBandIndex + 3 * 8
    };
    /** The bands, in parameter order. */
    enum Band
    {
        lowBand = 0,
        midBand,
        highBand,
        numBands
    };
    /** Offsets within a band's eight parameters. */
    enum BandParameter
    {
        thresholdOffset = 0,
        ratioOffset,
        attackOffset,
        releaseOffset,
        lookaheadOffset,
        windowOffset,
        gainOffset,
        kneeOffset,
        parametersPerBand
    };
    /** The stage parameter behind each band parameter, in offset order. */
    static const std::array<int, parametersPerBand> stageIndexes;

    /** The index of a band's parameter. */
    static constexpr int parameterIndex (int band, int offset) noexcept
    {
        return firstBandIndex + band * parametersPerBand + offset;
    }

    MBandCompressorProcessor();
    ~MBandCompressorProcessor() override;

    /** The crossover frequencies (lower, upper) in Hz used for "Freq Lo" and "Freq Hi" at rate:
        the upper limited to 20 Hz .. min (20 kHz, 0.49 x rate), the lower to 20 Hz .. 20 kHz and
        at most half the upper (not finite: the default 200 and 8000 Hz). */
    static std::pair<double, double> crossoverFrequencies (float freqLo, float freqHi, double rate) noexcept;

    //==============================================================================
    // Audio thread

    /** Splits, compresses and sums as above. A block with no samples is left alone; blocks
        longer than prepared pass unchanged; a mono block's second band channel copies the first
        and only channel 0 is written back. A non-finite sum gives silence and clears the
        crossovers. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: hands a band parameter's change to its stage's own handler (a shared value
        does not call it), so the stage's curve and change message follow. */
    void parameterValueChanged (int index, float value) override;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "Multiband Compressor"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Any thread: stores the play head here, in every stage and in the equaliser stage. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sizes the scratch and band buffers to 2 x maximumBlockSize, prepares the high, mid and low
        stages and the equaliser stage, designs the crossovers and clears them. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** The editor with three knobs and the banded meters. */
    juce::Component* createNativeUI() override;
    /** A band parameter whose own child the scene lacks is restored from the stage
        parameter's shared child ("Threshold", "Ratio", ...), as scenes that saved all bands
        under one key hold it. */
    void loadScene (juce::ValueTree tree) override;
    void saveScene (juce::ValueTree) override {}

    /** The compressor stage of band. */
    CompressorProcessor& getStage (int band) noexcept;
    /** The scratch buffers: 0 the input copy, 1 the sum of the bands. */
    const juce::AudioBuffer<float>& getScratchBuffer (int index) const noexcept;

    //==============================================================================
    /** The stages, in construction order. */
    CompressorProcessor highStage, midStage, lowStage;
    /** Holds "Freq Lo", "Freq Hi" and the shared Mix; not in the audio path. */
    MultiBandEQProcessor equaliser;

private:
    /** Audio thread: designs the crossovers for (lower, upper) at rate. */
    void designCrossovers (double lower, double upper, double rate) noexcept;
    void resetCrossovers() noexcept;
    /** The shared device rate, else the prepared rate (0 when neither is known). */
    double designRate() const noexcept;

    juce::AudioBuffer<float> firstScratch, secondScratch;
    std::array<juce::AudioBuffer<float>, numBands> bandBuffers;

    /** One channel's crossover: the lower split (two low-passes, two high-passes), the upper
        split of the rest (two low-passes, two high-passes) and the low band's all-pass. */
    struct Crossover
    {
        std::array<juce::IIRFilter, 2> lowerLowPass, lowerHighPass, upperLowPass, upperHighPass;
        juce::IIRFilter lowAllPass;
    };
    std::array<Crossover, 2> crossovers;
    /** The frequencies and rate of the current design (0: none). */
    double designedLower = 0.0, designedUpper = 0.0, designedRate = 0.0;
    double preparedRate = 0.0;
    float previousMix = 1.0f;
    int maxBlock = 0;
    juce::SharedResourcePointer<gl::SharedTransport> transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MBandCompressorProcessor)
};
