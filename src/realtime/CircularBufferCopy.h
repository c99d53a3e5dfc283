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
