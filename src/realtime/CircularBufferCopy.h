#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Writes block into ring from writePos on, wrapping at the ring's end, with a linear
    gain ramp gainStart to gainEnd. Nothing when writePos lies outside the ring. */
void CopyToCircularBuffer (juce::AudioBuffer<float>* ring, int writePos, juce::AudioBuffer<float>* block,
                           float gainStart, float gainEnd) noexcept;

/** Fills block from ring starting at readPos, wrapping at the ring's end, with a linear
    gain ramp. Nothing when readPos lies outside the ring. */
void CopyFromCircularBuffer (juce::AudioBuffer<float>* block, juce::AudioBuffer<float>* ring, int readPos,
                             float gainStart, float gainEnd) noexcept;

/** Calls span (ringStart, blockStart, count) for the parts of n samples from pos on in a ring
    of length samples; a block longer than the ring visits it more than once. pos lies in
    [0, length). Any thread; allocation-free. */
template <typename Span> void forEachRingSpan (int pos, int n, int length, Span&& span) noexcept
{
    if (length <= 0)
        return;
    int done = 0;
    while (done < n)
    {
        const int count = juce::jmin (n - done, length - pos);
        span (pos, done, count);
        done += count;
        pos = (pos + count) % length;
    }
}
