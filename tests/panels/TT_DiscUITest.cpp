/*
 * Checks the turntable disc in two layers: its static geometry functions against tables of worked
 * values, then a live disc through mouse events and painted images. A press, drag and release on
 * the disc runs through its scratcher, whose timer tick carries the speed to the deck's target
 * parameter. The drag test calls that tick by hand, so its result does not wait for real time.
 * Deck state such as the bar phase is set before each snapshot, because painting reads it at that
 * moment.
 */
#include "panels/TT_DiscUI.h"

#include "DeckPanelTest.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "style/Style.h"

#include <cmath>
#include <limits>

using namespace gltest;

namespace
{
class TT_DiscUITest : public DeckPanelTest
{
protected:
    // Takes the sensitivity as a fraction from 0 to 1 and converts it to the parameter's own
    // units, so the tests stay valid whatever range the parameter has.
    void setSensitivity (int i, float normalised)
    {
        auto& p = deck (i).parameter (Turntable::sensitivityIndex);
        p.setPlainValue (p.convertFrom0to1 (normalised));
    }
};

float brightness (const juce::Image& image, juce::Point<float> p)
{
    // The casts drop the fraction, so a point at x 23.5 reads column 23. The point must lie inside
    // the image for the reading to mean anything.
    return image.getPixelAt ((int)p.x, (int)p.y).getPerceivedBrightness();
}
} // namespace

TEST (TT_DiscUIGeometry, DiscFillsTheShortSideAndTheNeedleTurnsClockwiseFromDown)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> disc;
        const char* name;
    };
    // The side is the shorter dimension less one pixel at each end: 100 by 60 gives 60 - 2 = 58,
    // centred at x (100 - 58) / 2 = 21. At 2 by 2 nothing is left, and the side is 0.
    const Case discs[] = {
        {100, 60, {21.0f, 1.0f, 58.0f, 58.0f}, "wide"},
        {60, 100, {1.0f, 21.0f, 58.0f, 58.0f}, "tall"},
        {125, 125, {1.0f, 1.0f, 123.0f, 123.0f}, "square"},
        {2, 2, {1.0f, 1.0f, 0.0f, 0.0f}, "too small for a disc"},
    };
    for (const auto& c : discs)
        EXPECT_EQ (TT_DiscUI::discBounds (c.w, c.h), c.disc) << c.name;

    struct Needle
    {
        float phase;
        juce::Point<float> tip;
        const char* name;
    };
    // At 100 by 60 the centre is (50, 30) and the radius 29, so phase 0 puts the tip at y 30 + 29
    // = 59. A quarter turn clockwise from down points left, to x 50 - 29 = 21.
    const Needle needles[] = {
        {0.0f, {50.0f, 59.0f}, "down at the bar's start"},
        {0.25f, {21.0f, 30.0f}, "left at a quarter"},
        {0.5f, {50.0f, 1.0f}, "up at half"},
        {0.75f, {79.0f, 30.0f}, "right at three quarters"},
    };
    for (const auto& c : needles)
    {
        const auto tip = TT_DiscUI::needleTip (100, 60, c.phase);
        EXPECT_NEAR (tip.x, c.tip.x, 1e-4f) << c.name;
        EXPECT_NEAR (tip.y, c.tip.y, 1e-4f) << c.name;
    }
}

