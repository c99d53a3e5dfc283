/*
 * Opens the stutter editor on a prepared processor and checks both directions of traffic between
 * the two. The tests of the viewer's drawing stop its timer, store bar length, write position and
 * cell sizes in the processor's shown fields, then call timerCallback or paint themselves, so a
 * result depends on known input. Values must be published before that call, since the viewer picks
 * them up there. The pad and switch tests run the other way, from a mouse event or click to
 * parameters and flags. The last test lets running audio blocks fill the shown fields instead.
 */
#include "effects/StutterUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using StutterUITest = EditorTest;
using R = juce::Rectangle<int>;
using P = StutterProcessor;
using Viewer = StutterUI::MeasureViewer;

// The cast is unchecked, so the plugin must have been made with stutterType, as it is in each test
// that calls this.
P& stutter (InternalPlugin& p)
{
    return static_cast<P&> (p);
}

/** What the audio thread would have published: the bar's length and the recording position. */
void publish (P& p, int barLength, int writePosition)
{
    p.shownBarLength = barLength;
    p.shownWritePosition = writePosition;
}

// Calls paint directly, so the picture is complete on return and no repaint message has to be
// delivered first. The image starts transparent and takes the viewer's current size.
juce::Image paintOf (Viewer& viewer)
{
    juce::Image image (juce::Image::ARGB, viewer.getWidth(), viewer.getHeight(), true);
    juce::Graphics g (image);
    viewer.paint (g);
    return image;
}

// Compares rows fromY up to but not including toY across the width of a, stopping at the first
// different pixel. Both images must have the same size, which holds for two paintOf results with
// no resize between them.
bool rowsDiffer (const juce::Image& a, const juce::Image& b, int fromY, int toY)
{
    for (int y = fromY; y < toY; ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}
} // namespace

TEST_F (StutterUITest, LayoutFollowsTheSize)
{
    auto p = prepared (stutterType);
    auto ui = openEditor<StutterUI> (*p);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), 8);
    EXPECT_EQ (ui->getWidth(), 700);
    EXPECT_EQ (ui->getHeight(), 250);

    struct Case
    {
        int w, h;
        R viewer, gate, dynamics;
        int knobY;
    };
    // The viewer keeps a margin of 4 and takes half the height, rounded down, less 8: 250 gives
    // 125 - 8 = 117, and 301 gives 150 - 8 = 142. Gate and the knobs start 8 below it, at 4 + 117
    // + 8 = 129. The odd second size pins down the rounding.
    const Case cases[] = {
        {700, 250, R (4, 4, 692, 117), R (4, 129, 100, 25), R (4, 159, 100, 25), 129},
        {641, 301, R (4, 4, 633, 142), R (4, 154, 100, 25), R (4, 184, 100, 25), 154},
    };
    for (const auto& c : cases)
    {
        // The first case repeats the opening size, for which JUCE does not call resized again, so
        // it checks the layout made at opening.
        ui->setSize (c.w, c.h);
        const auto name = juce::String (c.w) + " x " + juce::String (c.h);
        EXPECT_EQ (ui->measureViewer.getBounds(), c.viewer) << name << ": viewer";
        EXPECT_EQ (ui->gateButton.getBounds(), c.gate) << name << ": Gate";
        EXPECT_EQ (ui->dynamicsButton.getBounds(), c.dynamics) << name << ": Dynamics";
        for (int i = P::grainLengthIndex; i <= P::fadeLengthIndex; ++i)
            EXPECT_EQ (ui->sliders[i]->getBounds(), R (150 + 80 * (i - P::grainLengthIndex), c.knobY, 80, 80))
                << name << ": knob " << i;
        // These two sliders are among the eight but get no area, so they take no room in the
        // editor.
        EXPECT_TRUE (ui->sliders[P::enabledIndex]->getBounds().isEmpty()) << name;
        EXPECT_TRUE (ui->sliders[P::mixIndex]->getBounds().isEmpty()) << name;
        // The waveform image is wider and lower than the viewer and follows its size, truncated:
        // 692 x 117 gives 1038 x 87.
        EXPECT_EQ (ui->measureViewer.getWaveformImage().getWidth(), (int)(1.5 * c.viewer.getWidth())) << name;
        EXPECT_EQ (ui->measureViewer.getWaveformImage().getHeight(), (int)(0.75 * c.viewer.getHeight()))
            << name;
    }
}

