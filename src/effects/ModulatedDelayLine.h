#pragma once

#include "modulation/minBlepGenerator.h"
#include "realtime/LiveResampler.h"
#include "realtime/LockFreeQueue.h"
#include "realtime/MessageThreadCarrier.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

class WaveGenerator;

/** The stereo delay line that the flanger, the vibrato and the chorus read through the
    resampler at a per-sample speed: a delay ring written block by block, a wet buffer, an
    optional feedback ring that returns the wet signal one ring length later, and the state
    that carries the modulated read from block to block.

    The rings are allocated in prepare() for the longest lengths expected; the lengths in use
    change on the audio thread within that storage. A length that does not fit is kept at the
    storage's size and larger rings are asked of the message thread, which builds them; the
    audio thread takes them over (content kept) at a block start and hands the old ones back
    for deletion.

    Threads: prepare() on the message thread while no block runs; everything else on the
    audio thread, allocation-free. */
class ModulatedDelayLine
{
public:
    static constexpr int numChannels = 2;

    ModulatedDelayLine();
    ~ModulatedDelayLine();

    //==============================================================================
    // Audio thread

    /** Takes over larger rings the message thread has built, keeping the content in use. */
    void adoptLargerRings() noexcept;

    /** Sets the ring lengths in use (each at least 1), limited to the storage: an added part
        is cleared and the positions are wrapped into the new lengths. A length beyond the
        storage (and below maxRingSeconds) asks the message thread for larger rings. */
    void setLengths (int delayLength, int feedbackLength) noexcept;

    /** Adds the feedback ring from feedbackIndex into the first n samples of the block's
        first two channels (written instead while the block is flagged clear). */
    void addFeedbackReturn (juce::AudioBuffer<float>& block, int n) noexcept;

    /** Writes n samples of the block into the delay ring at writePosition; a mono block fills
        both ring channels. */
    void writeInput (const juce::AudioBuffer<float>& block, int n) noexcept;

    /** The modulated read. modulation holds two channels of n swing values in samples (the
        LFO output scaled by the depth); they are overwritten by the read speeds. Sample k of
        channel c is read at a delay of previousDepth + k (depth - previousDepth) / n - m_c[k - 1],
        m_c[-1] being the last swing of the previous block. Swings and depths are limited to a
        quarter of the ring. The start positions are wrapped once, or with wrapFully completely
        and then limited to the ring. Afterwards previousDepth is depth. */
    void read (juce::AudioBuffer<float>& modulation, int n, double depth, bool wrapFully) noexcept;

    /** Writes n wet samples into the feedback ring at feedbackIndex, ramped from
        previousFeedbackGain to gain, then advances feedbackIndex by n. */
    void writeFeedback (int n, float gain) noexcept;

    /** Widens or narrows the first n wet samples: side = (R - L) / 2 x width. */
    void spreadWet (int n, float width) noexcept;

    /** Advances writePosition by n, wrapped into the delay ring. */
    void advance (int n) noexcept;

    /** Clears the rings, the wet buffer and the swing history (after a non-finite output). */
    void clearState() noexcept;

    /** Pushes every tenth sample of the first n of left and right (right may be null) into
        the queues, from the decimation phase on; then the phase moves on by n. */
    static void feedScope (LockFreeQueue& leftQueue, LockFreeQueue* rightQueue, const float* left,
                           const float* right, int n, int& phase) noexcept;

    /** True when the first n samples of every channel of block are finite. */
    static bool isFinite (const juce::AudioBuffer<float>& block, int n) noexcept;

    /** Wet channel c (c < numChannels). */
    float* getWet (int c) noexcept { return wet.getWritePointer (c); }
    int getDelayLength() const noexcept { return delayLength; }
    int getFeedbackLength() const noexcept { return feedbackLength; }
    int getMaxBlock() const noexcept { return wet.getNumSamples(); }

    //==============================================================================
    // Message thread

    /** Allocates storage for delayCapacity and feedbackCapacity samples (feedback 0: none)
        and blocks up to maxBlock, clears it, makes the given lengths the ones in use and wraps
        the positions into them. Drops rings built but not yet taken over. */
    void prepare (int maxBlock, int delayCapacity, int feedbackCapacity, int newDelayLength,
                  int newFeedbackLength);
    /** Sets ringRate and prepares rings of max(2 s, barSamples) with a feedback ring of a
        sixteenth of that (at least maxBlock); 2 s of delay and maxBlock of feedback in use. */
    void prepareForBars (double rate, int barSamples, int maxBlock);

    /** The longest ring asked of the message thread, in seconds at the prepared rate. */
    static constexpr double maxRingSeconds = 32.0;
    /** The rate the ring limit is counted in; set before prepare(). */
    double ringRate = 44100.0;

    //==============================================================================
    // State carried from block to block (audio thread)

    /** Where the next input block is written (a whole number). */
    double writePosition = 0.0;
    /** The depth in samples of the previous block. */
    double previousDepth = 0.0;
    /** The last swing of the previous block per channel. */
    double lastSwing[numChannels]{};
    /** Read and write index of the feedback ring. */
    int feedbackIndex = 0;
    /** The feedback gain of the previous block. */
    float previousFeedbackGain = 0.0f;

private:
    struct Rings
    {
        Rings (int delaySamples, int feedbackSamples);
        juce::AudioBuffer<float> delay, feedback;
    };

    /** Message thread: builds the rings the audio thread asked for. */
    class Grower : public MessageThreadCarrier::Client
    {
    public:
        explicit Grower (ModulatedDelayLine& l) : line (l) {}
        void handleCarriedWork (juce::uint32) override;

    private:
        ModulatedDelayLine& line;
    };

    void pointViews() noexcept;
    void wrapPositions() noexcept;

    std::unique_ptr<Rings> rings;
    /** Views of the lengths in use on the rings' storage. */
    juce::AudioBuffer<float> delayView, feedbackView;
    juce::AudioBuffer<float> wet;
    int delayLength = 1, feedbackLength = 1;
    LiveResampler resampler;

    /** Larger rings built for the audio thread, and rings it has handed back. */
    std::atomic<Rings*> offered{nullptr}, retired{nullptr};
    /** The lengths the audio thread asked for; the storage sizes the message thread knows. */
    std::atomic<int> wantedDelay{0}, wantedFeedback{0}, delayCapacityNow{0}, feedbackCapacityNow{0};
    int maxBlockSize = 0;
    Grower grower{*this};

    JUCE_DECLARE_NON_COPYABLE (ModulatedDelayLine)
};

/** Band-limited smoothing of the read jumps that a discontinuous LFO (square, saw) causes in
    a wet signal: each block the LFO's recorded steps are measured on each wet channel and
    their corrections mixed in. Corrections still running at a block's end carry on into the
    next block.

    Audio thread only, allocation-free after construction. */
class WetStepSmoother
{
public:
    WetStepSmoother();

    /** Takes the steps the LFO's wave generator recorded for this block, measures them on the
        n samples of left and right and mixes their corrections in, each lasting about
        20 / widthScale samples (widthScale limited to 0.0001 .. 1). */
    void process (WaveGenerator& lfo, float* left, float* right, int n, double widthScale) noexcept;

    /** Drops every correction (after a non-finite output). */
    void reset() noexcept;

    /** The corrections mixed into the left and the right wet channel. */
    MinBlepGenerator blepLeft, blepRight;

private:
    /** Measures new steps without touching the corrections under way. */
    MinBlepGenerator measureLeft, measureRight;
    juce::Array<MinBlepGenerator::BlepOffset> taken, measured;
};
