#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
    /** Ring samples from position on that may still hold a fade; none beyond them. */
    int pending = 0;
};
