/*
 * Checks where the toolbar around a processor's interface puts its widgets and how it sizes
 * itself, comparing child bounds in exact pixels. Bar and interface depend on each other: the bar
 * takes its size from the interface plus margins, and opening the favourites strip moves the
 * interface down. The arithmetic for stepping through programs is static and is tested without a
 * bar.
 */
#include "FrameTestSupport.h"

using frametest::FrameProcessor;

namespace
{
using AP_LayoutTest = frametest::FrameTest;

// Built-in row widgets share y = 4 and a height of 18, while components added from outside sit at
// y = 5 and are written out in full.
juce::Rectangle<int> row (int x, int w)
{
    return {x, 4, w, 18};
}
} // namespace

TEST_F (AP_LayoutTest, MainProcessorRowFromTheRightAndPresetControlsFrom4)
{
    auto p = frametest::standaloneProcessor (true);
    AP_Layout bar (p->createNativeUI(), p.get());
    ASSERT_EQ (bar.getWidth(), 868);
    EXPECT_EQ (bar.getHeight(), 26 + 300 + 4);

    juce::Component first, second;
    first.setSize (60, 10);
    second.setSize (70, 10);
    bar.addComponentToToolbar (&first);
    bar.addComponentToToolbar (&second);

    struct Case
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    // On the right the menu starts at 868 - 4 - 18 = 846 and the meter at 846 - 4 - 50 = 792. On
    // the left the next button ends at 4 + 18 + 100 + 18 = 140, and a gap of 4 puts save at 144.
    // Added components start 7 after the favourites button, at 198 + 7 = 205, and the second
    // follows after the first one's 60.
    const Case cases[] = {
        {&bar.menuButton, row (846, 18), "menu"},
        {bar.cpuMeter.get(), row (792, 50), "CPU meter"},
        {&bar.previousButton, row (4, 18), "previous"},
        {bar.presetSelector.get(), row (22, 100), "selector"},
        {&bar.nextButton, row (122, 18), "next"},
        {&bar.saveButton, row (144, 18), "save"},
        {&bar.browseButton, row (162, 18), "browse"},
        {&bar.favoritesButton, row (180, 18), "favourites"},
        {&first, {205, 5, 60, 18}, "first added"},
        {&second, {265, 5, 70, 18}, "second added"},
        {bar.powerSwitch.get(), {}, "no power switch"},
        {bar.liveSwitch.get(), {}, "no live switch"},
        {bar.processorUI.get(), {4, 26, 860, 300}, "processor UI"},
    };
    // The two switches exist for the main processor too, with empty bounds, so each pointer in the
    // table can be followed.
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.name;
    EXPECT_FALSE (bar.metronome.isVisible());
    EXPECT_EQ (bar.debugTag.getParentComponent(), nullptr) << "no debug tag before debug mode";

    // A visible metronome takes 792 - 4 - 130 = 658, and the debug tag ends where it starts: 658 -
    // 35 = 623.
    bar.metronome.setVisible (true);
    clock.shared->debugFlag = true;
    bar.resized();
    EXPECT_EQ (bar.metronome.getBounds(), row (658, 130));
    EXPECT_EQ (bar.debugTag.getParentComponent(), &bar);
    EXPECT_EQ (bar.debugTag.getBounds(), row (623, 35));
    gltest::saveSnapshot (bar, "toolbar_main_processor");
}

