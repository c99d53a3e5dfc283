#include "dsp_filters/Cascade.h"

#include "dsp_filters/ProcessorFeatures.h"

#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <limits>
#include <type_traits>

namespace Dsp
{
namespace
{
// |c|^2, +inf when either part is infinite.
double squaredModulus (const complex_t& c) noexcept
{
    if (std::isinf (c.real()) || std::isinf (c.imag()))
        return std::numeric_limits<double>::infinity();
    return c.real() * c.real() + c.imag() * c.imag();
}

// Denominator (or numerator) terms of one second-order stage from its two roots; a conjugate
// pair uses only its first member.
inline void quadratic (const RootPair& roots, double& c1, double& c2) noexcept
{
    if (roots.first.imag() != 0.0)
    {
        const double re = roots.first.real(), im = roots.first.imag();
        c1 = -2.0 * re;
        // squaredModulus, which differs only for an infinite part with a NaN one.
        const double m = re * re + im * im;
        c2 = m == m ? m : squaredModulus (roots.first);
    }
    else
    {
        c1 = -(roots.first.real() + roots.second.real());
        c2 = roots.first.real() * roots.second.real();
    }
}
} // namespace

inline void Cascade::buildStage (const PoleZeroPair& entry, BiquadBase& stage) noexcept
{
    if (entry.isSingle())
    {
        stage.a0 = 1.0;
        stage.a1 = -entry.poles.first.real();
        stage.a2 = 0.0;
        stage.b0 = -entry.zeros.first.real();
        stage.b1 = 1.0;
        stage.b2 = 0.0;
    }
    else
    {
        stage.a0 = 1.0;
        stage.b0 = 1.0;
        quadratic (entry.poles, stage.a1, stage.a2);
        quadratic (entry.zeros, stage.b1, stage.b2);
    }
}

int Cascade::stagesFor (const LayoutBase& layout) const noexcept
{
    const int count = (layout.getPoleCount() + 1) / 2;
    return count > stageCapacity ? stageCapacity : count;
}

void Cascade::buildStages (const LayoutBase& layout) noexcept
{
    stageCount = stagesFor (layout);
    for (int i = 0; i < stageCount; ++i)
        buildStage (layout[i], stages[i]);
}

void Cascade::setLayout (const LayoutBase& layout) noexcept
{
    buildStages (layout);
    if (stageCount > 0)
    {
        const complex_t h = response (layout.getNormalFrequency() / doublePi);
        const double m = std::hypot (h.real(), h.imag());
        stages[0].applyScale (layout.getNormalGain() / m);
    }
}

DSP_WIDE_BATCH void Cascade::setLayoutBalanced (const LayoutBase& layout) noexcept
{
    stageCount = stagesFor (layout);
    if (stageCount == 0)
        return;

    const double f = layout.getNormalFrequency() / doublePi;
    if (!(f == delaysFrequency))
    {
        BiquadBase::unitDelays (f, normalZ1, normalZ2);
        delaysFrequency = f;
    }
    const complex_t z1 = normalZ1, z2 = normalZ2;
    double first = 1.0;
    constexpr int chunk = 32;
    double nr[chunk], ni[chunk], dr[chunk], di[chunk], magnitudes[chunk];
    for (int start = 0; start < stageCount; start += chunk)
    {
        const int count = stageCount - start < chunk ? stageCount - start : chunk;
        // Each stage's numerator and denominator at the normal point as the complex sums
        // n = b0 + b1 z1 + b2 z2 and d = 1 + a1 z1 + a2 z2 form them (a0 is 1 here).
        for (int j = 0; j < count; ++j)
        {
            BiquadBase& s = stages[start + j];
            buildStage (layout[start + j], s);
            nr[j] = (s.b0 + s.b1 * z1.real()) + s.b2 * z2.real();
            ni[j] = (0.0 + s.b1 * z1.imag()) + s.b2 * z2.imag();
            dr[j] = (1.0 + s.a1 * z1.real()) + s.a2 * z2.real();
            di[j] = (0.0 + s.a1 * z1.imag()) + s.a2 * z2.imag();
        }
        quotientModuli (nr, ni, dr, di, count, magnitudes);
        for (int j = 0; j < count; ++j)
        {
            const double m = magnitudes[j];
            if (!(m > 0.0 && m < std::numeric_limits<double>::infinity()))
                continue;
            if (start + j == 0)
                first = m;
            else
                stages[start + j].applyScale (1.0 / m);
        }
    }
    stages[0].applyScale (layout.getNormalGain() / first);
}

void Cascade::quotientModuli (const double* nr, const double* ni, const double* dr, const double* di,
                              int count, double* magnitudes) noexcept
{
    // One branch-free loop when every part lies in the direct range of modulusOfQuotient.
    if (!(inDirectRange<true> (nr, ni, count) && inDirectRange<true> (dr, di, count)))
    {
        for (int i = 0; i < count; ++i)
            magnitudes[i] = modulusOfQuotient ({nr[i], ni[i]}, {dr[i], di[i]});
        return;
    }
    for (int i = 0; i < count; ++i)
        magnitudes[i] = std::sqrt ((nr[i] * nr[i] + ni[i] * ni[i]) / (dr[i] * dr[i] + di[i] * di[i]));
}

complex_t Cascade::response (double f) const noexcept
{
    complex_t z1, z2;
    BiquadBase::unitDelays (f, z1, z2);

    complex_t numerator = 1.0;
    complex_t denominator = 1.0;
    for (int i = 0; i < stageCount; ++i)
    {
        complex_t n, d;
        stages[i].evaluate (z1, z2, n, d);
        numerator *= n;
        denominator *= d;
    }
    return numerator / denominator;
}

template <class StateType, typename Sample>
void Cascade::processStages (int numSamples, Sample* samples, double& guard,
                             StateType* records) const noexcept
{
    if (stageCount == 0)
        return; // an empty cascade passes its input unchanged

    const BiquadBase* const first = stages;
    for (int i = 0; i < numSamples; ++i)
    {
        guard = -guard;
        double value = records[0].process1 (static_cast<double> (samples[i]), *first, guard);
        for (int k = 1; k < stageCount; ++k)
            value = records[k].process1 (value, stages[k], 0.0);
        samples[i] = static_cast<Sample> (value);
    }
}

template <class StateType, typename Sample>
void Cascade::processStagesStereo (int numSamples, Sample* left, Sample* right, double& leftGuard,
                                   double& rightGuard, StateType* leftRecords,
                                   StateType* rightRecords) const noexcept
{
    if (stageCount == 0)
        return;

    const BiquadBase* const first = stages;
    for (int i = 0; i < numSamples; ++i)
    {
        leftGuard = -leftGuard;
        rightGuard = -rightGuard;
        double l = leftRecords[0].process1 (static_cast<double> (left[i]), *first, leftGuard);
        double r = rightRecords[0].process1 (static_cast<double> (right[i]), *first, rightGuard);
        for (int k = 1; k < stageCount; ++k)
        {
            l = leftRecords[k].process1 (l, stages[k], 0.0);
            r = rightRecords[k].process1 (r, stages[k], 0.0);
        }
        left[i] = static_cast<Sample> (l);
        right[i] = static_cast<Sample> (r);
    }
}

namespace
{
/** A value of the left and the right channel side by side. */
typedef double Pair __attribute__ ((vector_size (16)));
typedef float FloatPair __attribute__ ((vector_size (8)));

/** One stage of a series run: its coefficients for both channels and both channels' history. */
struct SeriesStage
{
    Pair b0, b1, b2, a1, a2;
    Pair x1, x2, y1, y2;

