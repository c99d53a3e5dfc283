#pragma once

#include <juce_core/juce_core.h>

namespace gl
{
/** Decodes hexadecimal text (the form juce::String::toHexString writes without spaces) into
    bytes. Only an even number of the characters 0-9, a-f and A-F is accepted; on anything
    else bytes is left empty and false is returned. Any thread. */
bool decodeHex (const juce::String& text, juce::MemoryBlock& bytes);

/** Decodes the text juce::MemoryBlock::toBase64Encoding writes ("<length>.<characters>") into
    bytes. Only a decimal length of at most maxBytes followed by exactly the characters that
    length takes, all from the encoding's alphabet, is accepted; on anything else bytes is left
    empty and false is returned. Any thread. */
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& bytes, size_t maxBytes);
} // namespace gl
