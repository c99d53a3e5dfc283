#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Marks the calling thread as running an audio block for its lifetime. Objects that the
    audio thread may still be reading (a replaced shared value, an old list) are released
    only once no audio block that began before the replacement is still running.

    The processor frame opens one around every block; the parameter code opens its own
    around the few entry points the audio thread calls directly. Nesting is cheap: only
    the outermost scope of a thread is counted. */
class AudioBlockScope
{
public:
    AudioBlockScope() noexcept;
    ~AudioBlockScope() noexcept;

    /** True while the calling thread is inside a scope. */
    static bool isInsideBlock() noexcept;

    /** Message thread (or any non-audio thread): runs release once no audio block that
        could still see the replaced object is running; at once when none runs. The caller
        has already published the replacement. */
    static void releaseAfterBlock (std::function<void()> release);

    /** Runs every release that has become safe; the message-thread timer calls it. */
    static void collectReleases();

    /** Waits (at most timeoutMs) until no audio block runs on another thread. Used before
        an object the audio thread may reach is destroyed. Does not wait inside a block. */
    static void waitForBlocks (int timeoutMs = 200) noexcept;

    JUCE_DECLARE_NON_COPYABLE (AudioBlockScope)
};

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

    /** Capacity of the queue: clients waiting at once; a client that finds it full keeps
        its flags and is queued with its next request. */
    static constexpr int queueCapacity = 4096;
};
