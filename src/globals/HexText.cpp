/*
 * Turns text back into bytes strictly: both decoders empty the output first, decode into a local
 * block and swap it in only after the last check, so no partial result reaches the caller.
 */
#include "globals/HexText.h"

namespace gl
{
namespace
{
int digitValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBase64BlockCharacter (char c) noexcept
{
    return c == '.' || c == '+' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

bool decodeHex (const juce::String& text, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto* s = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
    // Two digits make one byte, and the loop below relies on an even count when it reads s[i + 1].
    // Empty text passes and gives zero bytes.
    if (length % 2 != 0)
        return false;

    juce::MemoryBlock decoded (length / 2);
    auto* out = static_cast<juce::uint8*> (decoded.getData());
    for (size_t i = 0; i < length; i += 2)
    {
        const int high = digitValue (s[i]), low = digitValue (s[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i / 2] = (juce::uint8) ((high << 4) | low);
    }
    bytes.swapWith (decoded);
    return true;
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& bytes, size_t maxBytes)
{
    bytes.reset();
    const auto* s = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();

    size_t i = 0, declared = 0;
    for (; i < length && s[i] >= '0' && s[i] <= '9'; ++i)
    {
        declared = declared * 10 + (size_t)(s[i] - '0');
        // Tested at each digit, so a long run of digits stops as soon as it passes maxBytes.
        if (declared > maxBytes)
            return false;
    }
    if (i == 0 || i >= length || s[i] != '.')
        return false;

    const auto characters = length - i - 1;
    // Eight bits per byte are packed six to a character, rounded up: 5 declared bytes need (40 +
    // 5) / 6 = 7 characters.
    if (characters != ((declared << 3) + 5) / 6)
        return false;
    for (size_t k = i + 1; k < length; ++k)
        if (!isBase64BlockCharacter (s[k]))
            return false;

    juce::MemoryBlock decoded;
    if (!decoded.fromBase64Encoding (text) || decoded.getSize() != declared)
        return false;
    bytes.swapWith (decoded);
    return true;
}
} // namespace gl