    /** DirectFormI::process1 on both channels, in its order of operations. */
    Pair process1 (Pair in, Pair guard) noexcept
    {
        const Pair out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + guard;
        x2 = x1;
        y2 = y1;
        x1 = in;
        y1 = out;
        return out;
    }
};

/** Stages a series run holds at once. */
constexpr int maxSeriesStages = 16;

/** The samples of a series run of four cascades of one, two, two and one stages (the shape of
    a low shelf, two band shelves and a high shelf of order 2), skewed: at step t stage k filters
    sample t - k, so that the six recursions of a step are independent and overlap. Within a
    step the stages run last to first, each taking the value the stage before passed on in the
    step before. The arithmetic per stage and sample is SeriesStage::process1's. */
template <typename Sample>
void runShelfShape (SeriesStage* stages, Pair* guards, int numSamples, Sample* left, Sample* right) noexcept
{
    constexpr int count = 6;
    const Pair zero{};
    // The value each stage passed on last (rounded to Sample where its cascade ends).
    Pair passed[count - 1]{};
    const auto rounded = [] (Pair v) noexcept
    {
        if constexpr (std::is_same_v<Sample, float>)
            return __builtin_convertvector(__builtin_convertvector(v, FloatPair), Pair);
        else
            return v;
    };
    // Stage k's output for sample j, adding its cascade's guard g (negated first; null for none).
    const auto stage = [&] (int k, int j, Pair* g) noexcept
    {
        const Pair in =
            k == 0 ? Pair{static_cast<double> (left[j]), static_cast<double> (right[j])} : passed[k - 1];
        Pair guard = zero;
        if (g != nullptr)
        {
            *g = -*g;
            guard = *g;
        }
        return stages[k].process1 (in, guard);
    };
    const auto step = [&] (int t, bool all) noexcept
    {
        const auto runs = [&] (int k) { return all || (t - k >= 0 && t - k < numSamples); };
        if (runs (5))
        {
            const Pair out = rounded (stage (5, t - 5, &guards[3]));
            left[t - 5] = static_cast<Sample> (out[0]);
            right[t - 5] = static_cast<Sample> (out[1]);
        }
        if (runs (4))
            passed[4] = rounded (stage (4, t - 4, nullptr));
        if (runs (3))
            passed[3] = stage (3, t - 3, &guards[2]);
        if (runs (2))
            passed[2] = rounded (stage (2, t - 2, nullptr));
        if (runs (1))
            passed[1] = stage (1, t - 1, &guards[1]);
        if (runs (0))
            passed[0] = rounded (stage (0, t, &guards[0]));
    };
    int t = 0;
    for (; t < count - 1 && t < numSamples + count - 1; ++t)
        step (t, false);
    for (; t < numSamples; ++t)
        step (t, true);
    for (; t < numSamples + count - 1; ++t)
        step (t, false);
}

#if defined(__x86_64__)
#define GL_AVX __attribute__ ((target ("avx")))
#define GL_AVX_INLINE inline __attribute__ ((target ("avx"), always_inline))

/** runShelfShape for float blocks with AVX: the six stages of both channels in three vectors of
    four lanes, stage g in the lower and stage g + 3 in the upper half of vector g, skewed by
    `skew` samples per stage (at step t stage k filters sample t - skew k), so that what a stage
    passes on has skew steps to arrive and mostly stays in its lanes. Every lane does
    SeriesStage::process1's operations in its order (no fused multiply-add), so the samples and
    histories are runShelfShape's. */
class ShelfShapeAvx
{
public:
    static constexpr int skew = 3;
    static constexpr int latency = skew * 5; // from stage 0's sample to stage 5's
    static constexpr int ringMask = 7;
    static_assert (skew <= ringMask);
    /** The inputs of this step and the skew steps after it, by step modulo the ring's size (the
        caller's storage, zeroed at the start); stage 0's lanes are filled when used. */
    using Ring = __m256d (*)[3];

