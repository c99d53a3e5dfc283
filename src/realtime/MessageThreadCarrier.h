#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/** Carries work that the audio thread may not do (posting messages, showing windows,
    writing trees) to the message thread: a client sets flags and is queued once in a
    preallocated lock-free queue; a message-thread timer drains it and calls the client
    with the flags collected. On the message thread the work runs at once. */
class MessageThreadCarrier
{
public:
    /** An object that has carried work. Its weak reference lets the drain skip clients
        destroyed in the meantime. */
    class Client
    {
    public:
        Client();
        virtual ~Client();

        /** Any thread, allocation-free off the message thread: asks for the work in bits. */
        void carry (juce::uint32 bits) noexcept;
        /** Any thread, allocation-free: asks for the work in bits at the next drain, also on
            the message thread (for audio-thread code that a test or an offline render may
            run there). */
        void carryLater (juce::uint32 bits) noexcept;

        /** Message thread: does the work asked for. */
        virtual void handleCarriedWork (juce::uint32 bits) = 0;

    private:
        friend class MessageThreadCarrier;
        std::atomic<juce::uint32> pendingBits{0};
        std::atomic<bool> queued{false};

        JUCE_DECLARE_WEAK_REFERENCEABLE (Client)
        JUCE_DECLARE_NON_COPYABLE (Client)
    };

    /** Message thread: drains the queue now (the timer does this every 10 ms). */
    static void drain();

    /** Any thread: makes sure the message-thread timer runs that drains the queue and runs
        the releases AudioBlockScope::releaseAfterBlock holds back. */
    static void ensureTimerRuns();

    /** Capacity of the queue: clients waiting at once; a client that finds it full keeps
        its flags and is queued with its next request. */
    static constexpr int queueCapacity = 4096;
};
