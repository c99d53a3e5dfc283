#pragma once

#include "globals/SharedTransport.h"
#include "core/ParameterReferencer.h"

#include <atomic>
#include <limits>
#include <memory>

/** A lazily filled table with one entry per whole unit of x (here: per millisecond),
    interpolated linearly in between.

    Lock-free: the storage for capacity entries is allocated at construction, entries are
    atomics tagged with the table's generation, and invalidation starts a new generation.
    Look-ups (audio thread) and invalidation or growth (any thread) may overlap; a value
    computed across an invalidation is simply computed again at the next look-up. */
class WaveformCacher
{
public:
    /** Room for a 10 000 ms segment (entries 0 .. 10 000). */
    static constexpr int capacity = 10001;

    WaveformCacher();
    virtual ~WaveformCacher() = default;

    /** The value the table caches at x; called for whole x only. */
    virtual float calculateValueAt (float x) = 0;

    /** Interpolated value at x; exactly 1 when ceil (x) + 1 is not below the number of
        entries. Negative x reads entry 0. Audio thread; allocates nothing. */
    float getCachedValueAt (float x) noexcept;

    /** Marks every entry as not yet computed. Any thread. */
    void invalidate() noexcept;

    /** Raises the number of entries to at least n (never beyond capacity, never lower). */
    void growTo (int n) noexcept;

    /** The number of entries. */
    int getNumEntries() const noexcept { return numEntries.load (std::memory_order_acquire); }

private:
    float entryAt (int index, juce::uint32 gen) noexcept;

    /** Each entry: generation in the high 32 bits, the float's bits in the low 32. */
    std::unique_ptr<std::atomic<juce::uint64>[]> entries;
    std::atomic<juce::uint32> generation{1};
    std::atomic<int> numEntries{0};

    JUCE_DECLARE_NON_COPYABLE (WaveformCacher)
};

/** One envelope segment's shape: a quadratic Bezier from 0 to 1 over endPoint
    milliseconds whose middle control point is the slope parameter's normalised position
    (0 % slope: a straight line), flipped when inverted. */
class BezierCacher : public WaveformCacher
{
public:
    /** slope is not owned and must outlive the curve. */
    explicit BezierCacher (MidiParam* slope);

    /** Sets the segment length (ms), invalidates the table and grows it to ceil (ms) + 1
        entries. Any thread. */
    void setEndPoint (float ms) noexcept;

    /** u*u + 2u(1 - u)p with u = x / endPoint limited to 0 .. 1. */
    float calculateValueAt (float x) override;

    juce::SharedResourcePointer<gl::SharedTransport> transport;
    MidiParam* const slopeParam;
    /** Uses 1 - p as the control height (the attack curve). */
    std::atomic<bool> inverted{false};
    /** The segment length in ms; 0 until set. */
    std::atomic<float> endPoint{0.0f};
};

/** The attack-decay-sustain-release envelope: a plain member of its owners, which either
    multiply a block by it sample by sample (applyToBlock, level-driven transitions) or
    advance it once per block (getValueAfter, time-driven transitions).

    Threads: applyToBlock, getValueAfter, startAttack and startRelease run on the owner's
    audio thread and allocate nothing; changeListenerCallback, scene loading and saving and
    setSampleRate on the message thread. The fields are atomics that both may read; the
    editor reads state, currentValue, segmentTime and useDecay while the audio thread
    advances them. Construction takes the message manager lock. */
