/*
 * Tests the short-lived message window: its size and place, raising it from the message thread or
 * a worker, its shrinking fade and its look. A window made here is not on the desktop until its
 * first timer tick, and it disappears without the test deleting it, so the tests pump the message
 * loop and look for windows through messageWindows(). The fixture's destructor waits for the
 * desktop to be empty again, because the tests count windows and one left over would spoil the
 * next count.
 */
#include "style/DisplayWindow.h"
#include "style/Style.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct DisplayWindowTest : ::testing::Test
{
    DisplayWindowTest()
    {
        // The sheet stays installed for later tests, so a new one is made only when the default is
        // not a StyleSheet already.
        if (!dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet()); // deleted at shut-down
    }

    ~DisplayWindowTest() override
    {
        // Leave no window behind for the next test; the first tick puts new ones on the desktop.
        gltest::runMessageLoop (150);
        // The fixed wait above has to come first: a window that has not ticked yet is not on the
        // desktop, so this condition would be true too early.
        gltest::runMessageLoopUntil ([] { return messageWindows().empty(); }, 5000);
    }

    /** The message windows currently on the desktop. */
    static std::vector<DisplayWindow*> messageWindows()
    {
        // The desktop also lists other top-level components, so the cast picks out the message
        // windows. The pointers are not owned and stay valid only until the message loop lets a
        // window finish.
        std::vector<DisplayWindow*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
                found.push_back (w);
        return found;
    }
};
} // namespace

TEST_F (DisplayWindowTest, SizeCountsCharactersNotBytes)
{
    struct Case
    {
        juce::String text;
        int width;
        const char* name;
    };
    // The width is 15 pixels for each character plus 80, so 20 characters give 380 and an empty
    // text gives 80. One literal is split in two because the b and e that follow would otherwise
    // be read as further digits of the hex escape.
    const Case cases[] = {
        {{}, 80, "empty"},
        {"abcdefghijklmnopqrst", 380, "20 ASCII characters"},
        {juce::String::fromUTF8 ("\xc3\x9c"
                                 "berraschungsmoment\xc3\xa9"),
         380, "20 characters, 22 bytes"},
        {juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"), 125, "3 characters, 9 bytes"},
        {"No Empty Players", 320, "a system message"},
    };
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    for (const auto& c : cases)
    {
        // Not deleted here: the windows finish by themselves while the fixture's destructor runs
        // the message loop.
        auto* w = new DisplayWindow (c.text, false);
        EXPECT_EQ (w->getWidth(), c.width) << c.name;
        EXPECT_EQ (w->getHeight(), 60) << c.name;
        // A width such as 125 has no whole-pixel middle, so the centre may be off by one.
        EXPECT_NEAR (w->getBounds().getCentreX(), display.getCentreX(), 1) << c.name;
        EXPECT_NEAR (w->getBounds().getCentreY(), display.getCentreY(), 1) << c.name;
        EXPECT_FALSE (w->isOnDesktop()) << "the first tick puts it on the desktop: " << c.name;
    }
}

TEST_F (DisplayWindowTest, RaisedFromAWorkerAppearsAndIsGoneAfterItsFade)
{
    ASSERT_TRUE (messageWindows().empty());

    std::atomic<bool> posted{false};
    std::thread worker (
        [&]
        {
            DisplayWindow::show ("Network Error");
            posted = true;
        });
    // After the join the call to show() has returned, although the message loop has not run since;
    // the window therefore appears only in the wait that follows.
    worker.join();
    ASSERT_TRUE (posted);

    ASSERT_TRUE (gltest::runMessageLoopUntil ([] { return messageWindows().size() == 1; }, 2000))
        << "the window reaches the desktop";
    auto* w = messageWindows().front();
    EXPECT_EQ (w->getHeight() > 0 && w->getWidth() > 0, true);
    EXPECT_TRUE (w->isAlwaysOnTop());
    // Both start as true, so the false values expected below can only come from the call.
    bool self = true, children = true;
    w->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (w->getWantsKeyboardFocus());
    ASSERT_NE (w->getPeer(), nullptr);
    const int flags = w->getPeer()->getStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowIsTemporary, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowIgnoresKeyPresses, 0);

    gltest::runMessageLoop (1000);
    EXPECT_EQ (messageWindows().size(), 1u) << "still fading after one second";

    EXPECT_TRUE (gltest::runMessageLoopUntil ([] { return messageWindows().empty(); }, 2500))
        << "gone after its two-second fade";
}

TEST_F (DisplayWindowTest, ShowOnTheMessageThreadBuildsAtOnceAndWindowsFadeIndependently)
{
    DisplayWindow::show ("First");
    DisplayWindow::show ("Second message");
    ASSERT_TRUE (gltest::runMessageLoopUntil ([] { return messageWindows().size() == 2; }, 1000));

    const auto windows = messageWindows();
    // Taken once both windows are on the desktop, since the test needs a reference for the
    // shrinking and not the exact first size.
    const int startWidths[] = {windows[0]->getWidth(), windows[1]->getWidth()};
    // The animation shrinks both around their centres, so the centres stay together.
    EXPECT_NEAR (windows[0]->getBounds().getCentreY(), windows[1]->getBounds().getCentreY(), 2);
    EXPECT_NEAR (windows[0]->getBounds().getCentreX(), windows[1]->getBounds().getCentreX(), 2);

    gltest::runMessageLoop (1200);
    // Also guards the stored pointers: with both windows still on the desktop they can be used
    // below.
    ASSERT_EQ (messageWindows().size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_LT (windows[(size_t)i]->getWidth(), startWidths[i]) << "shrinking, window " << i;
        // After about 1.2 seconds of a two-second fade the windows must be smaller than at the
        // start, but still more than half as wide.
        EXPECT_GT (windows[(size_t)i]->getWidth(), startWidths[i] / 2)
            << "not yet at half size, window " << i;
    }

    EXPECT_TRUE (gltest::runMessageLoopUntil ([] { return messageWindows().empty(); }, 2500));
}

TEST_F (DisplayWindowTest, SnapshotShowsTheMessage)
{
    auto* w = new DisplayWindow ("Unable to load audio file", false);
    const auto image = gltest::saveSnapshot (*w, "DisplayWindow");
    EXPECT_TRUE (gltest::hasContent (image));
    // The text has 25 characters, so the width is 15 * 25 + 80 = 455, as in the size test.
    EXPECT_EQ (image.getWidth(), 15 * 25 + 80);

    // The corners outside the rounded rectangle stay transparent.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 255);

    // Forty repeats of five characters, less the trailing space, make 199 characters; the check is
    // only that a text this long still draws something.
    auto* wide = new DisplayWindow (juce::String::repeatedString ("Wide ", 40).trim(), false);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*wide, "DisplayWindow_long")));
}
