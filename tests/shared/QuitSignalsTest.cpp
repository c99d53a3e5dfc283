/*
 * Raises each quit signal in the test process itself, so a handler has to be in place before the
 * first raise or the process would end. The request arrives later, through the message loop.
 */
#include "shared/QuitSignals.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>

TEST (QuitSignals, EachSignalAsksToQuitOnTheMessageThread)
{
    struct Case
    {
        int signal;
        const char* name;
    };
    const Case cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};

    for (const auto& c : cases)
    {
        int requests = 0;
        bool onMessageThread = false;
        const QuitSignals signals (
            [&]
            {
                ++requests;
                onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            });

        std::raise (c.signal);
        std::raise (c.signal);
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return requests > 0; })) << c.name;
        // Runs on for three poll periods, so that a second request would have time to show.
        gltest::runMessageLoop (3 * QuitSignals::pollMilliseconds);
        EXPECT_EQ (requests, 1) << c.name << ": two signals before a tick ask once";
        EXPECT_TRUE (onMessageThread) << c.name;
    }
}