TEST (TT_DiscUIGeometry, DragPositionIsTwiceTheRoundedMovementScaledBySensitivity)
{
    struct Case
    {
        juce::Point<float> offset;
        float sensitivity;
        double position;
        const char* name;
    };
    // The position is 2 * (right - down) * sensitivity, with up counting as forwards because y
    // grows downwards. In the last case 2.4 rounds to 2 and -0.6 to -1, so 2 * (2 + 1) * 1 = 6,
    // where cutting off the fractions would give 4.
    const Case cases[] = {
        {{40.0f, 0.0f}, 0.5f, 40.0, "40 right at mid sensitivity"},
        {{40.0f, 0.0f}, 1.0f, 80.0, "40 right at full sensitivity"},
        {{40.0f, 0.0f}, 0.0f, 0.0, "the bottom of the range"},
        {{0.0f, -10.0f}, 0.5f, 10.0, "10 up"},
        {{10.0f, 10.0f}, 1.0f, 0.0, "right and down cancel"},
        {{2.4f, -0.6f}, 1.0f, 6.0, "each axis rounded first"},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (TT_DiscUI::dragPosition (c.offset, c.sensitivity), c.position) << c.name;
}

TEST_F (TT_DiscUITest, DragsScratchByTheDeckSensitivityAndFocusTheDeck)
{
    TT_DiscUI disc (&deck (1));
    show (disc, 100, 60);
    PeerMouse mouse (disc);
    struct Case
    {
        float sensitivity;
        juce::Point<int> move;
        float target;
        const char* name;
    };
    // The target is the drag position divided by 20. Moving by (-40, 20) at sensitivity 0.5 gives
    // 2 * (-40 - 20) * 0.5 = -60, hence -3.
    const Case cases[] = {
        {0.5f, {40, 0}, 2.0f, "40 right at mid sensitivity"},
        {0.0f, {40, 0}, 0.0f, "the bottom of the range"},
        {1.0f, {0, -10}, 1.0f, "10 up at full sensitivity"},
        {0.5f, {-40, 20}, -3.0f, "left and down go backwards"},
    };
    const juce::Point<int> start (50, 30);
    for (const auto& c : cases)
    {
        setSensitivity (1, c.sensitivity);
        // Starts from a value that no case expects, so that even the target 0 can only come from a
        // write during this drag. Focus is cleared for the same reason.
        deck (1).parameter (Turntable::freqTargetIndex).setPlainValue (5.0f);
        clearFocus();
        mouse.press (start);
        EXPECT_TRUE (deck (1).isMouseScratching()) << c.name;
        EXPECT_TRUE (focusedOn (1)) << c.name;
        mouse.drag (start + c.move);
        disc.scratcher.timerCallback();
        EXPECT_NEAR (plainOf (1, Turntable::freqTargetIndex), c.target, 1e-4f) << c.name;
        mouse.release (start + c.move);
        EXPECT_FALSE (deck (1).isMouseScratching()) << c.name;
        EXPECT_EQ (plainOf (1, Turntable::touchIndex), 0.0f) << c.name;
    }
    EXPECT_FALSE (deck (0).isMouseScratching());
}

TEST_F (TT_DiscUITest, WithoutADeckItIsStillAndIgnoresPresses)
{
    TT_DiscUI disc (nullptr);
    show (disc, 100, 60);
    PeerMouse mouse (disc);
    mouse.press ({50, 30});
    mouse.drag ({90, 30});
    EXPECT_FALSE (disc.scratcher.active);
    EXPECT_EQ (disc.scratcher.speed, 0.0);
    mouse.release ({90, 30});
    EXPECT_EQ (manager.focusedItem->getEffectsHost(), nullptr);

    const auto first = saveSnapshot (disc, "disc-no-deck");
    EXPECT_TRUE (hasContent (first));
    // Changing a real deck's phase must leave the picture alone, since this disc has no deck to
    // read.
    deck (0).barPhase = 0.3f;
    EXPECT_FALSE (differ (first, disc.createComponentSnapshot (disc.getLocalBounds())));
    // Samples 8 pixels inside the tip, at (50, 51), and compares it with a point on the opposite
    // side of the centre, where no needle should be.
    const auto needle = TT_DiscUI::needleTip (100, 60, 0.0f) - juce::Point<float> (0.0f, 8.0f);
    EXPECT_GT (brightness (first, needle), brightness (first, {50.0f, 8.0f})) << "the needle rests down";
}

TEST_F (TT_DiscUITest, PaintFillsTheRingFromTheDeckAndTurnsTheNeedleWithTheBar)
{
    auto player = playingPlayer (0);
    ASSERT_NE (player, nullptr);
    TT_DiscUI disc (&deck (0));
    disc.setSize (100, 60);

    // Midway between the ring and the rim, below and left of the centre.
    const juce::Point<float> below (50.0f, 52.0f), left (28.0f, 30.0f);
    deck (0).barPhase = 0.0f;
    const auto down = saveSnapshot (disc, "disc-bar-start");
    EXPECT_EQ (deck (0).levelArray.size(), 400) << "4 levels per pixel of width";
    float loudest = 0.0f;
    // Guards the brightness checks below: with silent levels the band would be only its thin base
    // ring and they could not tell lit from unlit.
    for (float v : deck (0).levelArray)
        loudest = juce::jmax (loudest, v);
    EXPECT_GT (loudest, 0.0f) << "the playing player shows in the levels";

    // The clip starts at the play position, so only the levels after it, clockwise from the
    // needle, are lit: a band from radius 13.5 - u to 14.5 + u with u = 13.5 v.
    const juce::Point<float> lit (44.0f, 35.0f), unlit (56.0f, 35.0f), beyondBand (50.0f - 26.5f, 30.0f);
    // Both points are about 7.8 pixels from the centre (50, 30), mirrored left and right. The band
    // reaches them once 13.5 - u falls below 7.8, that is for levels above about 0.42.
    EXPECT_GT (brightness (down, lit), brightness (down, unlit) + 0.03f) << "clockwise from the needle";
    EXPECT_GT (brightness (down, {32.0f, 30.0f}), brightness (down, beyondBand)) << "inside the band only";

    deck (0).barPhase = 0.25f;
    const auto quarter = saveSnapshot (disc, "disc-bar-quarter");
    EXPECT_GT (brightness (down, below), brightness (quarter, below)) << "down at phase 0";
    EXPECT_GT (brightness (quarter, left), brightness (down, left)) << "left at phase 0.25";

    // A NaN passes through ordinary comparisons as false, so it needs its own check; the picture
    // must equal the one taken at phase 0.
    deck (0).barPhase = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (differ (down, disc.createComponentSnapshot (disc.getLocalBounds())))
        << "a phase that is not a number rests like phase 0";

    deck (0).barPhase = 0.1f;
    disc.setSize (200, 200);
    EXPECT_TRUE (hasContent (saveSnapshot (disc, "disc-playing")));
}

TEST_F (TT_DiscUITest, PaintsAtAnySize)
{
    TT_DiscUI disc (&deck (0));
    // The level count depends on the width alone: 3 by 200 needs 12 levels and 200 by 3 needs 800,
    // while a width of 0 needs none.
    for (auto size : {juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 200),
                      juce::Point<int> (200, 3), juce::Point<int> (125, 125)})
    {
        paintAt (disc, size);
        EXPECT_EQ (deck (0).levelArray.size(), 4 * size.x) << size.toString();
    }
}