    GL_AVX_INLINE ShelfShapeAvx (const SeriesStage* stages, const Pair* guards) noexcept
    {
        for (int g = 0; g < 3; ++g)
        {
            const SeriesStage &lo = stages[g], &hi = stages[g + 3];
            b0[g] = lanes (lo.b0, hi.b0);
            b1[g] = lanes (lo.b1, hi.b1);
            b2[g] = lanes (lo.b2, hi.b2);
            a1[g] = lanes (lo.a1, hi.a1);
            a2[g] = lanes (lo.a2, hi.a2);
            x1[g] = lanes (lo.x1, hi.x1);
            x2[g] = lanes (lo.x2, hi.x2);
            y1[g] = lanes (lo.y1, hi.y1);
            y2[g] = lanes (lo.y2, hi.y2);
        }
        // Stages 0, 1, 3 and 5 begin a cascade and add its guard; stages 2 and 4 add +0.
        const Pair none{};
        guard[0] = lanes (guards[0], guards[2]);
        guard[1] = lanes (guards[1], none);
        guard[2] = lanes (none, guards[3]);
        flip[0] = _mm256_set1_pd (-0.0);
        flip[1] = _mm256_setr_pd (-0.0, -0.0, 0.0, 0.0);
        flip[2] = _mm256_setr_pd (0.0, 0.0, -0.0, -0.0);
    }

