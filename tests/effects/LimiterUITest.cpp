/*
 * Checks the limiter's editor: the places, names and colours of its parts, and pictures of both
 * graph views after audio has run. The editor comes from the processor's factory method, as in the
 * program, and is then inspected through its child components. The graph gets its levels from the
 * processor's stages, so audio has to be processed before a snapshot shows curves.
 */
#include <gtest/gtest.h>

#include "effects/LimiterUI.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "style/Style.h"

using namespace gltest;

namespace
{
using L = LimiterProcessor;

class LimiterUITest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        limiter = std::make_unique<L>();
        prepare (*limiter);
    }

    // Outlives the editors, which are local to the tests and so are destroyed before the fixture's
    // members.
    std::unique_ptr<L> limiter;
};
} // namespace

TEST_F (LimiterUITest, LayoutPlacesTheGraphBehindTheStageRows)
{
    // The factory hands over ownership; made deletes the editor, and the cast pointer below merely
    // looks at it.
    std::unique_ptr<juce::Component> made (limiter->createNativeUI());
    auto* editor = dynamic_cast<LimiterUI*> (made.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds().getWidth(), 650);
    EXPECT_EQ (editor->getBounds().getHeight(), 350);
    EXPECT_EQ (editor->controls.getBounds(), juce::Rectangle<int> (433, 10, 206, 340));
    EXPECT_EQ (editor->graph.getBounds(), juce::Rectangle<int> (20, 10, 620, 330));
    // JUCE paints children from index 0 upwards, so the stage controls come out on top of the
    // graph.
    EXPECT_EQ (editor->getIndexOfChildComponent (&editor->graph), 0) << "the graph lies behind";
    EXPECT_EQ (editor->graph.button.getBounds(), juce::Rectangle<int> (5, 5, 20, 20));

    auto& sliders = editor->controls.sliders;
    ASSERT_EQ (sliders.size(), (int)L::numParameters);
    struct Case
    {
        int slider, x, y;
        const char* name;
    };
    // Panel 206 x 340: columns every 51.5 pixels, rows every 113.3, 10 and 25 in.
    const Case cases[] = {{L::compThresholdIndex, 10, 25, "first of the compressor row"},
                          {L::compReleaseIndex, 164, 25, "last column"},
                          {L::expRatioIndex, 61, 138, "expander row"},
                          {L::gateAttackIndex, 113, 251, "gate row"},
                          {L::gateReleaseIndex, 164, 251, "last slider"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ (sliders[c.slider]->getBounds(), juce::Rectangle<int> (c.x, c.y, 40, 50)) << c.name;
        EXPECT_TRUE (sliders[c.slider]->forceKnob) << c.name;
    }
    // The two gains still have sliders, which keeps slider numbers equal to parameter numbers.
    for (int i : {(int)L::pregainIndex, (int)L::postGainIndex})
    {
        EXPECT_TRUE (sliders[i]->getBounds().isEmpty()) << "slider " << i << " gets no place";
        EXPECT_EQ (sliders[i]->getName(), limiter->getControlParameter (i)->getName (64));
    }
    for (int i = L::compThresholdIndex; i <= L::gateReleaseIndex; ++i)
        EXPECT_EQ (sliders[i]->findColour (StyleSheet::lightColourId),
                   LimiterGraph::CompColours[(size_t)((i - 1) / 4)])
            << "slider " << i;
}

TEST_F (LimiterUITest, ScreenshotsOfBothViewsWhilePlaying)
{
    clock.setTransport (120.0, 4, 0.0, true);
    setPlain (*limiter, L::gateThresholdIndex, -60.0f);
    setPlain (*limiter, L::expThresholdIndex, -40.0f);
    std::unique_ptr<juce::Component> made (limiter->createNativeUI());
    auto* editor = dynamic_cast<LimiterUI*> (made.get());
    ASSERT_NE (editor, nullptr);

    // A tone struck twice a second over a quiet floor; one frame painted per 40 ms of audio, as
    // the graph's timer would.
    juce::AudioBuffer<float> input (2, (int)(4.0 * rate));
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const double hit = std::fmod (t, 0.5);
        // The envelope starts at 0.92 and has fallen to about 0.065 when the next stroke comes.
        const auto v = (float)((0.02 + 0.9 * std::exp (-6.0 * hit)) *
                               std::sin (juce::MathConstants<double>::twoPi * 220.0 * t));
        input.setSample (0, i, v);
        input.setSample (1, i, v);
    }
    const int frameSamples = (int)(0.04 * rate);
    processInBlocks (*limiter, input, blockSize,
                     [&] (juce::AudioBuffer<float>&, int start)
                     {
                         // True when the block reaches into a new frame. With frames of 1764
                         // samples and blocks of 512, the block from 1536 to 2048 goes from frame
                         // 0 to frame 1 and triggers a paint.
                         if (start / frameSamples != (start + blockSize) / frameSamples)
                             editor->graph.createComponentSnapshot (editor->graph.getLocalBounds());
                     });
    const auto scrolling = saveSnapshot (*editor, "limiter_editor");
    EXPECT_TRUE (hasContent (scrolling));

    editor->graph.button.setToggleState (true, juce::dontSendNotification);
    // Nothing is painted during this run, so the snapshot below has to take in what the stages
    // have queued.
    processInBlocks (*limiter, input);
    const auto timeGraph = saveSnapshot (*editor, "limiter_time_graph");
    EXPECT_TRUE (differ (scrolling, timeGraph));
}
