/*
 * Checks that a ColorShiftingComponent takes scheme colours from its parent, or from the default
 * look-and-feel when it has none, and turns their hue by a base shift plus an amount that depends
 * on its screen position. The tests place a Swatch, refresh or paint it, and compare hues through
 * hueDistance(); the fixture supplies the StyleSheet behind the colours. The expected shift is
 * base + (x / 2 + y / 2) / 14000, with each half truncated to a whole number and 0.015 as the base
 * where a test sets none. Handing colours to children and repainting after a move are tested on
 * real desktop windows.
 */
#include "style/ColorShiftingComponent.h"
#include "style/Style.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** Installs a StyleSheet as the default look-and-feel for one test. */
struct SchemeFixture : ::testing::Test
{
    // The member sheet is fully constructed before this body runs, so the default never refers to
    // a half-built object.
    SchemeFixture() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    // The destructor body runs while sheet is still alive, so the default is given up before the
    // object behind it goes.
    ~SchemeFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    StyleSheet sheet;
};

/** Paints a small swatch of the scheme after turning its colours. */
struct Swatch : ColorShiftingComponent
{
    // Refreshes its own colours on each paint, so a snapshot shows the colours for the current
    // position without a separate call to refreshColors().
    void paint (juce::Graphics& g) override
    {
        // Has to come before the findColour() calls below, which would otherwise return the
        // colours of the last refresh.
        refreshColors();
        ++paints;
        const auto r = getLocalBounds().toFloat();
        // The last argument makes the gradient radial: the light colour sits in the top left
        // corner and the base colour is reached at the distance of the bottom right corner.
        g.setGradientFill (juce::ColourGradient (findColour (StyleSheet::lightColourId), 0, 0,
                                                 findColour (StyleSheet::baseColourId), r.getRight(),
                                                 r.getBottom(), true));
        g.fillRect (r);
        g.setColour (findColour (StyleSheet::surfaceColourId));
        g.fillRect (r.reduced (20).removeFromBottom (20));
        g.setColour (findColour (StyleSheet::highlightColourId));
        g.drawRect (r.reduced (4), 3.0f);
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (juce::Font (22.0f));
        g.drawText ("GramoLux", r.reduced (10).removeFromTop (40), juce::Justification::centred);
    }

    std::atomic<int> paints{0};
};

/** An opaque plain component that counts its paints. */
struct PlainCounter : juce::Component
{
    // Being opaque, it can be repainted without its parent, and a repaint of the parent's
    // background does not have to show through it.
    PlainCounter() { setOpaque (true); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
    std::atomic<int> paints{0};
};

double hueOf (juce::Colour c)
{
    return (double)c.getHue();
}

// Gives the signed shortest way round the hue circle from b to a, within -0.5 to 0.5. Hues wrap at
// 1, so a plain difference would be wrong across red: for a = 0.05 and b = 0.95 it is -0.9, which
// becomes 0.1 here.
double hueDistance (double a, double b)
{
    // std::fmod keeps the sign of a - b, so both directions need their own correction below.
    double d = std::fmod (a - b, 1.0);
    if (d < -0.5)
        d += 1.0;
    if (d > 0.5)
        d -= 1.0;
    return d;
}
} // namespace

TEST_F (SchemeFixture, HueShiftFollowsScreenPosition)
{
    struct Case
    {
        juce::Point<int> window, child;
        float base;
        float expected;
        const char* name;
    };
    // The third case sums to x = 280 and y = 280, so (140 + 140) / 14000 = 0.02 is added to 0.015.
    // In the negative case -3 / 2 gives -1 and -5 / 2 gives -2, together -3; rounding down instead
    // would give -5.
    const Case cases[] = {
        {{0, 0}, {0, 0}, 0.015f, 0.015f, "origin"},
        {{0, 0}, {280, 0}, 0.015f, 0.025f, "280 pixels along x turn by 0.01"},
        {{200, 0}, {80, 280}, 0.015f, 0.035f, "window and child positions add up"},
        {{1, 0}, {0, 1}, 0.015f, 0.015f, "halves truncate: 1 and 1 give 0"},
        {{3, 0}, {0, 3}, 0.015f, 0.015f + 2.0f / 14000.0f, "3 and 3 give 1 + 1"},
        {{-3, 0}, {0, -5}, 0.015f, 0.015f - 3.0f / 14000.0f, "negative halves truncate towards zero"},
        {{-7000, 0}, {0, -7000}, 0.015f, 0.015f - 0.5f, "left of and above the main display"},
        {{100, 100}, {180, 180}, -0.1f, -0.1f + 280.0f / 14000.0f, "subclass base shift"},
    };
    for (const auto& c : cases)
    {
        juce::Component window;
        Swatch child;
        // The base is a plain member that is read at the next refresh, so it has to be set before
        // refreshColors().
        child.baseHueShift = c.base;
        window.setBounds (c.window.x, c.window.y, 1000, 1000);
        window.addAndMakeVisible (child);
        child.setBounds (c.child.x, c.child.y, 50, 50);
        child.refreshColors();
        EXPECT_FLOAT_EQ (child.getHueShift(), c.expected) << c.name;
    }
}

