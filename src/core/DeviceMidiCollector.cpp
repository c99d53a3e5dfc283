#include "core/DeviceMidiCollector.h"

namespace
{
/** Capacity of the device-MIDI queue before the MIDI thread has to grow it. */
constexpr int deviceMidiReserveBytes = 4096;
} // namespace

DeviceMidiCollector::DeviceMidiCollector()
{
    incoming.ensureSize (deviceMidiReserveBytes);
}

void DeviceMidiCollector::reset (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;
    incoming.clear();
    lastBlockTime = juce::Time::getMillisecondCounterHiRes();
}

void DeviceMidiCollector::addMessageToQueue (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (lock);
    const auto sampleNumber = (int)((message.getTimeStamp() - 0.001 * lastBlockTime) * sampleRate);
    incoming.addEvent (message, sampleNumber);

    // Events not taken for over a second are dropped.
    if (sampleNumber > sampleRate)
        incoming.clear (0, sampleNumber - (int)sampleRate);
}

void DeviceMidiCollector::removeNextBlockOfMessages (juce::MidiBuffer& dest, int numSamples) noexcept
{
    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked() || numSamples <= 0)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto msElapsed = now - lastBlockTime;
    lastBlockTime = now;

    if (incoming.isEmpty())
        return;

    int numSourceSamples = juce::jmax (1, juce::roundToInt (msElapsed * 0.001 * sampleRate));
    int startSample = 0;

    if (numSourceSamples > numSamples)
    {
        // More time has passed than the block covers: squeeze the events into it.
        const int maxBlockLengthToUse = numSamples << 5;
        auto iter = incoming.cbegin();
        if (numSourceSamples > maxBlockLengthToUse)
        {
            startSample = numSourceSamples - maxBlockLengthToUse;
            numSourceSamples = maxBlockLengthToUse;
            iter = incoming.findNextSamplePosition (startSample);
        }

        const int scale = (numSamples << 10) / numSourceSamples;
        for (; iter != incoming.cend(); ++iter)
        {
            const auto meta = *iter;
            const auto pos = ((meta.samplePosition - startSample) * scale) >> 10;
            dest.addEvent (meta.data, meta.numBytes, juce::jlimit (0, numSamples - 1, pos));
        }
    }
    else
    {
        // Fewer: the events go toward the end of the block.
        startSample = numSamples - numSourceSamples;
        for (const auto meta : incoming)
            dest.addEvent (meta.data, meta.numBytes,
                           juce::jlimit (0, numSamples - 1, meta.samplePosition + startSample));
    }

    incoming.clear();
}
