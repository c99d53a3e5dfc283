#pragma once

#include "turntable/TimecodeReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** A deck's timecode vinyl input: its settings, the reader that decodes the chosen pair of
    input channels, and a snapshot of the last block read for the debug view.

    "channel" 0 reads the first input pair ("Vinyl 1-L/R"), 1 the second ("Vinyl 2-L/R"); a
    block without the chosen pair reads as silence, so the record counts as lifted.

    The settings: any thread. prepare: message thread. process: audio thread, allocation-free.
    The results and copyScope: any thread. */
class VinylAdaptor
{
public:
    /** Samples per channel the scope snapshot keeps of each block (its start). */
    static constexpr int scopeCapacity = 256;

    //==============================================================================
    // Audio thread

    /** Decodes the block's channel pair and keeps its start for the scope. */
    void process (const juce::AudioBuffer<float>& block) noexcept;

    //==============================================================================
    // Any thread

    float getSpeed() const noexcept { return reader.getSpeed(); }
    bool isRecordDown() const noexcept { return reader.isRecordDown(); }
    float getLevel() const noexcept { return reader.getLevel(); }
    /** Copies the last block's scope snapshot into left and right (room for scopeCapacity
        each); returns the samples copied, 0 when none or when it stayed busy. */
    int copyScope (float* left, float* right) const noexcept;
    /** The first input channel that channel setting c reads. */
    static int firstInputChannel (int c) noexcept { return c == 1 ? 2 : 0; }

    //==============================================================================
    // Message thread

    /** Room for blocks of maxBlock samples at sampleRate; the record reads as lifted. */
    void prepare (double sampleRate, int maxBlock);

    //==============================================================================
    /** Decoding runs only while this is on. */
    std::atomic<bool> enabled{false};
    /** 0 reads input channels 0 and 1, 1 reads 2 and 3. */
    std::atomic<int> channel{0};
    /** The carrier's nominal frequency in Hz; applied at the next block. */
    std::atomic<double> carrierFrequency{TimecodeReader::defaultCarrierFrequency};

private:
    TimecodeReader reader;
    std::array<std::array<std::atomic<float>, scopeCapacity>, 2> scope{};
    std::atomic<int> scopeSize{0};
    /** Odd while the snapshot is being written. */
    std::atomic<juce::uint32> scopeSequence{0};
};
