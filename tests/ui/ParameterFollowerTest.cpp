/*
 * Checks on which thread, and how often, a follower passes on the changes of its parameter.
 * Changes are made either on the test's own message thread or on a short-lived second thread that
 * is joined at once, so nothing from that thread can arrive until the test runs the message loop.
 */
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "ui/ParameterFollower.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The callback captures this, so an object must stay at its address. The follower is declared last
// and is therefore destroyed first, while the parameter and seen still exist.
struct Followed
{
    juce::AudioParameterFloat parameter{juce::ParameterID ("p", 1), "p", 0.0f, 1.0f, 0.5f};
    std::vector<float> seen;
    std::unique_ptr<ParameterFollower> follower =
        std::make_unique<ParameterFollower> (parameter, [this] (float v) { seen.push_back (v); });
};
} // namespace

TEST (ParameterFollowerTest, MessageThreadChangesCallBackAtOnceOthersOnceWithTheNewest)
{
    Followed f;
    f.follower->sendInitialUpdate();
    f.parameter.setValueNotifyingHost (0.25f);
    EXPECT_EQ (f.seen, (std::vector<float>{0.5f, 0.25f}));

    std::thread (
        [&]
        {
            for (const float v : {0.1f, 0.2f, 0.3f})
                f.parameter.setValueNotifyingHost (v);
        })
        .join();
    EXPECT_EQ (f.seen.size(), 2u) << "nothing runs on the changing thread";
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return f.seen.size() > 2; }));
    // The extra 50 ms give a superfluous second callback time to show up; 0.1 and 0.2 must have
    // been merged into 0.3.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (f.seen, (std::vector<float>{0.5f, 0.25f, 0.3f}));

    // A change still carried when the follower goes calls nobody.
    std::thread ([&] { f.parameter.setValueNotifyingHost (0.9f); }).join();
    f.follower.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (f.seen.size(), 3u);
}

TEST (ParameterFollowerTest, AudioThreadChangesNeitherAllocateNorPostWhileTheMessageThreadIsBusy)
{
    // Posted messages pile up in JUCE's queue while the message thread is held, and its growth
    // allocates: 64 followed parameters changed on the audio thread would show it.
    std::vector<std::unique_ptr<Followed>> widgets;
    for (int i = 0; i < 64; ++i)
        widgets.push_back (std::make_unique<Followed>());
    // Starts at -1 so that the check for 0 fails if the guard's count is never stored.
    long allocations = -1;
    std::thread (
        [&]
        {
            // Created inside the thread, so the cost of starting the thread is not counted.
            gltest::AllocationGuard guard;
            for (int round = 0; round < 10; ++round)
                for (auto& w : widgets)
                    w->parameter.setValueNotifyingHost ((float)round / 10.0f);
            allocations = guard.release();
        })
        .join();
    EXPECT_EQ (allocations, 0);
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&]
        { return std::all_of (widgets.begin(), widgets.end(), [] (auto& w) { return !w->seen.empty(); }); }));
    // The last round is 9, so the newest value is 9 / 10.
    for (auto& w : widgets)
        EXPECT_FLOAT_EQ (w->seen.back(), 0.9f);
}