    /** Writes the histories and guards back. */
    GL_AVX_INLINE void store (SeriesStage* stages, Pair* guards) const noexcept
    {
        for (int g = 0; g < 3; ++g)
        {
            SeriesStage &lo = stages[g], &hi = stages[g + 3];
            split (x1[g], lo.x1, hi.x1);
            split (x2[g], lo.x2, hi.x2);
            split (y1[g], lo.y1, hi.y1);
            split (y2[g], lo.y2, hi.y2);
        }
        Pair none;
        split (guard[0], guards[0], guards[2]);
        split (guard[1], guards[1], none);
        split (guard[2], none, guards[3]);
    }

    /** Step t over the block, reading stage 0's sample and writing stage 5's; with Masked only
        the lanes of stages whose sample lies in the block move. */
    template <bool Masked>
    GL_AVX_INLINE void step (int t, int numSamples, float* left, float* right, Ring ring, int slot) noexcept
    {
        const __m128d sample = !Masked || t < numSamples ? _mm_setr_pd (static_cast<double> (left[t]),
                                                                        static_cast<double> (right[t]))
                                                         : _mm_setzero_pd();
        const __m128 last = filter<Masked> (t, numSamples, _mm256_insertf128_pd (ring[slot][0], sample, 0),
                                            ring, slot, nullptr);
        if (!Masked || (t >= latency && t - latency < numSamples))
        {
            left[t - latency] = _mm_cvtss_f32 (_mm_movehl_ps (last, last));
            right[t - latency] = _mm_cvtss_f32 (_mm_shuffle_ps (last, last, 3));
        }
    }

    /** Unmasked steps t to t + ringMask, which use slots 0 to ringMask, adding signedGuards: the
        samples are read and written four at a time. */
    GL_AVX_INLINE void turn (int t, float* left, float* right, Ring ring,
                             const __m256d (*signedGuards)[3]) noexcept
    {
        quarter<0> (t, left, right, ring, signedGuards);
        quarter<4> (t + 4, left, right, ring, signedGuards);
    }

