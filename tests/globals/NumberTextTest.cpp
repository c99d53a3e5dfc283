#include "globals/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (NumberTextTest, ReadsAsJuceDoesAndExtremeNumbersAsZeroOrInfinity)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double expected;
        int consumed; // characters the number takes, -1 for the whole text
    };
    const Case cases[] = {
        {"0.25", 0.25, -1},
        {"  -1.5e3 dB", -1500.0, 8},
        {"+7", 7.0, -1},
        {"1e302220506", inf, -1}, // an exponent past int: was undefined in JUCE's reader
        {"-1e3022205060", -inf, -1},
        {"1e-9999999999", 0.0, -1},
        {"0e99999999999", 0.0, -1},
        {"2.5E0000000000000000001", 25.0, -1}, // leading exponent zeros do not count
        {"12x", 12.0, 2},
    };
    for (const auto& c : cases)
    {
        const juce::String text (c.text);
        auto p = text.toUTF8();
        const double v = gl::readDoubleValue (p);
        EXPECT_EQ (v, c.expected) << c.text;
        const int consumed = (int)(p.getAddress() - text.toRawUTF8());
        EXPECT_EQ (consumed, c.consumed < 0 ? (int)text.getNumBytesAsUTF8() : c.consumed) << c.text;
        EXPECT_EQ (gl::readDoubleValue (text), c.expected) << c.text;
    }
}
