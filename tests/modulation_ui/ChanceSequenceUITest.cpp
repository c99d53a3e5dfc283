/*
 * Checks a view of 16 step probabilities in both directions: presses and drags must write to the
 * sequencer, and painting must show its values and current step. Tests read the sequencer directly
 * after a mouse event and sample pixels from a snapshot after changing its fields.
 */
#include "ui/WidgetTestSupport.h"

#include "modulation_ui/ChanceSequenceUI.h"
#include "support/Snapshot.h"

using namespace widgettest;

namespace
{
constexpr int viewWidth = 322, viewHeight = 100;

class ChanceSequenceUITest : public SchemeFixture
{
protected:
    ChanceSequenceUITest() { view.setSize (viewWidth, viewHeight); }

    /** The colour in the middle of step i's bar, 80 % down the view. */
    juce::Colour barColour (const juce::Image& image, int i)
    {
        // The bars leave a pixel free at each side: (322 - 2) / 16 = 20 wide, so step 5 is sampled
        // at x = 111.
        const auto stepWidth = (viewWidth - 2) / 16;
        return image.getPixelAt (stepWidth * i + 1 + stepWidth / 2, viewHeight * 8 / 10);
    }

    ProbabilitySequencer sequencer;
    ChanceSequenceUI view{&sequencer};
};
} // namespace

TEST_F (ChanceSequenceUITest, PressAndDragSetTheStepUnderThePointer)
{
    struct Case
    {
        juce::Point<int> at;
        bool drag;
        int step;
        float value;
        const char* name;
    };
    // The value is 1 - y / 100, so y = 25 gives 0.75. Because of the free pixel at the left, x =
    // 100 still belongs to step 4, whose bar covers 81 to 100.
    const Case cases[] = {
        {{viewWidth, 50}, false, 15, 0.5f, "click at the right edge: step 15"},
        {{0, 25}, false, 0, 0.75f, "click at the left edge: step 0"},
        {{100, -40}, true, 4, 1.0f, "drag above the top: 1"},
        {{100, viewHeight + 40}, true, 4, 0.0f, "drag below the bottom: 0"},
    };
    for (const auto& c : cases)
    {
        const auto e = mouseAt (view, c.at, {c.at.x, 50});
        if (c.drag)
            view.mouseDrag (e);
        else
            view.mouseDown (e);
        EXPECT_FLOAT_EQ (sequencer.getProbability (c.step), c.value) << c.name;
    }

    const auto before = sequencer.getProbability (15);
    // At y = 0 an accepted press would set 1, which differs from the 0.5 left by the first case.
    view.mouseDown (mouseAt (view, {viewWidth + 5, 0}, {viewWidth + 5, 0}));
    EXPECT_EQ (sequencer.getProbability (15), before) << "a press right of the view changes nothing";
}

TEST_F (ChanceSequenceUITest, OnlyTheCurrentStepIsHighlighted)
{
    // Full bars make sure that the sampled height lies inside each bar.
    for (int i = 0; i < 16; ++i)
        sequencer.probabilities[(size_t)i] = 1.0f;

    const auto idle = gltest::saveSnapshot (view, "chance_view_no_step");
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ (barColour (idle, i), barColour (idle, 1)) << "step " << i << " with no current step";

    sequencer.currentStep = 5;
    const auto firing = gltest::saveSnapshot (view, "chance_view_step_5");
    EXPECT_NE (barColour (firing, 5), barColour (firing, 4));
    EXPECT_EQ (barColour (firing, 6), barColour (firing, 4));
}

TEST_F (ChanceSequenceUITest, NarrowerThan80DrawsNothing)
{
    // Gives the view something to draw, so that a blank image at 79 can only come from the width.
    sequencer.probabilities[0] = 1.0f;
    view.setSize (79, viewHeight);
    EXPECT_FALSE (gltest::hasContent (view.createComponentSnapshot (view.getLocalBounds())));
    view.setSize (80, viewHeight);
    EXPECT_TRUE (gltest::hasContent (view.createComponentSnapshot (view.getLocalBounds())));
}
