#pragma once

#include "dsp_filters/Layout.h"

#include <type_traits>
#include <vector>

namespace Dsp
{
class BiquadBase;

/** Direct form I history of one section. Used by the thread that processes the audio. */
struct DirectFormI
{
    /** Clears the history. */
    void reset() noexcept { x2 = y2 = x1 = y1 = 0.0; }

    /** One sample through the section; guard is added to the recursion. */
    inline double process1 (double in, const BiquadBase& s, double guard) noexcept;

    double x2 = 0.0; // input two samples back
    double y2 = 0.0; // output two samples back
    double x1 = 0.0; // previous input
    double y1 = 0.0; // previous output
};

/** Direct form II history of one section. Used by the thread that processes the audio. */
struct DirectFormII
{
    /** Clears the history. */
    void reset() noexcept { s1 = s2 = 0.0; }

    /** One sample through the section; guard is added to the recursion. */
    inline double process1 (double in, const BiquadBase& s, double guard) noexcept;

    double s1 = 0.0; // newest internal value
    double s2 = 0.0; // the one before
};

/** Starting value of the per-channel denormal guard, negated before every sample. Far above the
    smallest normal double, so that a recursion fed only by it never reaches denormals, and far
    below audibility, so that no design's gain at Nyquist (a band pass just under it) lifts the
    alternation into a tone. */
inline constexpr double denormalGuard = 1e-20;

/** One second-order section H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    a0 is kept as computed and the other five are stored divided by it. Until a design sets it
    the section passes its input unchanged. Used by one thread at a time. */
class BiquadBase
{
public:
    /** Per-channel state of a single-section design: the state form followed by the guard. */
    template <class StateType> struct State : StateType
    {
        double guard = denormalGuard;
    };

    /** Loads six raw coefficients: a0 kept, the others divided by a0. When any stored value would
        not be finite the section is left unchanged and false is returned. */
    bool setCoefficients (double a0, double a1, double a2, double b0, double b1, double b2) noexcept;

    /** Loads coefficients with a0 = 1. When any value is not finite the section is left
        unchanged and false is returned. */
    bool setNormalisedCoefficients (double a1, double a2, double b0, double b1, double b2) noexcept;

    /** Multiplies the numerator by k. */
    void applyScale (double k) noexcept
    {
        b0 *= k;
        b1 *= k;
        b2 *= k;
    }

    /** Read-back (unnormalised) coefficients: the stored value times a0. */
    double getA0() const noexcept { return a0; }
    double getA1() const noexcept { return a1 * a0; }
    double getA2() const noexcept { return a2 * a0; }
    double getB0() const noexcept { return b0 * a0; }
    double getB1() const noexcept { return b1 * a0; }
    double getB2() const noexcept { return b2 * a0; }

    /** Stored (normalised) coefficients, the ones processing uses. */
    double getNormalisedA1() const noexcept { return a1; }
    double getNormalisedA2() const noexcept { return a2; }
    double getNormalisedB0() const noexcept { return b0; }
    double getNormalisedB1() const noexcept { return b1; }
    double getNormalisedB2() const noexcept { return b2; }

    /** Numerator and denominator at z^-1 = z1 and z^-2 = z2, from the read-back values divided
        by a0 again. */
    void evaluate (const complex_t& z1, const complex_t& z2, complex_t& numerator,
                   complex_t& denominator) const noexcept;

    /** Frequency response at f, a frequency divided by the sample rate. Any thread that owns
        the section. */
    complex_t response (double f) const noexcept;

    /** The section's poles and zeros as one entry; allocates (for display). */
    std::vector<PoleZeroPair> getPoleZeros() const;