// The panel's own bounds start at 0, 0, so only its transform moves the child: x is 400 + 20 = 420
// and y is 160, which gives the halves 210 and 80.
TEST_F (SchemeFixture, ScreenPositionCountsTransforms)
{
    juce::Component window, panel;
    Swatch child;
    window.setBounds (0, 0, 1000, 1000);
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 500, 500);
    panel.setTransform (juce::AffineTransform::translation (400.0f, 160.0f));
    panel.addAndMakeVisible (child);
    child.setBounds (20, 0, 10, 10);
    child.refreshColors();
    EXPECT_FLOAT_EQ (child.getHueShift(), 0.015f + (210 + 80) / 14000.0f);
}

TEST_F (SchemeFixture, ChildTakesParentColoursTurnedAndDoesNotAccumulate)
{
    juce::Component window;
    window.setBounds (0, 0, 3000, 3000);
    const auto panelBase = juce::Colour (40, 90, 160);
    // Only the base colour is set on the window; the other scheme ids have to come from the
    // look-and-feel, which the later checks rely on.
    window.setColour (StyleSheet::baseColourId, panelBase);

    Swatch child;
    child.saturationFactor = 1.2f;
    window.addAndMakeVisible (child);
    child.setBounds (1400, 1400, 20, 20); // (700 + 700) / 14000 = 0.1

    // Two refreshes in the same place must agree. If the second one started from the child's
    // already turned colour instead of the parent's, the hue would move by 0.115 again.
    child.refreshColors();
    const auto once = child.findColour (StyleSheet::baseColourId);
    child.refreshColors();
    EXPECT_EQ (child.findColour (StyleSheet::baseColourId), once)
        << "a second refresh in place changes nothing";

    // The expected turn is 0.015 + 0.1. A tolerance is needed because a Colour stores its channels
    // in 8 bits, so hue, saturation and brightness come back slightly rounded.
    EXPECT_NEAR (hueDistance (hueOf (once), hueOf (panelBase)), 0.115, 0.01);
    // The panel colour has a saturation of (160 - 40) / 160 = 0.75, so the factor 1.2 leads to
    // 0.9, still below the cap tested further down.
    EXPECT_NEAR (once.getSaturation(), panelBase.getSaturation() * 1.2f, 0.02);
    EXPECT_NEAR (once.getBrightness(), panelBase.getBrightness(), 0.01);

    // Ids the panel does not hold come from the look-and-feel, turned the same way.
    const auto text = child.findColour (StyleSheet::textColourId);
    const auto lfText = sheet.findColour (StyleSheet::textColourId);
    EXPECT_NEAR (hueDistance (hueOf (text), hueOf (lfText)), 0.115, 0.02);
    const auto combo = child.findColour (juce::ComboBox::outlineColourId);
    EXPECT_NE (combo, sheet.findColour (juce::ComboBox::outlineColourId)) << "standard ids are turned too";

    // Saturation is capped at 1.
    window.setColour (StyleSheet::accentColourId, juce::Colour (255, 0, 0));
    child.refreshColors();
    EXPECT_FLOAT_EQ (child.findColour (StyleSheet::accentColourId).getSaturation(), 1.0f);
}

// Both components lie at the screen origin, so each adds just its base shift, 0.015 + 0.015 =
// 0.03. The tolerance of 0.01 is smaller than one shift, so a colour turned once would fail.
TEST_F (SchemeFixture, NestedComponentsCompound)
{
    juce::Component window;
    window.setBounds (0, 0, 100, 100);
    window.setColour (StyleSheet::lightColourId, juce::Colour (50, 120, 200));
    Swatch outer, inner;
    window.addAndMakeVisible (outer);
    outer.setBounds (0, 0, 100, 100);
    outer.addAndMakeVisible (inner);
    inner.setBounds (0, 0, 10, 10);
    // The outer one goes first, because the inner one starts from the colours that its parent
    // holds at that moment.
    outer.refreshColors();
    inner.refreshColors();
    const auto source = juce::Colour (50, 120, 200);
    EXPECT_NEAR (hueDistance (hueOf (inner.findColour (StyleSheet::lightColourId)), hueOf (source)), 0.03,
                 0.01);
}

