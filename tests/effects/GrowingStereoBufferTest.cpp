/*
 * Checks a two-channel buffer whose length can change without allocating as long as it fits the
 * storage. A request beyond the storage is cut to it, and larger storage is then built through the
 * message loop. adoptLarger returns true once that storage has been swapped in, after which
 * setLength has to be called again to reach the wanted length.
 */
#include <gtest/gtest.h>

#include "effects/GrowingStereoBuffer.h"
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"

#include <thread>

using namespace gltest;

TEST (GrowingStereoBuffer, LengthsWithinTheStorageKeepOrClearTheContent)
{
    struct Case
    {
        std::vector<int> lengths;
        bool keep;
        int length;
        float at100, at399;
        const char* name;
    };
    // In the third case the cut to 200 drops the 0.25 at sample 399; growing to 800 must show zero
    // there, not the old value.
    const Case cases[] = {{{600}, true, 600, 0.5f, 0.25f, "longer, kept"},
                          {{200}, true, 200, 0.5f, -1.0f, "shorter, kept"},
                          {{200, 800}, true, 800, 0.5f, 0.0f, "what was cut off comes back cleared"},
                          {{700}, false, 700, 0.0f, 0.0f, "not kept: cleared"},
                          {{4000}, true, 1000, 0.5f, 0.25f, "beyond the storage: cut to it"}};
    for (const auto& c : cases)
    {
        GrowingStereoBuffer b;
        // Storage for 1000 samples with 400 in use, so sample 399 below is the last one in use.
        b.allocate (1000, 400);
        b.get().setSample (0, 100, 0.5f);
        b.get().setSample (1, 399, 0.25f);
        for (int wanted : c.lengths)
            b.setLength (wanted, c.keep);
        EXPECT_EQ (b.getLength(), c.length) << c.name;
        EXPECT_EQ (b.get().getSample (0, 100), c.at100) << c.name;
        // A negative at399 marks a case where sample 399 lies beyond the new length and must not
        // be read.
        if (c.at399 >= 0.0f)
        {
            EXPECT_EQ (b.get().getSample (1, 399), c.at399) << c.name;
        }
        EXPECT_EQ (b.get().getMagnitude (400, c.length - 400), 0.0f) << c.name << ": new space is silent";
    }
}

TEST (GrowingStereoBuffer, ALongerLengthWaitsForLargerStorageFromTheMessageThread)
{
    GrowingStereoBuffer b;
    b.maxCapacity = 5000;
    b.allocate (1000, 1000);
    b.get().setSample (1, 999, 0.5f);

    int length = 0;
    bool adopted = true;
    // The guard covers both calls on this thread. Joining at once makes the results readable and
    // leaves the message loop no chance to run, so there is nothing to adopt yet.
    std::thread (
        [&]
        {
            AllocationGuard guard;
            length = b.setLength (3000, true);
            adopted = b.adoptLarger();
        })
        .join();
    EXPECT_EQ (length, 1000) << "cut to the storage";
    EXPECT_FALSE (adopted) << "nothing built yet";

    runMessageLoopUntil ([&] { return b.adoptLarger(); });
    EXPECT_EQ (b.getCapacity(), 3000);
    // Adopting raises the capacity only; the length stays at 1000 until the next setLength.
    EXPECT_EQ (b.getLength(), 1000);
    EXPECT_EQ (b.get().getSample (1, 999), 0.5f) << "the content in use moves over";
    EXPECT_EQ (b.setLength (3000, true), 3000);

    // Asks for more than maxCapacity, so the storage built grows to 5000 rather than 9000.
    b.setLength (9000, true);
    runMessageLoopUntil ([&] { return b.adoptLarger(); });
    EXPECT_EQ (b.getCapacity(), 5000) << "never beyond maxCapacity";
    EXPECT_EQ (b.setLength (9000, false), 5000);
}