    /** The guards an unmasked step adds: flipped (at an even step of a turn) and as they are. */
    GL_AVX_INLINE void signedGuards (__m256d* flipped, __m256d* kept) const noexcept
    {
        for (int g = 0; g < 3; ++g)
        {
            flipped[g] = _mm256_xor_pd (guard[g], flip[g]);
            kept[g] = guard[g];
        }
    }

private:
    /** Step t's filtering, with in0 the inputs of vector 0 (stage 0's sample in the lower lanes);
        adds signedGuards where given, else flips the guards. Returns stages 2 and 5 rounded to
        float (stage 5's left and right output in the upper two). */
    template <bool Masked>
    GL_AVX_INLINE __m128 filter (int t, int numSamples, __m256d in0, Ring ring, int slot,
                                 const __m256d* signedGuards) noexcept
    {
        __m256d active[3];
        if constexpr (Masked)
        {
#pragma GCC unroll 3
            for (int g = 0; g < 3; ++g)
            {
                const int lo = t - skew * g, hi = lo - skew * 3; // the samples of stages g, g + 3
                const double l = lo >= 0 && lo < numSamples ? -1.0 : 0.0;
                const double h = hi >= 0 && hi < numSamples ? -1.0 : 0.0;
                active[g] = _mm256_setr_pd (l, l, h, h);
            }
        }
        const __m256d in[3] = {in0, ring[slot][1], ring[slot][2]};
        __m256d out[3];
#pragma GCC unroll 3
        for (int g = 0; g < 3; ++g)
        {
            __m256d added;
            if (signedGuards != nullptr)
                added = signedGuards[g];
            else
            {
                __m256d signs = flip[g];
                if constexpr (Masked)
                    signs = _mm256_and_pd (signs, active[g]);
                guard[g] = _mm256_xor_pd (guard[g], signs);
                added = guard[g];
            }
            __m256d v = _mm256_mul_pd (b0[g], in[g]);
            v = _mm256_add_pd (v, _mm256_mul_pd (b1[g], x1[g]));
            v = _mm256_add_pd (v, _mm256_mul_pd (b2[g], x2[g]));
            v = _mm256_sub_pd (v, _mm256_mul_pd (a1[g], y1[g]));
            v = _mm256_sub_pd (v, _mm256_mul_pd (a2[g], y2[g]));
            out[g] = _mm256_add_pd (v, added);
            if constexpr (Masked)
            {
                x2[g] = _mm256_blendv_pd (x2[g], x1[g], active[g]);
                x1[g] = _mm256_blendv_pd (x1[g], in[g], active[g]);
                y2[g] = _mm256_blendv_pd (y2[g], y1[g], active[g]);
                y1[g] = _mm256_blendv_pd (y1[g], out[g], active[g]);
            }
            else
            {
                x2[g] = x1[g];
                x1[g] = in[g];
                y2[g] = y1[g];
                y1[g] = out[g];
            }
        }
        // Stages 0, 2, 4 and 5 end a cascade: what they pass on is rounded to float.
        const __m256d ends = _mm256_blend_pd (out[0], out[1], 0xc); // stages 0 and 4
        const __m256d roundedEnds = _mm256_cvtps_pd (_mm256_cvtpd_ps (ends));
        const __m128 last = _mm256_cvtpd_ps (out[2]); // stages 2 and 5
        __m256d* const formed = ring[(slot + skew) & ringMask];
        formed[0] = _mm256_permute2f128_pd (_mm256_cvtps_pd (last), _mm256_setzero_pd(), 0x02);
        formed[1] = _mm256_blend_pd (roundedEnds, out[0], 0xc);
        formed[2] = _mm256_blend_pd (out[1], roundedEnds, 0xc);
        return last;
    }

    /** Unmasked steps t to t + 3 of a turn, from slot `first` on. */
    template <int first>
    GL_AVX_INLINE void quarter (int t, float* left, float* right, Ring ring,
                                const __m256d (*signedGuards)[3]) noexcept
    {
        const __m128 l = _mm_loadu_ps (left + t), r = _mm_loadu_ps (right + t);
        const __m256d early = _mm256_cvtps_pd (_mm_unpacklo_ps (l, r)); // samples t and t + 1
        const __m256d late = _mm256_cvtps_pd (_mm_unpackhi_ps (l, r));  // t + 2 and t + 3
        const auto signs = [signedGuards] (int j) { return signedGuards[j & 1]; };
        const __m128 s0 =
            filter<false> (t, 0, _mm256_blend_pd (ring[first][0], early, 0x3), ring, first, signs (first));
        const __m128 s1 = filter<false> (t + 1, 0, _mm256_permute2f128_pd (early, ring[first + 1][0], 0x31),
                                         ring, first + 1, signs (first + 1));
        const __m128 s2 = filter<false> (t + 2, 0, _mm256_blend_pd (ring[first + 2][0], late, 0x3), ring,
                                         first + 2, signs (first + 2));
        const __m128 s3 = filter<false> (t + 3, 0, _mm256_permute2f128_pd (late, ring[first + 3][0], 0x31),
                                         ring, first + 3, signs (first + 3));
        // Stage 5's outputs are the upper two lanes of each step's result.
        const __m128 lowerPairs = _mm_unpackhi_ps (s0, s1), upperPairs = _mm_unpackhi_ps (s2, s3);
        _mm_storeu_ps (left + t - latency, _mm_movelh_ps (lowerPairs, upperPairs));
        _mm_storeu_ps (right + t - latency, _mm_movehl_ps (upperPairs, lowerPairs));
    }