TEST_F (AP_LayoutTest, EffectCreatedLaterShowsItsSwitchesAndAddedComponentsAreCapped)
{
    FrameProcessor p ("Effect");
    AP_Layout bar (p.createNativeUI(), &p);
    juce::Component narrow, wide, after;
    narrow.setSize (3, 10);
    wide.setSize (200, 10);
    after.setSize (20, 10);
    // Adding a component lays out the bar at once; the bounds are compared without a call to
    // resized().
    for (auto* c : {&narrow, &wide, &after})
        bar.addComponentToToolbar (c);

    struct Case
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    // The switches push the preset controls 40 to the right. Placed widths stay between 5 and 80,
    // but the step to the next component is at least 10: the 3 wide one sits at 245, the next at
    // 255, and the last at 255 + 80 = 335.
    const Case cases[] = {
        {bar.powerSwitch.get(), row (4, 18), "power"},
        {bar.liveSwitch.get(), row (22, 18), "live"},
        {&bar.previousButton, row (44, 18), "previous"},
        {bar.presetSelector.get(), row (62, 100), "selector"},
        {&bar.favoritesButton, row (220, 18), "favourites"},
        {&narrow, {245, 5, 5, 18}, "3 wide: placed 5"},
        {&wide, {255, 5, 80, 18}, "200 wide: placed 80, 10 after the narrow one"},
        {&after, {335, 5, 20, 18}, "next after 80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.name;
    gltest::saveSnapshot (bar, "toolbar_effect");
}

TEST_F (AP_LayoutTest, NarrowEditorsNarrowThePresetSelectorBeforeAnyWidgetsOverlap)
{
    struct Case
    {
        int uiWidth;
        bool debug;
        int barWidth, selectorWidth;
        const char* name;
    };
    // A full row needs 238 on the left, a gap of 4 and 76 on the right, 318 in all. A bar of 258
    // is 60 short, so the selector shrinks from 100 to 40. It goes no lower: after that the bar
    // itself grows, and the debug tag adds 35 to give 293.
    const Case cases[] = {
        {250, false, 258, 40, "250 wide: the selector gives up 60 pixels"},
        {250, true, 293, 40, "250 wide in debug mode: the bar grows for the tag"},
        {150, false, 258, 40, "150 wide: the bar grows to hold its row"},
        {400, true, 400 + 8, 100, "400 wide: the full row"},
    };
    for (const auto& c : cases)
    {
        clock.shared->debugFlag = c.debug;
        FrameProcessor p ("Effect", c.uiWidth, 150);
        AP_Layout bar (p.createNativeUI(), &p);
        bar.resized();
        EXPECT_EQ (bar.getWidth(), c.barWidth) << c.name;
        EXPECT_EQ (bar.presetSelector->getWidth(), c.selectorWidth) << c.name;
        EXPECT_EQ (bar.processorUI->getBounds(), juce::Rectangle<int> (4, 26, c.uiWidth, 150)) << c.name;

        juce::Array<juce::Component*> row{bar.powerSwitch.get(),    bar.liveSwitch.get(), &bar.previousButton,
                                          bar.presetSelector.get(), &bar.nextButton,      &bar.saveButton,
                                          &bar.browseButton,        &bar.favoritesButton, bar.cpuMeter.get(),
                                          &bar.menuButton};
        if (c.debug)
            row.add (&bar.debugTag);
        for (auto* a : row)
        {
            EXPECT_TRUE (bar.getLocalBounds().contains (a->getBounds())) << c.name << ": " << a->getName();
            // Rectangles that only touch do not intersect, so neighbours may share an edge, as the
            // two switches do.
            for (auto* b : row)
                if (a != b)
                {
                    EXPECT_FALSE (a->getBounds().intersects (b->getBounds()))
                        << c.name << ": " << a->getName() << " " << a->getBounds().toString() << " and "
                        << b->getName() << " " << b->getBounds().toString();
                }
        }
        gltest::saveSnapshot (bar, "toolbar_" + juce::String (c.uiWidth) + (c.debug ? "_debug" : ""));
    }
    clock.shared->debugFlag = false;
}

TEST_F (AP_LayoutTest, FavouritesMoveTheInterfaceDownAndTheBarFollowsTheInterface)
{
    FrameProcessor p;
    AP_Layout bar (p.createNativeUI(), &p);
    const int height = bar.getHeight();

    bar.favoritesButton.setToggleState (true, juce::dontSendNotification);
    bar.favoritesButton.onClick();
    EXPECT_TRUE (bar.quickLaunch.isVisible());
    // The strip covers y 25 to 60 and the interface starts 4 below it at 64, which is 38 lower
    // than its usual 26, so the bar grows by 38.
    EXPECT_EQ (bar.quickLaunch.getBounds(), juce::Rectangle<int> (4, 25, 860, 35));
    EXPECT_EQ (bar.processorUI->getY(), 64);
    EXPECT_EQ (bar.getHeight(), height + 38);
    gltest::saveSnapshot (bar, "toolbar_with_favourites");

    // Here the interface resizes itself and the bar has to follow. The strip is still open, so 64
    // and not 26 goes into the height.
    bar.processorUI->setSize (500, 200);
    EXPECT_EQ (bar.getWidth(), 508);
    EXPECT_EQ (bar.getHeight(), 64 + 200 + 4);

    bar.favoritesButton.setToggleState (false, juce::dontSendNotification);
    bar.favoritesButton.onClick();
    EXPECT_FALSE (bar.quickLaunch.isVisible());
    EXPECT_EQ (bar.processorUI->getY(), 26);
}

TEST_F (AP_LayoutTest, PreviousAndNextFollowTheProgramTable)
{
    struct Case
    {
        juce::StringArray names;
        int current, previous, next;
        const char* name;
    };
    // nextProgram() can return the count, one past the last index, so a caller must be ready for
    // it. In the fourth case index 1 equals the current name apart from case, so 2 is returned; in
    // the fifth the duplicate at 2 is the last, which gives 3.
    const Case cases[] = {
        {{"A"}, 0, 0, 1, "one program: next hands over the count"},
        {{"A", "B", "C"}, 0, 2, 1, "first: previous wraps to the last"},
        {{"A", "B", "C"}, 2, 1, 0, "last: next wraps"},
        {{"A", "a", "B"}, 0, 2, 2, "duplicate next name (any case) skipped"},
        {{"A", "B", "b"}, 1, 0, 3, "duplicate is the last: the count is handed over"},
        {{"A", "B"}, -1, 0, 0, "no current program"},
    };
    for (const auto& c : cases)
    {
        const int count = c.names.size();
        EXPECT_EQ (AP_Layout::previousProgram (c.current, count), c.previous) << c.name;
        EXPECT_EQ (AP_Layout::nextProgram (c.current, count, [&] (int i) { return c.names[i]; }), c.next)
            << c.name;
    }
}

TEST_F (AP_LayoutTest, SaveOpensThePanelAndBrowseSaysItIsNotAvailable)
{
    FrameProcessor p;
    AP_Layout bar (p.createNativeUI(), &p);
    bar.buttonClicked (&bar.saveButton);
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* window = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens()[0]->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<PresetSavePanel*> (window->getContent()), nullptr);

    bar.buttonClicked (&bar.browseButton);
    // Browsing only shows a message; the one open screen is still the save panel from above.
    EXPECT_EQ (messages.get(), juce::StringArray ("The preset browser is not available yet."));
    EXPECT_EQ (Screen::getOpenScreens().size(), 1);
    bar.buttonClicked (&bar.menuButton);
    EXPECT_EQ (Screen::getOpenScreens().size(), 1) << "the menu button opens no overlay";
}
