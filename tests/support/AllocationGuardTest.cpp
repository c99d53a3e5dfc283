/*
 * Checks the guard from both sides: allocations through operator new and through malloc must fail
 * a test, while another thread's allocations must not count. The expected failures are caught by
 * wrapping the guard's whole scope, because it reports from its destructor.
 */
#include "support/AllocationGuard.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

TEST (AllocationGuard, AllocationInsideGuardFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE (
        {
            gltest::AllocationGuard guard;
            auto p = std::make_unique<std::vector<int>> (100);
            (void)p;
        },
        "heap allocation");
}

TEST (AllocationGuard, MallocFamilyCountsToo)
{
    EXPECT_NONFATAL_FAILURE (
        {
            gltest::AllocationGuard guard;
            juce::MemoryBlock block (256); // JUCE's containers use malloc
            EXPECT_EQ (block.getSize(), 256u);
        },
        "heap allocation");
}

TEST (AllocationGuard, CountsOnlyItsOwnThread)
{
    gltest::AllocationGuard guard;
    std::unique_ptr<int> fromOtherThread;
    long otherCount = -1;
    {
        // Once released, the guard's destructor reports nothing.
        auto released = guard.release(); // creating a thread allocates here
        EXPECT_EQ (released, 0);
    }
    std::thread t (
        [&]
        {
            fromOtherThread = std::make_unique<int> (3);
            // The new thread's counters start at zero, so its make_unique adds nothing; the
            // initial -1 would show that this line never ran.
            otherCount = gltest::allocationsOnThisThread();
        });
    t.join();
    EXPECT_EQ (otherCount, 0) << "a thread without a guard counts nothing";

    gltest::AllocationGuard quiet;
    std::array<int, 64> stackOnly{};
    stackOnly[3] = *fromOtherThread;
    EXPECT_EQ (quiet.allocations(), 0) << stackOnly[3];
}
