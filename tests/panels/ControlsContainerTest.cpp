/*
 * Drives the container cell through its states: a list of the host's control names, one built
 * view, and a selector screen when there is no host. A fake host supplies the names and builds
 * plain views, so sizes and names are known in advance. Selection arrives by mouse press, by name
 * or as a component, and the back button or Backspace returns to the list. The cell changes its
 * own width to suit what it shows, so the tests set a size and then read back the width the cell
 * chose. Mouse tests need the cell on the desktop first.
 */
#include "panels/ControlsContainer.h"

#include "effects_host/EffectHost.h"
#include "support/PeerMouse.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "style/StyleSheetProvider.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
/** A control with a tooltip, built at a fixed size. */
struct TestView : juce::Component, juce::TooltipClient
{
    // The name also makes up the tooltip, so a test can tell which view the cell is showing and
    // whether the cell passes that view's tooltip on.
    TestView (const juce::String& name, int width)
    {
        setName (name);
        setSize (width, 100);
    }
    juce::String getTooltip() override { return "tip of " + getName(); }
};

/** Nine names; "Mixing" (index 0) is not built; the others are 300-wide views named after
    their entries. Counts focus calls and built controls. */
struct TestHost : EffectsHost
{
    TestHost() : EffectsHost (false) {}
    juce::StringArray getListOfControls() override { return names; }
    juce::Component* createCustomControl (int index) override
    {
        // An index of 0 stands for a listed control that cannot be built; negative and too large
        // indexes are refused the same way, before the counter moves. The host keeps no pointer to
        // a view it returns.
        if (index <= 0 || index >= names.size())
            return nullptr;
        ++built;
        return new TestView (names[index], 300);
    }
    void focus() override { ++focused; }

    juce::StringArray names{"Mixing",    "Transport",    "Tempo & Key", "Cues",    "Loop Roll",
                            "Turntable", "Effects Rack", "Automation",  "Envelope"};
    int built = 0, focused = 0;
};

class ControlsContainerTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        StyleSheetProvider::install();
    }

    // Clicks the middle of a child through the window. The centre is converted to the window's
    // coordinates because the mouse works on the window, so the window must already be on the
    // desktop and the target must have its final bounds.
    static void press (juce::Component& window, juce::Component& target)
    {
        PeerMouse mouse (window);
        const auto centre = window.getLocalPoint (&target, target.getLocalBounds().getCentre());
        mouse.press (centre);
        mouse.release (centre);
    }

    static bool backspace (ControlsContainer& c, juce::ModifierKeys mods = {})
    {
        // The cell itself is passed as the origin of the key, because a key that comes from
        // another component is not taken.
        return c.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey, mods, 0), &c);
    }
};
} // namespace

TEST_F (ControlsContainerTest, NineNamesFillTwoColumnsOfTwentyOnePixelRows)
{
    TestHost host;
    ControlsContainer c (&host);
    c.setSize (120, 150);
    ASSERT_EQ (c.listButtons.size(), 9);
    for (int i = 0; i < 9; ++i)
    {
        // Six rows fit in 150 pixels: 20 + 6 * 21 = 146. The names run down a column before the
        // next one starts, so index 7 is row 1 of the second column, at x 90 and y 41.
        const juce::Rectangle<int> expected (i < 6 ? 20 : 90, 20 + 21 * (i % 6), 70, 21);
        EXPECT_EQ (c.listButtons[i]->getBounds(), expected) << host.names[i];
        EXPECT_EQ (c.listButtons[i]->getButtonText(), host.names[i]);
        EXPECT_TRUE (c.listButtons[i]->isVisible()) << host.names[i];
    }
    // The cell was set to 120 wide and widened itself to 20 + 2 * 70 + 20 for its two columns.
    EXPECT_EQ (c.getWidth(), 180);
    EXPECT_EQ (c.getName(), "Control");
    EXPECT_EQ (c.getComponentID(), "Controls");
    EXPECT_FALSE (c.selectorScreen->isVisible());
    // In the list state there is nothing to go back to, so the back button has no width and cannot
    // be hit.
    EXPECT_EQ (c.backButton->getWidth(), 0);
    saveSnapshot (c, "controls-container-list");
}

