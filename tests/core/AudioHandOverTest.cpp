/*
 * Checks the pieces that hand audio from one place to another: a single-channel float queue, a
 * fader that mixes fade-outs into a ring buffer, and two functions that copy blocks into and out
 * of a ring. The tests feed index ramps or constant blocks, so an output sample directly shows
 * which input value or gain produced it. State carries over inside a test: queue positions, the
 * fader's read position and the ring contents from one step are the starting point of the next, so
 * the order of the calls matters.
 */
#include <gtest/gtest.h>

#include "core/AudioHandOver.h"

#include <numeric>

namespace
{
// Value i equals start + i, so a comparison against the index catches lost, repeated and reordered
// samples alike.
std::vector<float> ramp (int n, float start = 0.0f)
{
    std::vector<float> v ((size_t)n);
    std::iota (v.begin(), v.end(), start);
    return v;
}

juce::AudioBuffer<float> constantBuffer (int channels, int n, float value)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, n);
    return b;
}
} // namespace

// 600 values are offered and the return value reports how many were taken, 511; the other 89 are
// refused rather than overwriting waiting ones.
TEST (LockFreeQueueTest, FreshQueueHoldsAtMost511AndReadsOnlyWhatWaits)
{
    LockFreeQueue q;
    const auto values = ramp (600);
    EXPECT_EQ (q.write (values.data(), 600), 511);
    EXPECT_EQ (q.getNumReady(), 511);

    // The -1 filler marks slots the read did not touch. The read asks for 1000 with 511 waiting,
    // so dest[511] must still hold the filler.
    std::vector<float> dest (1000, -1.0f);
    q.readFrom (dest.data(), 1000);
    EXPECT_EQ (q.getNumReady(), 0);
    for (int i = 0; i < 511; ++i)
        ASSERT_EQ (dest[(size_t)i], (float)i) << "index " << i;
    EXPECT_EQ (dest[511], -1.0f);

    // Wrapped reads come out in order.
    q.write (values.data(), 300);
    q.readFrom (dest.data(), 300);
    // dest already holds 0 to 299 from the previous read, so the comparison with 300 to 599 fails
    // if the second read leaves old values behind.
    q.write (values.data() + 300, 300);
    q.readFrom (dest.data(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (dest[(size_t)i], (float)(300 + i)) << "wrapped index " << i;
}

TEST (LockFreeQueueTest, WriteToArrayDropsOldestAndWraps)
{
    struct Case
    {
        int waiting, destSize, pos, expectedCount;
        const char* name;
    };
    const Case cases[] = {
        {300, 200, 0, 200, "300 into 200 at 0"},        {300, 200, 50, 200, "300 into 200 at 50 wraps"},
        {10, 200, 195, 10, "10 at 195 wraps by 5"},     {10, 200, -1, 0, "negative position"},
        {10, 200, 201, 0, "position beyond the array"},
    };

    for (const auto& c : cases)
    {
        LockFreeQueue q;
        const auto values = ramp (c.waiting);
        q.write (values.data(), c.waiting);
        juce::Array<float> dest;
        dest.insertMultiple (0, -1.0f, c.destSize);

        ASSERT_EQ (q.writeToArray (&dest, c.pos), c.expectedCount) << c.name;
        if (c.expectedCount == 0)
            continue;

        // With 300 waiting and room for 200, the oldest 100 are dropped and the first value kept
        // is 100. At position 50 it lands in dest[50], and value 250 wraps round to dest[0].
        const int firstValue = c.waiting - c.expectedCount;
        for (int i = 0; i < c.expectedCount; ++i)
            ASSERT_EQ (dest[(c.pos + i) % c.destSize], (float)(firstValue + i)) << c.name << ", value " << i;
        // Dropped values leave the queue as well, so nothing old turns up in the next transfer.
        EXPECT_EQ (q.getNumReady(), 0) << c.name;
    }
}

TEST (SkipFaderTest, FadeLengthIsCutNearTheEndAndRestoredAfter)
{
    SkipFader fader;
    fader.ring.setSize (2, 4096);
    fader.ring.clear();

    auto source = constantBuffer (2, 10000, 1.0f);

    // 500 samples before the end: 500 samples long (the last two are skipped at the edge).
    fader.addFade (9500.0, source, 1.0f, 1.0f);
    juce::AudioBuffer<float> out (2, 4096);
    out.clear();
    fader.processFades (out);
    EXPECT_GT (out.getSample (0, 0), 0.99f);
    EXPECT_GT (out.getSample (0, 400), 0.0f);
    EXPECT_EQ (out.getSample (0, 600), 0.0f);
    // Reading 4096 samples from a ring of 4096 brings the position back to where it started.
    EXPECT_EQ (fader.position, 0);

    // Far from the end the fade has its full 2000 samples again: the gain at 1000 is 1 - 1000/2000
    // = 0.5. A length left at 500 would give 0 there.
    fader.addFade (5000.0, source, 1.0f, 1.0f);
    out.clear();
    fader.processFades (out);
    EXPECT_NEAR (out.getSample (1, 1000), 0.5f, 0.001f);
    EXPECT_GT (out.getSample (1, 1999), 0.0f);
    EXPECT_EQ (out.getSample (1, 2000), 0.0f);
}

TEST (SkipFaderTest, IgnoredFadesAndWrappedReads)
{
    SkipFader fader;
    fader.ring.setSize (2, 1000);
    fader.ring.clear();
    fader.fadeLength = 300;
    auto source = constantBuffer (2, 5000, 1.0f);

    fader.addFade (0.0, source, 1.0f, 1.0f);
    fader.addFade (100.0, source, 0.00005f, 1.0f);
    // JUCE drops the cleared flag as soon as a buffer is opened for writing, so an ignored fade
    // must return before it touches the ring.
    EXPECT_TRUE (fader.ring.hasBeenCleared());

    // Start 100 samples before the ring's end so the fade wraps.
    fader.position = 900;
    fader.addFade (1000.0, source, 1.0f, 1.0f);
    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    fader.processFades (out);
    EXPECT_NEAR (out.getSample (0, 0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, 150), 0.5f, 1.0e-6f); // past the wrap point
    EXPECT_EQ (fader.position, (900 + 256) % 1000);
    for (int i = 0; i < 1000; ++i)
    {
        // The fade filled 900 to 999 and 0 to 199, and 256 samples were read. Indices 156 to 199
        // still hold its unread tail and 200 to 899 were not used, so the loop checks just the
        // part that was read and must now be zero.
        if (i < 900 && i >= 156)
            continue;
        ASSERT_EQ (fader.ring.getSample (0, i), 0.0f) << "ring sample " << i << " not cleared";
    }
}

TEST (CircularCopyTest, RampAcrossTheWrap)
{
    juce::AudioBuffer<float> ring (1, 1000);
    ring.clear();
    auto block = constantBuffer (1, 512, 1.0f);

    CopyToCircularBuffer (&ring, 900, &block, 1.0f, 0.0f);
    // The gain falls from 1 to 0 over 512 samples and 100 of them fit before the wrap, so the gain
    // there is 1 - 100/512 = 0.8046875. Both parts must meet at this value or the ramp would jump.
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

TEST (CircularCopyTest, PositionsOutsideTheRingDoNothingAndGainsActAsTold)
{
    juce::AudioBuffer<float> ring (2, 100);
    ring.clear();
    auto block = constantBuffer (2, 10, 0.5f);

    // Position 100 is one past the last sample of this ring, so it is refused just like -1.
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
        // The filler 7 tells replacing from adding: a unit-gain copy must give 0.5, not 7.5, and
        // zero gain must write 0 rather than leave 7.
        auto filled = constantBuffer (2, 100, 7.0f);
        CopyToCircularBuffer (&filled, 10, &block, c.gain, c.gain);
        EXPECT_EQ (filled.getSample (1, 10), c.expected) << c.name;
        EXPECT_EQ (filled.getSample (1, 9), 7.0f) << c.name;
    }
}
