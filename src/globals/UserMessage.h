#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace gl
{
/** Shows a short text to the user. The look-and-feel library installs one at start-up that
    opens the transient message window; tests install their own. */
using MessageHook = std::function<void (const juce::String&)>;

/** Installs hook for every later message; an empty hook drops messages. Any thread. */
void setMessageHook (MessageHook hook);

/** Installs hook only while no hook is installed; returns true when it did. Any thread. */
bool setMessageHookIfUnset (MessageHook hook);

/** Passes text to the installed hook; dropped while none is installed. The hook runs on the
    calling thread. Any thread but the audio thread: it copies the hook under a lock. */
void showMessage (const juce::String& text);
} // namespace gl
