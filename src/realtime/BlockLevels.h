#pragma once

#include <cmath>
#include <limits>

namespace gl
{
/** The sum of squares (in double) and the largest magnitude of one channel's samples. */
struct BlockLevels
{
    double sumOfSquares = 0.0;
    float peak = 0.0f;
};

namespace detail
{
/** Four lanes of the sums and maxima blockLevels keeps for one channel. */
struct LevelLanes
{
    double sums[4]{};
    float maxima[4]{};

    void add (const float* group) noexcept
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
    BlockLevels finish (const float* samples, int k, int n) noexcept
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
} // namespace detail

/** Levels of n samples, summed and compared in four lanes side by side so that no one chain of
    additions sets the pace (the compiler runs the lanes as vectors). A NaN sample adds NaN to the
    sum and leaves the peak alone. Any thread; audio-thread safe. */
inline BlockLevels blockLevels (const float* samples, int n) noexcept
{
    detail::LevelLanes lanes;
    int k = 0;
    for (; k + 4 <= n; k += 4)
        lanes.add (samples + k);
    return lanes.finish (samples, k, n);
}

/** The levels of two channels of n samples each, as blockLevels gives them, in one loop so that
    the two channels' additions overlap. Any thread; audio-thread safe. */
inline void blockLevels (const float* first, const float* second, int n, BlockLevels& firstLevels,
                         BlockLevels& secondLevels) noexcept
{
    detail::LevelLanes a, b;
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        a.add (first + k);
        b.add (second + k);
    }
    firstLevels = a.finish (first, k, n);
    secondLevels = b.finish (second, k, n);
}

/** True when none of n samples is infinite or NaN; eight lanes side by side, each a flag that
    only a comparison and an or touch, so that the check costs a fraction of blockLevels. Any
    thread; audio-thread safe. */
inline bool allFinite (const float* samples, int n) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();
    int outside[8]{};
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int lane = 0; lane < 8; ++lane)
            outside[lane] |= !(std::abs (samples[k + lane]) <= largest) ? -1 : 0;
    int any = 0;
    for (; k < n; ++k)
        any |= !(std::abs (samples[k]) <= largest) ? -1 : 0;
    for (const int flag : outside)
        any |= flag;
    return any == 0;
}

} // namespace gl
