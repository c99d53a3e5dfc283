/*
 * Checks the cell that shows two decks together: how it splits its area, how both displays share
 * one zoom, and which keys it consumes. Each test builds its own cell from the manager's first two
 * decks, changes its size, zoom or key input, and compares the cell with its displays.
 */
#include "panels/TwoTurntablesLayout.h"

#include "DeckPanelTest.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableManager.h"

using namespace gltest;

namespace
{
class TwoTurntablesLayoutTest : public DeckPanelTest
{
};
} // namespace

TEST_F (TwoTurntablesLayoutTest, StacksWhenWideAndTurnsSideBySideWhenTall)
{
    TwoTurntablesLayout cell (manager.decks[0], manager.decks[1]);
    EXPECT_EQ (cell.getName(), "The Turntables");
    EXPECT_EQ (cell.getComponentID(), "TwoTurntablesDisplay");
    EXPECT_EQ (cell.getBounds(), juce::Rectangle<int> (10, 10, 380, 300));
    EXPECT_EQ (cell.displayA.deck, manager.decks[0]);
    EXPECT_EQ (cell.displayB.deck, manager.decks[1]);
    struct Case
    {
        int w, h;
        juce::Rectangle<int> a, b;
        const char* name;
    };
    // A margin of 17 is taken off each side and the longer direction is halved; a square counts as
    // wide. 600 x 300 leaves 566 x 266, so two displays of 133 high, the second at 17 + 133 = 150.
    // For 101 x 100 the 67 x 66 left over gives 67 x 33 each.
    const Case cases[] = {
        {600, 300, {17, 17, 566, 133}, {17, 150, 566, 133}, "wide: stacked"},
        {300, 600, {17, 17, 133, 566}, {150, 17, 133, 566}, "tall: side by side"},
        {400, 400, {17, 17, 366, 183}, {17, 200, 366, 183}, "square: stacked"},
        {101, 100, {17, 17, 67, 33}, {17, 50, 67, 33}, "smallest, odd width"},
    };
    for (const auto& c : cases)
    {
        cell.setSize (c.w, c.h);
        EXPECT_EQ (cell.displayA.getBounds(), c.a) << c.name;
        EXPECT_EQ (cell.displayB.getBounds(), c.b) << c.name;
        EXPECT_FALSE (cell.zoomControl.isVisible()) << c.name;
        EXPECT_TRUE (hasContent (
            saveSnapshot (cell, juce::String ("two-decks-") + juce::String (c.w) + "x" + juce::String (c.h))))
            << c.name;
    }
}

TEST_F (TwoTurntablesLayoutTest, BothDisplaysFollowTheSharedZoom)
{
    TwoTurntablesLayout cell (manager.decks[0], manager.decks[1]);
    struct Case
    {
        double dragPixels, bars;
        const char* name;
    };
    // The negative first row means no drag and reads the starting zoom, so it must stay first: the
    // rows share one cell. A drag is rounded to whole pixels and divided by 100, so 250 gives 2.5
    // and 0.4 gives 0.
    const Case cases[] = {{-1.0, 4.0, "initially"},
                          {400.0, 4.0, "400 px"},
                          {250.0, 2.5, "250 px"},
                          {0.4, 0.0, "under half a pixel"}};
    for (const auto& c : cases)
    {
        if (c.dragPixels >= 0.0)
            cell.zoomControl.zoom = (double)juce::roundToInt (c.dragPixels) / 100.0;
        EXPECT_DOUBLE_EQ ((double)cell.zoom.getValue(), c.bars) << c.name;
        EXPECT_DOUBLE_EQ ((double)cell.displayA.zoom.getValue(), c.bars) << c.name;
        EXPECT_DOUBLE_EQ ((double)cell.displayB.zoom.getValue(), c.bars) << c.name;
    }
    // The caller owns the clone. It has to be of the same type and point to the same two decks.
    std::unique_ptr<DynamicControl> copy (cell.clone());
    auto* twin = dynamic_cast<TwoTurntablesLayout*> (copy.get());
    ASSERT_NE (twin, nullptr);
    EXPECT_EQ (twin->deckA, manager.decks[0]);
    EXPECT_EQ (twin->deckB, manager.decks[1]);
}

TEST_F (TwoTurntablesLayoutTest, TakesAPlainDeleteOrBackspaceFromItselfOrADisplay)
{
    TwoTurntablesLayout cell (manager.decks[0], manager.decks[1]);
    struct Case
    {
        juce::KeyPress key;
        bool consumed;
        const char* name;
    };
    const Case cases[] = {
        {juce::KeyPress (juce::KeyPress::deleteKey), true, "Delete"},
        {juce::KeyPress (juce::KeyPress::backspaceKey), true, "Backspace"},
        {juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::commandModifier, 0), false,
         "Command Delete"},
        {juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, 0), false,
         "Shift Backspace"},
        {juce::KeyPress ('a'), false, "a"},
    };
    // The origin is the component that had the key, so a press inside a display has to give the
    // same answer as one on the cell itself.
    for (const auto& c : cases)
        for (juce::Component* origin :
             {static_cast<juce::Component*> (&cell), static_cast<juce::Component*> (&cell.displayA)})
            EXPECT_EQ (cell.keyPressed (c.key, origin), c.consumed) << c.name << " at " << origin->getName();
}
