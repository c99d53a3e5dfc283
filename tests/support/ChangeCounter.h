#pragma once

#include <juce_events/juce_events.h>

namespace gltest
{
/** Counts the change messages of the broadcasters it listens to. Message thread. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace gltest
