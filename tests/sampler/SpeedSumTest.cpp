/*
 * Checks that gl::sumSpeedsInOrder returns exactly the float that adding the speeds one at a time
 * gives, including the sign of a zero. A plain loop serves as the reference, and no tolerance is
 * allowed, so a shortcut for steady speeds has to reproduce the rounding of each single addition.
 * Fixed cases cover the awkward values, seeded random ones the breadth, and varying speeds the
 * runs where no shortcut applies.
 */
#include "sampler/SpeedSum.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
float serialSum (float start, const std::vector<float>& speeds)
{
    // Kept in float so that every addition rounds; summing in double and converting at the end
    // would give other results.
    float sum = start;
    for (float s : speeds)
        sum += s;
    return sum;
}

/** Equal as floats, and the same sign for zeros. */
bool sameFloat (float a, float b)
{
    // The comparison alone takes -0 and +0 as equal, hence the sign test.
    return a == b && std::signbit (a) == std::signbit (b);
}
} // namespace

TEST (SpeedSum, SteadyRunsGiveTheSerialSum)
{
    struct Case
    {
        float start, speed;
        int n;
        const char* name;
    };
    // Start plus n times speed fails here. From 16777000, unit steps reach 16777216 after 216
    // additions and then stay, since 16777217 is no float and the tie rounds back. At 0.5 the
    // floats lie about 5.96e-8 apart, so adding 3.0e-8, just over half of that, moves the sum a
    // whole step each time. For zeros, -0 + 0 gives +0 but -0 + -0 stays -0.
    const Case cases[] = {
        {0.3f, 1.0f, 512, "unit speed from a fraction"},
        {0.123456f, 1.25f, 512, "a deck at 1.25"},
        {0.7f, -1.0f, 512, "backwards through zero"},
        {0.999f, 0.1f, 512, "a speed off the grid"},
        {0.5f, 3.0e-8f, 512, "adds that round away"},
        {-0.0f, 0.0f, 64, "zeros keep the serial sign"},
        {-0.0f, -0.0f, 64, "negative zeros"},
        {0.25f, 2.0f, 1, "one speed"},
        {16777000.0f, 1.0f, 512, "past the integers floats hold"},
        {0.1f, 64.0f, 5000, "long and fast"},
    };
    for (const auto& c : cases)
    {
        const std::vector<float> speeds ((size_t)c.n, c.speed);
        EXPECT_TRUE (
            sameFloat (gl::sumSpeedsInOrder (c.start, speeds.data(), c.n), serialSum (c.start, speeds)))
            << c.name;
    }

    juce::Random random (19);
    const float speedSet[] = {1.0f, 0.5f, 2.0f, -1.0f, 1.25f, 0.75f, -0.25f, 1.0f / 3.0f, 4.0f, 0.2f};
    for (int trial = 0; trial < 4000; ++trial)
    {
        const float speed = speedSet[trial % 10] * (trial % 7 == 0 ? 64.0f : 1.0f);
        // The scale runs from 2^-10 to 2^19, so starts range from tiny fractions to values where
        // small speeds lose most of their bits.
        const float start = random.nextFloat() * std::exp2 ((float)(random.nextInt (30) - 10));
        const int n = 2 + random.nextInt (2000);
        const std::vector<float> speeds ((size_t)n, speed);
        ASSERT_TRUE (sameFloat (gl::sumSpeedsInOrder (start, speeds.data(), n), serialSum (start, speeds)))
            << "start " << start << ", speed " << speed << ", n " << n;
    }
}

TEST (SpeedSum, VaryingSpeedsAreAddedInOrder)
{
    std::vector<float> speeds (512);
    for (size_t i = 0; i < speeds.size(); ++i)
        speeds[i] = 1.0f + 0.001f * (float)i;
    EXPECT_TRUE (sameFloat (gl::sumSpeedsInOrder (0.4f, speeds.data(), 512), serialSum (0.4f, speeds)));
    for (size_t i = 0; i < speeds.size(); ++i)
        speeds[i] = (i % 2) == 0 ? -0.0f : 0.0f; // zeros of both signs are not one speed
    // The second addition turns the sum into +0; taking the first speed, -0, for the whole run
    // would leave it at -0.
    EXPECT_TRUE (sameFloat (gl::sumSpeedsInOrder (-0.0f, speeds.data(), 512), serialSum (-0.0f, speeds)));
    speeds.back() = 1.0f; // steady but for the last
    std::fill (speeds.begin(), speeds.end() - 1, 0.1f);
    // Only the last of 512 speeds differs, so a steadiness check that stops early gets the sum
    // wrong by 0.9.
    EXPECT_TRUE (sameFloat (gl::sumSpeedsInOrder (0.4f, speeds.data(), 512), serialSum (0.4f, speeds)));
}
