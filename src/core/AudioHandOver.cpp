/*
 * Moves audio through buffers used as rings. LockFreeQueue copies floats into spans handed out by
 * an AbstractFifo and reports them finished only after the copy, so the other side never meets
 * half-copied values. In SkipFader, addFade writes fading material from the current position on,
 * and processFades mixes that stretch into the output, clears it and advances. The two circular
 * copies split a block and its gain ramp at the ring's end; their callers keep the positions.
 */
#include "core/AudioHandOver.h"

#include <cmath>

LockFreeQueue::LockFreeQueue() : fifo (std::make_unique<juce::AbstractFifo> (512))
{
    data.insertMultiple (0, 0.0f, 512);
}

void LockFreeQueue::setTotalSize (int n)
{
    n = juce::jmax (1, n);
    fifo->setTotalSize (n);
    fifo->reset();
    // Storage only grows, so after a smaller n the fifo's indices just stay below the spare
    // entries. Growing can move the data, so neither side may be active.
    if (data.size() < n)
        data.insertMultiple (data.size(), 0.0f, n - data.size());
    juce::FloatVectorOperations::clear (data.getRawDataPointer(), n);
}

int LockFreeQueue::write (const float* source, int n) noexcept
{
    int start1, size1, start2, size2;
    // The fifo cuts n to the free room and gives up to two spans. In an empty queue of 8 with the
    // write index at 6, five values go to 6..7 and 0..2.
    fifo->prepareToWrite (n, start1, size1, start2, size2);
    auto* d = data.getRawDataPointer();
    if (size1 > 0)
        juce::FloatVectorOperations::copy (d + start1, source, size1);
    if (size2 > 0)
        juce::FloatVectorOperations::copy (d + start2, source + size1, size2);
    fifo->finishedWrite (size1 + size2);
    return size1 + size2;
}

void LockFreeQueue::readFrom (float* dest, int n) noexcept
{
    if (n <= 0)
        return;
    int start1, size1, start2, size2;
    fifo->prepareToRead (n, start1, size1, start2, size2);
    const auto* d = data.getRawDataPointer();
    if (size1 > 0)
        juce::FloatVectorOperations::copy (dest, d + start1, size1);
    if (size2 > 0)
        juce::FloatVectorOperations::copy (dest + size1, d + start2, size2);
    // Frees the slots for the producer, so it must follow the copies. When fewer than n values
    // waited, the rest of dest keeps its old contents.
    fifo->finishedRead (size1 + size2);
}

int LockFreeQueue::writeToArray (juce::Array<float>* dest, int pos)
{
    if (dest == nullptr || pos < 0 || pos > dest->size())
        return 0;

    const int size = dest->size();
    if (size == 0)
    {
        fifo->finishedRead (fifo->getNumReady());
        return 0;
    }

    // Advancing the read index without copying drops the oldest values. The count is read again
    // because the producer may have written meanwhile.
    for (int waiting = fifo->getNumReady(); waiting > size; waiting = fifo->getNumReady())
        fifo->finishedRead (waiting - size);

    const int count = fifo->getNumReady();
    auto* d = dest->getRawDataPointer();
    if (pos + count < size)
    {
        readFrom (d + pos, count);
    }
    else
    {
        // With a dest of 10, pos 8 and 5 waiting, two values go to 8..9 and three to 0..2. A pos
        // equal to the size makes the first read empty.
        readFrom (d + pos, size - pos);
        readFrom (d, pos + count - size);
    }
    return count;
}

//==============================================================================
void SkipFader::addFade (double readPos, juce::AudioBuffer<float>& source, float gain, float speed) noexcept
{
    if (readPos == 0.0 || gain < 0.0001f)
        return;

    const int ringLength = ring.getNumSamples();
    const int length = source.getNumSamples();
    if (ringLength <= 0 || ring.getNumChannels() < 2 || source.getNumChannels() < 2)
        return;

    int n = fadeLength;
    // Near the end of source the fade shortens to the samples left: 1000 samples read from 700
    // give 300.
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
        // Both interpolation neighbours must lie inside source, also when a negative speed runs
        // toward its start. A skipped step leaves its ring slot as it was.
        if (f <= 1.0 || f + 1.0 >= (double)(length - 1))
            continue;

        const auto lo = (int)std::floor (f);
        const auto hi = (int)std::ceil (f);
        const auto frac = (float)(f - std::trunc (f));
        const float w = (1.0f - (float)i / (float)n) * gain;
        const int k = (position + i) % ringLength;
        // Overwrites rather than adds, so a jump during an earlier fade replaces that fade where
        // the two overlap.
        r0[k] = (s0[lo] + (s0[hi] - s0[lo]) * frac) * w;
        r1[k] = (s1[lo] + (s1[hi] - s1[lo]) * frac) * w;
    }
}

void SkipFader::processFades (juce::AudioBuffer<float>& out) noexcept
{
    const int b = out.getNumSamples();
    const int ringLength = ring.getNumSamples();
    if (ringLength <= 0 || b <= 0)
        return;

    if (position < ringLength)
    {
        const int channels = juce::jmin (ring.getNumChannels(), out.getNumChannels());
        // With a ring of 3000, position 2800 and a block of 512, 200 samples come from the end and
        // 312 from the start, and position becomes 312.
        const int first = juce::jmin (b, ringLength - position);
        const int wrapped = juce::jmin (b - first, ringLength);

        for (int ch = 0; ch < channels; ++ch)
        {
            out.addFrom (ch, 0, ring, ch, position, first);
            if (wrapped > 0)
                out.addFrom (ch, first, ring, ch, 0, wrapped);
        }

        // The ring comes round again, so played slots must be silent before the next lap.
        ring.clear (position, first);
        if (wrapped > 0)
            ring.clear (0, wrapped);
    }

    position = (position + b) % ringLength;
}

//==============================================================================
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
            // Taking a write pointer would drop the buffer's cleared flag, so a buffer already
            // known to be silent is left alone.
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
    // The last sample stays one step short of g2, so a span starting at g2 continues the line: 0
    // to 1 over 4 samples gives 0, 0.25, 0.5, 0.75.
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
            const int k = length - writePos;
            // The ramp's value at the split: 400 samples written at 900 of 1000 split after 100,
            // so a ramp from 0 to 1 passes 0.25 there.
            const float gainMid = gainStart + (gainEnd - gainStart) * (float)k / (float)n;
            rampCopy (*ring, ch, writePos, src, k, gainStart, gainMid);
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
            // The limit keeps the read inside the ring when the block is longer than the ring.
            rampCopy (*block, ch, k, src, juce::jmin (n - k, length), gainMid, gainEnd);
        }
        else
        {
            rampCopy (*block, ch, 0, src + readPos, n, gainStart, gainEnd);
        }
    }
}
