/*
 * Reads numbers through JUCE, except those a first pass over the digits finds too long for it,
 * which are settled here as zero or infinity.
 */
#include "NumberText.h"

namespace gl
{
bool readExtremeNumber (const char* start, double& value, const char*& end) noexcept
{
    const char* p = start;
    bool nonZero = false;
    size_t integerDigits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++integerDigits)
        nonZero = nonZero || *p != '0';
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            nonZero = nonZero || *p != '0';

    bool negativeExponent = false;
    size_t exponentDigits = 0;
    const char* numberEnd = p;
    if (*p == 'e' || *p == 'E')
    {
        const char* q = p + 1;
        if (*q == '-' || *q == '+')
            negativeExponent = *q++ == '-';
        // Leading zeros are skipped so that only significant digits count: e00000000005 has one
        // and is left to JUCE.
        while (*q == '0')
            ++q;
        const char* const firstSignificant = q;
        while (*q >= '0' && *q <= '9')
            ++q;
        exponentDigits = (size_t)(q - firstSignificant);
        // An e without digits after it is not an exponent, so the number then ends before the e.
        if (q != p + 1 && (q[-1] >= '0' && q[-1] <= '9'))
            numberEnd = q;
    }

    if (exponentDigits <= 9 && integerDigits <= 100000000)
        return false;
    // For -2e-12345678901 the exponent has 11 digits and is negative, so this gives 0 and
    // readDoubleValue returns -0.
    value = (!nonZero || (exponentDigits > 9 && negativeExponent)) ? 0.0
                                                                   : std::numeric_limits<double>::infinity();
    end = numberEnd;
    return true;
}

double readDoubleValue (juce::CharPointer_UTF8& text) noexcept
{
    const auto afterSpace = text.findEndOfWhitespace();
    const char* p = afterSpace.getAddress();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    double value = 0.0;
    const char* end = nullptr;
    if (readExtremeNumber (p, value, end))
    {
        text = juce::CharPointer_UTF8 (end);
        return negative ? -value : value;
    }
    // text has not moved yet, so JUCE reads the white space and the sign itself.
    return juce::CharacterFunctions::readDoubleValue (text);
}

double readDoubleValue (const juce::String& text) noexcept
{
    auto p = text.toUTF8();
    return readDoubleValue (p);
}
} // namespace gl
