// Runs with DISPLAY naming an X server that is not there.
#include "globals/UserMessage.h"
#include "style/DisplayCheck.h"
#include "style/DisplayWindow.h"
#include "style/StyleSheetProvider.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
/** Collects the log lines of any thread. */
struct CapturingLogger : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    // Returns a copy made under the lock, so the caller can search it while other threads go on
    // logging.
    juce::StringArray snapshot()
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    juce::CriticalSection lock;
    juce::StringArray lines;
};
} // namespace

TEST (DisplayWindowHeadless, MessagesGoToTheLogWithoutADisplay)
{
    // With a reachable display the messages could open windows instead, so the test stops here.
    ASSERT_FALSE (gl::canOpenDisplay()) << "needs DISPLAY naming an absent server";

    CapturingLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    gl::setMessageHook ({});
    StyleSheetProvider::install();

    struct Case
    {
        std::function<void (const juce::String&)> send;
        const char* name;
    };
    const Case cases[] = {
        {[] (const juce::String& t) { DisplayWindow::show (t); }, "shown on the message thread"},
        {[] (const juce::String& t) { std::thread ([t] { DisplayWindow::show (t); }).join(); },
         "shown from a worker"},
        {[] (const juce::String& t) { gl::showMessage (t); }, "through the user-message hook"},
    };
    for (const auto& c : cases)
    {
        // The case name is also the message text, so each case looks for a line of its own.
        c.send (c.name);
        // Gives work posted to the message thread time to run before the log is read.
        gltest::runMessageLoop (20);
        EXPECT_TRUE (logger.snapshot().contains (c.name)) << c.name;
    }

    // The logger is a local object that JUCE does not own, so it must be unregistered before it is
    // destroyed.
    juce::Logger::setCurrentLogger (nullptr);
    gl::setMessageHook ({});
}