TEST_F (ControlsContainerTest, ListHeightsDecideRowsColumnsAndWidth)
{
    struct Case
    {
        int height;
        bool visible;
        int rowsPerColumn, width;
        const char* name;
    };
    // 9 names: under 44 no row fits; 44 one row per column; 300 high 25-pixel rows (u = 276, d = 11).
    const Case cases[] = {{10, false, 0, 0, "10 high"},
                          {43, false, 0, 0, "43 high"},
                          {44, true, 1, 20 + 9 * 70 + 20, "44 high"},
                          {300, true, 11, 20 + 70 + 20, "300 high"}};
    TestHost host;
    for (const auto& c : cases)
    {
        // A new cell for each case keeps a width chosen in one case from feeding into the next.
        ControlsContainer cell (&host);
        const int before = cell.getWidth();
        cell.setSize (cell.getWidth(), c.height);
        for (auto* b : cell.listButtons)
            EXPECT_EQ (b->isVisible(), c.visible) << c.name << " " << b->getButtonText();
        // When no row fits, the buttons are hidden and the cell must leave its width alone, so
        // there are no positions to check.
        if (c.rowsPerColumn == 0)
        {
            EXPECT_EQ (cell.getWidth(), before) << c.name;
            continue;
        }
        EXPECT_EQ (cell.getWidth(), c.width) << c.name;
        // The integer division gives the column: with one row per column button 8 is at 20 + 70 *
        // 8 = 580, and with eleven rows they all stay at 20.
        for (int i = 0; i < cell.listButtons.size(); ++i)
            EXPECT_EQ (cell.listButtons[i]->getX(), 20 + 70 * (i / c.rowsPerColumn))
                << c.name << " button " << i;
    }

    // Width has a lower limit too. At 25 the cell hides its list and does not grow, while at 40 it
    // shows the list and widens to the two columns that a height of 150 needs.
    ControlsContainer narrow (&host);
    narrow.setSize (25, 150);
    EXPECT_EQ (narrow.getWidth(), 25) << "a 25-wide cell grew";
    for (auto* b : narrow.listButtons)
        EXPECT_FALSE (b->isVisible()) << "a 25-wide list shows " << b->getButtonText();
    narrow.setSize (40, 150);
    EXPECT_EQ (narrow.getWidth(), 180) << "a 40-wide cell did not grow to its list";
    EXPECT_TRUE (narrow.listButtons[8]->isVisible());
}