    /** Filters numSamples samples in place with one channel's state. Audio thread; no
        allocation. */
    template <class StateType, typename Sample>
    void process (int numSamples, Sample* samples, State<StateType>& state) const noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            state.guard = -state.guard;
            samples[i] =
                static_cast<Sample> (state.process1 (static_cast<double> (samples[i]), *this, state.guard));
        }
    }

    /** Filters two channels of numSamples samples in place, each with its own state, in one loop
        so that the two recursions overlap; each channel's output is that of process. Audio
        thread; no allocation. */
    template <class StateType, typename Sample>
    void processStereo (int numSamples, Sample* left, Sample* right, State<StateType>& leftState,
                        State<StateType>& rightState) const noexcept
    {
        if constexpr (std::is_same_v<StateType, DirectFormI>)
        {
            processStereoDirectFormI (numSamples, left, right, leftState, rightState);
            return;
        }
        for (int i = 0; i < numSamples; ++i)
        {
            leftState.guard = -leftState.guard;
            rightState.guard = -rightState.guard;
            const double l = leftState.process1 (static_cast<double> (left[i]), *this, leftState.guard);
            const double r = rightState.process1 (static_cast<double> (right[i]), *this, rightState.guard);
            left[i] = static_cast<Sample> (l);
            right[i] = static_cast<Sample> (r);
        }
    }

    /** processStereo in direct form I with the recursion's sum regrouped so that only the
        product with the last output waits on it (half the chain of process1's order; the
        outputs differ from process1's by double-precision rounding alone), both channels in
        the two lanes of one vector. */
    template <typename Sample>
    void processStereoDirectFormI (int numSamples, Sample* left, Sample* right, State<DirectFormI>& leftState,
                                   State<DirectFormI>& rightState) const noexcept
    {
        typedef double Pair __attribute__ ((vector_size (16)));
        typedef Sample SamplePair __attribute__ ((vector_size (2 * sizeof (Sample))));
        const Pair nb0 = Pair{1.0, 1.0} * getNormalisedB0(), nb1 = Pair{1.0, 1.0} * getNormalisedB1(),
                   nb2 = Pair{1.0, 1.0} * getNormalisedB2(), na1 = Pair{1.0, 1.0} * getNormalisedA1(),
                   na2 = Pair{1.0, 1.0} * getNormalisedA2();
        Pair x1{leftState.x1, rightState.x1}, x2{leftState.x2, rightState.x2},
            y1{leftState.y1, rightState.y1}, y2{leftState.y2, rightState.y2},
            guard{leftState.guard, rightState.guard};
        for (int i = 0; i < numSamples; ++i)
        {
            guard = -guard;
            const Pair in{static_cast<double> (left[i]), static_cast<double> (right[i])};
            const Pair out = (nb0 * in + nb1 * x1 + (nb2 * x2 - na2 * y2 + guard)) - na1 * y1;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            const auto rounded = __builtin_convertvector(out, SamplePair);
            left[i] = rounded[0];
            right[i] = rounded[1];
        }
        leftState.x1 = x1[0];
        leftState.x2 = x2[0];
        leftState.y1 = y1[0];
        leftState.y2 = y2[0];
        leftState.guard = guard[0];
        rightState.x1 = x1[1];
        rightState.x2 = x2[1];
        rightState.y1 = y1[1];
        rightState.y2 = y2[1];
        rightState.guard = guard[1];
    }

    /** z^-1 and z^-2 on the unit circle at f, a frequency divided by the sample rate. */
    static void unitDelays (double f, complex_t& z1, complex_t& z2) noexcept;

private:
    friend class Cascade;

    double a0 = 1.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double b0 = 1.0;
};

inline double DirectFormI::process1 (double in, const BiquadBase& s, double guard) noexcept
{
    const double out = s.getNormalisedB0() * in + s.getNormalisedB1() * x1 + s.getNormalisedB2() * x2 -
                       s.getNormalisedA1() * y1 - s.getNormalisedA2() * y2 + guard;
    x2 = x1;
    y2 = y1;
    x1 = in;
    y1 = out;
    return out;
}

inline double DirectFormII::process1 (double in, const BiquadBase& s, double guard) noexcept
{
    const double w = in - s.getNormalisedA1() * s1 - s.getNormalisedA2() * s2 + guard;
    const double out = s.getNormalisedB0() * w + s.getNormalisedB1() * s1 + s.getNormalisedB2() * s2;
    s2 = s1;
    s1 = w;
    return out;
}
} // namespace Dsp
