/*
 * Checks the tremolo editor from three sides: where it places its controls, what a drag on the
 * wave view does to the parameters, and whether the wave view redraws while audio runs. The first
 * two need no audio; the drag goes in as mouse events and is read back from the processor's
 * parameters. The last starts the audio thread before opening the editor and compares two
 * snapshots taken some blocks apart.
 */
#include "effects/TremoloUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using TremoloUITest = EditorTest;
using R = juce::Rectangle<int>;
using P = TremoloProcessor;

} // namespace

TEST_F (TremoloUITest, LayoutFollowsTheSize)
{
    auto p = prepared (tremoloType);
    auto ui = openEditor<TremoloUI> (*p);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), 4);
    EXPECT_FALSE (ui->getWantsKeyboardFocus());

    struct Case
    {
        int w, h;
        R warp, mix, depth, wave, freq;
    };
    // Warp and Mix share the top row, each half the width, rounded down, less 25: 401 gives 200 -
    // 25 = 175, with Mix starting at 200 + 25. The wave view takes the height less 45, leaving 25
    // above and 20 below for Freq. Depth stands to its left at the same height.
    const Case cases[] = {
        {250, 150, R (20, 0, 100, 20), R (150, 0, 100, 20), R (0, 25, 20, 105), R (20, 25, 225, 105),
         R (20, 130, 225, 20)},
        {401, 300, R (20, 0, 175, 20), R (225, 0, 175, 20), R (0, 25, 20, 255), R (20, 25, 376, 255),
         R (20, 280, 376, 20)},
    };
    // Checked before the loop, because setSize would hide a wrong opening size.
    EXPECT_EQ (ui->getBounds().getWidth(), 250);
    EXPECT_EQ (ui->getBounds().getHeight(), 150);
    for (const auto& c : cases)
    {
        ui->setSize (c.w, c.h);
        const auto name = juce::String (c.w) + " x " + juce::String (c.h);
        EXPECT_EQ (ui->sliders[P::warpIndex]->getBounds(), c.warp) << name << ": Warp";
        EXPECT_EQ (ui->sliders[P::mixIndex]->getBounds(), c.mix) << name << ": Mix";
        EXPECT_EQ (ui->sliders[P::depthIndex]->getBounds(), c.depth) << name << ": Depth";
        EXPECT_EQ (ui->waveGraph.getBounds(), c.wave) << name << ": wave view";
        EXPECT_EQ (ui->sliders[P::freqIndex]->getBounds(), c.freq) << name << ": Freq";
    }
}

TEST_F (TremoloUITest, TheWaveViewSetsFreqAndDepthThroughTheLfosValues)
{
    auto p = prepared (tremoloType);
    auto ui = openEditor<TremoloUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& pad = ui->waveGraph;
    auto* freq = p->getControlParameter (P::freqIndex);
    auto* depth = p->getControlParameter (P::depthIndex);

    // Freq rises from left to right and depth from bottom to top. On a view of 225 x 105 the end
    // point is (112, 26), giving about 0.498 for Freq and 75.2 % for Depth; the tolerances absorb
    // this rounding to whole pixels.
    const juce::Point<int> start (0, 0), end (pad.getWidth() / 2, pad.getHeight() / 4);
    pad.mouseDown (widgettest::mouseAt (pad, start, start));
    EXPECT_TRUE (depth->getParamObject()->isGestureOn()) << "the drag is one gesture on the shared values";
    EXPECT_TRUE (freq->getParamObject()->isGestureOn());
    pad.mouseDrag (widgettest::mouseAt (pad, end, start));
    pad.mouseUp (widgettest::mouseAt (pad, end, start));
    // The gesture has to end with the release, or the parameter would stay marked as being held.
    EXPECT_FALSE (depth->getParamObject()->isGestureOn());

    EXPECT_NEAR (freq->getValue(), 0.5f, 0.01f);
    EXPECT_NEAR (plain (*p, P::depthIndex), 75.0f, 1.0f) << "a quarter down is 75 %";
}

TEST_F (TremoloUITest, PaintsTheLfoWhileBlocksRunAllocationFree)
{
    auto p = prepared (tremoloType);
    // Full depth gives the LFO its widest swing, so movement in the trace is easier to tell apart.
    setPlain (*p, P::depthIndex, 100.0f);
    GuardedAudioThread audio (*p);
    auto ui = openEditor<TremoloUI> (*p);
    ASSERT_NE (ui, nullptr);
    audio.waitForBlocks (20);
    // The snapshot is a separate image painted at this moment, so later repaints of the view leave
    // it as it is.
    const auto waveBefore = ui->waveGraph.createComponentSnapshot (ui->waveGraph.getLocalBounds());
    // The trace needs further blocks to move on; with none in between, the two snapshots could be
    // equal.
    audio.waitForBlocks (40);
    const auto image = saveSnapshot (*ui, "tremolo_editor");
    EXPECT_TRUE (hasContent (image));
    EXPECT_TRUE (differ (waveBefore, ui->waveGraph.createComponentSnapshot (ui->waveGraph.getLocalBounds())))
        << "the trace moves on";
}
