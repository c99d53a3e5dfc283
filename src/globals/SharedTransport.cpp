/*
 * Shares the position record through a sequence counter and a separate writer flag. The counter is
 * odd while the record is being replaced; readers copy the record and retry when the counter was
 * odd or has changed. The flag keeps writers apart, but writePositionInfo does not take it, so
 * that is left to its caller. Tempo requests wait in an atomic of their own until a holder of the
 * flag moves them into the record.
 */
#include "globals/SharedTransport.h"

#include <cmath>

namespace gl
{
SharedTransport::SharedTransport() noexcept = default;

juce::AudioPlayHead::CurrentPositionInfo SharedTransport::defaultPositionInfo() noexcept
{
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.resetToDefault();
    info.bpm = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.ppqPosition = 0.0;
    info.ppqPositionOfLastBarStart = 0.0;
    return info;
}

void SharedTransport::setDeviceFormat (double rate, int block) noexcept
{
    sampleRate.store (rate, std::memory_order_relaxed);
    blockSize.store (block, std::memory_order_relaxed);
}

void SharedTransport::writePositionInfo (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    // Loading the counter and storing + 1 and + 2 separately works only with one writer; two at
    // once could make it even during a copy.
    const auto s = positionSequence.load (std::memory_order_relaxed);
    positionSequence.store (s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    positionInfo = info;
    std::atomic_thread_fence (std::memory_order_release);
    positionSequence.store (s + 2, std::memory_order_relaxed);
}

juce::AudioPlayHead::CurrentPositionInfo SharedTransport::readPositionInfo() const noexcept
{
    for (;;)
    {
        const auto before = positionSequence.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        auto copy = positionInfo;
        std::atomic_thread_fence (std::memory_order_acquire);
        if (positionSequence.load (std::memory_order_relaxed) == before)
            return copy;
    }
}

void SharedTransport::requestTempo (double bpm) noexcept
{
    // Stored before the claim is tried, so when another thread holds the record the request stays
    // pending for a later takeTempoRequest.
    requestedTempo.store (bpm, std::memory_order_release);
    if (!tryClaimWriter())
        return;
    auto info = readPositionInfo();
    if (takeTempoRequest (info))
        writePositionInfo (info);
    releaseWriter();
}

bool SharedTransport::tryClaimWriter() noexcept
{
    return !writerClaimed.exchange (true, std::memory_order_acquire);
}

void SharedTransport::releaseWriter() noexcept
{
    writerClaimed.store (false, std::memory_order_release);
}

bool SharedTransport::takeTempoRequest (juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    // The exchange reads and clears in one step, so a request arriving just afterwards stays
    // pending.
    const auto bpm = requestedTempo.exchange (-1.0, std::memory_order_acq_rel);
    if (bpm < 0.0)
        return false;
    info.bpm = bpm;
    return true;
}

double samplesPerBar (double bpm, int numerator, double sampleRate) noexcept
{
    const double tempo = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
    const int beats = numerator > 0 ? numerator : 4;
    // The negated test also catches a rate that is not a number.
    if (!(sampleRate > 0.0) || !std::isfinite (sampleRate))
        return 44100.0;
    // At 120 BPM, 4 beats and 48000 Hz: 48000 * 60 / 120 * 4 = 96000 samples.
    return sampleRate * 60.0 / tempo * (double)beats;
}
} // namespace gl
