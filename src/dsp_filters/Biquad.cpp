/*
 * Loads, runs and inspects a second-order section. The two setters store nothing unless all the
 * values are finite. processStereoInto filters two channels with a packed loop of fused
 * multiply-adds where the processor has them, and with a plain loop elsewhere; both carry each
 * channel's history and guard from block to block in the caller's states. The response and
 * pole-zero functions start from the coefficients multiplied back by a0.
 */
#include "dsp_filters/Biquad.h"

#include "dsp_filters/ProcessorFeatures.h"

#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Dsp
{
namespace
{
bool allFinite (double a, double b, double c, double d, double e, double f) noexcept
{
    return std::isfinite (a) && std::isfinite (b) && std::isfinite (c) && std::isfinite (d) &&
           std::isfinite (e) && std::isfinite (f);
}

#if defined(__x86_64__)
// Allows fused multiply-adds in the marked functions alone, whatever processor the rest is built
// for. Such a function may run only after hasFma was found true, or it can stop on an illegal
// instruction.
#define GL_FMA __attribute__ ((target ("fma")))

/** A StereoBiquadRun's coefficients and histories with the left channel in the low lane. */
struct PackedRun
{
    __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2, guard;

    // _mm_set_pd takes the high lane first, which is why the right channel comes before the left.
    PackedRun (const BiquadBase& s, const BiquadBase::State<DirectFormI>& l,
               const BiquadBase::State<DirectFormI>& r) noexcept
        : b0 (_mm_set1_pd (s.getNormalisedB0())), b1 (_mm_set1_pd (s.getNormalisedB1())),
          b2 (_mm_set1_pd (s.getNormalisedB2())), a1 (_mm_set1_pd (s.getNormalisedA1())),
          a2 (_mm_set1_pd (s.getNormalisedA2())), x1 (_mm_set_pd (r.x1, l.x1)), x2 (_mm_set_pd (r.x2, l.x2)),
          y1 (_mm_set_pd (r.y1, l.y1)), y2 (_mm_set_pd (r.y2, l.y2)), guard (_mm_set_pd (r.guard, l.guard))
    {
    }

    // Has to follow the processing, or the next block would start from stale histories.
    void store (BiquadBase::State<DirectFormI>& l, BiquadBase::State<DirectFormI>& r) const noexcept
    {
        const auto split = [] (__m128d v, double& low, double& high)
        {
            _mm_storel_pd (&low, v);
            _mm_storeh_pd (&high, v);
        };
        split (x1, l.x1, r.x1);
        split (x2, l.x2, r.x2);
        split (y1, l.y1, r.y1);
        split (y2, l.y2, r.y2);
        split (guard, l.guard, r.guard);
    }

    /** One sample of both channels (in, left in the low lane) through the section, the feedback
        terms last as multiply-adds: the chain from one output to the next is the a1 term's alone,
        the a2 term's is two samples long. */
    GL_FMA __m128d step (__m128d in) noexcept
    {
        // Flipping the sign bit negates both guards: a stored 1e-20 enters this sample as -1e-20
        // and the next one as 1e-20.
        guard = _mm_xor_pd (guard, _mm_set1_pd (-0.0));
        const __m128d s =
            _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, in), _mm_mul_pd (b1, x1)), _mm_mul_pd (b2, x2));
        // fnmadd gives c - a * b in one rounding, so this is s + guard - a2 * y2 - a1 * y1.
        const __m128d out = _mm_fnmadd_pd (a1, y1, _mm_fnmadd_pd (a2, y2, _mm_add_pd (s, guard)));
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        return out;
    }
};

/** Lanes of bad set where f is not finite. */
inline __m128 markNotFinite (__m128 bad, __m128 f) noexcept
{
    const __m128 d = _mm_sub_ps (f, f); // not a number exactly where f is not finite
    return _mm_or_ps (bad, _mm_cmpunord_ps (d, d));
}

