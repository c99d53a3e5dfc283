/*
 * Records incoming audio into a ring and replaces each block with audio read back from the ring at
 * the per-sample speeds of the linked deck. processBlock writes first, then moves the read head,
 * copies the stretch it crosses into a linear window and resamples that into the block. The block
 * is cleared early, so every early return after that gives silence. prepareToPlay sizes the ring
 * and window for the sample rate and block size, and addToRMSArray measures levels in the same
 * ring around the read head.
 */
#include "sampler/ScratchableStream.h"

#include "realtime/CircularBufferCopy.h"

#include <cmath>

ScratchableStream::ScratchableStream()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      ring (2, initialRingLength)
{
    ring.clear();
}

ScratchableStream::~ScratchableStream() = default;

int ScratchableStream::windowCapacity (int ringLength, int maxBlock) noexcept
{
    // The longest stretch one block may read: a ring of 3000 samples and blocks of 512 give 1000 +
    // 512 + 2 = 1514. processBlock stays silent when a movement needs more.
    return ringLength / 3 + maxBlock + 2;
}

void ScratchableStream::prepareToPlay (double sampleRate, int maxBlock)
{
    resampler.prepareToPlay ((int)sampleRate);
    preparedRate = sampleRate;
    const int length = juce::jmax (1, (int)std::floor (ringSeconds * sampleRate));
    ring.setSize (2, length);
    ring.clear();
    window.setSize (2, windowCapacity (length, juce::jmax (1, maxBlock)));
    window.clear();
    setPlayConfigDetails (2, 2, sampleRate, maxBlock);
}

void ScratchableStream::processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    const int len = ring.getNumSamples();
    if (n == 0 || len == 0)
        return;

    // Record, then the block becomes the output.
    if (writePosition >= 0 && writePosition < len)
        CopyToCircularBuffer (&ring, writePosition, &block, 1.0f, 1.0f);
    block.clear();
    writePosition = (writePosition + n) % len;

    // Old audio is erased a fixed time ahead of the write head, so a read head running in front
    // finds silence there instead of the previous lap. The length is cut so that the clear stays
    // inside the ring.
    const int ahead =
        (int)std::fmod (std::floor (preparedRate * silentAheadSeconds + writePosition), (double)len);
    if (!ring.hasBeenCleared())
        for (int ch = 0; ch < ring.getNumChannels(); ++ch)
            ring.clear (ch, ahead, juce::jmin (n, len - ahead));

    auto* source = deck.load();
    int numSpeeds = 0;
    float* speeds = source != nullptr ? source->getBlockSpeedsForWriting (numSpeeds) : nullptr;
    numSpeeds = juce::jmin (numSpeeds, n);
    if (speeds == nullptr || numSpeeds <= 0)
        return;

    float read = readPosition.load (std::memory_order_relaxed);
    float sum = 0.0f;
    bool moving = false;
    for (int i = 0; i < numSpeeds; ++i)
    {
        sum += speeds[i];
        moving = moving || speeds[i] != 0.0f;
    }
    // A still deck, a sum that is not finite or a jump longer than the ring leaves the read
    // position as it was.
    if (!moving || !std::isfinite (sum) || std::abs (sum) > (float)len)
        return;

    // Catch-up: a read head about to pass the write head lands on it instead.
    const int landing = (int)std::floor (sum + read) % len;
    // Example with a ring of 3000, write head 1000, read head 900 and a sum of 200: landing is
    // 1100 and passing 100, so v becomes 100, and a block of 50 gets speeds of 2. A landing more
    // than a third of the ring ahead counts as lying behind the write head and is left alone.
    const int passing = landing - writePosition;
    if (passing > 0 && passing <= len / 3)
    {
        float v = (float)writePosition - read;
        if (v < 0.0f)
            v = std::fmod (std::floor (v + (float)len), (float)len);
        juce::FloatVectorOperations::fill (speeds, v / (float)n, numSpeeds);
        sum = v;
    }

    // Positions are followed relative to the whole sample under the read head. From 100.25 with
    // four speeds of -0.5, the lowest is -1.75, so lo is -2, span 4 and start 98; the resampler
    // begins at 0.25 + 2 = 2.25 in the window, which is 100.25 again.
    const float f = std::fmod (read, 1.0f);
    float p = f, lowest = f, highest = f;
    for (int i = 0; i < numSpeeds; ++i)
    {
        p += speeds[i];
        lowest = juce::jmin (lowest, p);
        highest = juce::jmax (highest, p);
    }
    const int lo = (int)std::floor (lowest);
    const int span = (int)std::ceil (highest) - lo + 1;
    if (span > 0 && span <= window.getNumSamples() && std::abs (read) < maxDistance * (float)len)
    {
        windowView.setDataToReferTo (window.getArrayOfWritePointers(), 2, span);
        windowView.clear();
        const int start = (int)((float)lo + read);
        // With a start outside the ring the window stays cleared, so silence is resampled.
        if (start >= 0 && start < len)
            CopyFromCircularBuffer (&windowView, &ring, start, 1.0f, 1.0f);
        resampler.resample_Using_Freq_Array (&windowView, block, 0, speeds, numSpeeds,
                                             (double)(f + (float)std::abs (lo)));
    }

    read += sum;
    // One subtraction is enough because a block moves at most one ring length. Positions below
    // zero are not wrapped, only held at a lower limit, so scratching back past the start stays
    // silent until the head returns.
    if (read > (float)len)
        read -= (float)len;
    read = juce::jmax (read, -maxDistance * (float)len);
    readPosition.store (read, std::memory_order_relaxed);
}

void ScratchableStream::addToRMSArray (juce::Array<float>* values, int span) const
{
    if (values == nullptr || values->isEmpty())
        return;
    const int m = values->size();
    const int len = ring.getNumSamples();
    const int w = span / m;
    if (w < 1 || len == 0 || ring.hasBeenCleared())
        return;

    const float read = readPosition.load (std::memory_order_relaxed);
    const int s0 = (int)std::fmod (std::floor ((float)len + read - (float)((m * w) / 2)), (double)len);
    // Rounds the start down to a multiple of w, so the measured slices stay on the same samples
    // while the read head moves. With a ring of 3000, read 1234 and ten slices of 100, s0 is 734
    // and the first slice starts at 700. Adding len keeps the sum positive.
    const juce::int64 origin = (juce::int64)s0 + len - (s0 % w);
    const int channels = juce::jmin (2, ring.getNumChannels());
    for (int i = 0; i < m; ++i)
    {
        const int idx = (int)((origin + (juce::int64)i * w) % len);
        if (idx < 0 || idx + w >= len) // a read head scratched back below the ring's start
            continue;
        float level = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = ring.getReadPointer (ch, idx);
            double squares = 0.0;
            for (int k = 0; k < w; ++k)
                squares += (double)(x[k] * x[k]);
            // Each channel adds half its RMS, giving the stereo mean, and the result is added to
            // what the array already holds, so the caller must zero it first if it wants this
            // stream alone.
            level += 0.5f * (float)std::sqrt (squares / w);
        }
        values->getReference (i) += level;
    }
}
