/*
 * Sends synthetic mouse events to an envelope editor and checks its layout, the parameters it
 * changes and the pixels it paints. The fixture gives the envelope times of 100, 200 and 300
 * before each test, and the expected column edges follow from these. Painting computes the
 * columns, a mouse move picks the hovered one, and a drag then edits that column's parameter, so
 * tests that hover or drag with effect must paint first.
 */
#include "ui/WidgetTestSupport.h"

#include "modulation_ui/ADSR_UI.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"

using namespace widgettest;

namespace
{
class ADSR_UITest : public SchemeFixture
{
protected:
    ADSR_UITest()
    {
        gltest::setPlain (envelope.attack, 100.0f);
        gltest::setPlain (envelope.decay, 200.0f);
        gltest::setPlain (envelope.release, 300.0f);
        gltest::runMessageLoop (20);
    }

    /** Moves the pointer to x, then drags vertically by dy from (x, 100). */
    void moveAndDrag (ADSR_GenGraph& graph, int x, int dy)
    {
        // The move comes first because a drag acts on the hovered column, which a press alone does
        // not set.
        graph.mouseMove (mouseAt (graph, {x, 100}, {x, 100}));
        graph.mouseDown (mouseAt (graph, {x, 100}, {x, 100}));
        graph.mouseDrag (mouseAt (graph, {x, 100 + dy}, {x, 100}));
    }

    // Gives the value as a position from 0 to 1, so one expected change fits parameters of
    // different ranges.
    static float positionOf (const MidiParam& p) { return p.convertTo0to1 (p.getPlainValue()); }

    ADSR_Generator envelope;
};
} // namespace

TEST_F (ADSR_UITest, ControlLaysOutTheGraphAboveFourSliders)
{
    ADSR_ControlUI control (&envelope);
    control.setSize (150, 200);
    ASSERT_EQ (control.sliders.size(), 4);
    EXPECT_EQ (control.graph.getBounds(), juce::Rectangle<int> (0, 0, 150, 100));
    // These match a pitch of (150 - 2 * 4) / 4 = 35.5: starts of 4, 39.5, 75 and 110.5, cut to
    // whole pixels.
    const int xs[] = {4, 39, 75, 110};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (control.sliders[i]->getBounds(), juce::Rectangle<int> (xs[i], 104, 35, 96))
            << "slider " << i;
    EXPECT_EQ (control.sliders[1]->param, &envelope.decay);
    gltest::saveSnapshot (control, "adsr_control");
}

TEST_F (ADSR_UITest, VerticalDragsBendTheHoveredSegment)
{
    // Times 100, 200, 300 of 600: columns 0..20 %, 20..47 %, 47..67 %, 67..100 % of 150.
    struct Case
    {
        int x, dy;
        MidiParam ADSR_Generator::*param;
        float change;
        const char* name;
    };
    // A pixel counts for a hundredth of the range, so 30 px give 0.3 and 150 px would give 1.5 but
    // stop at 1. Sustain has the opposite sign to the slopes: -20 px give +0.2.
    const Case cases[] = {
        {10, 50, &ADSR_Generator::attackSlope, 0.5f, "attack: 50 px down raises by half the range"},
        {10, 150, &ADSR_Generator::attackSlope, 1.0f, "attack: 150 px clamps at the end"},
        {50, 30, &ADSR_Generator::decaySlope, 0.3f, "decay column"},
        {80, -20, &ADSR_Generator::sustain, 0.2f, "sustain: dragging up raises it"},
        {120, 10, &ADSR_Generator::releaseSlope, 0.1f, "release column"},
    };
    for (const auto& c : cases)
    {
        // A new graph for each case carries over no hovered column from the case before.
        ADSR_GenGraph graph (&envelope);
        graph.createComponentSnapshot (graph.getLocalBounds()); // computes the columns
        auto& p = envelope.*(c.param);
        // Starts at position 0, so that the position after the drag equals the drag's own
        // contribution.
        p.updateValue (0.0f, true, 0.0);
        moveAndDrag (graph, c.x, c.dy);
        EXPECT_NEAR (positionOf (p), juce::jmin (1.0f, c.change), 1e-4f) << c.name;
    }
}

TEST_F (ADSR_UITest, WithoutDecayOnlyAttackAndReleaseReact)
{
    ADSR_ControlUI control (&envelope);
    auto& graph = control.graph;
    envelope.useDecay = false;
    // The synchronous message reaches the listeners before the call returns, so the sliders can be
    // checked without running the message loop.
    envelope.sendSynchronousChangeMessage();
    EXPECT_TRUE (control.sliders[0]->isEnabled());
    EXPECT_FALSE (control.sliders[1]->isEnabled());
    EXPECT_FALSE (control.sliders[2]->isEnabled());
    EXPECT_TRUE (control.sliders[3]->isEnabled());

    graph.setSize (150, 200);
    gltest::saveSnapshot (graph, "adsr_graph_without_decay");
    // Attack 100 of 400: one quarter of the width.
    struct Case
    {
        int x, column;
        const char* name;
    };
    // The edge lies at 150 * 100 / 400 = 37.5, so 30 is still attack and 40 is already release.
    // Columns 2 and 3 have no width.
    const Case cases[] = {{30, 1, "attack quarter"},
                          {40, 4, "just past the attack"},
                          {80, 4, "middle"},
                          {149, 4, "right edge"}};
    for (const auto& c : cases)
    {
        graph.mouseMove (mouseAt (graph, {c.x, 50}, {c.x, 50}));
        EXPECT_EQ (graph.hoveredColumn, c.column) << c.name;
    }
}

TEST_F (ADSR_UITest, DragBeforeAnyMoveChangesNothing)
{
    ADSR_GenGraph graph (&envelope);
    const auto before = positionOf (envelope.attackSlope);
    graph.mouseDown (mouseAt (graph, {10, 100}, {10, 100}));
    // With a hovered column these 60 px would count for 0.6 of the range.
    graph.mouseDrag (mouseAt (graph, {10, 160}, {10, 100}));
    EXPECT_FLOAT_EQ (positionOf (envelope.attackSlope), before);
}

TEST_F (ADSR_UITest, ShapeAndHighlightPaintOverTheBackground)
{
    ADSR_GenGraph graph (&envelope);
    // The running state is written by hand, as no audio is processed here, to give the paint a
    // current segment to highlight.
    envelope.state = ADSR_Generator::stateDecay;
    envelope.segmentTime = 100.0;
    envelope.currentValue = 0.7;
    const auto image = gltest::saveSnapshot (graph, "adsr_graph_decay");
    const auto background = graph.findColour (StyleSheet::darkColourId);
    // The middle of the decay column, low down, lies inside the filled shape.
    EXPECT_NE (image.getPixelAt (50, 180), background);
}

TEST_F (ADSR_UITest, AllTimesZeroPaintsOnlyTheBackground)
{
    for (auto* p : {&envelope.attack, &envelope.decay, &envelope.release})
    {
        auto& set = p->getParamObject()->getActiveSet();
        // The lower limits go to 0 first, as the ranges may not otherwise admit the zero set
        // below; the assertion after the loop confirms that it was taken.
        set.fullRange.start = set.currentRange.start = 0.0f;
        p->setPlainValue (0.0f);
    }
    ASSERT_EQ (envelope.attack.getPlainValue(), 0.0f);
    ADSR_GenGraph graph (&envelope);
    const auto image = gltest::saveSnapshot (graph, "adsr_graph_zero_times");
    EXPECT_FALSE (gltest::hasContent (image));
}
