#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace gltest
{
void runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // At least 10 s: on a loaded machine (parallel suites, sanitizers) what takes milliseconds
    // alone can take seconds; a condition that holds returns at once all the same.
    constexpr int minimumWaitMs = 10000;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)std::max (timeoutMs, minimumWaitMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace gltest
