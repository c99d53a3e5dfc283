#pragma once

#include "core/InternalPlugin.h"
#include "modulation/FFTKiss.h"

#include <atomic>

/** The spectrum analyser processor (type 12, "FFT Processor"): its audio passes unchanged
    while every block's channel 0 is queued for the analysis; a consumer asks for a spectrum
    or for one magnitude per MIDI note at the shared device rate.

    Threads: the frame and processBlock_internal run on the audio thread and allocate
    nothing. calculateFFT, getNoteResponse and the spectrum accessors belong to one consumer
    thread (a view's timer, the vocoder's audio thread or the track analysis).
    setResolution runs off the audio thread; while the analyser is prepared and running the
    new size takes effect at the start of the next block. */
class FFTProcessor : public InternalPlugin
{
public:
    /** The size in force after construction. */
    static constexpr int defaultResolution = 16000;

    FFTProcessor();
    ~FFTProcessor() override;

    const juce::String getName() const override { return "FFT Processor"; }
    /** The analyser is no longer fed by an audio thread. */
    void releaseResources() override;
    bool hasEditor() const override { return true; }
    void* getPlatformSpecificData() override { return nullptr; }

    /** Two inputs and two outputs at rate and blockSize; the size is not changed. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** While "Enabled" is on (and a view exists, when fed only while viewed): level, signal
        flag, block time and channel 0 into the queue. The audio is left as it is. Audio
        thread. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** A new spectrum view of this analyser. */
    juce::Component* createNativeUI() override;

    //==============================================================================
    /** Sets the size to FFTKiss::sizeForRequest (request) (the second argument has no
        effect). Not the audio thread. */
    void setResolution (int request, bool = true);
    /** Consumer: the spectrum of the last n samples, including those queued since the last
        call. */
    void calculateFFT() noexcept;
    /** Consumer: one magnitude per note lowNote + i * step, i below (highNote - lowNote) /
        step, at the shared device rate; a new array (not for the audio thread). */
    juce::Array<float> getNoteResponse (int lowNote, int highNote, int step);
    /** The same into dest (at most destSize values); returns the number written. Allocates
        nothing, so the audio thread may call it. */
    int getNoteResponse (int lowNote, int highNote, int step, float* dest, int destSize) noexcept;
    /** Any thread: while on, blocks feed the analyser only while a view of it exists (for an
        owner whose analyser has no reader but its views). Off after construction. */
    void setFedOnlyWhileViewed (bool on) noexcept
    {
        fedOnlyWhileViewed.store (on, std::memory_order_relaxed);
    }
    /** Message thread: a view of the analyser starts or stops reading it. */
    void addViewer() noexcept { viewers.fetch_add (1, std::memory_order_relaxed); }
    void removeViewer() noexcept { viewers.fetch_sub (1, std::memory_order_relaxed); }

    /** The size n in force. */
    int getFftSize() const noexcept { return fft.getFftSize(); }

    //==============================================================================
    /** The analysis core. */
    FFTKiss fft;
    /** Set and read only by an owner (the track analysis); the analyser never touches it. */
    bool ownerFlag = false;
    /** The last processed block's level was at least 1e-5 (audio thread writes). */
    std::atomic<bool>& hasSignal;
    /** juce::Time::getMillisecondCounter() at the last processed block. */
    std::atomic<juce::uint32>& lastBlockTime;

private:
    std::atomic<bool> fedOnlyWhileViewed{false};
    std::atomic<int> viewers{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTProcessor)
};
