#pragma once

#include <array>
#include <vector>

/** Raises one or two channels by a whole factor through five-point Lagrange interpolation and
    brings them back by keeping every factor-th sample: the samples InlineLagrange gives at the
    ratios 1 / factor and factor, call after call from a reset (up: interpolation at the phases
    j / factor between the third and fourth of the five newest inputs, the weights of each phase
    worked out once, so equal up to rounding; down: its phase-0 value, the third newest input,
    exactly: input m x factor - 2 in the first call, m x factor + factor - 3 later, as each call
    starts reading its own input afresh). The owner's thread only
    (the audio thread for the shapers; prepare and setFactor before). */
class LagrangeOversampler
{
public:
    static constexpr int minFactor = 3, maxFactor = 16;
    static constexpr int maxChannels = 2;

    /** Sizes the work space for up calls of up to maxInput samples. Not the audio thread. */
    void prepare (int maxInput);
    /** Sets the factor (limited to minFactor .. maxFactor), designs its phases and resets. */
    void setFactor (int newFactor) noexcept;
    int getFactor() const noexcept { return factor; }

    /** Forgets both histories (silence before the first input). */
    void reset() noexcept;

    /** Writes n x factor samples into out from n samples of in (n at most as prepared; longer
        calls write nothing). */
    void up (int channel, const float* in, float* out, int n) noexcept;
    /** Writes n samples into out from n x factor samples of in. */
    void down (int channel, const float* in, float* out, int n) noexcept;

private:
    static constexpr int points = 5;

    int factor = minFactor;
    /** weights[k][j]: the weight of point k (oldest first) at phase j. */
    float weights[points][maxFactor]{};
    /** The four newest inputs of the last up call, oldest first, per channel. */
    std::array<std::array<float, points - 1>, maxChannels> upHistory{};
    /** Per channel: no down call since the last reset. */
    std::array<bool, maxChannels> freshDown{true, true};
    std::vector<float> window;
};