TEST_F (TT_DiscUITest, RetargetingEndsTheScratchOfTheOldDeck)
{
    // Declared before the disc so that it is destroyed after it, as the disc still points at this
    // deck when the test ends.
    Turntable lone;
    lone.autoLoadDefaultProgram = false;

    TT_DiscUI disc (&deck (0));
    show (disc, 100, 60);
    PeerMouse mouse (disc);
    mouse.press ({50, 30});
    ASSERT_TRUE (deck (0).isMouseScratching());
    disc.setDeck (&lone);
    EXPECT_FALSE (deck (0).isMouseScratching()) << "the old deck is let go";
    EXPECT_EQ (disc.scratcher.deck, &lone);
    // The button is still down from the press on the old deck. The new deck must wait for a fresh
    // press.
    mouse.drag ({90, 30});
    mouse.release ({90, 30});
    EXPECT_FALSE (lone.isMouseScratching()) << "the rest of that press does nothing";

    // The first press moved the focus to deck 0, so it is cleared to show that a deck without a
    // manager leaves it unset.
    clearFocus();
    mouse.press ({50, 30});
    EXPECT_TRUE (lone.isMouseScratching()) << "a deck without a manager still scratches";
    EXPECT_EQ (manager.focusedItem->getEffectsHost(), nullptr);
    mouse.release ({50, 30});
    EXPECT_FALSE (lone.isMouseScratching());
}
