#pragma once

#include "dsp_filters/Layout.h"

#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Dsp
{
class BiquadBase;
struct StereoBiquadRun;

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
#if defined(__SSE2__)
        if constexpr (std::is_same_v<StateType, DirectFormI>)
        {
            processStereoPacked (numSamples, left, right, leftState, rightState);
            return;
        }
#endif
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

    /** Filters two channels of numSamples float samples from inLeft and inRight into outLeft
        and outRight (each may be its input) with the run's section and states: processStereo's
        terms in direct form I, the feedback terms taken last (fused into multiply-adds where the
        processor has them), so that each output is processStereo's within double rounding. True
        when every output is finite. Audio thread; no allocation. */
    static bool processStereoInto (const StereoBiquadRun& run, int numSamples, const float* inLeft,
                                   const float* inRight, float* outLeft, float* outRight) noexcept;

    /** z^-1 and z^-2 on the unit circle at f, a frequency divided by the sample rate. */
    static void unitDelays (double f, complex_t& z1, complex_t& z2) noexcept;

private:
    friend class Cascade;

#if defined(__SSE2__)
    /** processStereo in direct form I with the two channels side by side in one register: each
        lane takes the steps of DirectFormI::process1 in its order, so the output is the same. */
    template <typename Sample>
    void processStereoPacked (int numSamples, Sample* left, Sample* right, State<DirectFormI>& leftState,
                              State<DirectFormI>& rightState) const noexcept
    {
        const __m128d vb0 = _mm_set1_pd (b0), vb1 = _mm_set1_pd (b1), vb2 = _mm_set1_pd (b2);
        const __m128d va1 = _mm_set1_pd (a1), va2 = _mm_set1_pd (a2);
        const __m128d sign = _mm_set1_pd (-0.0);
        __m128d x1 = _mm_set_pd (rightState.x1, leftState.x1), x2 = _mm_set_pd (rightState.x2, leftState.x2);
        __m128d y1 = _mm_set_pd (rightState.y1, leftState.y1), y2 = _mm_set_pd (rightState.y2, leftState.y2);
        __m128d guard = _mm_set_pd (rightState.guard, leftState.guard);
        for (int i = 0; i < numSamples; ++i)
        {
            guard = _mm_xor_pd (guard, sign);
            const __m128d in = _mm_set_pd (static_cast<double> (right[i]), static_cast<double> (left[i]));
            __m128d out = _mm_add_pd (_mm_mul_pd (vb0, in), _mm_mul_pd (vb1, x1));
            out = _mm_add_pd (out, _mm_mul_pd (vb2, x2));
            out = _mm_sub_pd (out, _mm_mul_pd (va1, y1));
            out = _mm_sub_pd (out, _mm_mul_pd (va2, y2));
            out = _mm_add_pd (out, guard);
            x2 = x1;
            y2 = y1;
            x1 = in;
            y1 = out;
            left[i] = static_cast<Sample> (_mm_cvtsd_f64 (out));
            right[i] = static_cast<Sample> (_mm_cvtsd_f64 (_mm_unpackhi_pd (out, out)));
        }
        _mm_storel_pd (&leftState.x1, x1);
        _mm_storeh_pd (&rightState.x1, x1);
        _mm_storel_pd (&leftState.x2, x2);
        _mm_storeh_pd (&rightState.x2, x2);
        _mm_storel_pd (&leftState.y1, y1);
        _mm_storeh_pd (&rightState.y1, y1);
        _mm_storel_pd (&leftState.y2, y2);
        _mm_storeh_pd (&rightState.y2, y2);
        _mm_storel_pd (&leftState.guard, guard);
        _mm_storeh_pd (&rightState.guard, guard);
    }
#endif

    double a0 = 1.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double b0 = 1.0;
};

/** A single section in direct form I on two channels with both channels' states, as
    BiquadBase::processStereoInto takes it. */
struct StereoBiquadRun
{
    const BiquadBase* section = nullptr;
    BiquadBase::State<DirectFormI>* states[2]{};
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
