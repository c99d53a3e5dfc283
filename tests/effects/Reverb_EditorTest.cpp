#include "effects/Reverb_Editor.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using Reverb_EditorTest = EditorTest;
using R = juce::Rectangle<int>;
using P = ReverbProcessor;

} // namespace

TEST_F (Reverb_EditorTest, KnobGridFilterEditorAndMixStripFollowTheSize)
{
    auto p = prepared (reverbType);
    auto ui = openEditor<Reverb_Editor> (*p);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), 5) << "Freeze has no control";
    ASSERT_NE (ui->filterEditor, nullptr);
    EXPECT_TRUE (ui->filterEditor->embeddedLayout);
    EXPECT_EQ (ui->getBounds().getWidth(), 400);
    EXPECT_EQ (ui->getBounds().getHeight(), 200);

    struct Case
    {
        int w, h;
        int s;
        R filter, mix;
    };
    for (const auto& c : {Case{400, 200, 100, R (204, 0, 168, 200), R (376, 0, 20, 200)},
                          Case{500, 151, 75, R (154, 0, 318, 151), R (476, 0, 20, 151)}})
    {
        ui->setSize (c.w, c.h);
        const auto name = juce::String (c.w) + " x " + juce::String (c.h);
        const int s = c.s;
        EXPECT_EQ (ui->sliders[P::sizeIndex]->getBounds(), R (0, 0, s, s)) << name << ": Size";
        EXPECT_EQ (ui->sliders[P::dampingIndex]->getBounds(), R (s, 0, s, s)) << name << ": Damping";
        EXPECT_EQ (ui->sliders[P::widthIndex]->getBounds(), R (0, s, s, s)) << name << ": Width";
        EXPECT_EQ (ui->sliders[P::preDelayIndex]->getBounds(), R (s, s, s, s)) << name << ": PreDelay";
        EXPECT_EQ (ui->filterEditor->getBounds(), c.filter) << name << ": filter editor";
        EXPECT_EQ (ui->sliders[P::mixIndex]->getBounds(), c.mix) << name << ": Mix";
    }

    const char* names[] = {"Mix", "PreDelay", "Size", "Damping", "Width"};
    for (int i = 0; i < ui->sliders.size(); ++i)
        EXPECT_EQ (ui->sliders[i]->getName(), names[i]);
    EXPECT_EQ (ui->filterEditor->chart->frequencyParam,
               dynamic_cast<P&> (*p).filter.getControlParameter (AutoFilterProcessor::freqIndex))
        << "the filter editor edits the wet path's filter";
}

TEST_F (Reverb_EditorTest, PaintsWhileBlocksRunAllocationFree)
{
    auto p = prepared (reverbType);
    p->enabledParam.setPlainValue (1.0f);
    GuardedAudioThread audio (*p);
    auto ui = openEditor<Reverb_Editor> (*p);
    ASSERT_NE (ui, nullptr);
    audio.waitForBlocks (30);
    const auto image = saveSnapshot (*ui, "reverb_editor");
    EXPECT_TRUE (hasContent (image));
}
