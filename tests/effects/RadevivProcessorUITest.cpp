#include "effects/RadevivProcessorUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using RadevivProcessorUITest = EditorTest;
using R = juce::Rectangle<int>;
using P = RadevivProcessor;

} // namespace

TEST_F (RadevivProcessorUITest, TheEqualiserFillsTheLeftAndTheColumnTheRight)
{
    auto p = prepared (radevivType);
    auto ui = openEditor<RadevivProcessorUI> (*p);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), P::numParameters);
    ASSERT_NE (ui->equaliserEditor, nullptr);
    EXPECT_EQ (ui->getBounds(), R (0, 0, 670, 280));

    struct Case
    {
        int w, h;
        R equaliser, limiter, filter, q, mix;
    };
    const Case cases[] = {
        {670, 280, R (0, 4, 612, 276), R (616, 4, 50, 22), R (616, 26, 50, 22), R (616, 52, 50, 110),
         R (616, 166, 50, 110)},
        {800, 400, R (0, 4, 742, 396), R (746, 4, 50, 22), R (746, 26, 50, 22), R (746, 52, 50, 170),
         R (746, 226, 50, 170)},
    };
    for (const auto& c : cases)
    {
        ui->setSize (c.w, c.h);
        const auto name = juce::String (c.w) + " x " + juce::String (c.h);
        EXPECT_EQ (ui->equaliserEditor->getBounds(), c.equaliser) << name << ": equaliser";
        EXPECT_EQ (ui->limiterButton.getBounds(), c.limiter) << name << ": Use Limiter";
        EXPECT_EQ (ui->filterButton.getBounds(), c.filter) << name << ": Filter Mix";
        EXPECT_EQ (ui->sliders[P::qIndex]->getBounds(), c.q) << name << ": Q";
        EXPECT_EQ (ui->sliders[P::mixIndex]->getBounds(), c.mix) << name << ": Mix";
    }
    EXPECT_TRUE (ui->curveGraph->getBounds().isEmpty()) << "the curve graph gets no place";
    EXPECT_FALSE (ui->curveGraph->isVisible()) << "nor is it shown";
    for (int index = 0; index < P::numParameters; ++index)
    {
        EXPECT_TRUE (ui->sliders[index]->forceKnob) << "slider " << index;
        const bool knob = index == P::qIndex || index == P::mixIndex;
        EXPECT_EQ (ui->sliders[index]->isVisible(), knob) << "slider " << index;
        if (!knob)
        {
            EXPECT_EQ (ui->sliders[index]->getWidth(), 0) << "slider " << index << " stays unplaced";
        }
    }
}

TEST_F (RadevivProcessorUITest, PaintsWhileBlocksRunAllocationFree)
{
    auto p = prepared (radevivType);
    setPlain (*p, P::useLimiterIndex, 1.0f);
    auto ui = openEditor<RadevivProcessorUI> (*p);
    ASSERT_NE (ui, nullptr);
    {
        clock.setTransport (120.0, 4, 0.0, true);
        GuardedAudioThread audio (*p);
        for (int tick = 0; tick < 8; ++tick)
        {
            audio.waitForBlocks (3);
            ui->repaint();
        }
        EXPECT_TRUE (hasContent (saveSnapshot (*ui, "radeviv_editor")));
    }
}
