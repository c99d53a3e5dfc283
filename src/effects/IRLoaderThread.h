#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The background job of a processor that resolves and loads its impulse response
    ("IR Loader"): web look-ups, downloads and decoding run here, never on the audio or the
    message thread. One job runs at a time; a job posted while another waits replaces it, and a
    running job learns through its stillWanted check that a newer one has been posted, so that
    only the newest request's result is loaded.

    post, cancelAll and waitUntilIdle may be called from any thread but the audio thread. */
class IRLoaderThread : private juce::Thread
{
public:
    /** True while no newer job has been posted since this one. */
    using StillWanted = std::function<bool()>;
    using Job = std::function<void (const StillWanted& stillWanted)>;

    IRLoaderThread();
    /** Stops the thread, cancelling a web request in progress. */
    ~IRLoaderThread() override;

    /** Runs job on the loader thread after the one under way (a waiting job is dropped). */
    void post (Job job);
    /** Drops the waiting job and marks the running one as superseded. */
    void cancelAll();
    /** Waits until no job waits or runs; false when timeoutMs passed first. */
    bool waitUntilIdle (int timeoutMs) const;
    /** True while a job waits or runs. */
    bool isBusy() const;
    /** Drops the jobs and stops the thread (cancelling a web request in progress); an owner
        calls it before the members a job uses go. A later post starts the thread again. */
    void stop();

private:
    void run() override;

    juce::CriticalSection lock;
    juce::WaitableEvent wake;
    Job waiting;
    bool running = false;
    /** Incremented by every post and cancel; a job is wanted while it matches its own. */
    std::atomic<juce::uint32> generation{0};
};
