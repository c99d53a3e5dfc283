/*
 * Drives the equaliser's editor with synthetic mouse events and reads the outcome back from the
 * processor's parameters and from a host listener. The tests cover the layout, the mapping from
 * pointer position to band and gain, the begin and end of host gestures during a stroke, and
 * painting and editing while an audio thread processes blocks. Declaration order matters
 * throughout, because an editor must be destroyed before the processor it refers to.
 */
#include "effects/GraphicEQUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using GraphicEQUITest = EditorTest;
using P = GraphicEQProcessor;

float bandDb (P& p, int band)
{
    return plain (p, P::bandIndex + band);
}
} // namespace

TEST_F (GraphicEQUITest, BarsSideBySideMixAndQUnplaced)
{
    P p;
    std::unique_ptr<juce::Component> editor (p.createNativeUI());
    auto* ui = dynamic_cast<GraphicEQUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), 33);
    EXPECT_EQ (ui->getWidth(), 450);
    EXPECT_EQ (ui->getHeight(), 150);
    // A margin of 4 pixels on each side: 450 - 8 = 442 and 150 - 8 = 142.
    EXPECT_EQ (ui->spectrumView->getBounds(), juce::Rectangle<int> (4, 4, 442, 142));
    EXPECT_EQ (ui->spectrumView->trailFade, 0.0f);
    // The step stays fractional, about 14.26, and only the final position is truncated, so
    // rounding does not add up across the bands. Band 15 starts at (int) 217.87 = 217 and band 30
    // at (int) 431.74 = 431, both 14 wide.
    const float step = 442.0f / 31.0f;
    for (int d : {0, 15, 30})
        EXPECT_EQ (ui->sliders[d + 2]->getBounds(),
                   juce::Rectangle<int> ((int)(step * d + 4), 4, (int)step, 142))
            << "band " << d;
    for (int hidden : {P::mixIndex, P::qIndex})
    {
        EXPECT_TRUE (ui->sliders[hidden]->getBounds().isEmpty()) << "slider " << hidden;
        EXPECT_FALSE (ui->sliders[hidden]->isVisible()) << "slider " << hidden;
    }
}

TEST_F (GraphicEQUITest, PressesSetTheBandUnderThePointer)
{
    P p;
    GraphicEQUI ui (&p);
    struct Case
    {
        juce::Point<int> at;
        int band;
        float db;
        const char* name;
    };
    // Band is (x - 4) / 442 * 31, so x = 225 gives 15.5, band 15. Height is measured the same way:
    // y = 75 is 71 / 142, exactly half, which is 0 dB. Points outside the bars are clamped to the
    // nearest band and gain.
    const Case cases[] = {
        {{0, 75}, 0, 0.0f, "far left, half way: 0 dB"},
        {{449, -30}, 30, 20.0f, "far right, above the top"},
        {{225, 400}, 15, -100.0f, "middle, below the bottom"},
        {{5, 0}, 0, 20.0f, "first band at the top edge"},
    };
    for (const auto& c : cases)
    {
        ui.mouseDown (widgettest::mouseAt (ui, c.at, c.at));
        ui.mouseUp (widgettest::mouseAt (ui, c.at, c.at));
        EXPECT_NEAR (bandDb (p, c.band), c.db, 0.05f) << c.name;
    }

    // A press on the spectrum view, in the view's coordinates: x is taken in the editor's.
    auto& view = *ui.spectrumView;
    ui.mouseDown (widgettest::mouseAt (view, {441, 0}, {441, 0}));
    EXPECT_NEAR (bandDb (p, 30), 20.0f, 0.05f) << "a press on the spectrum view";
}

TEST_F (GraphicEQUITest, AStrokeOpensOneGesturePerBandItCrosses)
{
    P p;
    widgettest::HostListener host;
    p.addListener (&host);
    GraphicEQUI ui (&p);
    const juce::Point<int> start (10, 10);
    ui.mouseDown (widgettest::mouseAt (ui, start, start));
    // Steps of 5 pixels are narrower than a bar of about 14, so the stroke cannot jump over a
    // band.
    for (int x = 10; x <= 60; x += 5)
        ui.mouseDrag (widgettest::mouseAt (ui, {x, 10}, start));
    // 56 / 442 * 31 = 3.93, so the stroke ends in band 3 and has crossed the four bands 0 to 3.
    const int crossed = (int)((60.0f - 4.0f) / 442.0f * 31.0f) + 1;
    EXPECT_EQ (host.begins.load(), crossed);
    // Gestures stay open for the whole stroke, even for bands already left, and close together on
    // mouseUp.
    EXPECT_EQ (host.ends.load(), 0);
    ui.mouseUp (widgettest::mouseAt (ui, {60, 10}, start));
    EXPECT_EQ (host.ends.load(), crossed);
    // host is destroyed before p, so it has to be unregistered while it still exists.
    p.removeListener (&host);
}

TEST_F (GraphicEQUITest, BlocksAllocateNothingWhileTheEditorPaintsAndEdits)
{
    auto p = prepared (graphicEQType);
    ASSERT_NE (p, nullptr);
    // Declared between p and editor, so the editor goes first, then the audio thread, and the
    // processor last.
    GuardedAudioThread audio (*p);
    std::unique_ptr<juce::Component> editor (p->createNativeUI());
    auto* ui = dynamic_cast<GraphicEQUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    const juce::Point<int> start (4, 20);
    ui->mouseDown (widgettest::mouseAt (*ui, start, start));
    for (int x = 4; x < 446; x += 7)
    {
        // The height varies from 20 to 129, inside the bars, so the gains keep changing along the
        // stroke.
        ui->mouseDrag (widgettest::mouseAt (*ui, {x, 20 + (x * 7) % 110}, start));
        // True at x = 4, 74, 144 and so on, every tenth step, which makes audio blocks run in
        // between the edits.
        if (x % 70 == 4)
            audio.waitForBlocks (1);
    }
    ui->mouseUp (widgettest::mouseAt (*ui, {445, 20}, start));
    audio.waitForBlocks (5);
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "graphiceq_editor")));
}
