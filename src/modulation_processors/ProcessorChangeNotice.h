#pragma once

#include "realtime/MessageThreadCarrier.h"

#include <juce_events/juce_events.h>

/** Sends a broadcaster's change message from any thread: on the message thread at once,
    from other threads (the audio thread's MIDI learn and automation) carried to the
    message thread without allocating or posting. */
class ProcessorChangeNotice : public MessageThreadCarrier::Client
{
public:
    explicit ProcessorChangeNotice (juce::ChangeBroadcaster& b) : broadcaster (b) {}

    /** Any thread. */
    void send() noexcept { carry (1u); }

    void handleCarriedWork (juce::uint32) override { broadcaster.sendChangeMessage(); }

private:
    juce::ChangeBroadcaster& broadcaster;
};
