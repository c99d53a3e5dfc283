#include "effects/CompressorVectorMath.h"

#include "effects/CompressorProcessor.h"

#include "dsp_filters/ProcessorFeatures.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The 32-byte vector helpers are always inlined into the AVX2 forms: no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace CompressorVectorMath
{
typedef float Floats __attribute__ ((vector_size (16)));
typedef int Ints __attribute__ ((vector_size (16)));

/** V is a vector of lanes of type T. */
template <typename V, typename T>
concept VectorOf = std::is_same_v<std::remove_cvref_t<decltype (std::declval<V>()[0])>, T>;

/** e^y of every lane (y limited to -87 .. 88) within about 2e-7 of the value, and exactly 1 for
    y = 0: the power rounded to the nearest power of two times a polynomial of the rest. */
template <VectorOf<float> F> inline __attribute__ ((always_inline)) F exponential (F y) noexcept
{
    using I = decltype (y < y);
    const F low = F{} - 87.0f, high = F{} + 88.0f;
    y = y < low ? low : y;
    y = y > high ? high : y;
    const F t = y * 1.44269504088896341f;
    const I n = __builtin_convertvector(t + (t >= 0.0f ? F{} + 0.5f : F{} - 0.5f), I);
    const F whole = __builtin_convertvector(n, F);
    const F r = (y - whole * 0.693359375f) - whole * -2.12194440e-4f;
    F p = F{} + 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * (r * r) + r + 1.0f;
    const I bits = (n + 127) << 23;
    F scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

typedef double Doubles __attribute__ ((vector_size (16)));
typedef long long Longs __attribute__ ((vector_size (16)));

/** e^y of every lane (0 below -708, y limited to 709) within one unit in the last place, and
    exactly 1 for y = 0: the power rounded to the nearest power of two (2^n) times a Taylor polynomial of
    degree 13 of the rest (at most ln 2 / 2, where the next term is below 1e-17). */
template <VectorOf<double> D> inline __attribute__ ((always_inline)) D exponential (D y) noexcept
{
    using L = decltype (y < y);
    const D low = D{} - 708.0, high = D{} + 709.0;
    const L underflows = y < low;
    y = y < low ? low : y;
    y = y > high ? high : y;
    // Adding 1.5 x 2^52 rounds to an integer, which the low bits of the sum then hold.
    constexpr double shifter = 6755399441055744.0;
    const D shifted = y * 1.4426950408889634074 + shifter;
    const D whole = shifted - shifter;
    // ln 2 in two parts, the first with enough trailing zero bits that whole times it is exact.
    const D rest = (y - whole * 6.93147180369123816490e-01) - whole * 1.90821492927058770002e-10;
    // 1 + r + r^2 P (r), P by Estrin's scheme (pairs of terms, then pairs of pairs, which
    // overlap); the first two terms added last keep the rounding to that of the sum.
    const D r2 = rest * rest, r4 = r2 * r2, r8 = r4 * r4;
    const D e0 = 0.5 + rest * (1.0 / 6.0), e1 = 1.0 / 24.0 + rest * (1.0 / 120.0);
    const D e2 = 1.0 / 720.0 + rest * (1.0 / 5040.0), e3 = 1.0 / 40320.0 + rest * (1.0 / 362880.0);
    const D e4 = 1.0 / 3628800.0 + rest * (1.0 / 39916800.0);
    const D e5 = 1.0 / 479001600.0 + rest * (1.0 / 6227020800.0);
    const D tail = ((e0 + e1 * r2) + (e2 + e3 * r2) * r4) + (e4 + e5 * r2) * r8;
    const D p = 1.0 + (rest + r2 * tail);
    L bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    L shifterBits;
    const D shifters = D{} + shifter;
    std::memcpy (&shifterBits, &shifters, sizeof (shifterBits));
    const L scaleBits = (bits - shifterBits + 1023) << 52;
    D scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return underflows ? D{} : p * scale;
}

// The wide forms: AVX2 on x86-64; elsewhere plain code that never runs (hasWideForms is false).
#if defined(__x86_64__)
#define GL_AVX2 __attribute__ ((target ("avx2")))
#define GL_AVX2_FMA __attribute__ ((target ("avx2,fma")))
#else
#define GL_AVX2
#define GL_AVX2_FMA
#endif
typedef float Floats8 __attribute__ ((vector_size (32)));
typedef double Doubles4 __attribute__ ((vector_size (32)));

// Whether the processor runs AVX2 and FMA.
const bool processorHasAvx2 = Dsp::ProcessorFeatures::hasAvx2 && Dsp::ProcessorFeatures::hasFma;

// The wide forms' loops are plain functions inlined into their AVX2 callers, so that no call
// between functions of different targets passes a 32-byte vector (Clang rejects those).

/** The vector steps of releasePowers eight samples at a time, lane by lane the same
    operations; the samples done. */
inline __attribute__ ((always_inline)) int releasePowerSteps8 (const float* peaks, const float* levels,
                                                               double rate, float* times, double* powers,
                                                               int n) noexcept
{
    const Doubles4 perTime = Doubles4{} + -1000.0 / rate;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        Floats8 p, l;
        std::memcpy (&p, peaks + i, sizeof (p));
        std::memcpy (&l, levels + i, sizeof (l));
        const Floats8 t = 20.0f * p / l;
        std::memcpy (times + i, &t, sizeof (t));
        const Doubles4 low = exponential (
            perTime / __builtin_convertvector(__builtin_shufflevector (t, t, 0, 1, 2, 3), Doubles4));
        const Doubles4 high = exponential (
            perTime / __builtin_convertvector(__builtin_shufflevector (t, t, 4, 5, 6, 7), Doubles4));
        std::memcpy (powers + i, &low, sizeof (low));
        std::memcpy (powers + i + 4, &high, sizeof (high));
    }
    return i;
}

static GL_AVX2 int releasePowersAvx2 (const float* peaks, const float* levels, double rate, float* times,
                                      double* powers, int n) noexcept
{
    return releasePowerSteps8 (peaks, levels, rate, times, powers, n);
}

void releasePowers (const float* peaks, const float* levels, double rate, float* times, double* powers, int n,
                    bool wide) noexcept
{
    int i = 0;
    if (wide)
        i = releasePowersAvx2 (peaks, levels, rate, times, powers, n);
#if defined(__SSE2__)
    const __m128 twenty = _mm_set1_ps (20.0f);
    const __m128d perTime = _mm_set1_pd (-1000.0 / rate);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 t =
            _mm_div_ps (_mm_mul_ps (twenty, _mm_loadu_ps (peaks + i)), _mm_loadu_ps (levels + i));
        _mm_storeu_ps (times + i, t);
        for (int half = 0; half < 2; ++half)
        {
            const __m128d ms = _mm_cvtps_pd (half == 0 ? t : _mm_movehl_ps (t, t));
            const Doubles y = _mm_div_pd (perTime, ms);
            _mm_storeu_pd (powers + i + 2 * half, exponential (y));
        }
    }
#endif
    for (; i < n; ++i)
    {
        times[i] = 20.0f * peaks[i] / levels[i];
        powers[i] = exponential (Doubles{} + (-1000.0 / rate) / (double)times[i])[0];
    }
}

