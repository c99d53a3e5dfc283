#pragma once

#include <cmath>
#include <cstring>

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
        // Every speed the same bits as the one after it.
        const bool steady = std::memcmp (speeds, speeds + 1, sizeof (float) * (size_t)(n - 1)) == 0;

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