class ADSR_Generator : public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    /** Values of state. */
    enum EnvelopeState
    {
        stateIdle = 0,
        stateAttack = 1,
        stateDecay = 2,
        stateSustain = 3,
        stateRelease = 4
    };

    /** Segment times are limited to this range (ms). */
    static constexpr double minSegmentMs = 0.1;
    static constexpr double maxSegmentMs = 10000.0;

    ADSR_Generator();
    ~ADSR_Generator() override;

    /** Multiplies channels 0 and 1 (channel 0 alone in a mono block) by the envelope,
        sample by sample; an envelope that is silent and not attacking clears every channel
        and marks the block clear. Nothing happens while enabled is false. The sustain level
        and, unless the block starts in the sustain, the segment times are recomputed from the
        parameters first. Audio thread. */
    void applyToBlock (juce::AudioBuffer<float>& buffer) noexcept;

    /** Advances the envelope by numSamples samples and returns its value. Audio thread,
        once per block. */
    float getValueAfter (int numSamples) noexcept;

    /** The value at segment time t (ms) in the current state; also stored in currentValue. */
    float getEnvelopeAtTime (float t) noexcept;

    /** Restarts the attack from the level reached. */
    void startAttack() noexcept;
    /** Releases a sounding note from its level; without one, goes idle at 0. */
    void startRelease() noexcept;

    /** Takes a rate of 1 or more and re-reads the times (as ms) and the sustain level. */
    void setSampleRate (int rate);

    /** "Attack", "Decay", "Sustain" and "Release" from scene; then the ranges of the times
        are forced to 0.1 .. 6000 (attack, decay) and 1 .. 6000 (release). Message thread. */
    void loadScene (juce::ValueTree scene);
    /** Writes the same four parameters' children into scene. */
    void saveScene (juce::ValueTree scene);

    /** Reacts to the envelope's own seven parameters, then sends a change message. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The segment length in ms that a time parameter's value stands for: its value in
        "ms", or measures at the shared tempo and numerator in "meas" (120 and 4 when they
        read 0), limited to 0.1 .. 10000. False for other units. */
    bool segmentTimeFromParameter (MidiParam& p, double& ms) const noexcept;
    /** The linear sustain level of the "Sustain" value: dB, "%" or plain, limited to 0 .. 1. */
    double sustainLevelFromParameter() const noexcept;

    //==============================================================================
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    std::unique_ptr<BezierCacher> attackCurve, decayCurve, releaseCurve;
    std::atomic<double> attackMs{1000.0}, decayMs{1000.0}, releaseMs{1000.0};
    std::atomic<int> state{stateIdle};
    std::atomic<bool> enabled{true};
    std::atomic<double> currentValue{0.0};
    std::atomic<double> sustainLevel{1.0};
    std::atomic<double> segmentTime{0.0};
    std::atomic<double> segmentStartLevel{0.0};
    std::atomic<double> sampleRate{44100.0};
    /** A note is sounding: set by startAttack, cleared when a release ends or is refused. */
    std::atomic<bool> active{false};
    /** When false the attack is followed directly by the sustain. */
    std::atomic<bool> useDecay{true};

    MidiParam attack{"Attack", juce::NormalisableRange<float> (0.0f, 1.0f)};
    MidiParam decay{"Decay", juce::NormalisableRange<float> (0.0f, 1.0f)};
    MidiParam sustain{"Sustain", juce::NormalisableRange<float> (0.0f, 1.0f)};
    MidiParam release{"Release", juce::NormalisableRange<float> (0.0f, 1.0f)};
    MidiParam attackSlope{"Attack Slope", juce::NormalisableRange<float> (0.0f, 1.0f)};
    MidiParam decaySlope{"Decay Slope", juce::NormalisableRange<float> (0.0f, 1.0f)};
    MidiParam releaseSlope{"Release Slope", juce::NormalisableRange<float> (0.0f, 1.0f)};

private:
    /** Stores ms as the segment's time and re-points its curve. */
    static void setSegment (std::atomic<double>& field, BezierCacher& curve, double ms) noexcept;
    /** Re-reads one time parameter (units-aware); other units only invalidate the curve. */
    void updateSegmentFromParameter (MidiParam& p, std::atomic<double>& field, BezierCacher& curve) noexcept;
    /** Re-reads one time parameter as milliseconds whatever its units. */
    void takeSegmentAsMs (MidiParam& p, std::atomic<double>& field, BezierCacher& curve) noexcept;
    double valueAt (int s, double t, double startLevel, double sustainValue) noexcept;
    /** Audio thread: sustainLevel from the "Sustain" parameter, formed again only when its
        value or the text of its units has changed since the last call. */
    void refreshSustainLevel() noexcept;
    float sustainValueSeen = std::numeric_limits<float>::quiet_NaN();
    const void* sustainUnitsSeen = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_Generator)
};
