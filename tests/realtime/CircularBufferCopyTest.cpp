/*
 * Checks copying with a gain ramp into and out of a ring buffer, mainly where a block crosses the
 * ring's end. The first test writes a ramp over the wrap and reads it back; the second tries
 * positions outside the ring and steady gains.
 */
#include <gtest/gtest.h>

#include "realtime/CircularBufferCopy.h"
#include "support/SignalTools.h"

using gltest::constantBuffer;

TEST (CircularBufferCopyTest, RampAcrossTheWrap)
{
    juce::AudioBuffer<float> ring (1, 1000);
    ring.clear();
    auto block = constantBuffer (1, 512, 1.0f);

    // From 900, 100 samples fit before the end and the other 412 land at 0 to 411.
    CopyToCircularBuffer (&ring, 900, &block, 1.0f, 0.0f);
    // The ramp must carry on over the wrap: mid is 1 - 100/512 = 0.8046875.
    const float mid = 1.0f - 100.0f / 512.0f;
    EXPECT_FLOAT_EQ (ring.getSample (0, 900), 1.0f);
    EXPECT_NEAR (ring.getSample (0, 950), 1.0f + 50.0f * (mid - 1.0f) / 100.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (ring.getSample (0, 0), mid);
    EXPECT_NEAR (ring.getSample (0, 411), mid - 411.0f * mid / 412.0f, 1.0e-5f);
    EXPECT_EQ (ring.getSample (0, 412), 0.0f);

    juce::AudioBuffer<float> back (1, 512);
    back.clear();
    CopyFromCircularBuffer (&back, &ring, 900, 1.0f, 1.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (back.getSample (0, i), ring.getSample (0, (900 + i) % 1000)) << "sample " << i;
}

TEST (CircularBufferCopyTest, PositionsOutsideTheRingDoNothingAndGainsActAsTold)
{
    juce::AudioBuffer<float> ring (2, 100);
    ring.clear();
    auto block = constantBuffer (2, 10, 0.5f);

    // Position 100 is one past the last sample. The ring's cleared flag shows that neither call
    // wrote.
    CopyToCircularBuffer (&ring, 100, &block, 1.0f, 1.0f);
    CopyToCircularBuffer (&ring, -1, &block, 1.0f, 1.0f);
    EXPECT_TRUE (ring.hasBeenCleared());

    struct Case
    {
        float gain, expected;
        const char* name;
    };
    for (const auto& c : {Case{1.0f, 0.5f, "unit gain copies"}, Case{2.0f, 1.0f, "constant gain scales"},
                          Case{0.0f, 0.0f, "zero gain clears"}})
    {
        // Filling with 7 shows both that the old content is replaced and that sample 9 is
        // untouched.
        auto filled = constantBuffer (2, 100, 7.0f);
        CopyToCircularBuffer (&filled, 10, &block, c.gain, c.gain);
        EXPECT_EQ (filled.getSample (1, 10), c.expected) << c.name;
        EXPECT_EQ (filled.getSample (1, 9), 7.0f) << c.name;
    }
}
