#pragma once

#include "globals/SharedTransport.h"
#include "realtime/SkipFader.h"
#include "core/ParameterReferencer.h"
#include "realtime/LiveResampler.h"

#include <soundtouch/SoundTouch.h>

#include <array>
#include <atomic>
#include <memory>

/** One queued jump of a player's time-stretcher. */
struct PlayPoint
{
    /** Source sample to jump to. */
    float position = 0.0f;
    /** Sample index within the next block at which the jump takes effect. */
    float offset = 0.0f;
    /** Trigger level (1 for decks and slices, the event value for pads and cues). */
    float gain = 0.0f;
};

/** A player's tempo and key engine: what it plays from, its tempo, pitch and speed
    parameters, the playback positions, the play points queued for the next block, the jump
    crossfader and the resampler that reads the source at per-sample speeds.

    Of SoundTouch it uses only the tempo and rate arithmetic: getBlock reads the source
    through the resampler, and the block rendering moves readPosition by the tempo and rate
    product. Pitch-preserving stretching happens offline in ShiftRenderer.

    Threads: getBlock, addPlayPoint and the play-point queue belong to the audio thread;
    resetToPosition takes `lock`, which the player's block holds while it renders; parameter
    changes may arrive on any thread.
*/
class BPMShifter : public soundtouch::SoundTouch,
                   public juce::ChangeListener,
                   public ParameterValueObject::Listener
{
public:
    /** The fastest per-sample speed the shifter's own controls reach: "Freq" 64 at
        "Speed" +24 semitones. The read window is sized for it. */
    static constexpr float maxControlSpeed = 256.0f;
    /** Room of the play-point queue; points beyond it are dropped. */
    static constexpr int playPointCapacity = 256;

    BPMShifter();
    ~BPMShifter() override;

    /** Sizes everything the audio thread uses: engine rate, a 50 ms crossfade with a ring of
        ten fades, the resampler, and a read window for blocks of maxBlockSize samples at
        maxControlSpeed. Message thread, before blocks run. */
    void prepareToPlay (double sampleRate, int maxBlockSize);

    /** Makes buffer the source (not owned; two channels are read) and returns "Freq",
        "Tempo" and "Pitch" to their neutral values and readPosition to 0. */
    void setInputBuffer (juce::AudioBuffer<float>* buffer);

    /** Adds one stretch of audio, read from readPosition at the given per-sample speeds, into
        out from its first sample; readPosition does not move. Audio thread. */
    void getBlock (juce::Array<float>& speeds, juce::AudioBuffer<float>& out, int) noexcept;

    /** The same for numSpeeds speeds, added into out from sample outStart on. Audio thread. */
    void getBlock (const float* speeds, int numSpeeds, juce::AudioBuffer<float>& out, int outStart) noexcept;

    /** Jumps to position: the old material fades out at speed, the resampler is reset, and
        readPosition and recordedEnd move. A jump to the current position does nothing.
        Takes `lock`. */
    void resetToPosition (double position, double, float speed);

    /** Queues a jump for the next block; returns false (and drops it) when the queue is full.
        Allocates nothing. Audio thread. */
    bool addPlayPoint (double position, double offset, float gain) noexcept;

    /** Queued points, oldest first. Audio thread. */
    int getNumPlayPoints() const noexcept { return numPlayPoints; }
    const PlayPoint& getPlayPoint (int index) const noexcept { return playPoints[(size_t)index]; }
    /** Empties the queue. Audio thread. */
    void clearPlayPoints() noexcept { numPlayPoints = 0; }

    /** Reacts to "Tempo" and "Pitch" (the block reads the others itself). */
    void PVO_Changed (ParameterValueObject& changed) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    /** SoundTouch's effective tempo and rate; any thread. Their product is the requested
        tempo, by which the block advances readPosition. */
    double getEffectiveTempo() const noexcept { return effectiveTempo.load (std::memory_order_relaxed); }
    double getEffectiveRate() const noexcept { return effectiveRate.load (std::memory_order_relaxed); }

    /** Master play-head copy and device rate. */
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    /** Fractional part of readPosition carried from block to block. */
    double positionFraction = 0.0;
    /** Plays out the old material after a jump. */
    SkipFader crossfader;
    /** Reads the source at per-sample speeds. */
    LiveResampler resampler;
    /** Source sample at which the next block starts reading. */
    float readPosition = 0.0f;
    /** Write head of recording and stacking; every jump sets it with readPosition. */
    float recordedEnd = 0.0f;
    /** Master-aligned position, advanced every block at the clip's own pace. */
    float slipPosition = 0.0f;
    /** Set by every rendered block, cleared when the player stops. */
    bool wasPlaying = false;
    /** Guards positions and the crossfader between jumps and the block. */
    juce::CriticalSection lock;
    /** What the player plays (not owned). */
    std::atomic<juce::AudioBuffer<float>*> input{nullptr};

    MidiParam loopingParam;
    MidiParam freqParam;
    MidiParam syncedLengthParam;
    MidiParam tempoParam;
    MidiParam pitchParam;
    MidiParam keyParam;
    MidiParam speedParam;
    MidiParam syncLockParam;

private:
    /** Reads numSpeeds speeds from startPosition through the window (which must hold the
        span they cover) into out from outStart. */
    void readRun (double startPosition, const float* speeds, int numSpeeds, juce::AudioBuffer<float>& out,
                  int outStart) noexcept;
    void publishRateAndTempo() noexcept;
    void setParamValue (MidiParam& p, float value);
    MidiParam* listenedParams() noexcept;

    std::array<PlayPoint, playPointCapacity> playPoints{};
    int numPlayPoints = 0;
    juce::AudioBuffer<float> window;
    juce::AudioBuffer<float> windowView;
    std::atomic<double> effectiveTempo{1.0};
    std::atomic<double> effectiveRate{1.0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BPMShifter)
};

/** Renders a whole source at a new tempo and pitch through its own SoundTouch engine on the
    "bpmshift renderer" thread, then sends a change message. The finished render stays with
    the renderer until takeResult; a new render frees one nobody took. The engine's output is
    taken after every chunk, so a render costs time in proportion to the source's length, and
    the engine and the source copy are released when it ends.

    Threads: startRender, takeResult and the destructor on the message thread; run on the
    renderer's thread; tempo, pitch and progress may be read from any thread.
*/
class ShiftRenderer : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    ShiftRenderer();
    ~ShiftRenderer() override;

    /** Copies input (two channels) and starts rendering it at tempoRatio and pitchSemitones.
        Returns false while a render runs or for a tempo that is not positive. */
    bool startRender (const juce::AudioBuffer<float>& input, float tempoRatio, float pitchSemitones);

    /** Starts a render of the shifter's current input at its "Tempo", pitched by the sum of
        its "Speed" and "Pitch" (semitones). */
    bool startRender (BPMShifter& shifter);

    /** The finished render, handed over to the caller; null when none waits. */
    std::unique_ptr<juce::AudioBuffer<float>> takeResult();

    /** The thread body. */
    void run() override;

    /** Device rate. */
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    /** Copy of the audio being rendered; two channels; empty when no render runs. */
    juce::AudioBuffer<float> source;
    /** Tempo ratio of the running render; -1 when idle. */
    std::atomic<float> tempo{-1.0f};
    /** Pitch shift of the running render in semitones; -1 when idle. */
    std::atomic<float> pitch{-1.0f};
    /** Fraction of the source fed so far. */
    std::atomic<float> progress{0.0f};

private:
    juce::CriticalSection resultLock;
    std::unique_ptr<juce::AudioBuffer<float>> result;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ShiftRenderer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShiftRenderer)
};
