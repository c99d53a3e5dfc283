#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/AutoFilterProcessor.h"
#include "modulation_processors/ProcessorChangeNotice.h"

#include <atomic>

/** The delay (type 4, "Delay"): two lines run side by side on the same input. Each writes the
    block into a 10-second ring, reads it back "Time" plus "Offset" later (a change of "Time"
    crossfades over one block), feeds the unfiltered read back by "Feedback", runs it through its
    own swept band pass and adds it, summed to mono and panned, to the dry signal scaled by "Dry".
    Times are in measures by default and follow the master tempo. The frame's "Enabled" and "Mix"
    are not read by the processing.

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (it may
    recompute the delay times there); preparation, scenes and the editor on the message thread or
    the load worker. */
class DelayProcessor : public InternalPlugin
{
public:
    /** Indexes of the shared parameters; line n's nine follow at lineParameter (n, k). */
    enum ParameterIndex
    {
        enabledIndex = 0,
        wetIndex,
        dryIndex,
        firstLineIndex
    };
    /** Position of a line parameter within its line's nine. */
    enum LineParameter
    {
        gainParameter = 0,
        feedbackParameter,
        timeParameter,
        offsetParameter,
        panParameter,
        sweepParameter,
        resParameter,
        lfoFreqParameter,
        lfoAmpParameter,
        parametersPerLine
    };
    static constexpr int numLines = 2;
    /** The index of parameter k of line (0 for line 1). */
    static constexpr int lineParameter (int line, int k) noexcept
    {
        return firstLineIndex + parametersPerLine * line + k;
    }

    /** "Wet" and "Dry": -80 to 0 dB at 0 dB. */
    static const ParameterSpec wetSpec, drySpec;
    /** Length of each line's ring. */
    static constexpr double ringSeconds = 10.0;
    /** Wall-clock time between two blocks after which both lines are emptied. */
    static constexpr juce::int64 gapMs = 500;
    /** Below this line level (line gain times wet gain) the line is skipped for the block. */
    static constexpr double skipLevel = 1e-5;
    /** Channel-0 RMS above which the block and the lines are cleared. */
    static constexpr double safetyRms = 50.0;

    /** Milliseconds of wall-clock time; the processor's clock may be replaced for tests. */
    using Clock = juce::int64 (*)() noexcept;
    static juce::int64 wallClockMs() noexcept;

    /** One line: its ring, its read of the current block and its filter. The filter's
        parameters are shown as the line's Sweep, Res, LFO F and LFO Amt. */
    struct DelayLine
    {
        DelayLine();

        /** The band pass run on the line output only. */
        AutoFilterProcessor filter;
        /** Feedback gain at the end of the previous block (audio thread). */
        float feedbackGain = 0.0f;
        /** Delay time and offset in samples, written by recalculateDelayTimes on any thread and
            read once per block. */
        std::atomic<double> delaySamples{1000.0}, offsetSamples{0.0};
        /** Delay time used in the previous block (audio thread). */
        double previousDelaySamples = 1000.0;
        /** Ring of input plus feedback, 10 s after preparation. */
        juce::AudioBuffer<float> delayBuffer;
        /** The line's delayed, then filtered, signal of the current block. */
        juce::AudioBuffer<float> lineOutput;
        /** Where the next block is written into delayBuffer (audio thread). */
        int writePosition = 0;
        /** Gains into output channels 0 and 1 at the end of the previous block (audio thread). */
        double leftGain = 0.0, rightGain = 0.0;
        /** The filter's copy of the block's MIDI, reserved in preparation. */
        juce::MidiBuffer filterMidi;
    };

    DelayProcessor();
    ~DelayProcessor() override;

    //==============================================================================
    // Audio thread

    /** Passes the block untouched when empty, unprepared or longer than prepared. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: a time or offset recomputes the delay times (once prepared with a play
        head); every change sends a change message. */
    void parameterValueChanged (int index, float value) override;
    /** Any thread: converts Time n and Offset n into line n's delaySamples and offsetSamples at
        the shared tempo and device rate ("meas", "Hz", "sec", else milliseconds). A value in
        "Hz" of 0 or below keeps the previous time. Nothing without a device rate. */
    void recalculateDelayTimes() noexcept;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Delay"; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return ringSeconds; }
    bool hasEditor() const override { return true; }
    /** Stores the play head here and in each line's filter. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sizes the rings to 10 s and the line outputs to maximumBlockSize, prepares the filters and
        computes the delay times. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** A new DelayUI, owned by the caller. */
    juce::Component* createNativeUI() override;
    /** Restores the line filters from "filter0" and "filter1" (from the scene itself when a child
        is missing); a legacy "Mix" child sets "Wet" unless the scene has a "Wet" child. */
    void loadScene (juce::ValueTree scene) override;
    /** Writes the line filters' states as "filter0" and "filter1". */
    void saveScene (juce::ValueTree scene) override;

    //==============================================================================
    /** Linear dry gain at the end of the previous block (audio thread). */
    float dryGain = 0.0f;
    /** Wall-clock time at the end of the previous block (audio thread). */
    juce::int64 lastBlockTimeMs = 0;
    /** Tempo the delay times were last computed for (audio thread). */
    double lastBpm = 120.0;
    /** Time-signature numerator the delay times were last computed for (audio thread). */
    int lastNumerator = 4;
    /** The wall clock; set before the processor runs. */
    Clock clock = &wallClockMs;
    /** Line 1 at index 0, line 2 at index 1. */
    juce::OwnedArray<DelayLine> delayLines;

private:
    /** Audio thread: 10^(dB/20) of the parameter at index (0 at -100 dB, 1 without a value). */
    double gainOf (int index) const noexcept;
    /** Audio thread: runs line through the block of n samples, adding its output into block. */
    void processLine (int line, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, double wet) noexcept;
    /** Units "Hz" on each Sweep, and "meas" with the range 1/64 to 2 on each LFO F (values of the
        line filters, set again after their restore). */
    void applyLinkRanges();
    /** The delay time in samples of the parameter at index, or previous when it gives none. */
    double samplesOf (int index, double previous) const noexcept;

    int preparedBlockSize = 0;
    ProcessorChangeNotice changeNotice{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayProcessor)
};