/** windowChanges's steps over one run of samples from i on (neither ring position wrapping within
    it), in vectors of four; the index after them. */
template <bool Wide>
inline __attribute__ ((always_inline)) int windowChangeSteps (const float* y0, const float* y1, double* ring,
                                                              int writeAt, int readAt, float* magnitudes,
                                                              double* changes, int i, int end) noexcept
{
    if constexpr (Wide)
        for (; i + 4 <= end; i += 4)
        {
            Floats a, b;
            std::memcpy (&a, y0 + i, sizeof (a));
            std::memcpy (&b, y1 + i, sizeof (b));
            a = a < 0.0f ? -a : a;
            b = b < 0.0f ? -b : b;
            const Floats larger = a < b ? b : a;
            std::memcpy (magnitudes + i, &larger, sizeof (larger));
            const Doubles4 mean =
                0.5 * __builtin_convertvector(a, Doubles4) + 0.5 * __builtin_convertvector(b, Doubles4);
            const Doubles4 square = mean * mean;
            Doubles4 leaving;
            std::memcpy (&leaving, ring + readAt + i, sizeof (leaving));
            std::memcpy (ring + writeAt + i, &square, sizeof (square));
            std::memcpy (changes + i, &leaving, sizeof (leaving));
        }
    for (; i < end; ++i)
    {
        const float a = std::abs (y0[i]), b = std::abs (y1[i]);
        magnitudes[i] = a < b ? b : a;
        const double mean = 0.5 * a + 0.5 * b;
        const double square = mean * mean;
        const double leaving = ring[readAt + i];
        ring[writeAt + i] = square;
        changes[i] = leaving;
    }
    return i;
}

