/*
 * Checks the decibel to gain conversion against known values, including the cut to silence at -100
 * dB.
 */
#include <gtest/gtest.h>

#include "realtime/Decibels.h"

#include <cmath>
#include <limits>

TEST (DecibelsTest, GainIsZeroAtTheFloorAndBelow)
{
    struct Case
    {
        double decibels, expected;
        const char* name;
    };
    // The plain formula gives 1e-5 at -100 dB, far over the tolerance, so 0 there proves the cut.
    const Case cases[] = {
        {0.0, 1.0, "0 dB"},
        {-6.0, 0.50118723362727224, "-6 dB"},
        {24.0, 15.848931924611133, "+24 dB"},
        {-99.0, 1.1220184543019632e-5, "just above the floor"},
        {-100.0, 0.0, "the floor is silence"},
        {-std::numeric_limits<double>::infinity(), 0.0, "minus infinity"},
        {std::nan (""), 0.0, "not a number"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gl::decibelsToGain (c.decibels), c.expected, 1e-12 * (1.0 + c.expected)) << c.name;
}