TEST_F (StutterUITest, TheViewerDrawsTheBarColumnByColumnAndRestartsAtTheWrap)
{
    auto p = prepared (stutterType);
    auto ui = openEditor<StutterUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& viewer = ui->measureViewer;
    // With the timer stopped, the drawing advances just once per timerCallback call below.
    viewer.stopTimer();
    const int bar = 88200;
    const int columns = viewer.getWaveformImage().getWidth();
    // At the opening size this is 88200 / 1038 = 84 samples per column after truncation.
    const int perColumn = bar / columns;
    // Taken before the first tick, as the colour of a column that nothing has been drawn into.
    const auto untouched = viewer.getWaveformImage().getPixelAt (columns - 1, 0);

    // Each tick publishes a write position, then checks where the drawing stands.
    struct Case
    {
        int writePosition;
        int drawnAfter;
        const char* name;
    };
    // The rows form one sequence and can't be reordered: each starts from the drawn position the
    // row before left behind. The fall from 40000 to 20000 is read as a wrap, and the same 20000
    // on the following tick is then drawn from 0. The last row moves on by 42 samples, half a
    // column.
    const Case cases[] = {
        {0, 0, "a position that stands still draws nothing"},
        {40000, 40000, "the recorded columns are drawn"},
        {40000, 40000, "a stopped transport draws nothing more"},
        {20000, 0, "at a wrap the rest of the bar is drawn, then drawing restarts"},
        {20000, 20000, "the next tick draws from column 0"},
        {20000 + perColumn / 2, 0, "less than a column since the last tick restarts at the bar start"},
    };
    for (const auto& c : cases)
    {
        publish (stutter (*p), bar, c.writePosition);
        viewer.timerCallback();
        EXPECT_EQ (viewer.getDrawnPosition(), c.drawnAfter) << c.name;
        // Picks out the wrap row alone; the other rows that end at 0 have different write
        // positions.
        if (c.writePosition == 20000 && c.drawnAfter == 0)
        {
            EXPECT_NE (viewer.getWaveformImage().getPixelAt (columns - 2, 0), untouched)
                << c.name << ": the bar's last columns";
        }
    }
    EXPECT_NE (viewer.getWaveformImage().getPixelAt (10, 0), untouched) << "column 0 onwards redrawn";

    // A bar shorter than the image is wide has no column: nothing is drawn.
    const auto before = viewer.getWaveformImage().createCopy();
    // With 1037 samples for 1038 columns, integer division gives 0 samples per column. The drawn
    // position was already 0, so the unchanged image is the stronger check.
    publish (stutter (*p), columns - 1, 7);
    viewer.timerCallback();
    EXPECT_EQ (viewer.getDrawnPosition(), 0);
    EXPECT_FALSE (differ (before, viewer.getWaveformImage()));
}

TEST_F (StutterUITest, GridRowsNeedCellsWiderThanFourPixels)
{
    auto p = prepared (stutterType);
    auto& s = stutter (*p);
    auto ui = openEditor<StutterUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& viewer = ui->measureViewer;
    viewer.stopTimer();
    const int bar = 88200;
    // Converts cell widths in pixels to the samples the processor publishes: 88200 / 692 is about
    // 127.5, so a 6 pixel cell is about 765 samples.
    const float samplesPerPixel = (float)bar / (float)viewer.getWidth();
    publish (s, bar, 0);
    s.shownRateTarget = 0.0f; // no grain rectangle
    // A length of zero draws no row, which makes this picture the reference for both grid rows.
    s.shownWinLength = 0.0f;
    s.shownRelGrainLength = 0.0f;
    const auto bare = paintOf (viewer);

    struct Case
    {
        float windowCell, grainCell;
        bool windowRow, grainRow;
        const char* name;
    };
    const Case cases[] = {
        {3.5f, 3.5f, false, false, "cells of 3.5 pixels"},
        {3.99f, 0.0f, false, false, "a window cell just under 4 pixels"},
        {6.0f, 0.0f, true, false, "window cells of 6 pixels"},
        {0.0f, 6.0f, false, true, "grain cells of 6 pixels"},
    };
    for (const auto& c : cases)
    {
        s.shownWinLength = c.windowCell * samplesPerPixel;
        s.shownRelGrainLength = c.grainCell * samplesPerPixel;
        const auto image = paintOf (viewer);
        // Both bands are checked in every case, so a window row that spilled into the grain band,
        // or the reverse, would fail too.
        EXPECT_EQ (rowsDiffer (bare, image, 2, 12), c.windowRow) << c.name << ": window row";
        EXPECT_EQ (rowsDiffer (bare, image, 14, 19), c.grainRow) << c.name << ": grain row";
    }
}