template <bool Wide>
inline __attribute__ ((always_inline)) void
windowChangesOf (const float* y0, const float* y1, int n, double* ring, int ringLength, int write,
                 int windowLength, float* magnitudes, double* changes) noexcept
{
    // The ring's positions shifted by -i, so that sample i reads and writes at read + i, write + i.
    int writeAt = write,
        readAt = write >= windowLength ? write - windowLength : write - windowLength + ringLength;
    for (int i = 0; i < n;)
    {
        const int run = std::min ({n - i, ringLength - writeAt, ringLength - readAt});
        windowChangeSteps<Wide> (y0, y1, ring, writeAt - i, readAt - i, magnitudes, changes, i, i + run);
        i += run;
        writeAt = writeAt + run == ringLength ? 0 : writeAt + run;
        readAt = readAt + run == ringLength ? 0 : readAt + run;
    }
}

static GL_AVX2 void windowChangesAvx2 (const float* y0, const float* y1, int n, double* ring, int ringLength,
                                       int write, int windowLength, float* magnitudes,
                                       double* changes) noexcept
{
    windowChangesOf<true> (y0, y1, n, ring, ringLength, write, windowLength, magnitudes, changes);
}

void windowChanges (const float* y0, const float* y1, int n, double* ring, int ringLength, int write,
                    int windowLength, float* magnitudes, double* changes, bool wide) noexcept
{
    if (wide)
        windowChangesAvx2 (y0, y1, n, ring, ringLength, write, windowLength, magnitudes, changes);
    else
        windowChangesOf<false> (y0, y1, n, ring, ringLength, write, windowLength, magnitudes, changes);
}

/** The held peak after a magnitude q, decaying by the factor (float or double), in lane 0: a
    select that the compiler keeps as a blend (a branch would mispredict on noise). */
template <typename Factor>
inline __attribute__ ((always_inline)) Floats nextPeak (Floats peak, float q, Factor decay) noexcept
{
    const Floats magnitude{q, q, q, q};
    const auto decayed = (float)(peak[0] * decay);
    return magnitude > peak ? magnitude : Floats{decayed, decayed, decayed, decayed};
}

/** Whether the decay is a float, so that the peak may decay in single precision: the product
    of two floats is exact in double, so its rounding to float is the float product's. */
inline bool decaysInFloat (double decay) noexcept
{
    return (double)(float)decay == decay;
}

/** a b + c, rounded once when Fused. */
template <bool Fused>
inline __attribute__ ((always_inline)) double multiplyAdd (double a, double b, double c) noexcept
{
    if constexpr (Fused)
        return __builtin_fma (a, b, c);
    else
        return a * b + c;
}

/** The envelope follower's step in lane 0: both candidates formed from the envelope before,
    then the one the compare picks, so that the compare and blend stay off the multiply-adds. */
template <bool Fused>
inline __attribute__ ((always_inline)) Doubles nextEnvelope (Doubles env, double x, double attack,
                                                             double attackRest, double release,
                                                             double releaseRest, bool above) noexcept
{
    const double attacked = multiplyAdd<Fused> (attack, env[0], attackRest * x);
    const double released = multiplyAdd<Fused> (release, env[0], releaseRest * x);
    const Doubles level{x, x};
    return (above ? level > env : level < env) ? Doubles{attacked, attacked} : Doubles{released, released};
}

/** The window's running sum after a square enters and one leaves, raised to 0 below 0 (NaN
    stays), in lane 0. */
inline __attribute__ ((always_inline)) Doubles nextSum (Doubles sum, const double* square,
                                                        const double* leaving) noexcept
{
#if defined(__SSE2__)
    const Doubles moved = _mm_sub_sd (_mm_add_sd (sum, _mm_load_sd (square)), _mm_load_sd (leaving));
    return _mm_max_sd (_mm_setzero_pd(), moved);
#else
    const double moved = sum[0] + *square - *leaving;
    return Doubles{moved < 0.0 ? 0.0 : moved, 0.0};
#endif
}

/** (float) sqrt of lane 0 of x. */
inline __attribute__ ((always_inline)) float rootOf (Doubles x) noexcept
{
#if defined(__SSE2__)
    return (float)_mm_cvtsd_f64 (_mm_sqrt_sd (x, x));
#else
    return (float)std::sqrt (x[0]);
#endif
}

