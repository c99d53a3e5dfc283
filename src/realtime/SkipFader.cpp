/*
 * Keeps the material that a jump cuts off sounding in a ring buffer while it fades to silence.
 * addFade renders the whole fade ahead of time from position on, and processFades mixes it out
 * block by block, clearing what it has read. Both work on position and pending without a lock, so
 * they must run on the same thread.
 */
#include "realtime/SkipFader.h"

#include <cmath>

void SkipFader::addFade (double readPos, juce::AudioBuffer<float>& source, float gain, float speed) noexcept
{
    if (readPos == 0.0 || gain < 0.0001f)
        return;

    const int ringLength = ring.getNumSamples();
    const int length = source.getNumSamples();
    if (ringLength <= 0 || ring.getNumChannels() < 2 || source.getNumChannels() < 2)
        return;

    int n = fadeLength;
    // Shortens the fade to the material left: with length 1000, readPos 400 and fadeLength 2000, n
    // becomes 600.
    if ((double)n + readPos >= (double)length)
        n = (int)((double)length - readPos);
    if (n <= 0)
        return;

    const float* s0 = source.getReadPointer (0);
    const float* s1 = source.getReadPointer (1);
    float* r0 = ring.getWritePointer (0);
    float* r1 = ring.getWritePointer (1);

    double f = readPos;
    for (int i = 0; i < n; ++i)
    {
        f += speed;
        // Keeps lo and hi inside the source, also when speed carries f past the end before n steps
        // are done.
        if (f <= 1.0 || f + 1.0 >= (double)(length - 1))
            continue;

        const auto lo = (int)std::floor (f);
        const auto hi = (int)std::ceil (f);
        const auto frac = (float)(f - std::trunc (f));
        const float w = (1.0f - (float)i / (float)n) * gain;
        const int k = (position + i) % ringLength;
        r0[k] = (s0[lo] + (s0[hi] - s0[lo]) * frac) * w;
        r1[k] = (s1[lo] + (s1[hi] - s1[lo]) * frac) * w;
    }
    // An older fade may reach further than this one, so the longer remainder counts.
    pending = juce::jmax (pending, n);
}

void SkipFader::processFades (juce::AudioBuffer<float>& out) noexcept
{
    const int b = out.getNumSamples();
    const int ringLength = ring.getNumSamples();
    if (ringLength <= 0 || b <= 0)
        return;

    // Without a fade under way the ring is silent: nothing to add or clear.
    if (pending > 0 && position < ringLength)
    {
        const int channels = juce::jmin (ring.getNumChannels(), out.getNumChannels());
        const int first = juce::jmin (b, ringLength - position);
        // With b 512, a ring of 2512 and position 2300, first is 212 and wrapped is 300.
        const int wrapped = juce::jmin (b - first, ringLength);

        for (int ch = 0; ch < channels; ++ch)
        {
            out.addFrom (ch, 0, ring, ch, position, first);
            if (wrapped > 0)
                out.addFrom (ch, first, ring, ch, 0, wrapped);
        }

        // Cleared after mixing, or the same fade would sound again on the ring's next lap.
        ring.clear (position, first);
        if (wrapped > 0)
            ring.clear (0, wrapped);
    }

    pending = juce::jmax (0, pending - b);
    position = (position + b) % ringLength;
}
