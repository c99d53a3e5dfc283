#pragma once

#include <cmath>

namespace gl
{
/** start + speeds[0] + ... + speeds[n - 1], added one by one in 32-bit floats, as the block
    rendering forms the distance a block covers. A run of one speed whose partial sums all
    land on the float grid (every add exact, as for speed 1 past the first add) is summed at
    once; the result is the same float either way. Any thread, allocation-free. */
inline float sumSpeedsInOrder (float start, const float* speeds, int n) noexcept
{
    constexpr int longestRun = 1 << 20;
    if (n >= 2 && n <= longestRun)
    {
        const float speed = speeds[0];
        bool steady = true;
        for (int i = 1; i < n; ++i)
            steady &= speeds[i] == speed;

        if (steady && std::isfinite (speed) && std::isfinite (start))
        {
            // The first add may round; after it the partial sums run first + k * speed.
            const float first = start + speed;
            if (speed == 0.0f)
                return first;
            const double top = std::abs ((double)first) + (double)(n - 1) * std::abs ((double)speed);
            int exponent = 0;
            std::frexp (top, &exponent);
            // Multiples of the float spacing of top's binade below 2^exponent are all floats.
            const double spacing = std::ldexp (1.0, exponent - 24);
            if (top > 1.0e-30 && std::fmod ((double)first, spacing) == 0.0 &&
                std::fmod ((double)speed, spacing) == 0.0)
                return (float)((double)first + (double)(n - 1) * (double)speed);
        }
    }

    float sum = start;
    for (int i = 0; i < n; ++i)
        sum += speeds[i];
    return sum;
}
} // namespace gl
