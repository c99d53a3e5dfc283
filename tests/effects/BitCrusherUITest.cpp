/*
 * Opens the bit crusher's editor on a prepared processor and checks it from both sides: where the
 * children land at a given size, and what the noise button and goniometer do to the parameters.
 * Each test builds its own processor and editor, then drives the controls with clicks or synthetic
 * mouse events and reads the result back through the processor's plain values. Changes that travel
 * through posted messages need the message loop to run before they can be checked. The last test
 * does the dragging and painting while a second thread processes blocks.
 */
#include "effects/BitCrusherUI.h"

#include "support/EditorHarness.h"
#include "support/MessageLoop.h"

#include <memory>
#include <vector>

using namespace gltest;

namespace
{
using BitCrusherUITest = EditorTest;
using R = juce::Rectangle<int>;
using B = BitCrusherProcessor;

/** The placed children, in the order of the layout cases. */
std::vector<std::pair<const char*, juce::Component*>> placedChildren (BitCrusherUI& ui)
{
    // The editor's sliders are indexed by parameter, so a row names its parameter and not a
    // position on screen. The rows themselves are matched to the expected bounds by position, so a
    // row moved here must move in both layout cases too.
    const auto s = [&ui] (int index) { return ui.sliders[index]; };
    return {
        {"Bits", s (B::bitsIndex)},
        {"Rate Reduction", s (B::rateReductionIndex)},
        {"goniometer", &ui.goniometer},
        {"Spread", s (B::spreadIndex)},
        {"Noise", s (B::noiseIndex)},
        {"noise button", &ui.noiseButton},
        {"chart", ui.filterChart.get()},
        {"filter Res", s (B::filterResIndex)},
        {"filter Freq", s (B::filterFreqIndex)},
        {"wave view", ui.waveView.get()},
        {"LFO amount", s (B::filterLfoAmpIndex)},
        {"LFO Freq", s (B::filterLfoFreqIndex)},
        {"LFO Warp", s (B::filterWarpIndex)},
        {"LFO Phase", s (B::filterPhaseIndex)},
        {"Mix", s (B::mixIndex)},
    };
}

juce::Image paintOf (juce::Component& c)
{
    // Starts fully transparent, and paint() draws the component alone without its children. A
    // pixel read from the image therefore shows what the editor itself drew there, even where a
    // child lies on top.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}
} // namespace

// The two sizes pin down how the layout scales. The goniometer is a square as high as the editor
// less the 15-pixel Noise strip: 250 - 15 = 235 and 300 - 15 = 285. The big knobs are a third of
// that, 78 and 95, and the chart ends 30 pixels before the right edge, at 420 and 570.
TEST_F (BitCrusherUITest, LayoutFollowsTheSize)
{
    auto p = prepared (bitCrusherType);
    auto ui = openEditor<BitCrusherUI> (*p);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), B::numParameters);
    EXPECT_EQ (ui->getBounds(), R (0, 0, 450, 250));

    struct Case
    {
        int w, h;
        std::vector<R> bounds;
    };
    const Case cases[] = {
        {450,
         250,
         {R (0, 20, 78, 78), R (0, 145, 78, 78), R (93, 0, 235, 235), R (78, 0, 15, 235),
          R (93, 235, 235, 15), R (380, 0, 40, 25), R (353, 27, 67, 135), R (338, 27, 15, 135),
          R (353, 162, 67, 15), R (353, 181, 67, 39), R (338, 181, 15, 39), R (353, 220, 67, 15),
          R (353, 235, 33, 15), R (386, 235, 33, 15), R (430, 0, 20, 235)}},
        {600,
         300,
         {R (0, 25, 95, 95), R (0, 175, 95, 95), R (110, 0, 285, 285), R (95, 0, 15, 285),
          R (110, 285, 285, 15), R (530, 0, 40, 25), R (420, 27, 150, 160), R (405, 27, 15, 160),
          R (420, 187, 150, 15), R (420, 206, 150, 64), R (405, 206, 15, 64), R (420, 270, 150, 15),
          R (420, 285, 75, 15), R (495, 285, 75, 15), R (580, 0, 20, 285)}},
    };
    for (const auto& c : cases)
    {
        ui->setSize (c.w, c.h);
        const auto name = juce::String (c.w) + " x " + juce::String (c.h);
        const auto children = placedChildren (*ui);
        // Stops the test here on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ (children.size(), c.bounds.size());
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ (children[i].second->getBounds(), c.bounds[i]) << name << ": " << children[i].first;
    }
    // Every parameter has a slider in the list, but these four get no bounds, so their width stays
    // 0.
    for (int index :
         {(int)B::enabledIndex, (int)B::noiseModeIndex, (int)B::filterEnabledIndex, (int)B::filterMixIndex})
        EXPECT_EQ (ui->sliders[index]->getWidth(), 0) << "slider " << index << " stays unplaced";
}

