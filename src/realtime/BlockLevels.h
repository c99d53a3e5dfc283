#pragma once

#include <cmath>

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

/** True when none of n samples is infinite or NaN: each sample times 0 (0 when finite, NaN
    otherwise) summed in four lanes, which the compiler runs as a vector. Any thread;
    audio-thread safe. */
inline bool allFinite (const float* samples, int n) noexcept
{
    float sums[4]{};
    int k = 0;
    for (; k + 4 <= n; k += 4)
        for (int lane = 0; lane < 4; ++lane)
            sums[lane] += samples[k + lane] * 0.0f;
    for (; k < n; ++k)
        sums[0] += samples[k] * 0.0f;
    return (sums[0] + sums[1]) + (sums[2] + sums[3]) == 0.0f;
}
} // namespace gl