TEST_F (ControlsContainerTest, APressedNameShowsItsViewAndBackspaceReturnsToTheList)
{
    TestHost host;
    ControlsContainer c (&host);
    c.setSize (120, 150);
    c.addToDesktop (0);
    c.setVisible (true);
    press (c, *c.listButtons[3]);
    ASSERT_NE (c.getView(), nullptr);
    // The press lands on a list button, not on the cell's own surface, and still reaches the host
    // exactly once.
    EXPECT_EQ (host.focused, 1) << "a press in the cell focuses the host";
    EXPECT_EQ (c.getView()->getName(), "Cues");
    // The view was built 300 wide, which makes the cell 325. Inside it the view gets 295 pixels,
    // from 20 to 315, and 125 in height, from 20 to 145.
    EXPECT_EQ (c.getWidth(), 325);
    EXPECT_EQ (c.getView()->getBounds(), juce::Rectangle<int> (20, 20, 295, 125));
    EXPECT_EQ (c.getName(), "Cues");
    EXPECT_EQ (c.getComponentID(), "Cues");
    EXPECT_EQ (c.backButton->getBounds(), juce::Rectangle<int> (325 - 14, 2, 12, 12));
    EXPECT_EQ (c.getTooltip(), "tip of Cues");
    for (auto* b : c.listButtons)
        EXPECT_FALSE (b->isVisible()) << b->getButtonText();
    saveSnapshot (c, "controls-container-view");

    // Three keys the cell must refuse: Backspace with a modifier, another key, and Backspace from
    // a different component. They come while a view is open, so the check after them can show that
    // none of them closed it.
    EXPECT_FALSE (backspace (c, juce::ModifierKeys::shiftModifier)) << "shift + Backspace was taken";
    EXPECT_FALSE (c.keyPressed (juce::KeyPress ('a'), &c));
    EXPECT_FALSE (c.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey), c.getView()))
        << "a key of another component was taken";
    EXPECT_NE (c.getView(), nullptr);
    // Backspace is reported as taken in both states. Here it closes the view; on the list, below,
    // there is no view to close.
    EXPECT_TRUE (backspace (c));
    EXPECT_EQ (c.getView(), nullptr);
    EXPECT_EQ (c.getName(), "Control");
    EXPECT_EQ (c.getComponentID(), "Cues") << "the identifier keeps the last view's name";
    EXPECT_TRUE (c.listButtons[0]->isVisible());
    EXPECT_EQ (c.getTooltip(), "Dynamic Control\n select a control to view");
    EXPECT_TRUE (backspace (c)) << "Backspace on the list is the cell's removal request";

    press (c, *c.listButtons[1]);
    ASSERT_NE (c.getView(), nullptr);
    // The back button has a width only while a view is shown, so a view is opened before it is
    // pressed.
    press (c, *c.backButton);
    EXPECT_EQ (c.getView(), nullptr) << "the back button kept the view";

    // The host answers null for this entry, and the cell must then stay on its list.
    press (c, *c.listButtons[0]);
    EXPECT_EQ (c.getView(), nullptr) << "a control the host does not build left the list";
    c.removeFromDesktop();
}

TEST_F (ControlsContainerTest, SelectingByNameIgnoresCaseAndClearsForUnknownNames)
{
    struct Case
    {
        const char* select;
        const char* shown; // nullptr: the list state
        const char* name;
    };
    // Each case starts from the "Loop Roll" view.
    const Case cases[] = {{"cues", "Cues", "lower case"},
                          {"EFFECTS RACK", "Effects Rack", "upper case"},
                          {"nope", nullptr, "unknown name"},
                          {"", nullptr, "empty name"},
                          {"Mixing", "Loop Roll", "a control the host does not build keeps the view"}};
    TestHost host;
    ControlsContainer c (&host);
    c.setSize (120, 150);
    for (const auto& k : cases)
    {
        // Reopening the same view first means a case that keeps it can be told from one that
        // clears it.
        c.setControlToView ("Loop Roll");
        ASSERT_NE (c.getView(), nullptr) << k.name;
        c.setControlToView (juce::String (k.select));
        if (k.shown == nullptr)
        {
            EXPECT_EQ (c.getView(), nullptr) << k.name;
            EXPECT_EQ (c.getName(), "Control") << k.name;
        }
        else
        {
            ASSERT_NE (c.getView(), nullptr) << k.name;
            EXPECT_EQ (c.getView()->getName(), k.shown) << k.name;
        }
    }

    c.setControlToView ("Envelope");
    // The clone shares the host and shows the same control by name, but with a view of its own,
    // since a component can have only one parent.
    std::unique_ptr<DynamicControl> copy (c.clone());
    auto* copied = dynamic_cast<ControlsContainer*> (copy.get());
    ASSERT_NE (copied, nullptr);
    EXPECT_EQ (copied->getEffectsHost(), &host);
    ASSERT_NE (copied->getView(), nullptr);
    EXPECT_EQ (copied->getView()->getName(), "Envelope");
    EXPECT_NE (copied->getView(), c.getView());

    // The view passed in is the one already shown, so deleting the old view before taking the new
    // one would leave a dangling pointer.
    c.setControlToView (c.getView());
    ASSERT_NE (c.getView(), nullptr) << "showing the view itself deleted it";
    // A null component is ignored, unlike an empty name, which goes back to the list.
    c.setControlToView ((juce::Component*)nullptr);
    EXPECT_NE (c.getView(), nullptr) << "null replaced the view";
}