GL_FMA bool processPacked (PackedRun& run, int n, const float* inLeft, const float* inRight, float* outLeft,
                           float* outRight) noexcept
{
    PackedRun p = run; // a local, which stores to the outputs (may alias vectors) cannot touch
    __m128 bad = _mm_setzero_ps();
    int i = 0;
    // Four samples of each channel are read and written at a time.
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps (inLeft + i), r = _mm_loadu_ps (inRight + i);
        // Interleaves to l0 r0 l1 r1 and l2 r2 l3 r3, so each step receives one left-right pair;
        // movehl brings the upper pair down.
        const __m128 first = _mm_unpacklo_ps (l, r), second = _mm_unpackhi_ps (l, r);
        const __m128 o0 = _mm_cvtpd_ps (p.step (_mm_cvtps_pd (first)));
        const __m128 o1 = _mm_cvtpd_ps (p.step (_mm_cvtps_pd (_mm_movehl_ps (first, first))));
        const __m128 o2 = _mm_cvtpd_ps (p.step (_mm_cvtps_pd (second)));
        const __m128 o3 = _mm_cvtpd_ps (p.step (_mm_cvtps_pd (_mm_movehl_ps (second, second))));
        // Undoes the interleaving: pairs01 holds L0 R0 L1 R1, and the shuffles pick the even
        // places for left and the odd ones for right.
        const __m128 pairs01 = _mm_movelh_ps (o0, o1), pairs23 = _mm_movelh_ps (o2, o3);
        const __m128 left = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 right = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (outLeft + i, left);
        _mm_storeu_ps (outRight + i, right);
        bad = markNotFinite (markNotFinite (bad, left), right);
    }
    // Handles the last 0 to 3 samples, such as 8 and 9 of 10. Only the two low lanes carry audio
    // here, hence the mask of 3 below.
    __m128 tail = _mm_setzero_ps();
    for (; i < n; ++i)
    {
        const __m128 in = _mm_unpacklo_ps (_mm_load_ss (inLeft + i), _mm_load_ss (inRight + i));
        const __m128 f = _mm_cvtpd_ps (p.step (_mm_cvtps_pd (in)));
        _mm_store_ss (outLeft + i, f);
        _mm_store_ss (outRight + i, _mm_shuffle_ps (f, f, 1));
        tail = markNotFinite (tail, f);
    }
    run = p;
    return _mm_movemask_ps (bad) == 0 && (_mm_movemask_ps (tail) & 3) == 0;
}

#endif
} // namespace

// The section and both states must be set, as they are dereferenced at once. Finiteness is judged
// on the narrowed floats: 1e39 is finite as a double but becomes infinite as a float and gives
// false. Outputs and states are written in either case.
bool BiquadBase::processStereoInto (const StereoBiquadRun& run, int numSamples, const float* inLeft,
                                    const float* inRight, float* outLeft, float* outRight) noexcept
{
    auto& l = *run.states[0];
    auto& r = *run.states[1];
    const BiquadBase& s = *run.section;
#if defined(__x86_64__)
    if (ProcessorFeatures::hasFma)
    {
        PackedRun packed (s, l, r);
        const bool finite = processPacked (packed, numSamples, inLeft, inRight, outLeft, outRight);
        packed.store (l, r);
        return finite;
    }
#endif
    bool finite = true;
    for (int i = 0; i < numSamples; ++i)
    {
        const float* in[2] = {inLeft, inRight};
        float* out[2] = {outLeft, outRight};
        for (int c = 0; c < 2; ++c)
        {
            auto& h = *run.states[c];
            h.guard = -h.guard;
            const double x = static_cast<double> (in[c][i]);
            // Keeps the packed step's order of terms, with a2 and then a1 last; without fusing,
            // the final bits can differ.
            const double y = s.b0 * x + s.b1 * h.x1 + s.b2 * h.x2 + h.guard - s.a2 * h.y2 - s.a1 * h.y1;
            h.x2 = h.x1;
            h.x1 = x;
            h.y2 = h.y1;
            h.y1 = y;
            out[c][i] = static_cast<float> (y);
            finite = finite && std::isfinite (out[c][i]);
        }
    }
    return finite;
}

