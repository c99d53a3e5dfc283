#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

/** The analysis half of the spectrum analyser: channel 0 of every audio block goes into a
    lock-free queue; on request a consumer drains it into a history of the last n samples,
    applies a periodic Hann window and runs a real FFT of size n (KISS FFT, unscaled,
    bins 0 .. n/2). The processor that embeds it adds the block frame and the shared rate.

    Threads: processBlock() runs on the audio thread (or on the one thread that feeds the
    analyser when no audio thread does) and never allocates. calculateFFT(),
    getNoteResponse() and the spectrum accessors belong to one consumer thread.
    setResolution() allocates and must run off the audio thread, never concurrently with
    the consumer; while blocks are being processed the new size is handed over and takes
    effect at the start of the next block, otherwise at once. */
class FFTKiss
{
public:
    /** One complex bin (layout of kiss_fft_cpx). */
    struct Bin
    {
        float r = 0.0f;
        float i = 0.0f;
    };

    /** Resolution 16000 (setResolution (16001)). */
    FFTKiss();
    ~FFTKiss();

    /** The size actually used for a requested resolution: the smallest number not below
        request - 1 whose prime factors are all 2, 3 or 5, made even. Requests below 2 give 2. */
    static int sizeForRequest (int request) noexcept;

    /** Sets the transform size to sizeForRequest (request); nothing when that is the size
        in force or already waiting. Not the audio thread. */
    void setResolution (int request);

    /** Marks whether an audio thread is feeding processBlock (the owner's prepare and
        release). While it is, setResolution hands the new size over at the next block;
        otherwise it applies at once. */
    void setRunning (bool isRunning) noexcept { running.store (isRunning, std::memory_order_release); }

    /** Audio thread: applies a waiting resolution, measures the level (RMS of channel 0,
        averaged with channel 1 when there is one; 0 for a buffer marked clear) and queues
        channel 0. Samples that do not fit into the queue are dropped. */
    void processBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Consumer: drains the queue into the history, windows it and transforms it. With
        nothing queued the same samples are analysed again. */
    void calculateFFT() noexcept;

    /** Consumer: calculateFFT(), then the magnitude of notes lowNote, lowNote + step, ...
        ((highNote - lowNote) / step of them) at sampleRate, interpolated between the two
        neighbouring bins and divided by n; notes above half the rate give 0. Writes
        min(count, destSize) values into dest and returns that number; allocates nothing. */
    int getNoteResponse (int lowNote, int highNote, int step, double sampleRate, float* dest,
                         int destSize) noexcept;

    /** The note-response rule over a given spectrum of n bins (n the transform size): the
        magnitude of notes lowNote, lowNote + step, ... ((highNote - lowNote) / step of them)
        at sampleRate, interpolated linearly between the two neighbouring bins and divided by
        n; notes above half the rate give 0. Writes min(count, destSize) values into dest and
        returns that number. Any thread; allocates nothing. */
    static int noteResponseOf (const Bin* spectrum, int n, int lowNote, int highNote, int step,
                               double sampleRate, float* dest, int destSize) noexcept;

    /** Consumer: windows and transforms the n samples at samples themselves, bypassing the
        queue and the history (an analysis that walks a buffer frame by frame). */
    void transformFrame (const float* samples) noexcept;

    /** The same, returned as a new array (not for the audio thread). */
    juce::Array<float> getNoteResponse (int lowNote, int highNote, int step, double sampleRate);

    /** The number of notes getNoteResponse yields (0 for a step below 1). */
    static int getNumNotes (int lowNote, int highNote, int step) noexcept;

    //==============================================================================
    /** The size n of the analysis in force (consumer; the audio thread may still switch it
        at its next block while a handed-over size waits). */
    int getFftSize() const noexcept;
    /** The last spectrum, n bins (consumer). */
    const Bin* getSpectrum() const noexcept;
    /** Magnitude |X[bin]| of the last spectrum; 0 outside 0 .. n - 1 (consumer). */
    float getBinMagnitude (int bin) const noexcept;
    /** n floats of scratch room for a view's own use (consumer). */
    float* getMagnitudeScratch() noexcept;
    /** The windowed frame of the last analysis, oldest sample first (consumer). */
    const float* getFrame() const noexcept;
    /** True while a new size waits for the audio thread. */
    bool isResolutionPending() const noexcept { return pending.load (std::memory_order_acquire) != nullptr; }

    /** The last processed block's level was at least 1e-5 (audio thread writes). */
    std::atomic<bool> hasSignal{false};
    /** juce::Time::getMillisecondCounter() at the last processed block. */
    std::atomic<juce::uint32> lastBlockTime{0};

private:
    struct State;

    /** Frees a state the audio thread has given up. Not the audio thread. */
    void freeRetired();
    State* current() const noexcept { return active.load (std::memory_order_acquire); }
    /** The state the consumer reads: the one last analysed, else the one in force. */
    State* viewed() const noexcept { return analysed != nullptr ? analysed : current(); }

    std::atomic<State*> active{nullptr};
    std::atomic<State*> pending{nullptr};
    std::atomic<State*> retired{nullptr};
    std::atomic<bool> running{false};
    /** The state calculateFFT last worked on; consumer. */
    State* analysed = nullptr;
    /** Ring position of the next drained sample (the oldest one); consumer. */
    int historyPos = 0;

    JUCE_DECLARE_NON_COPYABLE (FFTKiss)
};
