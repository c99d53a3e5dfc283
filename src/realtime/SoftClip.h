#pragma once

#include <cmath>

namespace gl
{
/** The cubic soft clip of the program's outputs: 1.5x - 0.5x³ within -1..1, ±1 beyond, 0 for
    NaN. Any thread; allocation-free. */
inline float softClip (float x) noexcept
{
    if (std::isnan (x))
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    if (x < -1.0f)
        return -1.0f;
    return 1.5f * x - 0.5f * x * x * x;
}
} // namespace gl