// Divides into locals first, so a refused set changes nothing. a0 is tested as well, because an
// infinite one would turn finite coefficients into zeros that pass. With a0 = 2 and b0 = 1, 0.5 is
// stored and getB0 returns 1.
bool BiquadBase::setCoefficients (double newA0, double newA1, double newA2, double newB0, double newB1,
                                  double newB2) noexcept
{
    const double na1 = newA1 / newA0;
    const double na2 = newA2 / newA0;
    const double nb1 = newB1 / newA0;
    const double nb2 = newB2 / newA0;
    const double nb0 = newB0 / newA0;

    if (!allFinite (newA0, na1, na2, nb0, nb1, nb2) || newA0 == 0.0)
        return false;

    a0 = newA0;
    a1 = na1;
    a2 = na2;
    b1 = nb1;
    b2 = nb2;
    b0 = nb0;
    return true;
}

// The check takes six values, so the fixed a0 of 1.0 fills the first place.
bool BiquadBase::setNormalisedCoefficients (double newA1, double newA2, double newB0, double newB1,
                                            double newB2) noexcept
{
    if (!allFinite (1.0, newA1, newA2, newB0, newB1, newB2))
        return false;

    a0 = 1.0;
    a1 = newA1;
    a2 = newA2;
    b1 = newB1;
    b2 = newB2;
    b0 = newB0;
    return true;
}

void BiquadBase::unitDelays (double f, complex_t& z1, complex_t& z2) noexcept
{
    const double w = doublePi * f;
    // An infinite or NaN frequency makes both delays NaN, which carries through to the response.
    if (!std::isfinite (w))
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        z1 = z2 = {nan, nan};
        return;
    }
    z1 = {std::cos (w), -std::sin (w)};
    z2 = {std::cos (2.0 * w), -std::sin (2.0 * w)};
}

void BiquadBase::evaluate (const complex_t& z1, const complex_t& z2, complex_t& numerator,
                           complex_t& denominator) const noexcept
{
    const double scale = getA0();
    const double ct0 = getB0() / scale;
    const double ct1 = getB1() / scale;
    const double ct2 = getB2() / scale;
    const double cb1 = getA1() / scale;
    const double cb2 = getA2() / scale;
    numerator = ct0 + ct1 * z1 + ct2 * z2;
    denominator = 1.0 + cb1 * z1 + cb2 * z2;
}

// At f = 0 both delays are 1, so the result is the DC gain (b0 + b1 + b2) / (1 + a1 + a2).
complex_t BiquadBase::response (double f) const noexcept
{
    complex_t z1, z2, numerator, denominator;
    unitDelays (f, z1, z2);
    evaluate (z1, z2, numerator, denominator);
    return numerator / denominator;
}

std::vector<PoleZeroPair> BiquadBase::getPoleZeros() const
{
    const double A0 = getA0(), A1 = getA1(), A2 = getA2();
    const double B0 = getB0(), B1 = getB1(), B2 = getB2();

    PoleZeroPair entry;
    if (A2 != 0.0 || B2 != 0.0) // a NaN counts as non-zero
    {
        // The complex square root copes with a negative discriminant: A0 = 1, A1 = -1, A2 = 0.5
        // gives -1, so r = i and the poles are 0.5 - 0.5i and 0.5 + 0.5i.
        const complex_t r = std::sqrt (complex_t (A1 * A1 - 4.0 * A0 * A2));
        const complex_t t = std::sqrt (complex_t (B1 * B1 - 4.0 * B0 * B2));
        entry.poles.first = -(A1 + r) / (2.0 * A0);
        entry.poles.second = (r - A1) / (2.0 * A0);
        entry.zeros.first = -(B1 + t) / (2.0 * B0);
        entry.zeros.second = (t - B1) / (2.0 * B0);
    }
    else
    {
        entry.poles = {-A1, 0.0};
        entry.zeros = {-B0 / B1, 0.0};
    }
    return {entry};
}
} // namespace Dsp
