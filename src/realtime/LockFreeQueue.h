#pragma once

#include <juce_core/juce_core.h>

/** A single-producer, single-consumer queue of floats: the audio thread writes, a display
    on the message thread reads. At most total size - 1 values wait at once; values that
    do not fit are dropped by the writer.

    setTotalSize() may run while both sides are active: it excludes them with two spin
    locks, of which the producer only ever try-locks (values written while the queue is
    being resized are dropped). */
class LockFreeQueue
{
public:
    LockFreeQueue();

    //==============================================================================
    /** Producer (audio thread): appends min(n, free room) values; returns how many. */
    int write (const float* source, int n) noexcept;

    /** Producer (audio thread): appends one value; a full queue drops it. */
    bool push (float value) noexcept;

    //==============================================================================
    /** Consumer: moves the min(n, waiting) oldest values to dest. */
    void readFrom (float* dest, int n) noexcept;

    /** Consumer: moves every waiting value into dest used as a ring from index pos on,
        dropping the oldest when more wait than dest holds; returns the number moved.
        A pos outside 0 .. dest's size moves nothing and returns 0. */
    int writeToArray (juce::Array<float>* dest, int pos) noexcept;

    //==============================================================================
    /** Total size n (at least 2), both indices reset, the storage zeroed. Message thread;
        safe while both sides use the queue. */
    void setTotalSize (int n);

    /** The total size (any thread). */
    int getTotalSize() const noexcept { return fifo.getTotalSize(); }

    /** The number of values waiting (any thread; a snapshot). */
    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    /** Consumer, holding consumerLock. */
    void readLocked (float* dest, int n) noexcept;

    juce::AbstractFifo fifo{512};
    juce::HeapBlock<float> data;
    /** Held by the producer (try-lock only) and by setTotalSize. */
    juce::SpinLock producerLock;
    /** Held by the consumer and by setTotalSize. */
    juce::SpinLock consumerLock;

    JUCE_DECLARE_NON_COPYABLE (LockFreeQueue)
};
