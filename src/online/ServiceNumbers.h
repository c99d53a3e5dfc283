#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace gl::online
{
/** An id the services send (user, asset, pack, preset, news, order): a whole number within
    the 64-bit range, given as an int, a 64-bit int, a double without a fraction or decimal
    text (an optional '-' and digits only). Anything else (a fraction, a bool, null, other
    text, a number beyond 64 bits) gives nothing. Any thread.
*/
std::optional<juce::int64> serviceId (const juce::var& value);

/** An account balance: a finite number within the 64-bit range (int, 64-bit int or double;
    never a bool, text or null). Any thread.
*/
std::optional<double> serviceBalance (const juce::var& value);

/** The message shown when an action is refused because the service sent an id that is not
    a whole number in range.
*/
inline constexpr const char* badIdMessage = "The service sent an id that cannot be used.";
} // namespace gl::online
