/*
 * Holds one process-wide hook behind a mutex; showMessage copies it under the lock and calls the
 * copy after unlocking, so a hook may itself show a message or replace the hook without a
 * deadlock.
 */
#include "globals/UserMessage.h"

#include <mutex>

namespace gl
{
namespace
{
struct InstalledHook
{
    std::mutex lock;
    MessageHook hook;
};

InstalledHook& installed()
{
    static InstalledHook h;
    return h;
}
} // namespace

void setMessageHook (MessageHook hook)
{
    auto& h = installed();
    std::scoped_lock sl (h.lock);
    h.hook = std::move (hook);
}

bool setMessageHookIfUnset (MessageHook hook)
{
    auto& h = installed();
    std::scoped_lock sl (h.lock);
    if (h.hook)
        return false;
    h.hook = std::move (hook);
    return true;
}

void showMessage (const juce::String& text)
{
    MessageHook hook;
    {
        auto& h = installed();
        std::scoped_lock sl (h.lock);
        hook = h.hook;
    }
    if (hook)
        hook (text);
}
} // namespace gl
