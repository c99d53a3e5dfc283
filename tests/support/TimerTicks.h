#pragma once

#include <juce_events/juce_events.h>

namespace gltest
{
/** Counts its timer's callbacks while it lives: a message thread that is free keeps it
    ticking. Message thread. */
struct TimerTicks : juce::Timer
{
    explicit TimerTicks (int intervalMs = 20) { startTimer (intervalMs); }
    ~TimerTicks() override { stopTimer(); }
    void timerCallback() override { ++count; }
    int count = 0;
};
} // namespace gltest
