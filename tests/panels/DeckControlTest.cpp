/*
 * Covers the deck panel from its plain geometry up to its behaviour under the mouse. The first
 * tests call static functions for the button outline, the icon square and the info rows, and need
 * no deck. The later ones build the panel over the fixture's decks and check its layout, its
 * identifier, the focus that a press gives and the play button's two looks. Controls act on the
 * deck's parameters, so the tests press in the panel and read the result from the deck. The last
 * test builds the panel with no deck at all.
 */
#include "panels/DeckControl.h"

#include "DeckPanelTest.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "style/Style.h"

#include <cmath>

using namespace gltest;

namespace
{
class DeckControlTest : public DeckPanelTest
{
};

StyleSheet& style()
{
    // The cast is to a reference, so it throws if the default look and feel is not the style
    // sheet; the style must be installed before this is called.
    return dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
}
} // namespace

TEST (TT_PlayPauseButtonGeometry, OutlineRoundsTheCornersNoEdgeJoins)
{
    struct Case
    {
        int edges;
        bool topLeft, topRight, bottomRight, bottomLeft;
        const char* name;
    };
    // A true value means that the corner is rounded. An edge that joins a neighbour squares both
    // of its corners, so one flag turns two of them off.
    const Case cases[] = {
        {0, true, true, true, true, "free standing"},
        {juce::Button::ConnectedOnLeft, false, true, true, false, "joined on the left"},
        {juce::Button::ConnectedOnRight, true, false, false, true, "joined on the right"},
        {juce::Button::ConnectedOnTop, false, false, true, true, "joined on top"},
        {juce::Button::ConnectedOnBottom, true, true, false, false, "joined below"},
    };
    for (const auto& c : cases)
    {
        const auto path = TT_PlayPauseButton::outline (30, 30, c.edges);
        EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (1.0f, 1.0f, 28.0f, 28.0f)) << c.name;
        // The point is inside a square corner but outside a rounded one, so containing it must be
        // the opposite of being rounded. For the circle, it lies about 17.7 from the centre,
        // beyond the radius of 14.
        EXPECT_NE (path.contains (2.5f, 2.5f), c.topLeft) << c.name;
        EXPECT_NE (path.contains (27.5f, 2.5f), c.topRight) << c.name;
        EXPECT_NE (path.contains (27.5f, 27.5f), c.bottomRight) << c.name;
        EXPECT_NE (path.contains (2.5f, 27.5f), c.bottomLeft) << c.name;
    }
    // Free standing at 30 by 30 the outline is a circle of radius 14 drawn in straight steps.
    const auto circle = TT_PlayPauseButton::outline (30, 30, 0);
    // The angles go round almost the full circle. Testing half a pixel inside and outside the
    // radius leaves room for the straight steps of the outline.
    for (float a = 0.0f; a < 6.2f; a += 0.3f)
    {
        EXPECT_TRUE (circle.contains (15.0f + 13.5f * std::cos (a), 15.0f + 13.5f * std::sin (a))) << a;
        EXPECT_FALSE (circle.contains (15.0f + 14.5f * std::cos (a), 15.0f + 14.5f * std::sin (a))) << a;
    }
    // The outline is inset by one pixel per side, which leaves -2, 0 and 1 pixels of width here.
    // The bounds must still be finite numbers.
    for (auto size : {juce::Point<int> (0, 0), juce::Point<int> (2, 2), juce::Point<int> (3, 50)})
    {
        const auto b = TT_PlayPauseButton::outline (size.x, size.y, 0).getBounds();
        EXPECT_TRUE (std::isfinite (b.getWidth()) && std::isfinite (b.getHeight())) << size.toString();
    }
}