TEST_F (StutterUITest, ThePadHoldsTheEffectOnAndAsksForTheGrainUnderThePointer)
{
    auto p = prepared (stutterType);
    auto ui = openEditor<StutterUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& pad = ui->measureViewer;
    auto* enabled = p->getControlParameter (P::enabledIndex);
    auto* position = p->getControlParameter (P::grainPositionIndex);
    auto* length = p->getControlParameter (P::grainLengthIndex);
    enabled->setValue (0.0f);
    position->updateValue (0.5f, false, 0.0);

    // The pad has to behave the same whether Live is on or off, so both passes share their
    // expectations.
    for (const bool live : {false, true})
    {
        const auto name = juce::String ("Live ") + (live ? "on" : "off");
        p->liveParam.setValue (live ? 1.0f : 0.0f);
        const juce::Point<int> corner (0, 0);
        // Horizontal position sets the grain position and height sets the length, with the top as
        // the longest, so the corner gives 0 and 1.
        pad.mouseDown (widgettest::mouseAt (pad, corner, corner));
        EXPECT_EQ (enabled->getValue(), 1.0f) << name;
        EXPECT_EQ (p->enabledParam.getValue(), 1.0f) << name;
        EXPECT_TRUE (position->getParamObject()->isGestureOn()) << name;
        EXPECT_TRUE (length->getParamObject()->isGestureOn()) << name;
        EXPECT_NEAR (position->getValue(), 0.0f, 1e-6f) << name << ": a grain at the bar start";
        EXPECT_NEAR (length->getValue(), 1.0f, 1e-6f) << name << ": the longest grain";

        // Twice the width would give a position of 2 without the clamp. Half the height is rounded
        // to a whole pixel, hence the wider tolerance on the length: 58 of 117 gives 0.504.
        const juce::Point<int> outside (pad.getWidth() * 2, pad.getHeight() / 2);
        pad.mouseDrag (widgettest::mouseAt (pad, outside, corner));
        EXPECT_NEAR (position->getValue(), 1.0f, 1e-6f) << name << ": the drag is clamped";
        EXPECT_NEAR (length->getValue(), 0.5f, 0.01f) << name;

        pad.mouseUp (widgettest::mouseAt (pad, outside, corner));
        EXPECT_EQ (enabled->getValue(), 0.0f) << name;
        EXPECT_EQ (p->enabledParam.getValue(), 0.0f) << name;
        EXPECT_FALSE (position->getParamObject()->isGestureOn()) << name;
        EXPECT_FALSE (length->getParamObject()->isGestureOn()) << name;
        // Moves the position off 0 and 1, so the next pass's press has to change it again.
        position->updateValue (0.5f, false, 0.0);
    }
}

TEST_F (StutterUITest, SwitchesStartOffAndWriteTheFlags)
{
    auto p = prepared (stutterType);
    auto& s = stutter (*p);
    // Both flags are on before the editor exists, so buttons that show off can't have taken their
    // state from them.
    s.setGate (true);
    s.setDynamics (true);
    auto ui = openEditor<StutterUI> (*p);
    ASSERT_NE (ui, nullptr);
    EXPECT_FALSE (ui->gateButton.getToggleState()) << "a new editor shows Gate off";
    EXPECT_FALSE (ui->dynamicsButton.getToggleState()) << "a new editor shows Dynamics off";

    struct Case
    {
        juce::Button* button;
        std::function<bool()> flag;
        const char* name;
    };
    const Case cases[] = {
        {&ui->gateButton, [&] { return s.getGate(); }, "Gate"},
        {&ui->dynamicsButton, [&] { return s.getDynamics(); }, "Dynamics"},
    };
    for (const auto& c : cases)
    {
        // triggerClick only posts a message, so the loop must run before the button state or the
        // flag can be read.
        c.button->triggerClick();
        runMessageLoop (20);
        EXPECT_TRUE (c.button->getToggleState()) << c.name;
        EXPECT_TRUE (c.flag()) << c.name << " on";
        c.button->triggerClick();
        runMessageLoop (20);
        // The flag was set before the editor opened, so this fall to false is the clearest sign
        // that a click writes it.
        EXPECT_FALSE (c.flag()) << c.name << " off";
    }
}

TEST_F (StutterUITest, PaintsWhileBlocksRunThroughATempoHalvingAllocationFree)
{
    auto p = prepared (stutterType);
    auto ui = openEditor<StutterUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& viewer = ui->measureViewer;
    viewer.stopTimer();
    // A JUCE image shares its pixels when copied by value; without createCopy this would change
    // along with the viewer's image.
    const auto blank = viewer.getWaveformImage().createCopy();
    {
        GuardedAudioThread audio (*p);
        double ppq = 0.0;
        for (int tick = 0; tick < 24; ++tick)
        {
            // The tempo halves at tick 12, at beat 3.6, inside the first bar. The position passes
            // beat 4 at tick 14, so a bar wrap follows at the new tempo.
            const double bpm = tick < 12 ? 120.0 : 60.0;
            clock.setTransport (bpm, 4, ppq, true);
            ppq += 0.3;
            // Lets blocks run with the new transport before the viewer reads what they published.
            audio.waitForBlocks (3);
            viewer.timerCallback();
            ui->repaint();
        }
        const auto image = saveSnapshot (*ui, "stutter_editor");
        EXPECT_TRUE (hasContent (image));
    }
    // Four beats at 60 BPM last 4 seconds, which is 176400 samples at 44100 Hz, twice the bar at
    // 120 BPM.
    EXPECT_EQ (stutter (*p).shownBarLength.load(), 176400) << "a bar at 60 BPM";
    EXPECT_TRUE (differ (blank, viewer.getWaveformImage())) << "the recorded bar was drawn";
}
