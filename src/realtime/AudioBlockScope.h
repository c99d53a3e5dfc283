#pragma once

#include <juce_core/juce_core.h>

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