/** detectFullWindow's loop. */
template <bool Fused, bool Follows, typename Factor>
inline __attribute__ ((always_inline)) double
detectSteps (WindowState& state, const float* magnitudes, const double* leaving, int n, Factor decay,
             bool usePeak, const EnvelopeFollower& follower, double envelope, float* levels, float* peaks,
             double* envelopes) noexcept
{
    const double attack = follower.attack, attackRest = 1.0 - attack;
    const double release = follower.release, releaseRest = 1.0 - release;
    const bool above = follower.above;
    const double inverseCount = state.inverseCount;
    Doubles sum{state.sum, 0.0}, env{envelope, envelope};
    Floats peak{state.peak, state.peak, state.peak, state.peak};
    for (int i = 0, writeAt = state.write; i < n;)
    {
        const int run = std::min (n - i, state.ringLength - writeAt);
        const double* squares = state.ring + writeAt - i;
        for (const int end = i + run; i < end; ++i)
        {
            sum = nextSum (sum, squares + i, leaving + i);
            const float rms = rootOf (sum * inverseCount);
            levels[i] = rms;
            peak = nextPeak (peak, magnitudes[i], decay);
            if constexpr (Follows)
            {
                env = nextEnvelope<Fused> (env, usePeak ? (double)peak[0] : (double)rms, attack, attackRest,
                                           release, releaseRest, above);
                envelopes[i] = env[0];
            }
            else
                peaks[i] = peak[0];
        }
        writeAt = writeAt + run == state.ringLength ? 0 : writeAt + run;
    }
    state.write = (state.write + n) % state.ringLength;
    state.sum = sum[0];
    state.peak = peak[0];
    return env[0];
}

template <bool Fused>
inline __attribute__ ((always_inline)) double
detectAny (WindowState& state, const float* magnitudes, const double* leaving, int n, double decay,
           bool usePeak, const EnvelopeFollower* follower, double envelope, float* levels, float* peaks,
           double* envelopes) noexcept
{
    const EnvelopeFollower none{};
    if (follower == nullptr)
        return decaysInFloat (decay)
                   ? detectSteps<Fused, false> (state, magnitudes, leaving, n, (float)decay, usePeak, none,
                                                envelope, levels, peaks, envelopes)
                   : detectSteps<Fused, false> (state, magnitudes, leaving, n, decay, usePeak, none, envelope,
                                                levels, peaks, envelopes);
    return decaysInFloat (decay)
               ? detectSteps<Fused, true> (state, magnitudes, leaving, n, (float)decay, usePeak, *follower,
                                           envelope, levels, peaks, envelopes)
               : detectSteps<Fused, true> (state, magnitudes, leaving, n, decay, usePeak, *follower, envelope,
                                           levels, peaks, envelopes);
}

static GL_AVX2_FMA double detectFullWindowAvx2 (WindowState& state, const float* magnitudes,
                                                const double* leaving, int n, double decay, bool usePeak,
                                                const EnvelopeFollower* follower, double envelope,
                                                float* levels, float* peaks, double* envelopes) noexcept
{
    return detectAny<true> (state, magnitudes, leaving, n, decay, usePeak, follower, envelope, levels, peaks,
                            envelopes);
}

double detectFullWindow (WindowState& state, const float* magnitudes, const double* leaving, int n,
                         double decay, bool usePeak, const EnvelopeFollower* follower, double envelope,
                         float* levels, float* peaks, double* envelopes, bool wide) noexcept
{
    if (wide)
        return detectFullWindowAvx2 (state, magnitudes, leaving, n, decay, usePeak, follower, envelope,
                                     levels, peaks, envelopes);
    return detectAny<false> (state, magnitudes, leaving, n, decay, usePeak, follower, envelope, levels, peaks,
                             envelopes);
}

/** followEnvelope's loop. */
template <bool Fused>
inline __attribute__ ((always_inline)) double followSteps (const float* levels, const double* releases, int n,
                                                           const EnvelopeFollower& follower, double envelope,
                                                           double* envelopes) noexcept
{
    const double attack = follower.attack, attackRest = 1.0 - attack;
    Doubles env{envelope, envelope};
    for (int i = 0; i < n; ++i)
    {
        const double release = releases[i];
        env = nextEnvelope<Fused> (env, (double)levels[i], attack, attackRest, release, 1.0 - release,
                                   follower.above);
        envelopes[i] = env[0];
    }
    return env[0];
}

