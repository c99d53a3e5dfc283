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

/** Levels of n samples, summed and compared in four lanes side by side so that no one chain of
    additions sets the pace (the compiler runs the lanes as vectors). A NaN sample adds NaN to the
    sum and leaves the peak alone. Any thread; audio-thread safe. */
inline BlockLevels blockLevels (const float* samples, int n) noexcept
{
    double sums[4]{};
    float maxima[4]{};
    int k = 0;
    for (; k + 4 <= n; k += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            const float v = samples[k + lane];
            sums[lane] += (double)v * (double)v;
            const float m = std::abs (v);
            maxima[lane] = maxima[lane] < m ? m : maxima[lane];
        }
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