TEST (TT_PlayPauseButtonGeometry, IconSquareIsAtLeastTenPixels)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> square;
        const char* name;
    };
    // The square is centred even when it does not fit: a 60 by 20 button gives (60 - 10) / 2 = 25
    // and (20 - 10) / 2 = 5, and an empty one gives -5 for both.
    const Case cases[] = {
        {30, 30, {10, 10, 10, 10}, "30 by 30"},
        {60, 20, {25, 5, 10, 10}, "wide"},
        {0, 0, {-5, -5, 10, 10}, "empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (TT_PlayPauseButton::iconSquare (c.w, c.h), c.square) << c.name;
}

TEST (TT_InfoGeometry, ThreeRowsAreCentredAndAtMostNineteenApart)
{
    struct Case
    {
        int h, pitch, rowHeight;
        float font;
        int top;
        const char* name;
    };
    // At 120 high the pitch is held at 19, so three rows take 57 pixels; half of the remaining 63
    // is 31, and the top is 3 below that, at 34. At 30 high the pitch is 30 / 3 = 10 and nothing
    // remains, so the top is 3. The row height is the pitch less 2, which goes negative for an
    // empty panel, while the font height stops at 0.1.
    const Case cases[] = {
        {120, 19, 17, 15.0f, 34, "120 high"},
        {30, 10, 8, 6.0f, 3, "30 high"},
        {150, 19, 17, 15.0f, 49, "the panel's info"},
        {0, 0, -2, 0.1f, 3, "empty: the font stays positive"},
    };
    for (const auto& c : cases)
    {
        const auto rows = TT_Info::rowsFor (c.h);
        EXPECT_EQ (rows.pitch, c.pitch) << c.name;
        EXPECT_EQ (rows.rowHeight, c.rowHeight) << c.name;
        EXPECT_FLOAT_EQ (rows.fontHeight, c.font) << c.name;
        EXPECT_EQ (rows.top, c.top) << c.name;
    }
}

TEST_F (DeckControlTest, LaysOutItsChildrenAndNamesItselfAfterTheDeck)
{
    DeckControl panel (&deck (1));
    EXPECT_EQ (panel.getName(), "Deck Control");
    EXPECT_EQ (panel.getComponentID(), "DeckControl1");
    ASSERT_EQ (panel.getBounds().getWidth(), 250);
    ASSERT_EQ (panel.getBounds().getHeight(), 200);
    struct Case
    {
        juce::Component& child;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    const Case cases[] = {
        {panel.info, {0, 0, 250, 150}, "info"},        {panel.speedGraph, {0, 0, 250, 27}, "speed graph"},
        {panel.disc, {125, 0, 125, 125}, "disc"},      {panel.playButton, {0, 150, 30, 30}, "play"},
        {panel.syncButton, {40, 155, 40, 20}, "sync"}, {panel.slipButton, {80, 155, 20, 20}, "slip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.child.getBounds(), c.bounds) << c.name;
    // JUCE paints children in index order and offers the mouse to the last one first, so being
    // last puts the disc in front.
    EXPECT_EQ (panel.getIndexOfChildComponent (&panel.disc), panel.getNumChildComponents() - 1)
        << "the disc lies over the graph and the buttons";
    EXPECT_EQ (panel.playButton.getMidiParam(), &deck (1).parameter (Turntable::playIndex));
    EXPECT_EQ (panel.syncButton.getMidiParam(), &deck (1).parameter (Turntable::syncTriggerIndex));
    EXPECT_EQ (panel.slipButton.getMidiParam(), &deck (1).parameter (Turntable::slipModeIndex));
    EXPECT_EQ (panel.syncButton.getName(), "sync");
    EXPECT_EQ (panel.disc.getDeck(), &deck (1));

    // Two decks the manager cannot number. Without a manager the identifier falls back to 0, the
    // same as for the first deck; with a manager that does not list the deck it is -1.
    Turntable lone, stray;
    lone.autoLoadDefaultProgram = stray.autoLoadDefaultProgram = false;
    stray.manager = &manager;
    EXPECT_EQ (DeckControl (&deck (0)).getComponentID(), "DeckControl0");
    EXPECT_EQ (DeckControl (&lone).getComponentID(), "DeckControl0") << "a deck without a manager";
    EXPECT_EQ (DeckControl (&stray).getComponentID(), "DeckControl-1") << "a deck its manager does not list";

    // These sizes are smaller than the fixed parts of the layout, or of very different
    // proportions. Subtracting the fixed parts must not leave a child with a negative size.
    for (auto size : {juce::Point<int> (0, 0), juce::Point<int> (10, 5), juce::Point<int> (600, 90)})
    {
        paintAt (panel, size);
        EXPECT_GE (panel.disc.getWidth(), 0) << size.toString();
        EXPECT_GE (panel.info.getHeight(), 0) << size.toString();
    }
}

TEST_F (DeckControlTest, PressesAnywhereFocusTheDeckAndTheSyncButtonPressesSync)
{
    DeckControl panel (&deck (0));
    show (panel, 250, 200);
    PeerMouse mouse (panel);
    struct Case
    {
        juce::Point<int> at;
        const char* name;
    };
    // The points follow from the layout at 250 by 200: sync covers 40 to 80 and slip 80 to 100
    // across, the disc starts at 125, and y 190 is below the buttons, on the panel itself.
    const Case cases[] = {
        {{60, 165}, "the sync button"}, {{20, 100}, "the info"},   {{180, 60}, "the disc"},
        {{90, 165}, "the slip button"}, {{200, 190}, "the panel"},
    };
    for (const auto& c : cases)
    {
        // Focus is cleared before each press, so that the focus left by the previous case cannot
        // make this one pass.
        clearFocus();
        mouse.press (c.at);
        EXPECT_TRUE (focusedOn (0)) << c.name;
        // Sync may be on only for the press that lands on its own button; the other presses give
        // the deck focus and leave sync at 0.
        EXPECT_EQ (plainOf (0, Turntable::syncTriggerIndex), c.at == juce::Point<int> (60, 165) ? 1.0f : 0.0f)
            << c.name;
        mouse.release (c.at);
        EXPECT_EQ (plainOf (0, Turntable::syncTriggerIndex), 0.0f) << c.name << ": sync is momentary";
        // Slip mode is put back to 0 whatever the press did to it, so the cases start alike.
        deck (0).parameter (Turntable::slipModeIndex).setPlainValue (0.0f);
    }
    // The press on the disc was released as well, so no scratch may be left running.
    EXPECT_FALSE (deck (0).isMouseScratching());
}

TEST_F (DeckControlTest, PlayButtonIsGreenWithThePlayIconWhilePlayingAndOliveWithPauseWhenStopped)
{
    auto player = playingPlayer (0);
    ASSERT_NE (player, nullptr);
    DeckControl panel (&deck (0));
    show (panel, 250, 200);
    PeerMouse mouse (panel);
    auto& button = panel.playButton;
    auto& play = deck (0).parameter (Turntable::playIndex);
    EXPECT_EQ (play.midiMode, MidiParam::toggleMode);
    struct Case
    {
        float play;
        juce::Colour colour;
        const juce::DrawablePath* icon;
        const char* name;
    };
    // The icon shows the present state, not what the next click would do: the play triangle while
    // playing and the pause bars when stopped.
    const Case cases[] = {
        {1.0f, style().findColour (StyleSheet::greenColourId), &style().playIcon, "playing"},
        {0.0f, juce::Colours::olive, &style().pauseIcon, "stopped"},
    };
    for (const auto& c : cases)
    {
        // Clicks only if the deck is not yet in the state wanted. A deck that is already playing
        // is checked as it stands, and the next case then toggles it to stopped.
        if (play.getPlainValue() != c.play)
        {
            mouse.press (button.getBounds().getCentre());
            mouse.release (button.getBounds().getCentre());
        }
        EXPECT_EQ (play.getPlainValue(), c.play) << c.name << ": a click toggles";
        EXPECT_EQ (button.stateColour(), c.colour) << c.name;
        EXPECT_EQ (button.currentIcon(), c.icon) << c.name;
        // Compares the shape of the two icons, not their addresses, since the parameter holds an
        // icon object of its own.
        EXPECT_TRUE (play.getParamObject()->icon.getPath() == c.icon->getPath())
            << c.name << ": the icon is shared through the value";
        const auto picture = saveSnapshot (button, juce::String ("deck-play-button-") + c.name);
        // Inside the icon's left part: the play triangle or the first pause bar.
        const auto inside = picture.getPixelAt (11, 15);
        // Only the hue is compared, on JUCE's 0 to 1 scale, so shading that changes the brightness
        // does not matter.
        EXPECT_NEAR (inside.getHue(), c.colour.getHue(), 0.03f) << c.name;
        EXPECT_TRUE (hasContent (saveSnapshot (panel, juce::String ("deck-control-") + c.name))) << c.name;
    }
}

TEST_F (DeckControlTest, WithoutADeckItBuildsOnPlaceholders)
{
    DeckControl panel (nullptr);
    show (panel, 250, 200);
    EXPECT_EQ (panel.getComponentID(), "DeckControl-1");
    // The button still has a parameter to work on, a placeholder called "button", so its callers
    // get no null pointer.
    EXPECT_EQ (panel.playButton.getMidiParam()->getName (10), "button");
    PeerMouse mouse (panel);
    // The presses hit the places of the sync button and the disc, two controls that would act on a
    // deck. Neither may fail, and the manager's focus must still have no host afterwards.
    mouse.press ({60, 165});
    mouse.release ({60, 165});
    mouse.press ({180, 60});
    mouse.release ({180, 60});
    EXPECT_EQ (manager.focusedItem->getEffectsHost(), nullptr);
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "deck-control-no-deck")));
}