static GL_AVX2_FMA double followEnvelopeAvx2 (const float* levels, const double* releases, int n,
                                              const EnvelopeFollower& follower, double envelope,
                                              double* envelopes) noexcept
{
    return followSteps<true> (levels, releases, n, follower, envelope, envelopes);
}

double followEnvelope (const float* levels, const double* releases, int n, const EnvelopeFollower& follower,
                       double envelope, double* envelopes, bool wide) noexcept
{
    return wide ? followEnvelopeAvx2 (levels, releases, n, follower, envelope, envelopes)
                : followSteps<false> (levels, releases, n, follower, envelope, envelopes);
}

/** The last steps of a block over samples from i on in whole vectors of type F: each sample
    times its gain (when Multiplies), then CompressorProcessor::softClip (when Clips); the index
    after them. With Checks, finite is cleared when a result is not finite. */
template <VectorOf<float> F, bool Multiplies, bool Clips, bool Checks>
inline __attribute__ ((always_inline)) int finishSteps (float* samples, const float* gains, int i, int n,
                                                        bool& finite) noexcept
{
    using I = decltype (F{} < F{});
    constexpr int lanes = (int)(sizeof (F) / sizeof (float));
    const F one = F{} + 1.0f, minusOne = F{} - 1.0f;
    I notFinite{};
    for (; i + lanes <= n; i += lanes)
    {
        F x;
        std::memcpy (&x, samples + i, sizeof (x));
        if constexpr (Multiplies)
        {
            F g;
            std::memcpy (&g, gains + i, sizeof (g));
            x = x * g;
        }
        if constexpr (Clips)
        {
            const F cubic = 1.5f * x - 0.5f * x * x * x;
            x = x > one ? one : (x < minusOne ? minusOne : cubic);
        }
        if constexpr (Checks)
            notFinite |= (x - x) != F{}; // infinity and NaN give NaN
        std::memcpy (samples + i, &x, sizeof (x));
    }
    if constexpr (Checks)
        for (int k = 0; k < lanes; ++k)
            finite = finite && notFinite[k] == 0;
    return i;
}

/** The soft clipper over samples from i on in whole vectors of type F, with the steps of
    CompressorProcessor::softClip; the index after them. */
template <VectorOf<float> F>
inline __attribute__ ((always_inline)) int softClipSteps (float* samples, int i, int n) noexcept
{
    bool unused = true;
    return finishSteps<F, false, true, false> (samples, nullptr, i, n, unused);
}

/** Whether any of the values from i on in whole vectors of type D lies beyond limit (as
    noneBeyond takes it); i is moved past them. */
template <VectorOf<double> D>
inline __attribute__ ((always_inline)) bool anyBeyond (const double* values, int& i, int n, double limit,
                                                       bool under) noexcept
{
    using L = decltype (D{} < D{});
    constexpr int lanes = (int)(sizeof (D) / sizeof (double));
    const D bound = D{} + limit;
    L beyond{};
    for (; i + lanes <= n; i += lanes)
    {
        D v;
        std::memcpy (&v, values + i, sizeof (v));
        beyond |= under ? ~(v >= bound) : ~(v <= bound);
    }
    bool any = false;
    for (int k = 0; k < lanes; ++k)
        any = any || beyond[k] != 0;
    return any;
}

static GL_AVX2 int softClipInPlaceAvx2 (float* samples, int n) noexcept
{
    return softClipSteps<Floats8> (samples, 0, n);
}

static GL_AVX2 bool anyBeyondAvx2 (const double* values, int& i, int n, double limit, bool under) noexcept
{
    return anyBeyond<Doubles4> (values, i, n, limit, under);
}

void softClipInPlace (float* samples, int n, bool wide) noexcept
{
    int i = 0;
    if (wide)
        i = softClipInPlaceAvx2 (samples, n);
    i = softClipSteps<Floats> (samples, i, n);
    for (; i < n; ++i)
        samples[i] = CompressorProcessor::softClip (samples[i]);
}

/** finishInPlace's steps from i on, vectors of F; the index after them. */
template <VectorOf<float> F>
inline __attribute__ ((always_inline)) int finishAnySteps (float* samples, const float* gains, int i, int n,
                                                           bool clip, bool& finite) noexcept
{
    if (gains != nullptr)
        return clip ? finishSteps<F, true, true, true> (samples, gains, i, n, finite)
                    : finishSteps<F, true, false, true> (samples, gains, i, n, finite);
    return clip ? finishSteps<F, false, true, true> (samples, gains, i, n, finite)
                : finishSteps<F, false, false, true> (samples, gains, i, n, finite);
}

