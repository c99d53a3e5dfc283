/*
 * Tests a DynamicControl through the small subclass TestCell: its layout at several sizes, its
 * enable button, the flash it starts with, the name it draws and its tie to an effects host.
 * Geometry and state are read straight from the cell's members, while drawing is judged by
 * comparing snapshots. The tests that send mouse presses put the cell on the desktop first and
 * take it off at the end. A host may disappear while a cell still refers to it, so one test
 * deletes the host midway and goes on using the cell.
 */
#include "panels/DynamicControl.h"

#include "core/ParameterRow.h"
#include "effects_host/EffectHost.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/PeerMouse.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "ui/BW_buttons.h"
#include "style/StyleSheetProvider.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
struct TestCell : DynamicControl
{
    using DynamicControl::DynamicControl;
    // The copy takes over the name only; a host given to the original is not passed on.
    DynamicControl* clone() override { return new TestCell (getName()); }
};

class DynamicControlTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        // Done before the test body runs, so each cell is built with the style sheet already
        // installed.
        StyleSheetProvider::install();
    }

    // Looks at direct children only; a button nested deeper is not counted.
    int countButtons (juce::Component& c)
    {
        int n = 0;
        for (auto* child : c.getChildren())
            n += dynamic_cast<BW_Button*> (child) != nullptr ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (DynamicControlTest, ResizeCornerShowsFromFiftyPixels)
{
    struct Case
    {
        int w, h;
        bool visible;
        const char* name;
    };
    // Both sides must reach 50: 49 on either one hides the corner even when the other is 200.
    const Case cases[] = {{49, 200, false, "49 x 200"},
                          {200, 49, false, "200 x 49"},
                          {50, 50, true, "50 x 50"},
                          {400, 100, true, "400 x 100"}};
    TestCell cell ("cell");
    for (const auto& c : cases)
    {
        cell.setSize (c.w, c.h);
        EXPECT_EQ (cell.resizeCorner->isVisible(), c.visible) << c.name;
        // The corner is laid out even while hidden: at 49 x 200 it sits at (37, 188).
        EXPECT_EQ (cell.resizeCorner->getBounds(), juce::Rectangle<int> (c.w - 12, c.h - 12, 12, 12))
            << c.name;
        EXPECT_EQ (cell.highlight.getBounds(), cell.getLocalBounds()) << c.name;
    }
}

TEST_F (DynamicControlTest, ASecondEnableButtonReplacesTheFirst)
{
    MidiParam first (ParameterSpec{"Enabled"}), second (ParameterSpec{"Other"});
    TestCell cell ("cell");
    cell.addEnableButton (&first);
    cell.addEnableButton (&second);
    cell.setSize (300, 120);
    ASSERT_NE (cell.enableButton, nullptr);
    EXPECT_EQ (countButtons (cell), 1);
    EXPECT_EQ (cell.enableButton->param, &second);
    EXPECT_EQ (cell.enableButton->getName(), "enable");
    EXPECT_EQ (cell.enableButton->getBounds(), juce::Rectangle<int> (2, 2, 16, 16));
    EXPECT_TRUE (cell.enableButton->isVisible());
}

TEST_F (DynamicControlTest, TheCreationFlashEndsAfterThirtyTwoTicksAndStaysStopped)
{
    TestCell cell ("cell");
    ASSERT_TRUE (cell.highlight.isTimerRunning());
    EXPECT_FLOAT_EQ (cell.highlight.getLevel(), 0.7f);
    int ticks = 0;
    // The ticks are made by hand, so no real time passes; the limit of 100 ends the loop if the
    // timer never stops.
    while (cell.highlight.isTimerRunning() && ticks < 100)
    {
        cell.highlight.timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 32);
    EXPECT_EQ (cell.highlight.getLevel(), 0.0f);
    // Two tick periods of message loop give a timer that was started again the time to show
    // itself.
    runMessageLoop (2 * HighlightAnimator::tickMs);
    EXPECT_FALSE (cell.highlight.isTimerRunning());
    // Both start as true, so the check passes only if the highlight clears them and lets clicks
    // through.
    bool self = true, children = true;
    cell.highlight.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (DynamicControlTest, NamesAtNarrowWidths)
{
    struct Case
    {
        int w, h;
        const char* name;
    };
    const Case cases[] = {{20, 100, "cell-20x100"},
                          {21, 100, "cell-21x100"},
                          {20, 20, "cell-20x20"},
                          {300, 120, "cell-300x120"}};
    for (const auto& c : cases)
    {
        TestCell cell ("Loop Roll");
        cell.setSize (c.w, c.h);
        // Hidden so that the content found comes from the cell's own drawing and not from the
        // flash.
        cell.highlight.setVisible (false);
        EXPECT_TRUE (hasContent (saveSnapshot (cell, c.name))) << c.name;
    }

    // A narrow cell without a name draws the referencer's name.
    TestCell unnamed (""), named ("dynamic item");
    for (auto* cell : {&unnamed, &named})
    {
        cell->setSize (20, 100);
        cell->highlight.setVisible (false);
    }
    EXPECT_FALSE (differ (saveSnapshot (unnamed, "cell-unnamed"), saveSnapshot (named, "cell-dynamic-item")));
    // Two cells that draw no name would match as well, so a third name has to look different.
    TestCell other ("other");
    other.setSize (20, 100);
    other.highlight.setVisible (false);
    EXPECT_TRUE (differ (saveSnapshot (unnamed, "cell-unnamed"), saveSnapshot (other, "cell-other")))
        << "the name is not drawn at all";
}

TEST_F (DynamicControlTest, APressOnAChildFocusesThePlayerOfTheHost)
{
    SamplePlayer player;
    player.autoLoadDefaultProgram = false;
    player.focusedItem = new EffectsReferencer();
    TestCell cell ("cell", player.playerEffectsHost);
    juce::Slider slider;
    cell.addAndMakeVisible (slider);
    // Spans x 50 to 150 and y 30 to 70, so the press at (100, 50) lands on the slider and not on
    // the cell itself.
    slider.setBounds (50, 30, 100, 40);
    cell.setSize (300, 120);
    cell.addToDesktop (0);
    cell.setVisible (true);

    PeerMouse mouse (cell);
    mouse.press ({100, 50});
    mouse.release ({100, 50});
    EXPECT_EQ (player.focusedItem->getEffectsHost(), player.playerEffectsHost);
    cell.removeFromDesktop();
}

TEST_F (DynamicControlTest, ADeletedHostLeavesTheCellWorking)
{
    auto host = std::make_unique<EffectsHost>();
    host->displayName = "Sampler 3";
    TestCell cell ("cell", host.get());
    cell.placeholder = std::make_unique<juce::Label> ("placeholder", "gone");
    cell.addChildComponent (*cell.placeholder);
    cell.setSize (300, 120);
    ASSERT_EQ (cell.getEffectsHost(), host.get());
    EXPECT_FALSE (cell.placeholder->isVisible());
    const auto withHost = saveSnapshot (cell, "cell-with-host");

    host.reset();
    EXPECT_EQ (cell.getEffectsHost(), nullptr);
    cell.setSize (320, 140);
    EXPECT_EQ (cell.placeholder->getBounds(), cell.getLocalBounds());
    // With the placeholder hidden and the first size restored, the two images can be compared for
    // the host's label.
    cell.placeholder->setVisible (false);
    cell.setSize (300, 120);
    EXPECT_TRUE (differ (withHost, saveSnapshot (cell, "cell-host-gone"))) << "the host label stayed";

    cell.addToDesktop (0);
    cell.setVisible (true);
    // Nothing is asserted about this press; it only has to get through without a host.
    PeerMouse mouse (cell);
    mouse.press ({150, 60});
    mouse.release ({150, 60});
    cell.removeFromDesktop();

    TestCell orphan ("orphan", nullptr);
    EXPECT_EQ (orphan.getEffectsHost(), nullptr);
    EXPECT_EQ (orphan.getTooltip(), "Dynamic Control\n select a control to view");
}
