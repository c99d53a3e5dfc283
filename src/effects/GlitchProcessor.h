#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/AutoFilterProcessor.h"
#include "effects/BarOverview.h"
#include "effects/GrowingStereoBuffer.h"
#include "modulation/ProbabilitySequencer.h"

#include <atomic>

/** The glitch machine (type 11, "Glitch Machine"): records its input into a bar-long buffer at
    the shared transport's position; at every change of sixteenth a draw against the probability
    of the step the block began in may start a slice at that step's start, "Length" long, played
    "Repeats" times, each pass "Decay" dB quieter. A slice may be reversed and transposed by
    chance, its rate drifting back towards normal speed by "Pitch Ramp". The slices pass a band
    pass, "Wet" and the processor's own channel strip (volume, "Pan") and are added to the input
    scaled by "Dry".

    processBlock_internal runs on the audio thread. What views read (slice bounds, read
    position, levels, the bar's overview) is published as atomics; the editor writes the step
    probabilities (atomics). Preparation and scenes off the audio thread. */
class GlitchProcessor : public InternalPlugin
{
public:
    /** Parameter indexes; the embedded filter's eight follow from filterIndex. */
    enum ParameterIndex
    {
        enabledIndex = 0,
        dryIndex,
        wetIndex,
        lengthIndex,
        repeatsIndex,
        decayIndex,
        panIndex,
        reverseChanceIndex,
        pitchChanceIndex,
        pitchShiftIndex,
        pitchRampIndex,
        filterIndex,
        numParameters = filterIndex + 8
    };
    /** The index of the proxy of the filter's parameter k (an AutoFilterProcessor index). */
    static constexpr int filterParameter (int k) noexcept { return (int)filterIndex + k; }
    /** Rows of the parameters with a value of their own, in index order ("Length" and "Pitch
        Shift" as their unquantised set; their beat and pitch sets are set up in code). */
    static const ParameterSpec dryRow, wetRow, lengthRow, repeatsRow, decayRow, reverseChanceRow,
        pitchChanceRow, pitchShiftRow, pitchRampRow;
    /** The shortest bar in which slices start. */
    static constexpr int minimumBarSamples = 16;
    /** The longest bar recorded, in seconds at the prepared rate. */
    static constexpr double maxBarSeconds = 32.0;

    GlitchProcessor();
    ~GlitchProcessor() override;

    //==============================================================================
    // Audio thread

    /** Records, starts and plays slices, filters them and mixes them into the dry input. Blocks
        longer than prepared pass unchanged. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Glitch Machine"; }
    void releaseResources() override {}
    /** The current slice's length times "Repeats" in seconds (0 without a device rate). */
    double getTailLengthSeconds() const override;
    bool hasEditor() const override { return true; }
    /** Stores the play head here, in the filter, its LFO and its analyser. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sizes the bar for at least 2 s (or the current bar) and the wet block, prepares the filter. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** A GlitchMachineUI for this processor. */
    juce::Component* createNativeUI() override;
    /** Restores the filter from its child, then the step probabilities. */
    void loadScene (juce::ValueTree scene) override;
    /** Writes the filter's state as a child and the step probabilities as "prob0" .. "prob15". */
    void saveScene (juce::ValueTree scene) override;

    //==============================================================================
    /** The filter of the slices (a band pass with 0 dB peak gain). */
    AutoFilterProcessor filter;
    /** The step pattern, its generator and the step of the slice that plays (-1: none). */
    ProbabilitySequencer sequencer;
    /** The recording of the last bar (audio thread). */
    GrowingStereoBuffer barBuffer;
    /** The recorded bar as views see it. */
    BarOverview barOverview;
    /** Slice bounds and read position in the bar and the bar's length, as the audio thread last
        left them. */
    std::atomic<int> sliceStart{0}, sliceEnd{0}, shownBarLength{0};
    std::atomic<double> readPosition{0.0};
    /** Levels of the slices after the strip and of the dry input (RMS, falling over about 250 ms). */
    std::atomic<float> wetLevelLeft{0.0f}, wetLevelRight{0.0f}, inputLevelLeft{0.0f}, inputLevelRight{0.0f};

private:
    /** One slice's play state (audio thread). */
    struct Slice
    {
        int start = 0, end = 0;
        int repeatCount = 0;
        double position = 0.0;
        /** Bar samples read in this pass, and the pass's length. */
        double travelled = 0.0, passLength = 1.0;
        float playRate = 1.0f, baseRate = 1.0f;
    };

    /** The parameter at index, limited to lo .. hi; fallback when it is not a number. */
    float boundedValue (int index, float lo, float hi, float fallback) const noexcept;
    /** The normalised position of a "%" parameter, 0 .. 1. */
    float chanceOf (int index) const noexcept;
    void startSlice (int step, double barSamples, int barLength) noexcept;
    /** Wet sample i of n (the pass gain, the ramped rate, the pass end and the read). */
    void playSample (juce::AudioBuffer<float>& wet, int i, int n, double barSamples, int barLength) noexcept;
    /** Smoothed RMS levels of channels 0 and 1 of b into left and right. */
    void measureLevels (const juce::AudioBuffer<float>& b, std::atomic<float>& left,
                        std::atomic<float>& right) noexcept;

    /** Parameter values read once per block, and the gain of the pass that plays. */
    struct BlockSettings
    {
        float decay = 0.2f, length = 0.5f;
        double ramp = 0.5;
        int repeats = 8;
        float passGain = 1.0f;
    };
    /** The gain of a pass after repeatCount passes at settings.decay dB each. */
    float passGain (int repeatCount) const noexcept;

    Slice slice;
    BlockSettings settings;
    /** The rate computed last in the current block. */
    float lastRate = 1.0f;
    bool playedThisBlock = false;
    /** For the reverse and pitch draws. */
    juce::Random random;
    float lastDryGain = 0.0f, lastWetGain = 0.0f;
    juce::AudioBuffer<float> wetStorage;
    /** The filter's copy of the block's MIDI, reserved in preparation. */
    juce::MidiBuffer filterMidi;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchProcessor)
};
