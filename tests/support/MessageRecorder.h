#pragma once

#include "globals/UserMessage.h"

#include <mutex>

namespace gltest
{
/** Records the texts shown to the user (gl::showMessage, from any thread) while it lives; once it
    ends, messages are dropped (no message window opens in a later test). */
class MessageRecorder
{
public:
    MessageRecorder()
    {
        gl::setMessageHook (
            [this] (const juce::String& text)
            {
                const std::lock_guard<std::mutex> hold (mutex);
                texts.add (text);
            });
    }
    ~MessageRecorder()
    {
        gl::setMessageHook ([] (const juce::String&) {});
    }

    /** The texts shown so far, oldest first. */
    juce::StringArray get() const
    {
        const std::lock_guard<std::mutex> hold (mutex);
        return texts;
    }
    /** Forgets the texts shown so far. */
    void clear()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        texts.clear();
    }

    MessageRecorder (const MessageRecorder&) = delete;
    MessageRecorder& operator= (const MessageRecorder&) = delete;

private:
    mutable std::mutex mutex;
    juce::StringArray texts;
};
} // namespace gltest