TEST_F (ControlsContainerTest, WithoutAHostTheSelectorScreenCoversTheCell)
{
    struct Case
    {
        int w, h;
        const char* name;
    };
    // Halves are rounded down: 301 by 81 puts the box at 75, 20. At 100 by 30 it lands at -25, -5,
    // so the box may reach outside a cell that is too small for it.
    const Case cases[] = {{120, 150, "as built"}, {301, 81, "odd size"}, {100, 30, "small"}};
    ControlsContainer c (nullptr);
    EXPECT_TRUE (c.listButtons.isEmpty());
    EXPECT_EQ (c.placeholder.get(), c.selectorScreen);
    for (const auto& k : cases)
    {
        c.setSize (k.w, k.h);
        EXPECT_TRUE (c.selectorScreen->isVisible()) << k.name;
        EXPECT_EQ (c.selectorScreen->getBounds(), c.getLocalBounds()) << k.name;
        EXPECT_EQ (c.selectorScreen->selectorBox.getBounds(),
                   juce::Rectangle<int> (k.w / 2 - 75, k.h / 2 - 20, 150, 20))
            << k.name;
    }
    c.setSize (200, 120);
    EXPECT_TRUE (hasContent (saveSnapshot (c, "controls-container-no-host")));
    c.setControlToView ("Cues");
    EXPECT_EQ (c.getView(), nullptr);
    std::unique_ptr<DynamicControl> copy (c.clone());
    EXPECT_EQ (copy->getEffectsHost(), nullptr);
}

TEST_F (ControlsContainerTest, AHostDeletedWhileShownLeavesAWorkingHostlessCell)
{
    auto host = std::make_unique<TestHost>();
    ControlsContainer c (host.get());
    c.setSize (120, 150);
    c.setControlToView ("Transport");
    ASSERT_NE (c.getView(), nullptr);
    // The host goes away while its view is still open. The steps after this take the paths that
    // would otherwise use the host: a press, the back button, a resize, a list button, a selection
    // by name and a clone.
    host.reset();

    c.addToDesktop (0);
    c.setVisible (true);
    press (c, *c.backButton);
    EXPECT_EQ (c.getView(), nullptr);
    c.setSize (180, 150);
    EXPECT_EQ (c.selectorScreen->getBounds(), c.getLocalBounds()) << "the screen does not cover the cell";
    // The selector screen now covers the cell, so the handler is called directly with a button
    // left over from the list.
    c.buttonClicked (c.listButtons[2]);
    EXPECT_EQ (c.getView(), nullptr) << "a list button built a control without a host";
    c.setControlToView ("Cues");
    EXPECT_EQ (c.getView(), nullptr);
    std::unique_ptr<DynamicControl> copy (c.clone());
    EXPECT_EQ (copy->getEffectsHost(), nullptr);
    c.removeFromDesktop();
}

TEST_F (ControlsContainerTest, AHostWithoutControlsGivesAnEmptyList)
{
    // The base host lists no controls. That differs from having no host: the list is empty, but
    // the selector screen stays hidden.
    EffectsHost host (false);
    ControlsContainer c (&host);
    c.setSize (150, 150);
    EXPECT_TRUE (c.listButtons.isEmpty());
    EXPECT_EQ (c.getWidth(), 150) << "an empty list changed the width";
    EXPECT_FALSE (c.selectorScreen->isVisible());
    c.setControlToView ("Cues");
    EXPECT_EQ (c.getView(), nullptr);
}
