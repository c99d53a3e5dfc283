#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** A bank of biquads that all filter the same input, run four at a time, their outputs scaled
    and summed: per channel, the sum over the filters, in filter order, of each filter's output
    times its gain. Each filter computes exactly what a juce::IIRFilter with the same coefficients
    computes (the same transposed direct form II in single precision, its state snapped to zero
    below 1e-8 at the end of every block), and the sum is what adding each output into it with
    juce::FloatVectorOperations::addWithMultiply gives (a filter of gain 0 is left out), only
    several filters share one pass and no output is stored.

    Coefficients are set from any thread and reach the audio thread at its next takeCoefficients
    without a lock (a sequence count guards the copy); writers are serialised among themselves.
    A filter whose coefficients were never set passes its input through. */
class ParallelBiquads
{
public:
    //==============================================================================
    // Message thread

    /** A bank of numFilters filters of numChannels channels each. */
    ParallelBiquads (int numFilters, int numChannels);

    int getNumFilters() const noexcept { return numFilters; }

    JUCE_DECLARE_NON_COPYABLE (ParallelBiquads)

    //==============================================================================
    // Any thread

    /** Filter filter (0 .. numFilters - 1) takes coefficients at the audio thread's next
        takeCoefficients. */
    void setCoefficients (int filter, const juce::IIRCoefficients& coefficients) noexcept;
    /** Every filter's state is cleared at the audio thread's next takeCoefficients. */
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    //==============================================================================
    // Audio thread

    /** The newest coefficients set, for every filter, from this block on, and a requested reset
        done (call before addTo). */
    void takeCoefficients() noexcept;
    /** Clears every filter's state. */
    void reset() noexcept;
    /** Runs every filter over the n samples of input for channel's state and adds each filter's
        output times gains[filter] into sum, filter by filter. */
    void addTo (float* sum, int channel, const float* input, const float* gains, int n) noexcept;

private:
    static constexpr int lanes = 4;
    /** The groups of four filters one pass runs side by side. */
    static constexpr int groupsPerPass = 4;
    typedef float Lanes __attribute__ ((vector_size (16)));

    /** Runs groups firstGroup .. firstGroup + groups - 1 over input for channel, adding their
        scaled outputs into sum. */
    template <int groups>
    void addGroups (float* sum, int channel, int firstGroup, const float* input, const float* gains,
                    int n) noexcept;

    const int numFilters, numGroups, numChannels;
    /** Per group of four filters, the five coefficients (b0, b1, b2, a1, a2 normalised). */
    std::vector<Lanes> c0, c1, c2, c3, c4;
    /** Per channel and group, the two state values. */
    std::vector<Lanes> v1, v2;

    /** The coefficients set (five per filter), guarded by sequence: odd while a writer writes. */
    std::vector<std::atomic<float>> pending;
    std::atomic<std::uint32_t> sequence{0};
    std::uint32_t takenSequence = 0;
    std::atomic<bool> resetRequested{false};
    juce::SpinLock writeLock;
    /** The audio thread's copy of pending while it checks that no writer interfered. */
    std::vector<float> taking;
};
