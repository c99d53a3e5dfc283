#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace gl
{
/** The program's device rate, block size and master position record, shared by every DSP
    block. Reached through juce::SharedResourcePointer<gl::SharedTransport>; the shared state
    holds one for its whole life, so every holder sees the same record.

    The rate and block size are atomics (any thread). The position record is written by one
    thread at a time (the master play head on the audio thread) and read by any thread through
    a sequence counter, without a lock.
*/
class SharedTransport
{
public:
    /** Rate and block size 0; the position record is defaultPositionInfo(). */
    SharedTransport() noexcept;

    /** 120 BPM, 4/4, every position 0, not playing. */
    static juce::AudioPlayHead::CurrentPositionInfo defaultPositionInfo() noexcept;

    /** The program's current sample rate (0 without a running device). Any thread. */
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    /** The program's current block size. Any thread. */
    int getBlockSize() const noexcept { return blockSize.load (std::memory_order_relaxed); }
    /** Publishes a new device rate and block size. Any thread. */
    void setDeviceFormat (double rate, int block) noexcept;

    /** Replaces the position record. One writer at a time (the audio thread). */
    void writePositionInfo (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept;
    /** A consistent copy of the position record. Any thread. */
    juce::AudioPlayHead::CurrentPositionInfo readPositionInfo() const noexcept;

    /** Asks the master clock for a new tempo. The clock applies it at its next block; while no
        block holds the record it is applied at once. The latest request wins. Any thread. */
    void requestTempo (double bpm) noexcept;
    /** The record's writer try-lock ("position writer"): true when the caller may now write
        the record; it must then call releaseWriter. Never waits. Any thread. */
    bool tryClaimWriter() noexcept;
    /** Ends a claim taken with tryClaimWriter. */
    void releaseWriter() noexcept;
    /** Moves a pending tempo request into info; false when none was pending. Only the holder
        of the writer claim calls it. */
    bool takeTempoRequest (juce::AudioPlayHead::CurrentPositionInfo& info) noexcept;

private:
    std::atomic<double> sampleRate{0.0};
    std::atomic<int> blockSize{0};
    std::atomic<juce::uint32> positionSequence{0};
    /** The requested tempo, or a negative value when none is pending. */
    std::atomic<double> requestedTempo{-1.0};
    std::atomic<bool> writerClaimed{false};
    juce::AudioPlayHead::CurrentPositionInfo positionInfo = defaultPositionInfo();

    JUCE_DECLARE_NON_COPYABLE (SharedTransport)
};
/** Samples in one bar of numerator beats at bpm beats per minute and sampleRate, with the
    fall-backs of a missing transport: a tempo that is not positive (or not a number) counts as
    120 and a numerator below 1 as 4; without a positive rate a bar is 44100 samples. Callers
    that need whole samples truncate. Any thread. */
double samplesPerBar (double bpm, int numerator, double sampleRate) noexcept;
} // namespace gl
