/*
 * Checks a two-line delay editor against the processor it edits: where sliders, charts and faders
 * land at several sizes, what a drag on a chart does to the parameters, and whether the editor
 * paints while audio runs. Each test prepares the processor first and opens the editor on it
 * second, so the editor is destroyed before the processor. Sliders are looked up by the
 * processor's own parameter index, charts by line number, 0 or 1.
 */
#include "effects/DelayUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using DelayUITest = EditorTest;
using R = juce::Rectangle<int>;
using P = DelayProcessor;

// The slider array must stand in parameter order, because the processor's index for this line and
// k is used directly as the slider's index. The reference points into ui and must not be used
// after the editor closes.
BW_Slider& lineSlider (DelayUI& ui, int line, int k)
{
    return *ui.sliders[P::lineParameter (line, k)];
}
} // namespace

TEST_F (DelayUITest, OpensAt550By250WithBothPanelsAndTheFaders)
{
    auto p = prepared (delayType);
    auto ui = openEditor<DelayUI> (*p);
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getBounds().getWidth(), 550);
    EXPECT_EQ (ui->getBounds().getHeight(), 250);
    // These size checks must stop the test, since the table below indexes both arrays.
    ASSERT_EQ (ui->sliders.size(), p->getNumParams());
    ASSERT_EQ (ui->charts.size(), 2);

    struct Case
    {
        juce::Component* component;
        R bounds;
        const char* name;
    };
    const Case cases[] = {
        {&lineSlider (*ui, 0, P::gainParameter), R (0, 0, 125, 20), "Gain 1"},
        {&lineSlider (*ui, 0, P::panParameter), R (0, 20, 125, 20), "Pan 1"},
        {&lineSlider (*ui, 0, P::feedbackParameter), R (125, 0, 125, 20), "Feedback 1"},
        {&lineSlider (*ui, 0, P::timeParameter), R (125, 20, 125, 20), "Time 1"},
        {ui->charts[0], R (0, 40, 250, 170), "chart 1"},
        {&lineSlider (*ui, 0, P::sweepParameter), R (0, 210, 125, 20), "Sweep 1"},
        {&lineSlider (*ui, 0, P::resParameter), R (125, 210, 125, 20), "Res 1"},
        {&lineSlider (*ui, 0, P::lfoFreqParameter), R (0, 230, 125, 20), "LFO F 1"},
        {&lineSlider (*ui, 0, P::lfoAmpParameter), R (125, 230, 125, 20), "LFO Amt 1"},
        {&lineSlider (*ui, 1, P::gainParameter), R (250, 0, 125, 20), "Gain 2"},
        {&lineSlider (*ui, 1, P::panParameter), R (250, 20, 125, 20), "Pan 2"},
        {&lineSlider (*ui, 1, P::feedbackParameter), R (375, 0, 125, 20), "Feedback 2"},
        {&lineSlider (*ui, 1, P::timeParameter), R (375, 20, 125, 20), "Time 2"},
        {ui->charts[1], R (250, 40, 250, 170), "chart 2"},
        {&lineSlider (*ui, 1, P::sweepParameter), R (250, 210, 125, 20), "Sweep 2"},
        {&lineSlider (*ui, 1, P::resParameter), R (375, 210, 125, 20), "Res 2"},
        {&lineSlider (*ui, 1, P::lfoFreqParameter), R (250, 230, 125, 20), "LFO F 2"},
        {&lineSlider (*ui, 1, P::lfoAmpParameter), R (375, 230, 125, 20), "LFO Amt 2"},
        {ui->sliders[P::dryIndex], R (505, 31, 20, 187), "Dry"},
        {ui->sliders[P::wetIndex], R (525, 31, 20, 187), "Wet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;
    // Width 0 is what a component keeps when no layout gives it bounds. The cast makes the list
    // elements one type, which a braced list in a range loop requires.
    for (const int never : {(int)P::enabledIndex, P::lineParameter (0, P::offsetParameter),
                            P::lineParameter (1, P::offsetParameter)})
        EXPECT_EQ (ui->sliders[never]->getWidth(), 0) << ui->sliders[never]->getName() << " is never placed";

    for (int line = 0; line < 2; ++line)
    {
        const auto& chart = *ui->charts[line];
        EXPECT_TRUE (chart.iconBox.isVisible()) << "line " << line;
        EXPECT_TRUE (chart.keepIconsShown) << "line " << line;
        // Chart and sliders must refer to the same parameters, so that either control edits the
        // same value.
        EXPECT_EQ (chart.frequencyParam, lineSlider (*ui, line, P::sweepParameter).param) << "line " << line;
        EXPECT_EQ (chart.resonanceParam, lineSlider (*ui, line, P::resParameter).param) << "line " << line;
    }
}

TEST_F (DelayUITest, RowsShrinkToAnEighthBelow160PixelsAndTheChartsTakeTheRest)
{
    auto p = prepared (delayType);
    auto ui = openEditor<DelayUI> (*p);
    ASSERT_NE (ui, nullptr);
    struct Case
    {
        int w, h, column, row;
    };
    // A column is (w - 50) / 4, so 550 gives 125 and 350 gives 75. A row is h / 8 rounded down but
    // at most 20: 160 still gives 20, 159 gives 19 and 120 gives 15.
    for (const auto& c : {Case{550, 400, 125, 20}, Case{550, 160, 125, 20}, Case{550, 159, 125, 19},
                          Case{550, 120, 125, 15}, Case{350, 250, 75, 20}})
    {
        ui->setSize (c.w, c.h);
        const auto name = juce::String (c.w) + " x " + juce::String (c.h);
        // Two rows lie above the chart and two below. At height 159 that leaves 159 - 4 * 19 = 83,
        // so the pixels lost in rounding go to the chart.
        const int chartHeight = c.h - 4 * c.row;
        for (int line = 0; line < 2; ++line)
        {
            const int x = line * 2 * c.column;
            EXPECT_EQ (ui->charts[line]->getBounds(), R (x, 2 * c.row, 2 * c.column, chartHeight)) << name;
            EXPECT_EQ (lineSlider (*ui, line, P::lfoAmpParameter).getBounds(),
                       R (x + c.column, 3 * c.row + chartHeight, c.column, c.row))
                << name;
        }
        // The faders scale with the window height, not with the capped row: at height 400 they
        // start at 50 and are 300 high while a row stays 20.
        const R fader (4 * c.column + 5, c.h / 8, 20, 3 * c.h / 4);
        EXPECT_EQ (ui->sliders[P::dryIndex]->getBounds(), fader) << name;
        EXPECT_EQ (ui->sliders[P::wetIndex]->getBounds(), fader.translated (20, 0)) << name;
    }
}

TEST_F (DelayUITest, DraggingAChartSetsItsLinesSweepAndResInOneGesturePerAxis)
{
    auto p = prepared (delayType);
    auto ui = openEditor<DelayUI> (*p);
    ASSERT_NE (ui, nullptr);
    widgettest::HostListener host;
    p->addListener (&host);

    const int sweep1 = P::lineParameter (0, P::sweepParameter),
              sweep2 = P::lineParameter (1, P::sweepParameter);
    const int res2 = P::lineParameter (1, P::resParameter);
    const float sweep1Before = plain (*p, sweep1), sweep2Before = plain (*p, sweep2);
    // The second line's chart is dragged, so a mix-up of line indices would show as a change in
    // Sweep 1.
    auto& chart = *ui->charts[1];
    const juce::Point<int> start (200, 150), end (20, 10);
    chart.mouseDown (widgettest::mouseAt (chart, start, start));
    // Pressing the button already opens both gestures, before any movement.
    EXPECT_EQ (host.begins.load(), 2);
    chart.mouseDrag (widgettest::mouseAt (chart, end, start));
    chart.mouseUp (widgettest::mouseAt (chart, end, start));
    EXPECT_EQ (host.ends.load(), 2);
    // The listener lives on the stack and is destroyed before the processor, so it has to be
    // unregistered here.
    p->removeListener (&host);

    EXPECT_LT (plain (*p, sweep2), sweep2Before) << "x to the left lowers Sweep 2";
    // The top edge stands for 1, so y = 10 in a chart 170 high gives 1 - 10 / 170, about 0.94.
    EXPECT_NEAR (p->getControlParameter (res2)->getValue(), 1.0f - 10.0f / (float)chart.getHeight(), 0.01f);
    EXPECT_EQ (plain (*p, sweep1), sweep1Before) << "line 1 is untouched";
    EXPECT_EQ (plain (dynamic_cast<P&> (*p).delayLines[1]->filter, AutoFilterProcessor::freqIndex),
               plain (*p, sweep2))
        << "the filter follows its line's Sweep";
}

TEST_F (DelayUITest, PaintsWhileBlocksRunAllocationFree)
{
    auto p = prepared (delayType);
    // Declared before the editor, so it is destroyed after it and the editor's whole life falls
    // within that of the audio thread object.
    GuardedAudioThread audio (*p);
    auto ui = openEditor<DelayUI> (*p);
    ASSERT_NE (ui, nullptr);
    audio.waitForBlocks (20);
    const auto image = saveSnapshot (*ui, "delay_editor");
    EXPECT_TRUE (hasContent (image));
}
