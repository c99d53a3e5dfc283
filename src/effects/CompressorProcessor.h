#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/AutoFilterProcessor.h"
#include "modulation_processors/ProcessorChangeNotice.h"
#include "realtime/LockFreeQueue.h"
#include "realtime/MessageThreadCarrier.h"

#include <array>
#include <atomic>
#include <vector>

/** The compressor (type 37, "Compressor"), which also works as expander and gate: the level of
    the input (or of channels 2 and 3 with "Sidechain" on a four-channel block), shaped by a
    detector equaliser, becomes a gain per sample, applied with optional lookahead, make-up gain
    and soft clipping. The limiter and other effects embed it and set dynamicsMode.

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (it only
    writes atomics and carries latency changes to the message thread); construction, preparation
    and scenes off the audio thread. */
class CompressorProcessor : public InternalPlugin
{
public:
    /** Parameter indexes; the order is part of the interface (owners reach them by index). */
    enum ParameterIndex
    {
        preGainIndex = 0,
        thresholdIndex,
        ratioIndex,
        attackIndex,
        releaseIndex,
        kneeIndex,
        lookaheadIndex,
        windowIndex,
        postGainIndex,
        autoMakeupIndex,
        sidechainIndex,
        autoReleaseIndex,
        feedbackModeIndex,
        usePeakIndex,
        softClipIndex,
        detectorEnabledIndex,
        detectorFreqIndex,
        detectorResIndex,
        mixIndex,
        numParameters
    };
    /** Dynamics modes. */
    enum DynamicsMode
    {
        compressorMode = 0,
        expanderMode = 1,
        gateMode = 2
    };
    /** Rows of the parameters 0 to 14, in index order. */
    static const std::array<ParameterSpec, 15> parameterTable;
    /** Squares the RMS window can hold: the widest "Window" range. */
    static constexpr int maxWindow = 2000;
    /** Values each history queue holds. */
    static constexpr int historySize = 1024;

    CompressorProcessor();
    ~CompressorProcessor() override;

    /** The gain reduction in dB of the gain computer for level x (dB) at threshold (dB) and slope
        (the fraction of the overshoot removed); negative values raise the gain. */
    static double reductionDb (int mode, double x, double threshold, double slope) noexcept;
    /** The soft clipper: 1.5 x - 0.5 x^3 within -1 .. 1, limited to -1 .. 1 outside. */
    static float softClip (float x) noexcept
    {
        // Both bounds as selections, so that loops over blocks vectorise.
        const float cubic = 1.5f * x - 0.5f * x * x * x;
        return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : cubic);
    }

    //==============================================================================
    // Audio thread

    /** A block longer than prepared, or with more than four channels, passes unchanged. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: the cached settings from the parameters, then a change message. */
    void parameterValueChanged (int index, float value) override;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Compressor"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Stores the play head here and in the detector equaliser (and its inner processors). */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** At most four channels in and out. */
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    /** Half a second of lookahead ring, the detector prepared, the settings cached, the make-up
        ramps a quarter of a second long, the running sum and held peak cleared. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A new CompressorUI; the caller owns it. */
    juce::Component* createNativeUI() override;
    /** Puts ranges and units back in shape after a restore and switches the compressor on. */
    void loadScene (juce::ValueTree tree) override;
    void saveScene (juce::ValueTree) override {}

    /** Rebuilds the transfer curve from the positions of "Threshold" and "Ratio" and from
        "Knee". Message thread. */
    void RefreshGainCurve();
    /** The transfer curve in a curveBoxSize square box, y pointing down: the diagonal below the
        threshold, a slope of 1 - ratio above it, the corner bent over the knee. Rebuilt first
        when a linked control moved those parameters without the handler. Message thread. */
    const juce::Path& getGainCurve();
    /** Side of the box the gain curve is drawn in. */
    static constexpr float curveBoxSize = 1000.0f;

    //==============================================================================
    /** 0 compressor, 1 expander, 2 gate; set by an owner before processing. */
    std::atomic<int> dynamicsMode{compressorMode};
    /** False: processing leaves averageInputRms, reducedRms, inputRms and outputRms as they are
        (the automatic make-up still measures what it needs); set by an owner that shows none of
        them, before processing. */
    bool metersShown = true;
    /** Measurements for the editors (written by the audio thread, read on any thread). */
    std::atomic<float> lastGain{1.0f}, averageInputRms{0.0f}, reducedRms{0.0f};
    std::array<std::atomic<float>, 2> inputRms{}, outputRms{};
    /** Level histories in dB, one entry per 20 ms while the transport plays: the detector level,
        the gain and the output level (audio thread writes, message thread reads). */
    LockFreeQueue detectorHistory, gainHistory, outputHistory;
    /** The detector equaliser. */
    AutoFilterProcessor detector;

