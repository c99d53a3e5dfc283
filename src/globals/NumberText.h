#pragma once

#include <juce_core/juce_core.h>

namespace gl
{
/** A number (after its sign) whose exponent has more than 9 significant digits, or whose
    integer part more than 10^8 digits, overflows the int arithmetic of
    juce::CharacterFunctions::readDoubleValue. For such a number this gives 0 (all digits 0 or
    a negative exponent) or infinity, sets end past it and returns true; for every other text it
    returns false and leaves value and end alone. Any thread. */
bool readExtremeNumber (const char* start, double& value, const char*& end) noexcept;

/** juce::CharacterFunctions::readDoubleValue (leading white space, a sign, digits, fraction,
    exponent; text moves past the number) with the extreme numbers above read as ±0 or
    ±infinity. Any thread. */
double readDoubleValue (juce::CharPointer_UTF8& text) noexcept;

/** The same for a whole string, as juce::String::getDoubleValue. */
double readDoubleValue (const juce::String& text) noexcept;
} // namespace gl
