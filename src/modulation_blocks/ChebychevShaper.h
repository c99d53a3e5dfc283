#pragma once

#include "modulation_blocks/LagrangeOversampler.h"
#include "realtime/LiveResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** Adds the harmonics of one order (2 to 5) to a signal: the block is raised to 2 x order
    times its rate, low-passed at the block's own Nyquist frequency, passed through the
    Chebyshev polynomial of that order without its lowest term, and brought back.

    With the interpolators, only the kept raised samples are worked out: over each group of
    2 x order raised samples the low-pass is linear in its state and the group's five-point
    window, so three fixed combinations give the kept sample and the two outputs the next
    group starts from (GroupResponse).

    Threads: prepare and setOrder on the message thread (the owner's set-up), processBlock
    on the audio thread. processBlock only try-locks the shaper's lock: a block that meets
    a running setOrder, or one longer than prepared for, passes unchanged. One or two
    channels are shaped; further channels pass unchanged. */
class ChebyshevWaveShaper
{
public:
    /** Highest order (and so the largest oversampling factor / 2) prepare sizes for. */
    static constexpr int maxOrder = 5;
    static constexpr int maxChannels = 2;

    ChebyshevWaveShaper() = default;

    /** Sizes the work buffer for blocks of up to maxBlockSize samples at any order, so
        that processBlock never allocates. Not the audio thread. */
    void prepare (int maxBlockSize);

    /** Sets the order and designs the second-order Butterworth low-pass at 1 / (4 order)
        of the raised rate; clears the filter memory. */
    void setOrder (int newOrder);

    /** Shapes the block in place; orders outside 2 .. 5 leave it unchanged. Audio thread. */
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;

    /** Clears the interpolators' and the low-pass's memory, as after a non-finite input.
        Audio thread (try-locks: nothing happens while setOrder runs). */
    void reset() noexcept;

    /** The shaping polynomial of an order (x itself for other orders). */
    static float shape (int order, float x) noexcept;

    //==============================================================================
    juce::AudioBuffer<float> oversampledBuffer;
    /** Raises the block by 2 x order and brings it back. */
    LagrangeOversampler oversampler;
    LiveResampler upResampler, downResampler;
    /** The oversampler (true) or the resamplers; the owner never clears it. */
    std::atomic<bool> useInterpolators{true};
    /** b0, b1, b2, a0, a1, a2. */
    std::array<std::atomic<double>, 6> filterCoefficients{};
    /** Per channel x1, x2, y1, y2. */
    std::array<std::array<double, 4>, maxChannels> filterState{};
    std::atomic<int> order{0};
    int numChannels = maxChannels;
    /** Serialises setOrder and processBlock; the audio thread only try-locks it. */
    juce::CriticalSection lock;

private:
    /** The low-pass over one group of factor raised samples, for the outputs at phases
        factor - 1 (the next y1), factor - 2 (the next y2) and factor - 3 (the kept sample). */
    struct GroupResponse
    {
        static constexpr std::size_t outputs = 3;
        /** Weights of y1 and y2 before the group. */
        double feedback[outputs][2]{};
        /** The first group of a block: weights of x1, x2 before it and of its five points. */
        double fromState[outputs][2]{}, firstWindow[outputs][LagrangeOversampler::points]{};
        /** Later groups: weights of the six inputs from the previous group's first point. */
        double window[outputs][LagrangeOversampler::points + 1]{};
    };

    /** Work-buffer length (samples) prepared for. */
    int capacity = 0;
    /** Length of the raised block last processed; a change restarts the interpolators. */
    int lastLength = -1;

    GroupResponse response;

    void resetInterpolators() noexcept;
    /** Works response out from the oversampler's factor and the low-pass coefficients. */
    void designGroupResponse() noexcept;
    /** Replaces n samples by shape (o, x) (orders 2 to 5; others leave them). */
    static void shapeAll (int o, float* d, int n) noexcept;
    /** Raises, low-passes and brings back n samples of one or two channels in place, as the
        oversampler's up, the low-pass at the raised rate and down would. */
    void lowPassRaised (float* const* data, int channels, int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE (ChebyshevWaveShaper)
};
