#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The display copy of a recorded bar: the bar cut into numCells equal cells per channel,
    each holding the largest magnitude of its samples (of at least one sample in a bar shorter
    than the overview). The audio thread refreshes the cells it
    has just recorded into; a view reads them at any time without a lock.

    Threads: refresh and clear on the audio thread (allocation-free); getPeak on any thread. */
class BarOverview
{
public:
    static constexpr int numCells = 256;
    static constexpr int numChannels = 2;

    /** Recomputes the cells that samples [start, start + count) of bar touch (wrapping at its
        end; the whole bar when count reaches its length). */
    void refresh (const juce::AudioBuffer<float>& bar, int start, int count) noexcept;

    /** Every cell 0. */
    void clear() noexcept;

    /** Cell cell (0 .. numCells - 1) of channel (0 or 1); 0 outside. */
    float getPeak (int channel, int cell) const noexcept;

private:
    std::array<std::atomic<float>, (size_t)(numCells* numChannels)> peaks{};
};
