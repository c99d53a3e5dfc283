/*
 * Checks the equaliser's editor, a spectrum view above a row of four band sliders, first at its
 * built size and then at sizes that do not divide evenly. It also ties each slider to its
 * processor parameter, and paints the editor while blocks run on the audio side.
 */
#include "effects/MultiBandEQ_UI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using MultiBandEQ_UITest = EditorTest;
using P = MultiBandEQProcessor;
} // namespace

TEST_F (MultiBandEQ_UITest, ViewOverFourBandSlidersInEveryProportion)
{
    P p;
    // The caller owns the returned component. The cast pointer below only observes it, and the
    // processor, declared earlier, outlives both.
    std::unique_ptr<juce::Component> editor (p.createNativeUI());
    auto* ui = dynamic_cast<MultiBandEQ_UI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getName(), "Three Band EQ");
    EXPECT_EQ (ui->spectrumView->getBounds(), juce::Rectangle<int> (0, 0, 350, 60)) << "built size";
    // A quarter of 350 is 87.5, which rounds to 88. The second slider starts there and ends at
    // 175, so it is 87 wide.
    EXPECT_EQ (ui->lowSlider.getBounds(), juce::Rectangle<int> (0, 60, 88, 40)) << "built size";
    EXPECT_EQ (ui->midSlider.getBounds(), juce::Rectangle<int> (88, 60, 87, 40))
        << "ends where the next begins";

    BW_Slider* const row[] = {&ui->lowSlider, &ui->midSlider, &ui->midHighSlider, &ui->highSlider};
    const int indexes[] = {P::lowIndex, P::midIndex, P::midHighIndex, P::highIndex};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (row[k]->param, p.getControlParameter (indexes[k])) << "slider " << k;

    for (const auto size :
         {juce::Point<int> (350, 100), juce::Point<int> (401, 77), juce::Point<int> (1000, 333)})
    {
        ui->setSize (size.x, size.y);
        const int W = size.x, H = size.y;
        const auto name = juce::String (W) + " x " + juce::String (H);
        EXPECT_EQ (ui->spectrumView->getBounds(), juce::Rectangle<int> (0, 0, W, juce::roundToInt (0.6 * H)))
            << name;
        // The left and right edges are rounded, not the widths, so neighbours meet without gaps or
        // overlaps. At 401 x 77 the first slider spans 0 to 100 and the last 301 to 401; the view
        // takes 46 rows and the sliders 31, together 77.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (row[k]->getBounds(), juce::Rectangle<int>::leftTopRightBottom (
                                                juce::roundToInt (0.25 * k * W), juce::roundToInt (0.6 * H),
                                                juce::roundToInt (0.25 * (k + 1) * W),
                                                juce::roundToInt (0.6 * H) + juce::roundToInt (0.4 * H)))
                << name << ", slider " << k;
    }
}

TEST_F (MultiBandEQ_UITest, BlocksAllocateNothingWhileTheEditorPaints)
{
    auto p = prepared (multiBandEQType);
    ASSERT_NE (p, nullptr);
    GuardedAudioThread audio (*p);
    std::unique_ptr<juce::Component> ui (p->createNativeUI());
    for (int round = 0; round < 3; ++round)
    {
        audio.waitForBlocks (5);
        ui->createComponentSnapshot (ui->getLocalBounds());
    }
    // Moves a band while blocks are running, then waits so that the change has been processed
    // before the last picture.
    setPlain (*p, P::lowIndex, 6.0f);
    audio.waitForBlocks (5);
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "multibandeq_editor")));
}
