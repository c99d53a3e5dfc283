/*
 * Works on the clip in place: linear ramps at both ends of the recording, the part past the loop
 * length added onto the front, then the cut. The four positions must be stored before the thread
 * starts, since run reads them once, and listeners hear of the loop only after the waveform cache
 * matches it.
 */
#include "sampler/LoopRecordHelper.h"

#include "sampler/SamplePlayer.h"

LoopRecordHelper::LoopRecordHelper (SamplePlayer& o) : juce::Thread ("Record helper thread"), owner (o) {}

LoopRecordHelper::~LoopRecordHelper()
{
    stopThread (5000);
}

void LoopRecordHelper::makeLoop (juce::AudioBuffer<float>& buffer, int startPhase, int recordedEnd,
                                 int loopLength, int barLength) noexcept
{
    const int length = buffer.getNumSamples();
    const int n = barLength / 32;
    // Read before getWritePointer, which resets the buffer's cleared flag.
    const bool wasClear = buffer.hasBeenCleared();
    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        if (barLength >= 32 && !wasClear && n > 0)
        {
            const float d = 1.0f / (float)n;
            for (int k = 0; k < n; ++k)
            {
                if (startPhase + k >= 0 && startPhase + k < length)
                    data[startPhase + k] *= (float)k * d;
                const int o = recordedEnd - n + k;
                if (o >= 0 && o < length)
                    data[o] *= 1.0f - (float)k * d;
            }
        }
        if (recordedEnd > loopLength)
        {
            // The second bound keeps the last index read at length - 1.
            const int count = juce::jmin (recordedEnd - loopLength, length - (loopLength - 1));
            for (int i = 0; i < count && i < length; ++i)
                data[i] = wasClear ? data[loopLength - 1 + i] : data[i] + data[loopLength - 1 + i];
        }
    }
    // Keeps the content and the allocation, so the buffer can grow again without new memory.
    buffer.setSize (buffer.getNumChannels(), juce::jmin (loopLength, length), true, true, true);
}

void LoopRecordHelper::run()
{
    auto& buffer = owner.clip->buffer;
    makeLoop (buffer, startPhase, recordedEnd, loopLength, barLength);
    owner.clip->rebuildCacheRegion (0, buffer.getNumSamples());
    sendChangeMessage();
}
