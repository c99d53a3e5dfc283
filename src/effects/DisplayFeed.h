#pragma once

#include <juce_core/juce_core.h>

namespace gl
{
/** Hands the block positions phase, phase + step, phase + 2 step, ... to push, floor ((n -
    phase) / step) of them (positions past the last whole step are skipped), and returns the
    phase of the next block, (phase + n) mod step. Display feeds (the overdrive's scope, the
    bit crusher's goniometer) take every step-th sample this way. A phase outside 0 .. step - 1
    is wrapped first. Audio thread. */
template <typename Push> int feedEveryStep (int phase, int n, int step, Push&& push) noexcept
{
    if (step < 1 || n < 0)
        return 0;
    phase = ((phase % step) + step) % step;
    if (n - phase >= step)
        for (int i = 0, count = (n - phase) / step; i < count; ++i)
            push (phase + i * step);
    return (int)(((juce::int64)phase + n) % step);
}
} // namespace gl
