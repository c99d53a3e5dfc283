#pragma once

#include <cmath>

namespace gl
{
/** The linear gain of a level in dB, computed in double: 0 at -100 dB and below (as
    juce::Decibels::decibelsToGain (dB, -100.0)). Any thread. */
inline double decibelsToGain (double decibels) noexcept
{
    return decibels > -100.0 ? std::pow (10.0, decibels / 20.0) : 0.0;
}
} // namespace gl