static GL_AVX2 int finishInPlaceAvx2 (float* samples, const float* gains, int n, bool clip,
                                      bool& finite) noexcept
{
    return finishAnySteps<Floats8> (samples, gains, 0, n, clip, finite);
}

bool finishInPlace (float* samples, const float* gains, int n, bool clip, bool wide) noexcept
{
    bool finite = true;
    int i = 0;
    if (wide)
        i = finishInPlaceAvx2 (samples, gains, n, clip, finite);
    i = finishAnySteps<Floats> (samples, gains, i, n, clip, finite);
    for (; i < n; ++i)
    {
        float x = gains != nullptr ? samples[i] * gains[i] : samples[i];
        if (clip)
            x = CompressorProcessor::softClip (x);
        samples[i] = x;
        finite = finite && std::isfinite (x);
    }
    return finite;
}

bool noneBeyond (const double* values, int n, double limit, bool under, bool wide) noexcept
{
    int i = 0;
    bool beyond = false;
    if (wide)
        beyond = anyBeyondAvx2 (values, i, n, limit, under);
    beyond = anyBeyond<Doubles> (values, i, n, limit, under) || beyond;
    bool none = !beyond;
    for (; i < n; ++i)
        none = none && (under ? values[i] >= limit : values[i] <= limit);
    return none;
}

/** gainsFromExponents's steps over whole vectors of type F from i on; the index after them. */
template <VectorOf<float> F>
inline __attribute__ ((always_inline)) int gainSteps (const float* exponents, float* gains, int i,
                                                      int n) noexcept
{
    constexpr int lanes = (int)(sizeof (F) / sizeof (float));
    for (; i + lanes <= n; i += lanes)
    {
        F y;
        std::memcpy (&y, exponents + i, sizeof (y));
        const F g = y <= gainExponentOfZero ? F{} : exponential (y);
        std::memcpy (gains + i, &g, sizeof (g));
    }
    return i;
}

static GL_AVX2 int gainsFromExponentsAvx2 (const float* exponents, float* gains, int n) noexcept
{
    return gainSteps<Floats8> (exponents, gains, 0, n);
}

void gainsFromExponents (const float* exponents, float* gains, int n, bool wide) noexcept
{
    int i = 0;
    if (wide)
        i = gainsFromExponentsAvx2 (exponents, gains, n);
    i = gainSteps<Floats> (exponents, gains, i, n);
    for (; i < n; ++i)
        gains[i] = exponents[i] <= gainExponentOfZero ? 0.0f : exponential (Floats{} + exponents[i])[0];
}

/** ln x of every lane within float rounding of the value (about 1e-7 relative): the exponent of x plus a
   polynomial of its mantissa (taken between sqrt 0.5 and sqrt 2). Values at or below 1e-6 (and NaN) give ln
   1e-6, infinities infinity. */
template <VectorOf<float> F> inline __attribute__ ((always_inline)) F logarithm (F x) noexcept
{
    using I = decltype (x < x);
    constexpr float smallest = 1.0e-6f;
    const F infinity = F{} + std::numeric_limits<float>::infinity();
    const I isInfinite = x == infinity;
    x = x > smallest ? x : F{} + smallest;
    I bits;
    std::memcpy (&bits, &x, sizeof (bits));
    I exponent = ((bits >> 23) & 0xff) - 126;
    bits = (bits & 0x007fffff) | 0x3f000000; // the mantissa in [0.5, 1)
    F m;
    std::memcpy (&m, &bits, sizeof (m));
    const I below = m < 0.707106781186547524f; // -1 where true
    exponent += below;
    m = m - 1.0f + (below ? m : F{});
    const F z = m * m;
    F y = F{} + 7.0376836292e-2f;
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    const F e = __builtin_convertvector(exponent, F);
    y += e * -2.12194440e-4f;
    y -= 0.5f * z;
    const F r = (m + y) + e * 0.693359375f;
    return isInfinite ? infinity : r;
}

