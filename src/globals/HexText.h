#pragma once

#include <juce_core/juce_core.h>

namespace gl
{
/** Decodes hexadecimal text (the form juce::String::toHexString writes without spaces) into
    bytes. Only an even number of the characters 0-9, a-f and A-F is accepted; on anything
    else bytes is left empty and false is returned. Any thread. */
bool decodeHex (const juce::String& text, juce::MemoryBlock& bytes);
} // namespace gl
