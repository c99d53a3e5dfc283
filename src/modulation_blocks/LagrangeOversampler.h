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
    /** Inputs each raised sample is interpolated from. */
    static constexpr int points = 5;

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

    /** What up reads for n inputs: the four newest inputs before them, oldest first, then in
        (n + 4 samples, valid until the channel's next call). Advances the history as up does;
        nullptr (and no change) for a channel out of range or n beyond the prepared size. */
    const float* window (int channel, const float* in, int n) noexcept;
    /** The raised sample at phase j (0 .. factor - 1) of the five points at h (oldest first),
        rounded as up gives it. */
    float interpolate (const float* h, int phase) const noexcept
    {
        return h[0] * weights[0][phase] + h[1] * weights[1][phase] + h[2] * weights[2][phase] +
               h[3] * weights[3][phase] + h[4] * weights[4][phase];
    }
    /** The weight of point k (oldest first) at phase j. */
    float weight (int point, int phase) const noexcept { return weights[point][phase]; }
    /** True when channel's down has not run since the last reset; counts as that run, so the
        caller keeps the samples the first down would (input m x factor - 2, later ones
        m x factor + factor - 3). */
    bool beginDown (int channel) noexcept;

private:
    int factor = minFactor;
    /** weights[k][j]: the weight of point k (oldest first) at phase j. */
    float weights[points][maxFactor]{};
    /** The four newest inputs of the last up call, oldest first, per channel. */
    std::array<std::array<float, points - 1>, maxChannels> upHistory{};
    /** Per channel: no down call since the last reset. */
    std::array<bool, maxChannels> freshDown{true, true};
    /** Per channel: the work space of window, prepared size + 4 samples. */
    std::array<std::vector<float>, maxChannels> windows;
};