// The button is 40 pixels wide and right-aligned with the chart, so a box of 50 fits from a chart
// width of 90. At width 472 the button begins at 353 + 89 - 40 = 402, one pixel short of the 403
// the box needs; at 473 it begins at 403.
TEST_F (BitCrusherUITest, TheLabelBoxNeedsAChartFiftyPixelsWiderThanTheButton)
{
    auto p = prepared (bitCrusherType);
    auto ui = openEditor<BitCrusherUI> (*p);
    ASSERT_NE (ui, nullptr);
    struct Case
    {
        int w, chartWidth;
        bool shown;
    };
    const Case cases[] = {{450, 67, false}, {472, 89, false}, {473, 90, true}};
    for (const auto& c : cases)
    {
        ui->setSize (c.w, 250);
        const auto name = "width " + juce::String (c.w);
        EXPECT_EQ (ui->filterChart->getWidth(), c.chartWidth) << name;
        const auto box = ui->labelBox();
        EXPECT_EQ (!box.isEmpty(), c.shown) << name;
        // Needed in the hidden cases as well: the pixel is sampled where the box would be, to show
        // that nothing of its colour is painted there.
        const R expected (353, 0, 50, 25);
        if (c.shown)
        {
            EXPECT_EQ (box, expected) << name << ": the box ends where the button begins";
        }
        const auto corner = paintOf (*ui).getPixelAt (expected.getX() + 1, expected.getY() + 1);
        EXPECT_EQ (corner == ui->findColour (StyleSheet::surfaceColourId), c.shown) << name;
    }
}

TEST_F (BitCrusherUITest, TheButtonTogglesNoiseModeAndFollowsItOnlyOnAChangeMessage)
{
    auto p = prepared (bitCrusherType);
    auto ui = openEditor<BitCrusherUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& button = ui->noiseButton;
    ASSERT_EQ (plain (*p, B::noiseModeIndex), 1.0f) << "a new bit crusher multiplies its noise";
    EXPECT_TRUE (button.getToggleState()) << "a new editor shows the mode";
    // Kept to compare by identity: with the mode off the button must show a different drawable.
    const auto* cross = button.getNormalImage();
    ASSERT_NE (cross, nullptr);

    // JUCE delivers triggerClick() through a posted message, so the parameter changes only once
    // the loop has run.
    button.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return plain (*p, B::noiseModeIndex) == 0.0f; }));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_NE (button.getNormalImage(), cross) << "off shows the plus, on the cross";
    button.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return plain (*p, B::noiseModeIndex) == 1.0f; }));

    // The second click left the button on. The value now changes without a change message, so
    // button and parameter disagree until the processor sends one.
    setPlain (*p, B::noiseModeIndex, 0.0f);
    EXPECT_TRUE (button.getToggleState()) << "automation alone does not move the button";
    p->sendSynchronousChangeMessage();
    EXPECT_FALSE (button.getToggleState()) << "a loaded scene does";
    // A second editor opened on the same processor takes the mode from the parameter as it is
    // built, with no message needed. It is destroyed at the end of the statement.
    EXPECT_FALSE (openEditor<BitCrusherUI> (*p)->noiseButton.getToggleState()) << "a new editor does";
}

// A press on the pad opens a gesture and the release closes it, while the drags in between go
// beyond the pad's edges on purpose to reach the ends of the range.
TEST_F (BitCrusherUITest, TheGoniometerSetsNoiseAcrossAndSpreadUp)
{
    auto p = prepared (bitCrusherType);
    auto ui = openEditor<BitCrusherUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& pad = ui->goniometer;
    const int w = pad.getWidth(), h = pad.getHeight();
    const juce::Point<int> start (w / 2, h / 2);
    pad.mouseDown (widgettest::mouseAt (pad, start, start));
    EXPECT_TRUE (p->getControlParameter (B::noiseIndex)->getParamObject()->isGestureOn());
    struct Case
    {
        juce::Point<int> at;
        float noise, spread;
        const char* name;
    };
    const Case cases[] = {
        {{-40, h / 2}, -100.0f, -1.0f, "left of the pad: the bottom of Noise"},
        {{w / 2, -40}, -1.0f, 200.0f, "above the pad: Spread 200 %"},
        {{w + 40, h + 40}, -1.0f, 0.0f, "below the pad: Spread 0 %"},
    };
    for (const auto& c : cases)
    {
        pad.mouseDrag (widgettest::mouseAt (pad, c.at, start));
        if (c.noise > -1.0f)
        {
            EXPECT_NEAR (plain (*p, B::noiseIndex), c.noise, 0.01f) << c.name;
        }
        // Spread grows upward: 40 pixels above the pad is held at 200 % and 40 below it at 0 %. A
        // spread of -1 marks a row that leaves Spread unchecked.
        if (c.spread > -1.0f)
        {
            EXPECT_NEAR (plain (*p, B::spreadIndex), c.spread, 0.01f) << c.name;
        }
    }
    pad.mouseUp (widgettest::mouseAt (pad, start, start));
    EXPECT_FALSE (p->getControlParameter (B::spreadIndex)->getParamObject()->isGestureOn());
}

TEST_F (BitCrusherUITest, PaintsAndDragsWhileBlocksRunAllocationFree)
{
    auto p = prepared (bitCrusherType);
    auto ui = openEditor<BitCrusherUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& pad = ui->goniometer;
    const juce::Point<int> start (10, 10);
    {
        clock.setTransport (120.0, 4, 0.0, true);
        // The inner scope ends the audio thread before the editor and the processor it uses are
        // destroyed. The transport is set before the thread starts.
        GuardedAudioThread audio (*p);
        pad.mouseDown (widgettest::mouseAt (pad, start, start));
        for (int tick = 0; tick < 12; ++tick)
        {
            audio.waitForBlocks (3);
            pad.mouseDrag (widgettest::mouseAt (pad, start + juce::Point<int> (tick * 10, tick * 5), start));
            // The drag moves from (10, 10) to (120, 65), inside the 235-pixel pad, with three
            // blocks awaited before each step so that parameter writes and processing interleave.
            // repaint() only marks the editor dirty; the snapshot below does the drawing, with
            // blocks still running.
            ui->repaint();
        }
        pad.mouseUp (widgettest::mouseAt (pad, start, start));
        EXPECT_TRUE (hasContent (saveSnapshot (*ui, "bit_crusher_editor")));
    }
}
