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
    additions sets the pace (lane k takes samples k, k + 4, ..., the last n % 4 go to lane 0; the
    lanes' sums are added as (0 + 1) + (2 + 3)); with AVX where the processor has it, which keeps
    every lane's order. A NaN sample adds NaN to the sum and leaves the peak alone. Any thread;
    audio-thread safe. */
BlockLevels blockLevels (const float* samples, int n) noexcept;

/** The levels of two channels of n samples each, as blockLevels gives them, in one loop so that
    the two channels' additions overlap. Any thread; audio-thread safe. */
void blockLevels (const float* first, const float* second, int n, BlockLevels& firstLevels,
                  BlockLevels& secondLevels) noexcept;

/** True when none of n samples is infinite or NaN; eight lanes side by side, each a flag that
    only a comparison and an or touch, so that the check costs a fraction of blockLevels (with AVX
    where the processor has it). Any thread; audio-thread safe. */
bool allFinite (const float* samples, int n) noexcept;

} // namespace gl
