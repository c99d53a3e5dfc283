#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/BarOverview.h"
#include "effects/GrowingStereoBuffer.h"
#include "realtime/LiveResampler.h"
#include "realtime/SkipFader.h"

#include <atomic>
#include <vector>

/** The stutter (type 47, "Stutter"): records its input into a bar-long buffer at the shared
    transport's position, cuts a grain out of the bar at "Grain Position" (snapped to the "Grain
    Window" grid) and, while enabled, loops the grain through a resampler at "Grain Freq", faded
    at its edges by "Fade Length" and optionally stepped through the bar by "Grain Move". A grain
    replaced while it plays fades out. The gate switch makes the grain replace the dry signal, the
    dynamics switch matches the output level to the input level.

    processBlock_internal runs on the audio thread. parameterValueChanged (any thread) and the
    switches (message thread) only record requests as atomics, which the audio thread carries out
    at the start of its next block; nothing is allocated there. What views read is published as
    atomics. Preparation and scenes off the audio thread. */
class StutterProcessor : public InternalPlugin
{
public:
    /** Parameter indexes: the proxies of the frame's Enabled and Mix, then the grain's six. */
    enum ParameterIndex
    {
        enabledIndex = 0,
        mixIndex,
        grainLengthIndex,
        grainWindowIndex,
        grainFreqIndex,
        grainMoveIndex,
        grainPositionIndex,
        fadeLengthIndex
    };
    /** Unquantised sets of "Grain Length" and "Grain Window" (0.01 to 500 ms, 50 at mid travel),
        "Grain Freq" (50 to 200 %), "Grain Move" (-4 to 4 %), "Grain Position" and "Fade Length"
        (0 to 100 %). The beat and pitch sets are set up in code. */
    static const ParameterSpec grainTimeRow, grainFreqRow, grainMoveRow, grainPositionRow, fadeLengthRow;
    /** The rate range: two octaves either way. */
    static constexpr float minRate = 0.25f, maxRate = 4.0f;
    /** The largest level gain of the dynamics switch (+24 dB). */
    static constexpr float maxLevelGain = 15.848932f;
    /** The longest bar recorded, in seconds at the prepared rate. */
    static constexpr double maxBarSeconds = 32.0;

    StutterProcessor();
    ~StutterProcessor() override;

    //==============================================================================
    // Audio thread

    /** Carries out the requests, records the bar and plays the grain. Blocks longer than
        prepared pass unchanged. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Any thread: Enabled (while "Live" is on) asks for a grain at the write position or for the
        dry signal back; "Grain Position" asks for a grain there; "Fade Length" for a rebuild. */
    void parameterValueChanged (int index, float value) override;

    /** "Grain Length" / "Grain Window" in samples: measures of the bar, milliseconds at the
        processor's rate, or the value itself, each limited to its range. Audio thread. */
    float getRelGrainLength() const noexcept;
    float getWinLength() const noexcept;

    //==============================================================================
    // Message thread

    const juce::String getName() const override { return "Stutter"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Sizes the bar for at least 2 s (or the current bar), the grain for half a bar at the top
        rate plus a block, the resampler's buffers and rates for the block; resets the ramps. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;
    /** The StutterUI, 700 x 250. */
    juce::Component* createNativeUI() override;
    /** Spreads "Grain Move" over its whole range again. */
    void loadScene (juce::ValueTree scene) override;
    void saveScene (juce::ValueTree) override {}

    /** The gate switch: while on, the grain replaces the dry signal. Either change brings the dry
        signal back until the next grain starts. Not saved. */
    void setGate (bool on) noexcept;
    bool getGate() const noexcept { return gate.load(); }
    /** The dynamics switch: while on, the output follows the input level. Not saved. */
    void setDynamics (bool on) noexcept { dynamics = on; }
    bool getDynamics() const noexcept { return dynamics.load(); }

    //==============================================================================
    /** The recorded bar as views see it. */
    BarOverview barOverview;
    /** As the audio thread last left them: the grain's start in the bar, the play position in
        the grain, the recording position, the grain's length and the rate target; "Grain Length"
        and "Grain Window" in samples (getRelGrainLength, getWinLength). */
    std::atomic<int> shownGrainStart{0}, shownWritePosition{0}, shownGrainLength{0}, shownBarLength{0};
    std::atomic<float> shownGrainPosition{0.0f}, shownRateTarget{1.0f};
    std::atomic<float> shownRelGrainLength{0.0f}, shownWinLength{0.0f};
    /** The tails of replaced grains (audio thread). */
    SkipFader skipFader;

private:
    /** Requests recorded for the next block. */
    enum Request : juce::uint32
    {
        startAtWritePosition = 1u << 0,
        startAtShare = 1u << 1,
        rebuildWithoutFade = 1u << 2,
        dryBack = 1u << 3,
        positionToZero = 1u << 4
    };

    // Audio thread
    void carryOutRequests() noexcept;
    void startGrain (int position) noexcept;
    void rebuildGrain (bool fadeOld) noexcept;
    /** The bar length of the shared tempo, metre and device rate; a bar of another length is
        cleared (as is the grain, then half a bar). */
    void followBarLength() noexcept;
    /** The rate of "Grain Freq": 2^(v/12) in "semis", else v / 100, limited. */
    float rateOfParameter() const noexcept;
    /** The grain's length in samples for the current grain length and rate target. */
    int wantedGrainLength() const noexcept;
    bool isEnabled() const noexcept;
    /** Samples of a length parameter at index (measures, milliseconds or plain). */
    float lengthInSamples (int index) const noexcept;
    /** Clears every buffer and ramp after an output that is not finite. */
    void clearState() noexcept;

    GrowingStereoBuffer barBuffer, grainBuffer;
    juce::AudioBuffer<float> resamplerInput, resamplerOutput;
    std::vector<float> rates;
    LiveResampler resampler;
    juce::LinearSmoothedValue<float> rateSmoother{1.0f}, dryGain{1.0f}, levelGain{1.0f};
    int writePosition = 0, grainStart = 0;
    float grainPosition = 0.0f;
    float rateTarget = 1.0f;
    /** The last rate of the previous block (the speed of a fade-out). */
    float lastRate = 0.0f;
    int preparedBlockSize = 0;

    std::atomic<juce::uint32> requests{0};
    std::atomic<float> requestedShare{0.0f};
    std::atomic<bool> gate{false}, dynamics{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterProcessor)
};
