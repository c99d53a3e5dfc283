/*
 * Checks the layout of the LFO editor and that audio blocks run without allocating between its
 * repaints. The graph and the sliders have to be bound to the processor's own parameters, which is
 * tested by comparing pointers.
 */
#include "modulation_processors/LFOUI.h"

#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "style/Style.h"

#include <memory>

using namespace gltest;

namespace
{
class LFOUITest : public ProcessorTest
{
protected:
    LFOUITest() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    // Clears the default while sheet still exists, because members are destroyed after this body.
    ~LFOUITest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    StyleSheet sheet;
};
} // namespace

TEST_F (LFOUITest, GraphAboveSevenSliders)
{
    WaveGenProcessor lfo;
    std::unique_ptr<juce::AudioProcessorEditor> editor (lfo.createEditor());
    // The cast gives null if createEditor returns a wrapper around the interface.
    auto* ui = dynamic_cast<LFOUI*> (editor.get());
    ASSERT_NE (ui, nullptr) << "the editor is not wrapped in a frame";
    EXPECT_EQ (ui->getWidth(), 300);
    EXPECT_EQ (ui->getHeight(), 200);
    EXPECT_EQ (ui->graph.getBounds(), juce::Rectangle<int> (0, 5, 300, 100));
    EXPECT_EQ (ui->graph.horizontalParam, lfo.getControlParameter (WaveGenProcessor::freqIndex));
    EXPECT_EQ (ui->graph.verticalParam, lfo.getControlParameter (WaveGenProcessor::ampIndex));
    ASSERT_EQ (ui->sliders.size(), 7);
    // Positions are k * 300 / 7 truncated, such as 2 * 300 / 7 = 85, and widths are 300 / 7 = 42.
    // Rounding each position separately keeps the error from adding up, at the price of one-pixel
    // gaps.
    const int xs[] = {0, 42, 85, 128, 171, 214, 257};
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ (ui->sliders[k]->getBounds(), juce::Rectangle<int> (xs[k], 100, 42, 100)) << "slider " << k;
        EXPECT_EQ (ui->sliders[k]->param, lfo.getControlParameter (k)) << "slider " << k;
    }
}

TEST_F (LFOUITest, BlocksStayAllocationFreeWhileTheEditorPaints)
{
    WaveGenProcessor lfo;
    ProcessorEnvironment::prepare (lfo);
    std::unique_ptr<juce::Component> ui (lfo.createNativeUI());
    ASSERT_NE (dynamic_cast<LFOUI*> (ui.get()), nullptr);
    juce::AudioBuffer<float> b (2, blockSize);
    // Blocks and repaints take turns, so later blocks meet whatever state painting has left
    // behind.
    for (int round = 0; round < 4; ++round)
    {
        runGuardedBlocks (lfo, b, 8);
        ui->createComponentSnapshot (ui->getLocalBounds());
    }
    saveSnapshot (*ui, "lfo_editor");
}
