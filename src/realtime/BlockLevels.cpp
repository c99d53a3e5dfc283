#include "realtime/BlockLevels.h"

#include "dsp_filters/ProcessorFeatures.h"

#include <cmath>
#include <limits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gl
{
namespace
{
#define GL_LEVELS_INLINE inline __attribute__ ((always_inline))

/** Four lanes of the sums and maxima blockLevels keeps for one channel. */
struct LevelLanes
{
    double sums[4]{};
    float maxima[4]{};

    GL_LEVELS_INLINE void add (const float* group) noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const float v = group[lane];
            sums[lane] += (double)v * (double)v;
            const float m = std::abs (v);
            maxima[lane] = maxima[lane] < m ? m : maxima[lane];
        }
    }

    /** The levels, with the samples from k to n - 1 added to lane 0. */
    GL_LEVELS_INLINE BlockLevels finish (const float* samples, int k, int n) noexcept
    {
        for (; k < n; ++k)
        {
            sums[0] += (double)samples[k] * (double)samples[k];
            const float m = std::abs (samples[k]);
            maxima[0] = maxima[0] < m ? m : maxima[0];
        }
        const float upper = maxima[2] < maxima[3] ? maxima[3] : maxima[2];
        const float lower = maxima[0] < maxima[1] ? maxima[1] : maxima[0];
        return {(sums[0] + sums[1]) + (sums[2] + sums[3]), lower < upper ? upper : lower};
    }
};

/** The levels of one channel, kept in Lanes. */
template <class Lanes> GL_LEVELS_INLINE BlockLevels levelsOf (const float* samples, int n) noexcept
{
    Lanes lanes;
    int k = 0;
    for (; k + 4 <= n; k += 4)
        lanes.add (samples + k);
    return lanes.finish (samples, k, n);
}

/** The levels of two channels, kept in Lanes. */
template <class Lanes>
GL_LEVELS_INLINE void levelsOf (const float* first, const float* second, int n, BlockLevels& firstLevels,
                                BlockLevels& secondLevels) noexcept
{
    Lanes a, b;
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        a.add (first + k);
        b.add (second + k);
    }
    firstLevels = a.finish (first, k, n);
    secondLevels = b.finish (second, k, n);
}

// Whether a sample is infinite or NaN, as a flag of all ones.
GL_LEVELS_INLINE int outsideFlag (float v) noexcept
{
    return !(std::abs (v) <= std::numeric_limits<float>::max()) ? -1 : 0;
}

GL_LEVELS_INLINE bool finiteOf (const float* samples, int n) noexcept
{
    int outside[8]{};
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int lane = 0; lane < 8; ++lane)
            outside[lane] |= outsideFlag (samples[k + lane]);
    int any = 0;
    for (; k < n; ++k)
        any |= outsideFlag (samples[k]);
    for (const int flag : outside)
        any |= flag;
    return any == 0;
}

#if defined(__x86_64__)
#define GL_LEVELS_AVX __attribute__ ((target ("avx")))

/** LevelLanes with AVX: a lane group's four sums in one vector, its maxima in another; each
    lane adds and compares in LevelLanes's order. */
struct LevelLanesAvx
{
    GL_LEVELS_AVX LevelLanesAvx() noexcept : sums (_mm256_setzero_pd()), maxima (_mm_setzero_ps()) {}

    GL_LEVELS_AVX void add (const float* group) noexcept
    {
        const __m128 v = _mm_loadu_ps (group);
        const __m256d d = _mm256_cvtps_pd (v);
        sums = _mm256_add_pd (sums, _mm256_mul_pd (d, d));
        // max (m, maxima) keeps maxima where m is NaN, as the comparison of LevelLanes does.
        maxima = _mm_max_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), v), maxima);
    }

    GL_LEVELS_AVX BlockLevels finish (const float* samples, int k, int n) const noexcept
    {
        LevelLanes lanes;
        _mm256_storeu_pd (lanes.sums, sums);
        _mm_storeu_ps (lanes.maxima, maxima);
        return lanes.finish (samples, k, n);
    }

    __m256d sums;
    __m128 maxima;
};

// levelsOf with LevelLanesAvx, all of it compiled for AVX.
GL_LEVELS_AVX __attribute__ ((flatten)) BlockLevels levelsOfAvx (const float* samples, int n) noexcept
{
    return levelsOf<LevelLanesAvx> (samples, n);
}

GL_LEVELS_AVX __attribute__ ((flatten)) void levelsOfAvx (const float* first, const float* second, int n,
                                                          BlockLevels& firstLevels,
                                                          BlockLevels& secondLevels) noexcept
{
    levelsOf<LevelLanesAvx> (first, second, n, firstLevels, secondLevels);
}

GL_LEVELS_AVX bool finiteOfAvx (const float* samples, int n) noexcept
{
    const __m256 sign = _mm256_set1_ps (-0.0f), largest = _mm256_set1_ps (std::numeric_limits<float>::max());
    __m256 outside = _mm256_setzero_ps();
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const __m256 magnitude = _mm256_andnot_ps (sign, _mm256_loadu_ps (samples + k));
        outside = _mm256_or_ps (outside, _mm256_cmp_ps (magnitude, largest, _CMP_NLE_UQ));
    }
    int any = _mm256_movemask_ps (outside);
    for (; k < n; ++k)
        any |= outsideFlag (samples[k]);
    return any == 0;
}

#endif
} // namespace

BlockLevels blockLevels (const float* samples, int n) noexcept
{
#if defined(__x86_64__)
    if (Dsp::ProcessorFeatures::hasAvx)
        return levelsOfAvx (samples, n);
#endif
    return levelsOf<LevelLanes> (samples, n);
}

bool allFinite (const float* samples, int n) noexcept
{
#if defined(__x86_64__)
    if (Dsp::ProcessorFeatures::hasAvx)
        return finiteOfAvx (samples, n);
#endif
    return finiteOf (samples, n);
}

void blockLevels (const float* first, const float* second, int n, BlockLevels& firstLevels,
                  BlockLevels& secondLevels) noexcept
{
#if defined(__x86_64__)
    if (Dsp::ProcessorFeatures::hasAvx)
    {
        levelsOfAvx (first, second, n, firstLevels, secondLevels);
        return;
    }
#endif
    levelsOf<LevelLanes> (first, second, n, firstLevels, secondLevels);
}
} // namespace gl
