#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace gl::online
{
/** Runs work on the pool of service calls, a few threads shared by the process, so no web request waits on
   the message thread. A request made by work on a pool thread is cancelled when the pool shuts down (with the
   application's DeletedAtShutdown objects). Any thread.
*/
void runInBackground (std::function<void()> work);

/** Runs work in the background (runInBackground), then done with its result on the message
    thread. done does not run when the message loop has stopped by then; it captures a weak
    reference (a Component::SafePointer, a WeakReference) to whatever may be gone. Any thread.
*/
template <typename Result>
void callInBackground (std::function<Result()> work, std::function<void (Result)> done)
{
    runInBackground (
        [work = std::move (work), done = std::move (done)]() mutable
        {
            auto result = std::make_shared<Result> (work());
            juce::MessageManager::callAsync ([done = std::move (done), result]
                                             { done (std::move (*result)); });
        });
}

} // namespace gl::online
