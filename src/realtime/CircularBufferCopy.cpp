/*
 * Copies audio blocks into and out of a ring buffer under a linear gain ramp. Both functions cover
 * the channels the two buffers share, split the copy in two where it crosses the ring's end, and
 * leave the sample work to rampCopy. Neither keeps a position, so the caller has to advance it
 * between blocks.
 */
#include "realtime/CircularBufferCopy.h"

namespace
{
/** dest[j] = source[j] x (g1 + j (g2 - g1) / m); constant gains copy, clear or scale. */
void rampCopy (juce::AudioBuffer<float>& destBuffer, int channel, int destStart, const float* source, int m,
               float g1, float g2) noexcept
{
    if (m <= 0)
        return;

    if (g1 == g2)
    {
        if (g1 == 0.0f)
        {
            // Tested before getWritePointer, because that call resets the buffer's cleared flag. A
            // buffer still marked cleared is already silent and keeps its mark.
            if (!destBuffer.hasBeenCleared())
                juce::FloatVectorOperations::clear (destBuffer.getWritePointer (channel, destStart), m);
            return;
        }
        auto* d = destBuffer.getWritePointer (channel, destStart);
        if (g1 == 1.0f)
            juce::FloatVectorOperations::copy (d, source, m);
        else
            juce::FloatVectorOperations::copyWithMultiply (d, source, g1, m);
        return;
    }

    auto* d = destBuffer.getWritePointer (channel, destStart);
    // Dividing by m rather than m - 1 stops one step short of g2, so a following ramp that starts
    // at g2 continues evenly. From 0 to 1 over 4 samples the gains are 0, 0.25, 0.5, 0.75.
    const float step = (g2 - g1) / (float)m;
    for (int j = 0; j < m; ++j)
        d[j] = source[j] * (g1 + (float)j * step);
}
} // namespace

void CopyToCircularBuffer (juce::AudioBuffer<float>* ring, int writePos, juce::AudioBuffer<float>* block,
                           float gainStart, float gainEnd) noexcept
{
    if (ring == nullptr || block == nullptr)
        return;

    const int n = block->getNumSamples();
    const int length = ring->getNumSamples();
    if (writePos < 0 || writePos >= length || n <= 0)
        return;

    const int channels = juce::jmin (block->getNumChannels(), ring->getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* src = block->getReadPointer (ch);
        if (writePos + n > length)
        {
            // With length 8, writePos 6, n 4 and gains 0 to 1, k is 2 and gainMid 0.5: slots 6 and
            // 7 get gains 0 and 0.25, slots 0 and 1 get 0.5 and 0.75.
            const int k = length - writePos;
            const float gainMid = gainStart + (gainEnd - gainStart) * (float)k / (float)n;
            rampCopy (*ring, ch, writePos, src, k, gainStart, gainMid);
            // The limit keeps the second part from running past the ring's end when the block is
            // longer than the ring.
            rampCopy (*ring, ch, 0, src + k, juce::jmin (n - k, length), gainMid, gainEnd);
        }
        else
        {
            rampCopy (*ring, ch, writePos, src, n, gainStart, gainEnd);
        }
    }
}

void CopyFromCircularBuffer (juce::AudioBuffer<float>* block, juce::AudioBuffer<float>* ring, int readPos,
                             float gainStart, float gainEnd) noexcept
{
    if (ring == nullptr || block == nullptr)
        return;

    const int n = block->getNumSamples();
    const int length = ring->getNumSamples();
    if (readPos < 0 || readPos >= length || n <= 0)
        return;

    const int channels = juce::jmin (block->getNumChannels(), ring->getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* src = ring->getReadPointer (ch);
        if (readPos + n > length)
        {
            const int k = length - readPos;
            const float gainMid = gainStart + (gainEnd - gainStart) * (float)k / (float)n;
            rampCopy (*block, ch, 0, src + readPos, k, gainStart, gainMid);
            // Here the source wraps to the ring's start while the block carries on at k.
            rampCopy (*block, ch, k, src, juce::jmin (n - k, length), gainMid, gainEnd);
        }
        else
        {
            rampCopy (*block, ch, 0, src + readPos, n, gainStart, gainEnd);
        }
    }
}
