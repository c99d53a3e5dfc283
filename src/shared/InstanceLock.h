#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Keeps the application to one running instance per user application folder.

    The first process takes an exclusive flock on a lock file in folder (created with mode
    0700) and listens on a Unix-domain socket beside it; the kernel drops the lock when the
    process ends, however it ends. A later process finds the lock taken and tells the holder
    through the socket. The holder accepts only peers of its own user id, reads at most
    maxPeerBytes with a time-out of peerReadMilliseconds, ignores them and calls
    onAnotherStart on the message thread.

    Construction and destruction on the message thread; the listener runs on its own
    thread. */
class InstanceLock : private juce::Thread, private juce::AsyncUpdater
{
public:
    /** Tries to take the lock in folder; onAnotherStart runs on the message thread each time
        a later start reaches this holder. */
    InstanceLock (const juce::File& folder, std::function<void()> onAnotherStart);
    /** Stops listening, removes the socket file and releases the lock. */
    ~InstanceLock() override;

    /** True when this object holds the lock. */
    bool isHeld() const noexcept { return lockFd >= 0; }
    /** True when the holder listens for later starts. */
    bool isListening() const noexcept { return listenFd >= 0; }

    /** For a process that does not hold the lock: tells the holder of folder's lock that
        another start was attempted. False when no holder answered. Any thread. */
    static bool notifyHolder (const juce::File& folder);

    /** The lock file and the socket file in folder. */
    static juce::File getLockFile (const juce::File& folder);
    static juce::File getSocketFile (const juce::File& folder);

    static constexpr int maxPeerBytes = 16;
    static constexpr int peerReadMilliseconds = 200;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void servePeer (int peerFd);

    std::function<void()> onAnotherStart;
    juce::File socketFile;
    int lockFd = -1;
    int listenFd = -1;
    /** The socket lives in the abstract namespace: no file to remove. */
    bool abstractSocket = false;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
