/*
 * Passes a signal to the message thread through one atomic flag: the handler sets it, and the
 * timer takes it and calls the callback.
 */
#include "QuitSignals.h"

#include <atomic>
#include <csignal>

#include <signal.h>

namespace
{
constexpr int quitSignals[] = {SIGINT, SIGTERM};

// Written inside the signal handler: it must be lock-free to be safe there.
std::atomic<bool> quitRequested{false};
static_assert (std::atomic<bool>::is_always_lock_free);

// Entry i belongs to quitSignals[i]; the destructor relies on this pairing.
struct sigaction previousActions[std::size (quitSignals)];
bool installed = false;

void requestQuit (int)
{
    quitRequested.store (true);
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onQuit (std::move (callback))
{
    // A second instance would save requestQuit itself as the previous action.
    jassert (!installed);
    installed = true;
    // Cleared before the handlers go in, so that a signal arriving during installation is kept.
    quitRequested.store (false);

    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0; // interrupts a blocking wait of the message loop
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        sigaction (quitSignals[i], &action, &previousActions[i]);

    startTimer (pollMilliseconds);
}

QuitSignals::~QuitSignals()
{
    stopTimer();
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        sigaction (quitSignals[i], &previousActions[i], nullptr);
    installed = false;
}

void QuitSignals::timerCallback()
{
    // Reads and clears in one step, so a signal arriving during onQuit is answered at the next
    // tick.
    if (quitRequested.exchange (false) && onQuit)
        onQuit();
}
