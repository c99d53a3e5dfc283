/*
 * Turns loosely typed values into ids and balances, giving nothing where a conversion would leave
 * the 64-bit range or cut off an id's fraction. The type is tested first, so a bool or null falls
 * through to the empty answer. Doubles share one range check, and only ids may come as text.
 */
#include "online/ServiceNumbers.h"

#include <cmath>
#include <limits>

namespace gl::online
{
namespace
{
// Doubles in [-2^63, 2^63) convert to a 64-bit int exactly.
constexpr double lowest64 = -9223372036854775808.0;
constexpr double beyond64 = 9223372036854775808.0;

bool withinRange (double number) noexcept
{
    return std::isfinite (number) && number >= lowest64 && number < beyond64;
}

std::optional<juce::int64> idFromText (const juce::String& text)
{
    auto* p = text.toRawUTF8();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (*p == 0)
        return {};

    // Accumulated as a negative number so that the lowest value fits.
    juce::int64 value = 0;
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    for (; *p != 0; ++p)
    {
        if (*p < '0' || *p > '9')
            return {};
        const int digit = *p - '0';
        // Tested before multiplying, because signed overflow is undefined: after
        // -922337203685477580 a digit 8 still fits and a 9 is refused.
        if (value < (lowest + digit) / 10)
            return {};
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 is accepted only with a
    // '-'.
    if (value == lowest)
        return {};
    return -value;
}
} // namespace

std::optional<juce::int64> serviceId (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return (juce::int64)value;
    if (value.isDouble())
    {
        const double number = value;
        if (!withinRange (number) || std::trunc (number) != number)
            return {};
        return (juce::int64)number;
    }
    if (value.isString())
        return idFromText (value.toString());
    return {};
}

std::optional<double> serviceBalance (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return (double)(juce::int64)value;
    if (value.isDouble() && withinRange ((double)value))
        return (double)value;
    return {};
}
} // namespace gl::online