private:
    /** Attack or release time in ms of the parameter at index (bars when its units are "meas"). */
    double timeOf (int index) const noexcept;
    /** Any thread: caches threshold, slope, times, lookahead and window from the parameters. */
    void readSettings() noexcept;
    /** The latency in samples of the cached lookahead at the prepared rate. */
    int latencyOfLookahead() const noexcept;
    /** readSettings, then the latency (set on the message thread, carried there from any other). */
    void cacheSettings() noexcept;
    /** Message thread: reports the latency of the cached lookahead. */
    void updateLatency();
    /** The plain value at index limited to lo .. hi (lo when not finite). */
    float boundedPlain (int index, float lo, float hi) const noexcept;

    /** Audio thread: ramps channels 0 and 1 of block towards the make-up gains that bring their
        levels (RMS after the gain) back to inputRms. */
    void applyMakeup (juce::AudioBuffer<float>& block, std::array<float, 2> levels) noexcept;

    /** Audio thread: silences a block that came out not finite and starts the measuring state
        again. */
    void resetAfterNonFinite (juce::AudioBuffer<float>& block) noexcept;

    /** The values the gain curve is built from: threshold and ratio positions, knee. */
    std::array<float, 3> curveInputs() const noexcept;
    /** Gives "Sidechain" its off and on arrows. */
    void setSidechainIcons();

    /** Work carried to the message thread, as bits. */
    enum CarriedWork : juce::uint32
    {
        latencyWork = 1u,
        curveWork = 2u
    };
    /** Carries latency updates and curve requests to the message thread. */
    struct MessageThreadWork : MessageThreadCarrier::Client
    {
        explicit MessageThreadWork (CompressorProcessor& c) : owner (c) {}
        void handleCarriedWork (juce::uint32 bits) override;
        CompressorProcessor& owner;
    };

    std::atomic<double> threshold{0.0}, slope{0.0}, attackTime{0.0}, releaseTime{0.0}, lookaheadTime{0.0},
        window{16.0};
    std::atomic<double> preparedRate{0.0};

    // Audio-thread state.
    juce::AudioBuffer<float> lookaheadRing;
    int ringWritePosition = 0;
    juce::AudioBuffer<float> detectorBuffer;
    std::vector<float> gains;
    /** The envelope, the window's RMS and the held peak of every sample of the block. */
    std::vector<double> envelopes;
    std::vector<float> windowLevels, heldPeaks;
    /** The natural logarithm of every sample's gain (gainExponentOfZero for a gain of 0). */
    std::vector<float> gainExponents;
    std::vector<double> squares;
    int squaresWrite = 0, squaresCount = 0;
    double runningSum = 0.0;
    float heldPeak = 0.0f;
    double envelope = 0.0;
    int historyCounter = 0;
    double previousPreGain = 0.0, previousPostGain = 0.0;
    std::array<juce::LinearSmoothedValue<float>, 2> makeup;
    int maxBlock = 0;

    /** Message thread only: the transfer curve and the values it was built from. */
    juce::Path gainCurve;
    std::array<float, 3> gainCurveInputs{};

    MessageThreadWork messageThreadWork{*this};
    ProcessorChangeNotice changeNotice{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorProcessor)
};
