#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** Band-limited step corrections (MinBLEP) for generated and modulated signals.

    Holds the two process-wide correction tables (a minimum-phase band-limited step
    residual and its integrated ramp residual) and a list of active corrections, and mixes
    the corrections still running into blocks of samples.

    The list has a fixed capacity (maxBleps) reserved at construction that never shrinks;
    when it is full, a new correction replaces the oldest one, whose residual is the
    smallest. Nothing here allocates after construction.

    Threads: the list is used on the audio thread (adding, mixing, handing over), which
    only ever try-locks; clear() comes from the message thread and takes the lock. When
    an audio-thread call finds the lock taken, clear() is emptying the list, so the call
    does nothing. */
class MinBlepGenerator
{
public:
    /** One active correction. */
    struct BlepOffset
    {
        /** Position relative to the first sample of the next block, in samples: at block
            sample s the correction is at time s + offset and starts where that is 0. */
        double offset = 0.0;
        /** Step-table entries advanced per output sample. */
        double rate = 0.0;
        /** Weight of the step table: the value just before the edge minus the value just after. */
        double magnitude = 0.0;
        /** Weight of the ramp table (slope correction); 0 for a plain step. */
        double derivMagnitude = 0.0;
    };

    /** Entries of each shared table: 2 x zero crossings x oversampling + 1. */
    static constexpr int tableLength = 161;
    /** Capacity of the list of active corrections. */
    static constexpr int maxBleps = 256;

    MinBlepGenerator();

    /** Fills the shared tables once per process; later calls return at once. Any thread. */
    static void buildBlep();

    /** Empties the list (keeping its storage) and zeroes lastValue and lastDelta. Message thread. */
    void clear();

    /** Appends a correction with rate = oversampling x blepScale. Audio thread. */
    void addBlep (BlepOffset b);

    /** Appends the records unchanged, in their order. Audio thread. */
    void addBlepArray (const juce::Array<BlepOffset>& records);

    /** Moves the whole list into destination (replacing its contents) and empties the list.
        A destination with ensureStorageAllocated (maxBleps) is filled without allocating.
        Audio thread. */
    void getNextBleps (juce::Array<BlepOffset>& destination);

    /** Mixes every active correction into the n samples, then advances or retires it.
        Blocks shorter than three samples keep lastValue and lastDelta. Audio thread. */
    void processBlock (float* samples, int n);

    /** Re-times corrections taken over from another generator onto the block just written,
        measuring each edge's step on these samples. The float argument is ignored. Audio thread. */
    void rescale_bleps_to_buffer (float* samples, int n, float);

    /** Number of active corrections. Any thread but the audio thread. */
    int getNumBleps() const;

    /** The shared step residual: near 1 at entry 0 falling to 0 at the end. */
    static const float* getStepTable();
    /** The shared ramp residual: near 0 at both ends. */
    static const float* getRampTable();

    /** Table entries per output sample at scale 1. */
    double oversampling = 8.0;
    /** Zero crossings of the windowed sinc on each side. */
    int zeroCrossings = 10;
    /** Last sample of the last block seen (processBlock, rescale_bleps_to_buffer). */
    std::atomic<float> lastValue{0.0f};
    /** Slope at that point. */
    std::atomic<float> lastDelta{0.0f};
    /** Time scale of the corrections (0.0001 .. 1): a correction lasts 20.1 / blepScale
        samples. Set by the owner on the audio thread. */
    double blepScale = 0.5;

private:
    void append (const BlepOffset& b);
    void removeAt (int index);

    mutable juce::CriticalSection lock;
    std::array<BlepOffset, maxBleps> blepArray{};
    int numBleps = 0;

    JUCE_DECLARE_NON_COPYABLE (MinBlepGenerator)
};
