/*
 * Checks the one global hook that receives user messages. A plain install replaces the current
 * hook, while a conditional install takes effect only when none is set and returns whether it did.
 * As the hook outlives a test, both tests clear it at the start and at the end.
 */
#include "globals/UserMessage.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** Collects the texts one hook receives. */
struct Recorder
{
    // The lambda holds a plain pointer to this recorder, so the recorder must stay in place for as
    // long as the hook can be called.
    gl::MessageHook hook()
    {
        return [this] (const juce::String& text) { texts.add (text); };
    }
    juce::StringArray texts;
};
} // namespace

TEST (UserMessageTest, InstalledHookDecidesWhereMessagesGo)
{
    struct Case
    {
        const char* name;
        bool firstIfUnset, secondIfUnset; // how each hook is installed
        bool secondInstalled;             // expected result of a conditional install
        const char* firstGets;
        const char* secondGets;
    };
    const Case cases[] = {
        {"conditional after conditional keeps the first", true, true, false, "m", ""},
        {"conditional after plain keeps the first", false, true, false, "m", ""},
        {"plain after conditional replaces", true, false, true, "", "m"},
        {"plain after plain replaces", false, false, true, "", "m"},
    };
    for (const auto& c : cases)
    {
        // The hook from the previous round points at recorders that no longer exist, and it would
        // also make a conditional install fail.
        gl::setMessageHook ({});
        Recorder first, second;
        if (c.firstIfUnset)
            EXPECT_TRUE (gl::setMessageHookIfUnset (first.hook())) << c.name;
        else
            gl::setMessageHook (first.hook());
        if (c.secondIfUnset)
            EXPECT_EQ (gl::setMessageHookIfUnset (second.hook()), c.secondInstalled) << c.name;
        else
            gl::setMessageHook (second.hook());

        gl::showMessage ("m");
        // The joined text also counts deliveries, as a message received twice would read "m,m".
        EXPECT_EQ (first.texts.joinIntoString (","), c.firstGets) << c.name;
        EXPECT_EQ (second.texts.joinIntoString (","), c.secondGets) << c.name;
    }
    gl::setMessageHook ({});
}

TEST (UserMessageTest, EmptyHookDropsAndAnyThreadMayShow)
{
    gl::setMessageHook ({});
    gl::showMessage ("dropped");

    Recorder r;
    EXPECT_TRUE (gl::setMessageHookIfUnset (r.hook())) << "an empty hook counts as none";
    std::thread worker ([] { gl::showMessage ("from a worker"); });
    // After the join the worker can no longer touch r.texts, so it can be read without a lock. The
    // text has to have arrived by then, with no message loop running.
    worker.join();
    EXPECT_EQ (r.texts, juce::StringArray ("from a worker"));
    gl::setMessageHook ({});
}