TEST_F (SchemeFixture, WithoutParentTheDefaultLookAndFeelIsTurned)
{
    Swatch alone;
    alone.setBounds (2800, 0, 10, 10); // 1400 / 14000 = 0.1
    alone.refreshColors();
    const int ids[] = {StyleSheet::textColourId, StyleSheet::surfaceColourId, StyleSheet::lightColourId,
                       StyleSheet::baseColourId, StyleSheet::accentColourId,  StyleSheet::highlightColourId};
    for (const int id : ids)
    {
        EXPECT_TRUE (alone.isColourSpecified (id)) << "id " << id;
        EXPECT_NEAR (hueDistance (hueOf (alone.findColour (id)), hueOf (sheet.findColour (id))), 0.115, 0.02)
            << "id " << id;
    }
    // With no parent, an id outside the scheme must not be set on the component itself.
    EXPECT_FALSE (alone.isColourSpecified (juce::ListBox::textColourId)) << "only the six scheme ids";

    // A look-and-feel that knows none of the scheme ids: the refresh must still work and ends in
    // black for all six.
    juce::LookAndFeel_V4 plain;
    juce::LookAndFeel::setDefaultLookAndFeel (&plain);
    Swatch bare;
    bare.refreshColors();
    for (const int id : ids)
        EXPECT_EQ (bare.findColour (id), juce::Colours::black) << "id " << id;
    // Has to happen before plain goes out of scope, as the default would otherwise still name it.
    juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
}

// Colours set on the panel are handed to its children when the set of children changes, not when
// setColour() is called. The test changes a colour, sees the old one still in place on the child,
// and then adds or removes a child to trigger the hand-over.
TEST_F (SchemeFixture, ExplicitColoursReachChildren)
{
    // JUCE announces a removed child to its parent only while the child is showing.
    Swatch panel;
    panel.setBounds (50, 50, 100, 100);
    panel.setColour (StyleSheet::baseColourId, juce::Colours::purple);
    panel.setColour (juce::Label::textColourId, juce::Colours::orange);
    panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel.setVisible (true);

    juce::Component first, second;
    // A colour of the child's own, there to prove that the hand-over overwrites it.
    first.setColour (StyleSheet::baseColourId, juce::Colours::green);
    panel.addAndMakeVisible (first);
    EXPECT_EQ (first.findColour (StyleSheet::baseColourId), juce::Colours::purple)
        << "replaces the child's own";
    EXPECT_EQ (first.findColour (juce::Label::textColourId), juce::Colours::orange);

    panel.setColour (StyleSheet::baseColourId, juce::Colours::teal);
    EXPECT_EQ (first.findColour (StyleSheet::baseColourId), juce::Colours::purple) << "later colours wait";

    panel.addAndMakeVisible (second);
    EXPECT_EQ (second.findColour (StyleSheet::baseColourId), juce::Colours::teal);
    EXPECT_EQ (first.findColour (StyleSheet::baseColourId), juce::Colours::teal)
        << "every child on each change";

    panel.setColour (StyleSheet::baseColourId, juce::Colours::gold);
    panel.removeChildComponent (&second);
    EXPECT_EQ (first.findColour (StyleSheet::baseColourId), juce::Colours::gold)
        << "removal hands colours again";
    panel.removeFromDesktop();
}

// The plain neighbour is the control: both sit in the same window on areas that do not overlap, so
// a paint count that rises only for the Swatch shows that its own tracker asked for the repaint.
TEST_F (SchemeFixture, RepaintsWhenItsWindowMovesAndOnlyThen)
{
    juce::Component window;
    window.setOpaque (true);
    window.setBounds (100, 100, 200, 100);
    Swatch shifting;
    PlainCounter plain;
    window.addAndMakeVisible (shifting);
    window.addAndMakeVisible (plain);
    shifting.setOpaque (true);
    shifting.setBounds (0, 0, 100, 100);
    plain.setBounds (100, 0, 100, 100);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return shifting.paints > 0 && plain.paints > 0; }, 3000));
    // Lets late paints from opening the window pass before the counters are cleared; otherwise
    // they would be counted as repaints of a resting window.
    gltest::runMessageLoop (400);

    shifting.paints = 0;
    plain.paints = 0;
    gltest::runMessageLoop (500);
    EXPECT_EQ (shifting.paints, 0) << "a window in place is never repainted by the tracker";

    window.setTopLeftPosition (300, 160);
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return shifting.paints > 0; }, 1000))
        << "the tracker repaints after the window moved";
    EXPECT_EQ (plain.paints, 0) << "the move itself repaints nothing";
}

// A snapshot paints the swatch, and its paint refreshes the colours, so the last check reads the
// colours of the second position.
TEST_F (SchemeFixture, SnapshotsTurnWithPosition)
{
    Swatch swatch;
    swatch.setBounds (0, 0, 240, 120);
    const auto atOrigin = gltest::saveSnapshot (swatch, "ColorShiftingComponent_origin");
    swatch.setTopLeftPosition (7000, 7000); // (3500 + 3500) / 14000: half a turn
    const auto turned = gltest::saveSnapshot (swatch, "ColorShiftingComponent_half_turn");

    EXPECT_TRUE (gltest::hasContent (atOrigin));
    EXPECT_TRUE (gltest::differ (atOrigin, turned));
    // The full turn is 0.015 + 0.5 = 0.515. That is more than half the circle, so hueDistance()
    // reports it the other way round, as -0.485.
    EXPECT_NEAR (hueDistance (hueOf (swatch.findColour (StyleSheet::baseColourId)),
                              hueOf (sheet.findColour (StyleSheet::baseColourId))),
                 0.515 - 1.0, 0.02);
}
