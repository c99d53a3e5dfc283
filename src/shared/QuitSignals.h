#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGINT and SIGTERM into a request to quit, answered on the message thread, so that
    either signal ends the program through its ordinary shut-down (settings and user data
    saved). The signal handler only sets a flag; a message-thread timer reads it.

    One instance at a time. Construction and destruction on the message thread. */
class QuitSignals : private juce::Timer
{
public:
    /** Installs the handlers; onQuit runs on the message thread after a signal arrived
        (once for signals that arrive between two timer ticks). */
    explicit QuitSignals (std::function<void()> onQuit);

    /** Puts back the handlers that were installed before. */
    ~QuitSignals() override;

    /** How often the timer reads the flag. */
    static constexpr int pollMilliseconds = 50;

private:
    void timerCallback() override;

    std::function<void()> onQuit;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
