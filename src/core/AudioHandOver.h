#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A single-producer, single-consumer queue of floats: the audio thread writes, a display
    on the message thread reads. At most total size - 1 values wait at once; values that
    do not fit are dropped by the writer. */
class LockFreeQueue
{
public:
    LockFreeQueue();

    /** Capacity n, both indices reset, the first n storage entries zeroed. Only while
        neither side uses the queue. */
    void setTotalSize (int n);

    /** Producer (audio thread): appends min(n, free room) values; returns how many. */
    int write (const float* source, int n) noexcept;

    /** Consumer: moves the min(n, waiting) oldest values to dest. */
    void readFrom (float* dest, int n) noexcept;

    /** Consumer: moves every waiting value into dest used as a ring from index pos on,
        dropping the oldest when more wait than dest holds; returns the number moved.
        A pos outside 0 .. dest's size moves nothing and returns 0. */
    int writeToArray (juce::Array<float>* dest, int pos);

    /** The number of values waiting (any thread; a snapshot). */
    int getNumReady() const noexcept { return fifo->getNumReady(); }

    std::unique_ptr<juce::AbstractFifo> fifo;
    juce::Array<float> data;

private:
    JUCE_DECLARE_NON_COPYABLE (LockFreeQueue)
};

/** Hides the click of a jump in a playing buffer: on a jump the owner hands over the
    material that was playing, which keeps sounding through a linear fade-out.
    Audio thread of the owner only. */
class SkipFader
{
public:
    SkipFader() = default;

    /** Writes a fading copy of source, read from readPos at speed, into the ring.
        source must have two channels. */
    void addFade (double readPos, juce::AudioBuffer<float>& source, float gain, float speed) noexcept;

    /** Adds the ring's next block into out, clears what it read and advances. */
    void processFades (juce::AudioBuffer<float>& out) noexcept;

    /** Two channels, sized by the owner (at least one fade length plus one block). */
    juce::AudioBuffer<float> ring;
    /** Ring index the next processFades reads first. */
    int position = 0;
    /** Fade length in samples. */
    int fadeLength = 2000;
};

/** Writes block into ring from writePos on, wrapping at the ring's end, with a linear
    gain ramp gainStart to gainEnd. Nothing when writePos lies outside the ring. */
void CopyToCircularBuffer (juce::AudioBuffer<float>* ring, int writePos, juce::AudioBuffer<float>* block,
                           float gainStart, float gainEnd) noexcept;

/** Fills block from ring starting at readPos, wrapping at the ring's end, with a linear
    gain ramp. Nothing when readPos lies outside the ring. */
void CopyFromCircularBuffer (juce::AudioBuffer<float>* block, juce::AudioBuffer<float>* ring, int readPos,
                             float gainStart, float gainEnd) noexcept;
