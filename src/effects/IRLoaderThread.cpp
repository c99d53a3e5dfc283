/*
 * Runs the newest posted job on a thread that post starts when needed. post and cancelAll raise a
 * generation number; run notes it when it takes a job, and the job's check compares that note with
 * the current value. The lock covers the step from waiting to running, so isBusy does not see a
 * gap between them.
 */
#include "effects/IRLoaderThread.h"

IRLoaderThread::IRLoaderThread() : juce::Thread ("IR Loader") {}

IRLoaderThread::~IRLoaderThread()
{
    stop();
}

void IRLoaderThread::stop()
{
    cancelAll();
    signalThreadShouldExit();
    // Ends the idle wait in run at once instead of after up to 500 ms.
    wake.signal();
    stopThread (12000);
}

void IRLoaderThread::post (Job job)
{
    {
        const juce::ScopedLock sl (lock);
        waiting = std::move (job);
        ++generation;
    }
    if (!isThreadRunning())
        startThread();
    wake.signal();
}

void IRLoaderThread::cancelAll()
{
    const juce::ScopedLock sl (lock);
    waiting = nullptr;
    ++generation;
}

bool IRLoaderThread::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return running || waiting != nullptr;
}

bool IRLoaderThread::waitUntilIdle (int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (isBusy())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

void IRLoaderThread::run()
{
    while (!threadShouldExit())
    {
        Job job;
        juce::uint32 mine = 0;
        {
            const juce::ScopedLock sl (lock);
            job = std::move (waiting);
            waiting = nullptr;
            running = job != nullptr;
            mine = generation.load();
        }
        if (job == nullptr)
        {
            wake.wait (500);
            continue;
        }

        // Called without the lock, so that post and cancelAll can get through and supersede the
        // job while it works.
        job ([this, mine] { return !threadShouldExit() && generation.load() == mine; });

        const juce::ScopedLock sl (lock);
        running = false;
    }
}
