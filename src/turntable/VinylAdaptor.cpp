/*
 * Passes one stereo pair of the input to the timecode reader and publishes the start of each block
 * for display. Writer and readers share the scope through a sequence counter instead of a lock:
 * process makes it odd, writes, then makes it even, and copyScope retries if it changed. The audio
 * thread therefore never waits for a reader.
 */
#include "turntable/VinylAdaptor.h"

void VinylAdaptor::prepare (double sampleRate, int maxBlock)
{
    reader.setCarrierFrequency (carrierFrequency.load());
    reader.prepare (sampleRate, maxBlock);
}

void VinylAdaptor::process (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int first = firstInputChannel (channel.load (std::memory_order_relaxed));
    // Setting 1 starts at channel 2, so it needs at least four channels.
    const bool delivered = block.getNumChannels() >= first + 2;
    reader.setCarrierFrequency (carrierFrequency.load (std::memory_order_relaxed));

    const float* left = nullptr;
    const float* right = nullptr;
    if (delivered)
    {
        left = block.getReadPointer (first);
        right = block.getReadPointer (first + 1);
        reader.process (left, right, n);
    }
    else
    {
        reader.reset();
    }

    // Without the chosen pair an empty snapshot is published, so old samples do not linger.
    const int kept = delivered ? juce::jmin (n, scopeCapacity) : 0;
    scopeSequence.fetch_add (1, std::memory_order_acq_rel);
    for (int i = 0; i < kept; ++i)
    {
        scope[0][(size_t)i].store (left[i], std::memory_order_relaxed);
        scope[1][(size_t)i].store (right[i], std::memory_order_relaxed);
    }
    scopeSize.store (kept, std::memory_order_relaxed);
    scopeSequence.fetch_add (1, std::memory_order_acq_rel);
}

int VinylAdaptor::copyScope (float* left, float* right) const noexcept
{
    // An attempt that meets a write in progress also counts as one of the four.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto before = scopeSequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        const int n = juce::jlimit (0, scopeCapacity, scopeSize.load (std::memory_order_relaxed));
        for (int i = 0; i < n; ++i)
        {
            left[i] = scope[0][(size_t)i].load (std::memory_order_relaxed);
            right[i] = scope[1][(size_t)i].load (std::memory_order_relaxed);
        }
        // Keeps the sample reads ahead of the second counter read, which would otherwise prove
        // nothing about them.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (scopeSequence.load (std::memory_order_relaxed) == before)
            return n;
    }
    return 0;
}
