/*
 * Checks a queue that hands floats from one thread to another, first on one thread with exact
 * counts, then with a producer thread running against the consumer. Values go in through write or
 * push and come out through readFrom, a plain copy, or writeToArray, which fills a circular array
 * from a given position. The values are rising ramps, so a lost, repeated or misplaced one shows
 * up as a wrong number.
 */
#include <gtest/gtest.h>

#include "realtime/LockFreeQueue.h"

#include <atomic>
#include <numeric>
#include <thread>

namespace
{
std::vector<float> ramp (int n, float start = 0.0f)
{
    std::vector<float> v ((size_t)n);
    std::iota (v.begin(), v.end(), start);
    return v;
}
} // namespace

TEST (LockFreeQueueTest, FreshQueueHoldsAtMost511AndReadsOnlyWhatWaits)
{
    LockFreeQueue q;
    const auto values = ramp (600);
    EXPECT_EQ (q.write (values.data(), 600), 511);
    EXPECT_EQ (q.getNumReady(), 511);

    // The ramp starts at 0 and rises, so a -1 can only be left from this fill and marks a slot
    // that readFrom didn't touch.
    std::vector<float> dest (1000, -1.0f);
    q.readFrom (dest.data(), 1000);
    EXPECT_EQ (q.getNumReady(), 0);
    for (int i = 0; i < 511; ++i)
        ASSERT_EQ (dest[(size_t)i], (float)i) << "index " << i;
    EXPECT_EQ (dest[511], -1.0f);

    // Wrapped reads come out in order.
    q.write (values.data(), 300);
    q.readFrom (dest.data(), 300);
    // This batch carries 300 to 599, so leftovers of the first batch in dest can't pass for it.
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

        // The newest values survive: with 300 waiting and room for 200, the first one kept is 300
        // - 200 = 100. From position 50, values 100 to 249 land in slots 50 to 199, and 250 to 299
        // wrap round to slots 0 to 49.
        const int firstValue = c.waiting - c.expectedCount;
        for (int i = 0; i < c.expectedCount; ++i)
            ASSERT_EQ (dest[(c.pos + i) % c.destSize], (float)(firstValue + i)) << c.name << ", value " << i;
        EXPECT_EQ (q.getNumReady(), 0) << c.name;
    }
}

TEST (LockFreeQueueTest, PushedValuesGoToARing)
{
    struct Case
    {
        int waiting, ringSize, pos, moved, firstValue;
        const char* name;
    };
    const Case cases[] = {
        {300, 200, 50, 200, 100, "more waiting than the ring holds: the oldest go"},
        {30, 200, 190, 30, 0, "wraps at the ring's end"},
        {30, 200, 0, 30, 0, "straight copy"},
        {30, 200, -1, 0, 0, "negative position"},
        {30, 200, 201, 0, 0, "position beyond the ring"},
    };

    for (const auto& c : cases)
    {
        LockFreeQueue q;
        q.setTotalSize (512);
        for (int k = 0; k < c.waiting; ++k)
            q.push ((float)k);

        juce::Array<float> ring;
        ring.insertMultiple (0, -1.0f, c.ringSize);
        ASSERT_EQ (q.writeToArray (&ring, c.pos), c.moved) << c.name;

        for (int k = 0; k < c.moved; ++k)
            EXPECT_EQ (ring[(c.pos + k) % c.ringSize], (float)(c.firstValue + k))
                << c.name << ", value " << k;
    }

    LockFreeQueue q;
    for (int k = 0; k < 5; ++k)
        q.push ((float)k);
    float dest[10] = {};
    q.readFrom (dest, 10);
    EXPECT_EQ (q.getNumReady(), 0);
    EXPECT_EQ (dest[4], 4.0f);
    EXPECT_EQ (dest[5], 0.0f) << "readFrom moves only what waits";
}

TEST (LockFreeQueueTest, ResizesWhileTheAudioThreadPushes)
{
    LockFreeQueue q;
    std::atomic<bool> done{false};

    std::thread audio (
        [&]
        {
            for (int k = 0; k < 200000; ++k)
                q.push ((float)k);
            done = true;
        });

    juce::Array<float> ring;
    ring.insertMultiple (0, 0.0f, 300);
    int pos = 0;

    for (int k = 0; !done; ++k)
    {
        q.setTotalSize (k % 2 == 0 ? 512 : 1024);
        EXPECT_LT (q.getNumReady(), q.getTotalSize());
        pos = (pos + q.writeToArray (&ring, pos)) % ring.size();
    }

    // The loop above uses EXPECT, which doesn't return, so control gets here. Destroying a
    // std::thread that hasn't been joined would end the program.
    audio.join();
}

// The consumer trims and reads while the producer keeps the queue full: every read must stay
// inside the ring (the ring's storage is exact, so a sanitizer build sees any overrun) and
// move values in the order they were pushed (a full queue drops some, so gaps are allowed).
TEST (LockFreeQueueTest, WriteToArrayStaysInsideTheRingWhileTheProducerPushes)
{
    constexpr int ringSize = 16;
    LockFreeQueue q;
    q.setTotalSize (64);
    std::atomic<bool> done{false};

    // A jthread joins in its destructor, so an ASSERT that leaves the test early still waits for
    // the producer. It is declared after the queue and the flag it uses, and so is destroyed
    // before them.
    const std::jthread audio (
        [&]
        {
            // A float holds whole numbers exactly up to 16777216, so these 2000000 values stay
            // distinct and the strict comparison below is valid.
            for (int k = 0; k < 2000000; ++k)
                q.push ((float)k);
            done = true;
        });

    juce::Array<float> ring;
    ring.resize (ringSize);
    ring.minimiseStorageOverheads();

    for (int call = 0; !done; ++call)
    {
        // Positions run from 0 to 16, so the one just past the last slot gets its turn too. From
        // there the first value is expected in slot 16 % 16 = 0.
        const int pos = call % (ringSize + 1);
        const int moved = q.writeToArray (&ring, pos);
        ASSERT_LE (moved, ringSize) << "call " << call << " at " << pos;
        for (int i = 1; i < moved; ++i)
            ASSERT_GT (ring[(pos + i) % ringSize], ring[(pos + i - 1) % ringSize])
                << "call " << call << " at " << pos << ", value " << i;
    }
}
