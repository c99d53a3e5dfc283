/*
 * Feeds a deck's vinyl input, refreshes a TurntableDebugView on that deck and compares snapshots
 * of it. Further tests cover how the done button closes the view and what happens when the deck
 * goes first. The fixture installs a style sheet as the default look and enables vinyl control on
 * deck 0 before each test.
 */
#include "TurntableRig.h"

#include "support/Snapshot.h"
#include "turntable/TurntableDebugView.h"
#include "style/Style.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
class TurntableDebugViewTest : public TurntableRig
{
protected:
    void SetUp() override
    {
        TurntableRig::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        deck (0).vinyl.enabled = true;
    }

    void TearDown() override
    {
        // The default look is a plain pointer to sheet, a member of this fixture, so it must be
        // cleared before the fixture is destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        TurntableRig::TearDown();
    }

    /** Blocks of deck 1's vinyl input: a carrier at speed, or silence at 0. */
    void feed (double speed, int blocks = 8)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            auto input = speed == 0.0 ? constantBuffer (2, blockSize, 0.0f)
                                      : makeQuadratureCarrier (blockSize, 1000.0, speed, rate, 0.7f);
            deck (0).processVinylControl (input, midi);
        }
    }

    StyleSheet sheet;
};

TEST_F (TurntableDebugViewTest, ShowsTheVinylSignalAndDoneClosesIt)
{
    TurntableDebugView view (deck (0));
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (10, 10, 700, 300));
    EXPECT_EQ (view.doneButton.getBounds(), juce::Rectangle<int> (10, 10, 50, 20));
    EXPECT_EQ (view.doneButton.getButtonText(), "done");
    EXPECT_TRUE (view.isAlwaysOnTop());
    EXPECT_TRUE (view.isOpaque());
    EXPECT_TRUE (view.isVisible());

    feed (1.08);
    view.refresh();
    const auto playing = saveSnapshot (view, "turntable_debug_view_carrier");
    EXPECT_TRUE (hasContent (playing));
    feed (0.0);
    view.refresh();
    EXPECT_TRUE (differ (playing, saveSnapshot (view, "turntable_debug_view_lifted")))
        << "the scope and the speed follow the input";

    // triggerClick only posts the click, so the message loop has to run before the view can react.
    // This view lives on the stack and is off the desktop, so it must hide and not delete itself.
    view.doneButton.triggerClick();
    runMessageLoopUntil ([&] { return !view.isVisible(); }, 2000);
    EXPECT_FALSE (view.isVisible());
}

TEST_F (TurntableDebugViewTest, DoneDeletesAViewOnTheDesktop)
{
    // On the desktop the view deletes itself, hence the plain new without an owner. The
    // SafePointer turns null when that happens, which is what the wait below looks for.
    juce::Component::SafePointer<TurntableDebugView> view (new TurntableDebugView (deck (0)));
    view->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    ASSERT_TRUE (view->isOnDesktop());
    view->doneButton.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return view == nullptr; }, 2000));
}

TEST_F (TurntableDebugViewTest, OutlivesItsDeck)
{
    auto gone = std::make_unique<Turntable>();
    TurntableDebugView view (*gone);
    // The deck is destroyed while the view still refers to it; refreshing and painting must then
    // work without it.
    gone.reset();
    view.refresh();
    EXPECT_TRUE (hasContent (saveSnapshot (view, "turntable_debug_view_no_deck")));
}
} // namespace
