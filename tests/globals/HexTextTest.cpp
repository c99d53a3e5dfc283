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
    ASSERT_TRUE (gl::decodeHex (juce::String::toHexString (data.getData(), (int)data.getSize(), 0), back));
    EXPECT_EQ (back, data) << "the form toHexString writes";
}
