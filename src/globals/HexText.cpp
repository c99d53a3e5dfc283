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
} // namespace

bool decodeHex (const juce::String& text, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto* s = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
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
} // namespace gl
