#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/CompressorProcessor.h"
#include "effects/MultiBandEQProcessor.h"
#include "effects/SeriesIIRFilter.h"
#include "modulation_blocks/ChebychevShaper.h"
#include "realtime/LockFreeQueue.h"

#include <array>

/** The overdrive (type 18, "Overdrive 5"): the input is driven by "Pre Gain", bent by a power
    curve ("Fatten") and soft-clipped; four oversampled shapers add the second to fifth harmonics
    ("Dist B" to "Dist E"), which pass a 5 Hz high-pass and the soft clip; the sum runs through
    the embedded equaliser and compressor and the output "Gain":
    out = Gain x Comp (EQ (S (F (g x)) + S (HP5 (sum a_k T_k (S (F (g x))))))).
    Every tenth output sample (mono sum) goes to scopeQueue.

    processBlock_internal runs on the audio thread; construction, preparation and scenes off it
    (scenes on the load worker). */
class OverdriveProcessor : public InternalPlugin
{
public:
    /** Parameter indexes; the order is part of the interface. */
    enum ParameterIndex
    {
        enabledIndex = 0,
        mixIndex,
        preGainIndex,
        fattenIndex,
        distBIndex,
        distCIndex,
        distDIndex,
        distEIndex,
        loIndex,
        midIndex,
        midHiIndex,
        hiIndex,
        thresholdIndex,
        ratioIndex,
        gainIndex,
        numParameters
    };
    /** Rows of "Pre Gain" to "Dist E" (indexes 2 to 7). */
    static const std::array<ParameterSpec, 6> parameterTable;
    /** The row of "Gain" (index 14). */
    static const ParameterSpec gainSpec;
    /** Harmonic shapers, orders 2 to 5. */
    static constexpr int numShapers = 4;
    /** Every scopeStep-th output sample feeds the scope. */
    static constexpr int scopeStep = 10;
    /** Corner of the high-pass on the harmonics, Hz. */
    static constexpr double dcCutoff = 5.0;

    OverdriveProcessor();
    ~OverdriveProcessor() override;

    /** The power-curve exponent 1 / (1 + 2 p) for the normalised "Fatten" position p (limited
        to 0 .. 1; not finite counts as 0). */
    static float fattenExponent (float position) noexcept;

    //==============================================================================
    // Audio thread

    /** The chain above on a work copy of channels 0 and 1 (a mono block's second work channel
        copies the first); only the block's own channels are written back, further channels
        pass unchanged. Blocks longer than prepared pass unchanged. A non-finite drive signal
        gives silence and clears the shapers and the high-pass. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: hands a change of the equaliser's or the compressor's proxies to that member's
        own handler (a shared value does not call it). */
    void parameterValueChanged (int index, float value) override;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "Overdrive 5"; }
    bool hasEditor() const override { return true; }
    /** Stores the play head here, in the compressor (and its detector) and in the equaliser. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sizes the work buffers and the shapers, prepares the compressor and the equaliser and
        designs the 5 Hz high-pass at rate. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A new OverdriveUI; the caller owns it. */
    juce::Component* createNativeUI() override;
    /** Restores the compressor and the equaliser from their children, then gives "Pre Gain"
        back its units, range, centre and reported default. */
    void loadScene (juce::ValueTree tree) override;
    /** Stores the compressor's and the equaliser's states. */
    void saveScene (juce::ValueTree tree) override;

    /** The scope phase: position of the next scope sample in the next block (0 .. 9). */
    int getScopePhase() const noexcept { return scopePhase; }

    //==============================================================================
    /** Mono output samples for the editor's scope (audio thread writes, message thread reads). */
    LockFreeQueue scopeQueue;
    /** The shapers of orders 2, 3, 4 and 5. */
    std::array<ChebyshevWaveShaper, numShapers> shapers;
    /** The embedded compressor. */
    CompressorProcessor compressor;
    /** The embedded equaliser. */
    MultiBandEQProcessor equaliser;

private:
    /** Audio thread: clears the shapers' and the high-pass's memory. */
    void clearHarmonicsState() noexcept;

    int scopePhase = 0;
    juce::AudioBuffer<float> shaperBuffer, harmonicsBuffer, driveBuffer;
    /** The 5 Hz high-pass on the harmonics, one filter per channel. */
    std::array<std::array<SeriesIIRFilter, 2>, 1> dcFilters;
    int maxBlock = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverdriveProcessor)
};