/** The vector steps of logarithmsOf eight at a time; the values done. */
inline __attribute__ ((always_inline)) int logarithmSteps8 (const double* values, float* logs, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        Doubles4 low, high;
        std::memcpy (&low, values + i, sizeof (low));
        std::memcpy (&high, values + i + 4, sizeof (high));
        const Floats8 x =
            __builtin_shufflevector (__builtin_convertvector(low, Floats),
                                     __builtin_convertvector(high, Floats), 0, 1, 2, 3, 4, 5, 6, 7);
        const Floats8 y = logarithm (x);
        std::memcpy (logs + i, &y, sizeof (y));
    }
    return i;
}

static GL_AVX2 int logarithmsOfAvx2 (const double* values, float* logs, int n) noexcept
{
    return logarithmSteps8 (values, logs, n);
}

void logarithmsOf (const double* values, float* logs, int n, bool wide) noexcept
{
    int i = 0;
    if (wide)
        i = logarithmsOfAvx2 (values, logs, n);
    for (; i + 4 <= n; i += 4)
    {
        const Floats x{(float)values[i], (float)values[i + 1], (float)values[i + 2], (float)values[i + 3]};
        const Floats y = logarithm (x);
        std::memcpy (logs + i, &y, sizeof (y));
    }
    for (; i < n; ++i)
        logs[i] = logarithm (Floats{} + (float)values[i])[0];
}

/** gainExponents's steps over whole vectors of type D from i on, for the mode Mode; the index
    after them. */
template <VectorOf<double> D, int Mode>
inline __attribute__ ((always_inline)) int gainExponentSteps (float* exponents, const double* envelopes,
                                                              int i, int n, const GainComputer& g) noexcept
{
    constexpr int lanes = (int)(sizeof (D) / sizeof (double));
    typedef float Narrow __attribute__ ((vector_size (lanes * sizeof (float))));
    const double t = g.threshold, k = g.slope;
    for (; i + lanes <= n; i += lanes)
    {
        Narrow logs;
        std::memcpy (&logs, exponents + i, sizeof (logs));
        D e;
        std::memcpy (&e, envelopes + i, sizeof (e));
        const D scaled = g.dbPerLog * __builtin_convertvector(logs, D);
        const D x = scaled < -100.0 ? D{} - 100.0 : scaled;
        D reduction;
        if constexpr (Mode == CompressorProcessor::compressorMode)
            reduction = x > t ? (x - t) * k : D{};
        else if constexpr (Mode == CompressorProcessor::expanderMode)
        {
            const D v = -(t - x) * k;
            reduction = ((x < t) & (x > -100.0)) ? (v < -40.0 ? D{} - 40.0 : (0.0 < v ? D{} : v)) : D{};
        }
        else
            reduction = x < t ? 2.0 * (t - x) * k : D{};
        const D y = reduction < 100.0 ? reduction * -g.logPerDb : D{} + (double)gainExponentOfZero;
        const auto unity =
            Mode == CompressorProcessor::compressorMode ? e <= g.thresholdLevel : e >= g.thresholdLevel;
        const Narrow out = __builtin_convertvector(unity ? D{} : y, Narrow);
        std::memcpy (exponents + i, &out, sizeof (out));
    }
    return i;
}

template <VectorOf<double> D>
inline __attribute__ ((always_inline)) int gainExponentSteps (float* exponents, const double* envelopes,
                                                              int i, int n, const GainComputer& g) noexcept
{
    switch (g.mode)
    {
    case CompressorProcessor::compressorMode:
        return gainExponentSteps<D, CompressorProcessor::compressorMode> (exponents, envelopes, i, n, g);
    case CompressorProcessor::expanderMode:
        return gainExponentSteps<D, CompressorProcessor::expanderMode> (exponents, envelopes, i, n, g);
    case CompressorProcessor::gateMode:
        return gainExponentSteps<D, CompressorProcessor::gateMode> (exponents, envelopes, i, n, g);
    default:
        return i;
    }
}

static GL_AVX2 int gainExponentsAvx2 (float* exponents, const double* envelopes, int n,
                                      const GainComputer& g) noexcept
{
    return gainExponentSteps<Doubles4> (exponents, envelopes, 0, n, g);
}

int gainExponents (float* exponents, const double* envelopes, int n, const GainComputer& g,
                   bool wide) noexcept
{
    int i = 0;
    if (wide)
        i = gainExponentsAvx2 (exponents, envelopes, n, g);
    return gainExponentSteps<Doubles> (exponents, envelopes, i, n, g);
}

bool hasWideForms() noexcept
{
    return processorHasAvx2;
}
} // namespace CompressorVectorMath
