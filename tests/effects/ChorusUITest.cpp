/*
 * Tests the chorus editor: its fixed layout, and the strip of markers that turns the delay
 * published by the audio side into x positions. The markers come from atomics in the processor, so
 * tests either run blocks until those values settle or write one directly, and then compare
 * markerPositions() with pixels of a snapshot. The last test leaves everything to the editor's
 * timer and checks that it repaints the strip on the message thread while another thread
 * processes.
 */
#include "effects/ChorusUI.h"

#include "support/EditorHarness.h"
#include "support/RepaintRecorder.h"

#include <cmath>
#include <memory>
#include <set>

using namespace gltest;

namespace
{
using ChorusUITest = EditorTest;
using R = juce::Rectangle<int>;
using P = ChorusProcessor;

/** The x of the first column of image's row y that has colour, -1 without one. */
int columnOf (const juce::Image& image, int y, juce::Colour colour)
{
    // Needs an exact colour match, so a blended pixel at a soft edge does not count.
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y) == colour)
            return x;
    return -1;
}
} // namespace

TEST_F (ChorusUITest, OpensAt250By150WithTheWaveViewOverFourKnobs)
{
    auto p = prepared (chorusType);
    auto& chorus = dynamic_cast<P&> (*p);
    // Switched off first so that the check after opening can only pass if the editor turned it on.
    chorus.blepsOn = false;
    auto ui = openEditor<ChorusUI> (*p);
    ASSERT_NE (ui, nullptr);
    EXPECT_TRUE (chorus.blepsOn.load()) << "the editor switches the smoothing on";
    EXPECT_EQ (ui->getWidth(), 250);
    EXPECT_EQ (ui->getHeight(), 150);
    ASSERT_EQ (ui->sliders.size(), 5);

    struct Case
    {
        juce::Component* component;
        R bounds;
        const char* name;
    };
    // Each knob column is a quarter of 250 cut to 62, which leaves two pixels free on the right.
    // The knobs start at 71 and so overlap the last four rows of the wave view.
    const Case cases[] = {
        {&ui->waveGraph, R (0, 0, 250, 75), "wave view"},
        {ui->sliders[P::mixIndex], R (0, 71, 62, 71), "Mix"},
        {ui->sliders[P::freqIndex], R (62, 71, 62, 71), "Freq"},
        {ui->sliders[P::delayIndex], R (124, 71, 62, 71), "Delay"},
        {ui->sliders[P::depthIndex], R (186, 71, 62, 71), "Depth"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;
    EXPECT_EQ (ui->sliders[P::stereoIndex]->getWidth(), 0) << "Stereo is never placed";
    // The wave view edits the parameters of the LFO inside the chorus, not the chorus's own Freq
    // and Depth controls.
    EXPECT_EQ (ui->waveGraph.horizontalParam, chorus.lfo.getControlParameter (WaveGenProcessor::freqIndex));
    EXPECT_EQ (ui->waveGraph.verticalParam, chorus.lfo.getControlParameter (WaveGenProcessor::ampIndex));
}

TEST_F (ChorusUITest, MarkersShowTheMiddleTheSwingAndTheCentreDelay)
{
    auto p = prepared (chorusType);
    auto& chorus = dynamic_cast<P&> (*p);
    auto ui = openEditor<ChorusUI> (*p);
    ASSERT_NE (ui, nullptr);
    // The markers are, in order, the middle, the current swing and the centre delay; with no delay
    // the third sits on the middle.
    EXPECT_EQ (ui->markerPositions()[2], 125) << "before the first block the delay is 0";

    auto block = makeSines (2, blockSize, {440.0}, rate, 0.25f);
    runGuardedBlocks (*p, block, 30);
    // The positions are scaled by the ring's length, and the delay has to have finished its glide
    // to 1102, or the numbers below do not hold.
    ASSERT_EQ (chorus.ringLength.load(), 44100);
    ASSERT_EQ (chorus.previousDelay.load(), 1102.0);

    const auto x = ui->markerPositions();
    EXPECT_EQ (x[0], 125);
    // The exact value is 249.94, which is cut and not rounded. On the same scale a swing of 78
    // samples is 8.8 pixels, hence the limit of 9 below.
    EXPECT_EQ (x[2], 249) << "125 + 20 x 250 x 1102 / 44100";
    EXPECT_LE (std::abs (x[1] - 125), 9) << "a swing of at most 78 samples";

    const auto image = saveSnapshot (*ui, "chorus_editor");
    for (const int y : {0, ChorusUI::markerHeight - 1})
    {
        EXPECT_EQ (columnOf (image, y, juce::Colours::red), 249) << "row " << y;
        // The white middle marker covers the swing marker when both fall on column 125, and then
        // no yellow-green is found at all.
        EXPECT_EQ (columnOf (image, y, juce::Colours::yellowgreen), x[1] == 125 ? -1 : x[1]) << "row " << y;
    }
    EXPECT_EQ (image.getPixelAt (125, 5), juce::Colours::white);
    EXPECT_EQ (columnOf (image, ChorusUI::markerHeight, juce::Colours::red), -1)
        << "markers are 40 pixels tall";

    // Published values the panel cannot show stay on it, and values that are not numbers sit at
    // the middle.
    struct Case
    {
        double swing;
        int expected;
        const char* name;
    };
    // Converting 1e300 or NaN to int is undefined in C++, so such values have to be caught while
    // still floating point. The last row is ordinary: 125 - 20 x 250 x 441 / 44100 = 75.
    for (const auto& c :
         {Case{1.0e300, 250, "huge"}, Case{-1.0e300, -1, "huge negative"},
          Case{std::nan (""), 125, "not a number"}, Case{-441.0, 75, "a hundredth of the ring back"}})
    {
        // No blocks are running now, so nothing overwrites the value before it is read.
        chorus.lastLfoLeft = c.swing;
        EXPECT_EQ (ui->markerPositions()[1], c.expected) << c.name;
    }
}

TEST_F (ChorusUITest, MarkersMoveWhileBlocksRunByTheEditorsOwnTimer)
{
    auto p = prepared (chorusType);
    auto ui = openEditor<ChorusUI> (*p);
    ASSERT_NE (ui, nullptr);
    ui->setVisible (true);
    ui->waveGraph.stopTimer(); // the wave view's own repaints cover the strip too
    auto& recorder = RepaintRecorder::install (*ui);
    runMessageLoop (20);
    // Opening and showing the editor cause repaints of their own. They are let through and
    // dropped, so what is recorded later comes from the timer.
    recorder.dirty.clear();

    GuardedAudioThread audio (*p);
    std::set<int> swings;
    for (int i = 0; i < 8; ++i)
    {
        audio.waitForBlocks (15);
        swings.insert (ui->markerPositions()[1]);
    }
    // Three different positions in eight readings are enough to show movement without depending on
    // when each reading falls in the LFO's cycle.
    EXPECT_GE (swings.size(), 3u) << "the yellow-green marker follows the LFO";
    EXPECT_TRUE (recorder.dirty.containsRectangle (R (0, 0, 250, ChorusUI::markerHeight)));
    // Components may be repainted only from the message thread, so the audio thread must not have
    // triggered any.
    EXPECT_EQ (recorder.offMessageThread.load(), 0);
}
