/*
 * Tests the scratch panel, whose strip, two knobs and button are bound to parameters of one deck.
 * Besides the layout, the tests follow the touch parameter through a mouse gesture: a press on the
 * strip raises it and the release clears it, while gestures that start on a knob leave it alone.
 * They also build the panel on decks outside the manager and on no deck at all.
 */
#include "panels/tt_ScratchControl.h"

#include "DeckPanelTest.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
class tt_ScratchControlTest : public DeckPanelTest
{
};
} // namespace

TEST_F (tt_ScratchControlTest, LaysOutTheStripKnobsAndButton)
{
    tt_ScratchControl panel (&deck (1));
    EXPECT_EQ (panel.getName(), "Scratch");
    EXPECT_EQ (panel.getComponentID(), "Scratch1");
    EXPECT_EQ (panel.getTooltip(), "Scratching \nScratching controls - for midi mapping");
    EXPECT_EQ (panel.scratchStrip->getName(), "Scratch");
    EXPECT_EQ (panel.scratchStrip->param, &deck (1).parameter (Turntable::freqTargetIndex));
    EXPECT_EQ (panel.touchButton->getMidiParam(), &deck (1).parameter (Turntable::touchIndex));
    EXPECT_EQ (panel.frictionKnob->param, &deck (1).parameter (Turntable::frictionIndex));
    EXPECT_EQ (panel.sensitivityKnob->param, &deck (1).parameter (Turntable::sensitivityIndex));
    struct Case
    {
        int w, h;
        juce::Rectangle<int> strip, friction, sensitivity, touch;
        const char* name;
    };
    // The sizes fit fixed fractions of the panel beside a strip that stays 20 wide, with halves
    // rounded to the even neighbour. A knob's width is 0.35 of the panel's, so 150 gives 52.5 and
    // then 52; the button's y is 0.775 of the height, so 100 gives 77.5 and then 78.
    const Case cases[] = {
        {150, 200, {0, 0, 20, 200}, {51, 0, 52, 70}, {51, 80, 52, 70}, {40, 155, 75, 40}, "150 by 200"},
        {300, 100, {0, 0, 20, 100}, {101, 0, 105, 35}, {101, 40, 105, 35}, {80, 78, 150, 20}, "300 by 100"},
        {40,
         40,
         {0, 0, 20, 40},
         {14, 0, 14, 14},
         {14, 16, 14, 14},
         {11, 31, 20, 8},
         "40 by 40, halves to even"},
    };
    for (const auto& c : cases)
    {
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.scratchStrip->getBounds(), c.strip) << c.name;
        EXPECT_EQ (panel.frictionKnob->getBounds(), c.friction) << c.name;
        EXPECT_EQ (panel.sensitivityKnob->getBounds(), c.sensitivity) << c.name;
        EXPECT_EQ (panel.touchButton->getBounds(), c.touch) << c.name;
    }
    // Extreme sizes: an empty panel, and one narrower than the strip's 20 pixels.
    for (auto size : {juce::Point<int> (0, 0), juce::Point<int> (5, 500)})
        paintAt (panel, size);
    panel.setSize (150, 200);
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "scratch-control")));
}

TEST_F (tt_ScratchControlTest, HoldingTheStripHoldsTouch)
{
    tt_ScratchControl panel (&deck (0));
    show (panel, 150, 200);
    PeerMouse mouse (panel);
    auto& touch = deck (0).parameter (Turntable::touchIndex);
    // Both points are centres at 150 x 200: the strip is 20 x 200, and the friction knob starts at
    // x 51 and is 52 wide, so 51 + 26 = 77.
    const juce::Point<int> strip (10, 100), friction (77, 35);
    struct Case
    {
        float touchBefore;
        juce::Point<int> press, release;
        float whileHeld, after;
        bool pressWrites;
        const char* name;
    };
    const Case cases[] = {
        {0.0f, strip, strip, 1.0f, 0.0f, true, "a strip press touches, its release lets go"},
        {1.0f, strip, strip, 1.0f, 0.0f, false, "touching already: the press writes nothing"},
        {1.0f, strip, friction, 1.0f, 0.0f, false, "released over a knob still lets go"},
        {0.0f, friction, strip, 0.0f, 0.0f, false, "a knob press released over the strip"},
        {1.0f, friction, strip, 1.0f, 1.0f, false, "a knob press released over the strip, touching"},
    };
    for (const auto& c : cases)
    {
        touch.setPlainValue (c.touchBefore);
        // Reset after setPlainValue, so that a write made by this preparation can't pass for one
        // made by the press.
        touch.lastEditTime = -1;
        mouse.press (c.press);
        EXPECT_EQ (touch.getPlainValue(), c.whileHeld) << c.name;
        EXPECT_EQ (touch.lastEditTime.load() != -1, c.pressWrites) << c.name;
        // JUCE sends the drag and the release to the component that took the press, wherever the
        // pointer ends. That is why the strip can let go over a knob, and why a knob's release
        // over the strip changes nothing.
        mouse.drag (c.release);
        mouse.release (c.release);
        EXPECT_EQ (touch.getPlainValue(), c.after) << c.name;
    }

    // The button itself follows the parameter's momentary mode.
    touch.setPlainValue (0.0f);
    const auto button = panel.touchButton->getBounds().getCentre();
    mouse.press (button);
    EXPECT_EQ (touch.getPlainValue(), 1.0f);
    mouse.release (button);
    EXPECT_EQ (touch.getPlainValue(), 0.0f);
}

TEST_F (tt_ScratchControlTest, NamesFollowTheDeckAndAMissingDeckGetsPlaceholders)
{
    Turntable lone, stray;
    lone.autoLoadDefaultProgram = stray.autoLoadDefaultProgram = false;
    // The stray deck names a manager that did not create it, so no index is found and its ID ends
    // in -1. The lone deck is given no manager here and gets 0, the same ID as the first real
    // deck.
    stray.manager = &manager;
    EXPECT_EQ (tt_ScratchControl (&deck (0)).getComponentID(), "Scratch0");
    EXPECT_EQ (tt_ScratchControl (&lone).getComponentID(), "Scratch0");
    EXPECT_EQ (tt_ScratchControl (&stray).getComponentID(), "Scratch-1");

    tt_ScratchControl panel (nullptr);
    show (panel, 150, 200);
    PeerMouse mouse (panel);
    // With no deck there is no touch parameter to write, and a press on the strip must still be
    // harmless.
    mouse.press ({10, 100});
    mouse.release ({10, 100});
    EXPECT_EQ (panel.getComponentID(), "Scratch-1");
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "scratch-control-no-deck")));
}
