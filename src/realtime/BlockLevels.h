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

/** One channel's running levels in four lanes side by side, so that no one chain of additions
    sets the pace (the compiler runs the lanes as vectors). Lane k takes samples k, k + 4, ...;
    the tail after the last whole group goes to lane 0. */
class LevelLanes
{
public:
    /** Adds the four samples from group on. */
    void addGroup (const float* group) noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const float v = group[lane];
            sums[lane] += (double)v * (double)v;
            const float m = std::abs (v);
            maxima[lane] = maxima[lane] < m ? m : maxima[lane];
        }
    }

    /** Adds one sample of the tail. */
    void addTail (float v) noexcept
    {
        sums[0] += (double)v * (double)v;
        const float m = std::abs (v);
        maxima[0] = maxima[0] < m ? m : maxima[0];
    }

    BlockLevels result() const noexcept
    {
        const float upper = maxima[2] < maxima[3] ? maxima[3] : maxima[2];
        const float lower = maxima[0] < maxima[1] ? maxima[1] : maxima[0];
        return {(sums[0] + sums[1]) + (sums[2] + sums[3]), lower < upper ? upper : lower};
    }

private:
    double sums[4]{};
    float maxima[4]{};
};

/** Levels of n samples. A NaN sample adds NaN to the sum and leaves the peak alone. Any
    thread; audio-thread safe. */
inline BlockLevels blockLevels (const float* samples, int n) noexcept
{
    LevelLanes lanes;
    int k = 0;
    for (; k + 4 <= n; k += 4)
        lanes.addGroup (samples + k);
    for (; k < n; ++k)
        lanes.addTail (samples[k]);
    return lanes.result();
}

/** blockLevels of two channels of n samples each, in one pass: the two channels' chains of
    additions run side by side. Each result equals blockLevels of its channel. Any thread;
    audio-thread safe. */
inline void blockLevels (const float* first, const float* second, int n, BlockLevels& firstLevels,
                         BlockLevels& secondLevels) noexcept
{
    LevelLanes a, b;
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        a.addGroup (first + k);
        b.addGroup (second + k);
    }
    for (; k < n; ++k)
    {
        a.addTail (first[k]);
        b.addTail (second[k]);
    }
    firstLevels = a.result();
    secondLevels = b.result();
}
} // namespace gl
