/*
 * Follows an address from a caller or a menu command to the browser, and starts a real program to
 * check how external processes are run. The launcher and the current logger are hooks for the
 * whole process; the fixture points them at its own members and has to take them back afterwards.
 * The process test needs neither hook and uses no fixture.
 */
#include "shared/SharedData.h"
#include "shared/WebPageOpener.h"
#include "globals/DeploymentSettings.h"
#include "globals/globals.h"
#include "online/OnlineSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
/** Keeps the log's lines. */
struct LogLines : juce::Logger
{
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** Records the addresses handed to the browser instead of starting one, and the log. */
class WebPageOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WebPageOpener::setLauncher ([this] (const juce::URL& url) { opened.add (url.toString (true)); });
        juce::Logger::setCurrentLogger (&log);
    }

    // Runs before the members are destroyed. The launcher holds this, and the logger is a plain
    // pointer that JUCE does not own, so both would dangle if they stayed set.
    void TearDown() override
    {
        juce::Logger::setCurrentLogger (nullptr);
        WebPageOpener::setLauncher ({});
        gl::DeploymentSettings::reset();
    }

    juce::StringArray opened;
    LogLines log;
};
} // namespace

TEST_F (WebPageOpenerTest, OnlyWebAddressesWithAHostAndNoSpaceOrControlCharacterOpen)
{
    struct Case
    {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://www.example.com/products/", true},
        {"http://example.com", true},
        {"HTTPS://Example.com:8443/a?b=c&d=e#f", true},
        {"https://user@example.com/", true},
        {"", false},
        {"https://exa mple.com/", false},
        {" https://example.com/", false},
        {"https://example.com/\n", false},
        {"https://example.com/\tx", false},
        {"https://example.com/\x7f", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"mailto:dj@example.com", false},
        {"http:example.com", false},
        {"https://", false},
        {"http:///path", false},
        {"https://user@/", false},
        {"-https://example.com/", false},
        {"javascript://example.com/?secret=1", false},
        {"https://:443/", false},
        {"https://?q", false},
    };
    for (const auto& c : cases)
    {
        opened.clear();
        log.lines.clear();
        EXPECT_EQ (WebPageOpener::open (c.address), c.opens) << "\"" << c.address << "\"";
        EXPECT_EQ (opened.size(), c.opens ? 1 : 0) << "\"" << c.address << "\"";
        EXPECT_EQ (log.lines.size(), c.opens ? 0 : 1) << "\"" << c.address << "\": a refusal is logged";
        // The word occurs in the query of a refused address, which is logged, so this tests what
        // the log line leaves out.
        EXPECT_FALSE (log.lines.joinIntoString ("").contains ("secret")) << "no query in the log";
        if (c.opens && opened.size() == 1)
        {
            EXPECT_EQ (opened[0], juce::String (c.address)) << "handed on unchanged";
        }
    }
}

TEST_F (WebPageOpenerTest, DownloadPluginsOpensTheProductsPageAndOtherIdsAreNotTheSharedStates)
{
    gl::DeploymentSettings::set (gl::online::settingKeys::webSite, "https://site.example.org/");
    juce::SharedResourcePointer<MySharedData> shared;

    juce::Array<juce::CommandID> commands;
    shared->getAllCommands (commands);
    EXPECT_TRUE (commands.contains (MySharedData::downloadPluginsCommand));

    juce::ApplicationCommandInfo info (MySharedData::downloadPluginsCommand);
    shared->getCommandInfo (MySharedData::downloadPluginsCommand, info);
    EXPECT_EQ (info.shortName, "Download Plugins");
    EXPECT_EQ (info.description, "");
    EXPECT_EQ (info.categoryName, "General");
    EXPECT_EQ (info.flags, 0);

    // The argument false runs the command at once and not through the message queue, so the
    // address is there for the next check.
    EXPECT_TRUE (shared->commandManager.invokeDirectly (MySharedData::downloadPluginsCommand, false));
    EXPECT_EQ (opened, juce::StringArray ("https://site.example.org/products/"));

    // For an id that is not its own, the state must leave the info as it was and return false,
    // which tells JUCE that it did not handle the command.
    for (const juce::CommandID other : {0, 1, 203, 209, -208})
    {
        juce::ApplicationCommandInfo untouched (other);
        untouched.shortName = "kept";
        shared->getCommandInfo (other, untouched);
        EXPECT_EQ (untouched.shortName, "kept") << other;
        EXPECT_FALSE (shared->perform (juce::ApplicationCommandTarget::InvocationInfo (other))) << other;
    }
    EXPECT_EQ (opened.size(), 1);
}

TEST (WebPageOpenerProcess, StartsWithAnArgumentListAndIsReaped)
{
    const auto dir = appDir.getChildFile ("opener");
    dir.deleteRecursively();
    ASSERT_TRUE (dir.createDirectory());
    // A shell would split this name at the space and end the command at the semicolon. Passed as
    // one argument, it names a single file.
    const auto awkward = dir.getChildFile ("a b;touch c");

    const int pid = WebPageOpener::startReaped ({"touch", awkward.getFullPathName()});
    ASSERT_GT (pid, 0);
    // A zombie still answers signal 0; a reaped process id does not.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (kill (pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_NE (kill (pid, 0), 0) << "the finished process was reaped";
    EXPECT_TRUE (awkward.existsAsFile()) << "the argument reached the program as one word";
    EXPECT_FALSE (dir.getChildFile ("c").exists()) << "no shell read the argument";

    // A missing program and an empty list both give 0, which callers can tell from a process id
    // because that is positive.
    EXPECT_EQ (WebPageOpener::startReaped ({"gramolux-no-such-program"}), 0);
    EXPECT_EQ (WebPageOpener::startReaped ({}), 0);
}