    static GL_AVX_INLINE __m256d lanes (const Pair& lo, const Pair& hi) noexcept
    {
        return _mm256_setr_pd (lo[0], lo[1], hi[0], hi[1]);
    }

    static GL_AVX_INLINE void split (__m256d v, Pair& lo, Pair& hi) noexcept
    {
        alignas (32) double d[4];
        _mm256_store_pd (d, v);
        lo = Pair{d[0], d[1]};
        hi = Pair{d[2], d[3]};
    }

    __m256d b0[3], b1[3], b2[3], a1[3], a2[3];
    __m256d x1[3], x2[3], y1[3], y2[3];
    __m256d guard[3], flip[3];
};

GL_AVX void runShelfShapeAvx (SeriesStage* stages, Pair* guards, int numSamples, float* left,
                              float* right) noexcept
{
    ShelfShapeAvx run (stages, guards);
    __m256d ring[ShelfShapeAvx::ringMask + 1][3];
    for (auto& slot : ring)
        for (auto& v : slot)
            v = _mm256_setzero_pd();
    using Run = ShelfShapeAvx;
    constexpr int slots = Run::ringMask + 1;
    // Step t uses slot (t + offset) & ringMask: slot 0 for the first unmasked step.
    constexpr int offset = (slots - Run::latency % slots) % slots;
    const int end = numSamples + Run::latency;
    int t = 0;
    for (; t < Run::latency && t < end; ++t)
        run.step<true> (t, numSamples, left, right, ring, (t + offset) & Run::ringMask);
    if (t + slots <= numSamples)
    {
        // Whole turns of the ring with constant slots; as a turn is an even number of steps, each
        // step adds the guards it would after flipping them, and leaves them as they were.
        __m256d signedGuards[2][3];
        run.signedGuards (signedGuards[0], signedGuards[1]);
        for (; t + slots <= numSamples; t += slots)
            run.turn (t, left, right, ring, signedGuards);
    }
    for (; t < numSamples; ++t)
        run.step<false> (t, numSamples, left, right, ring, (t + offset) & Run::ringMask);
    for (; t < end; ++t)
        run.step<true> (t, numSamples, left, right, ring, (t + offset) & Run::ringMask);
    run.store (stages, guards);
}

#endif

/** runShelfShape, with AVX where the processor has it. */
template <typename Sample>
void runShelfShapeFastest (SeriesStage* stages, Pair* guards, int numSamples, Sample* left,
                           Sample* right) noexcept
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Sample, float>)
        if (ProcessorFeatures::hasAvx)
        {
            runShelfShapeAvx (stages, guards, numSamples, left, right);
            return;
        }
#endif
    runShelfShape (stages, guards, numSamples, left, right);
}
} // namespace

