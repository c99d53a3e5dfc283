/*
 * Checks two decoders that turn text into bytes, one for plain hex and one for the base64 form
 * JUCE writes, which is a byte count, a dot and the characters. Each table case starts with a
 * block that already holds junk, so it also shows that success replaces the old content and
 * refusal empties it. The accepted forms are tied to JUCE by decoding what its own writers
 * produce.
 */
#include "globals/HexText.h"

#include <gtest/gtest.h>

TEST (HexTextTest, OnlyEvenRunsOfHexDigitsDecode)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
        const char* bytes;
        size_t size;
    };
    // A bad character refuses the whole text: "00 11" gives no bytes, not the one before the
    // space. Sizes are given separately because the expected bytes may contain a zero. The last
    // case is two fullwidth zeros (U+FF10), which do not count as hex digits.
    const Case cases[] = {
        {"lower case", "00ff7f", true, "\x00\xff\x7f", 3},
        {"upper and mixed case", "0A0bFe", true, "\x0a\x0b\xfe", 3},
        {"empty", "", true, "", 0},
        {"odd length", "abc", false, "", 0},
        {"a letter past f", "0g", false, "", 0},
        {"a space", "00 11", false, "", 0},
        {"a line end", "00\n11", false, "", 0},
        {"the heap-corrupting preset state",
         juce::String::fromUTF8 ("0000\xc3"
                                 "\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0"),
         false, "", 0},
        {"non-ASCII digits", juce::String::fromUTF8 ("\xef\xbc\x90\xef\xbc\x90"), false, "", 0},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes ("junk", 4);
        EXPECT_EQ (gl::decodeHex (c.text, bytes), c.accepted) << c.name;
        EXPECT_EQ (bytes, juce::MemoryBlock (c.bytes, c.size)) << c.name;
    }

    const juce::MemoryBlock data ("\x01\x02\xfe\xff", 4);
    juce::MemoryBlock back;
    // The group size 0 makes toHexString write no spaces, which decodeHex would refuse.
    ASSERT_TRUE (gl::decodeHex (juce::String::toHexString (data.getData(), (int)data.getSize(), 0), back));
    EXPECT_EQ (back, data) << "the form toHexString writes";
}

TEST (HexTextTest, OnlyWellFormedBase64BlocksDecode)
{
    const juce::MemoryBlock data ("\x01\x02\xfe\xff\x00\x7f\x80", 7);
    const auto valid = data.toBase64Encoding();
    struct Case
    {
        const char* name;
        juce::String text;
        size_t maxBytes;
        bool accepted;
    };
    // Seven bytes are 56 bits and need ten characters of 6 bits. Nine hold only 54 bits, and
    // eleven are one too many. The limit of 6 is one byte below the stated length.
    const Case cases[] = {
        {"the form toBase64Encoding writes", valid, 64, true},
        {"an empty block", juce::MemoryBlock().toBase64Encoding(), 64, true},
        {"a negative length (allocated 2^64 bytes)", "-585.VMjLg.j....O+fWarAhckI2bo8la8HRLt", 1 << 20,
         false},
        {"a length past the limit", valid, 6, false},
        {"a length past 64 bits", "99999999999999999999999.x", 1 << 20, false},
        {"no length", valid.fromFirstOccurrenceOf (".", true, false), 64, false},
        {"no dot", "12", 64, false},
        {"a character outside the alphabet", valid.dropLastCharacters (1) + "(", 64, false},
        {"one character short", valid.dropLastCharacters (1), 64, false},
        {"one character over", valid + "A", 64, false},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes ("junk", 4);
        EXPECT_EQ (gl::decodeBase64Block (c.text, bytes, c.maxBytes), c.accepted) << c.name;
        if (c.accepted)
        {
            // JUCE's own reader runs only on accepted texts, so the absurd lengths in the table
            // never reach it.
            juce::MemoryBlock expected;
            expected.fromBase64Encoding (c.text);
            EXPECT_EQ (bytes, expected) << c.name;
        }
        else
        {
            EXPECT_EQ (bytes.getSize(), 0u) << c.name;
        }
    }
}