template <typename Sample>
void Cascade::processSeriesStereo (const StereoCascadeRun* runs, int count, int numSamples, Sample* left,
                                   Sample* right) noexcept
{
    for (int first = 0; first < count;)
    {
        // The cascades from first on whose stages fit (an empty one passes its input: no stage,
        // no guard); a cascade too long alone runs by itself.
        int end = first, total = 0;
        while (end < count && total + runs[end].cascade->stageCount <= maxSeriesStages)
            total += runs[end++].cascade->stageCount;
        if (end == first)
        {
            const auto& r = runs[first++];
            r.cascade->processStagesStereo (numSamples, left, right, *r.guards[0], *r.guards[1], r.records[0],
                                            r.records[1]);
            continue;
        }

        SeriesStage stages[maxSeriesStages];
        Pair guards[maxSeriesStages];
        int stageCounts[maxSeriesStages];
        int cascades = 0, s = 0;
        for (int c = first; c < end; ++c)
        {
            const auto& r = runs[c];
            if (r.cascade->stageCount == 0)
                continue;
            guards[cascades] = Pair{*r.guards[0], *r.guards[1]};
            stageCounts[cascades++] = r.cascade->stageCount;
            for (int k = 0; k < r.cascade->stageCount; ++k, ++s)
            {
                const auto& b = r.cascade->stages[k];
                const auto& lh = r.records[0][k];
                const auto& rh = r.records[1][k];
                stages[s] = {Pair{b.b0, b.b0},   Pair{b.b1, b.b1},   Pair{b.b2, b.b2},
                             Pair{b.a1, b.a1},   Pair{b.a2, b.a2},   Pair{lh.x1, rh.x1},
                             Pair{lh.x2, rh.x2}, Pair{lh.y1, rh.y1}, Pair{lh.y2, rh.y2}};
            }
        }

        const bool shelfShape = cascades == 4 && stageCounts[0] == 1 && stageCounts[1] == 2 &&
                                stageCounts[2] == 2 && stageCounts[3] == 1;
        if (shelfShape)
            runShelfShapeFastest (stages, guards, numSamples, left, right);
        else
        {
            const Pair zero{};
            for (int i = 0; i < numSamples; ++i)
            {
                Pair v{static_cast<double> (left[i]), static_cast<double> (right[i])};
                SeriesStage* stage = stages;
                for (int c = 0; c < cascades; ++c)
                {
                    guards[c] = -guards[c];
                    v = (stage++)->process1 (v, guards[c]);
                    for (int k = 1; k < stageCounts[c]; ++k)
                        v = (stage++)->process1 (v, zero);
                    // Between cascades the value passes through the block's sample type (a vector
                    // conversion: GCC 12 drops the rounding of (double) (float) v[0]).
                    if constexpr (std::is_same_v<Sample, float>)
                        v = __builtin_convertvector(__builtin_convertvector(v, FloatPair), Pair);
                }
                left[i] = static_cast<Sample> (v[0]);
                right[i] = static_cast<Sample> (v[1]);
            }
        }

        s = 0;
        for (int c = first, done = 0; c < end; ++c)
        {
            const auto& r = runs[c];
            if (r.cascade->stageCount == 0)
                continue;
            *r.guards[0] = guards[done][0];
            *r.guards[1] = guards[done++][1];
            for (int k = 0; k < r.cascade->stageCount; ++k, ++s)
                for (int side = 0; side < 2; ++side)
                {
                    auto& h = r.records[side][k];
                    h.x1 = stages[s].x1[side];
                    h.x2 = stages[s].x2[side];
                    h.y1 = stages[s].y1[side];
                    h.y2 = stages[s].y2[side];
                }
        }
        first = end;
    }
}

template void Cascade::processSeriesStereo<float> (const StereoCascadeRun*, int, int, float*,
                                                   float*) noexcept;
template void Cascade::processSeriesStereo<double> (const StereoCascadeRun*, int, int, double*,
                                                    double*) noexcept;
template void Cascade::processStages<DirectFormI, float> (int, float*, double&, DirectFormI*) const noexcept;
template void Cascade::processStages<DirectFormI, double> (int, double*, double&,
                                                           DirectFormI*) const noexcept;
template void Cascade::processStages<DirectFormII, float> (int, float*, double&,
                                                           DirectFormII*) const noexcept;
template void Cascade::processStages<DirectFormII, double> (int, double*, double&,
                                                            DirectFormII*) const noexcept;
template void Cascade::processStagesStereo<DirectFormI, float> (int, float*, float*, double&, double&,
                                                                DirectFormI*, DirectFormI*) const noexcept;
template void Cascade::processStagesStereo<DirectFormI, double> (int, double*, double*, double&, double&,
                                                                 DirectFormI*, DirectFormI*) const noexcept;
template void Cascade::processStagesStereo<DirectFormII, float> (int, float*, float*, double&, double&,
                                                                 DirectFormII*, DirectFormII*) const noexcept;
template void Cascade::processStagesStereo<DirectFormII, double> (int, double*, double*, double&, double&,
                                                                  DirectFormII*,
                                                                  DirectFormII*) const noexcept;
} // namespace Dsp
