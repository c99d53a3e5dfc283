/*
 * Checks the editor of the envelope-driven filter effect and its level graph, which also serves as
 * a threshold control. Layout and gesture tests use a plain processor, while the allocation test
 * keeps an audio thread running as the editor is opened, edited and painted. Level and envelope
 * values travel through two queues in the follower, from which the graph copies them into its ring
 * histories. Tests fill these queues directly to control what the graph holds.
 */
#include "effects/RodUdiUI.h"

#include "support/EditorHarness.h"

#include <limits>
#include <memory>
#include <vector>

using namespace gltest;

namespace
{
using RodUdiUITest = EditorTest;
using R = juce::Rectangle<int>;
using P = RodUdiProcessor;
} // namespace

TEST_F (RodUdiUITest, LayoutAtItsBuiltSize)
{
    P p;
    std::unique_ptr<juce::Component> editor (p.createNativeUI());
    auto* ui = dynamic_cast<RodUdiUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), 20);
    const auto s = [ui] (int i) { return ui->sliders[i]->getBounds(); };

    struct Case
    {
        R actual, expected;
        const char* name;
    };
    // The columns are 148, 66, 159 and 15 wide with gaps of 4, so the last ends at 385 + 15 = 400.
    // Five depth knobs, each 50 high, fill the height of 250, and four envelope sliders of 37 make
    // up the 148.
    const Case cases[] = {
        {ui->envelopeGraph.getBounds(), R (15, 0, 133, 166), "history"},
        {s (P::thresholdIndex), R (0, 0, 15, 166), "Threshold"},
        {s (P::mixModIndex), R (152, 0, 66, 50), "first depth"},
        {s (P::lfoAmpModIndex), R (152, 200, 66, 50), "last depth"},
        {ui->modeButton.getBounds(), R (0, 170, 148, 15), "mode"},
        {ui->adsrGraph->getBounds(), R (0, 185, 148, 50), "envelope"},
        {s (P::attackIndex), R (0, 235, 37, 15), "A"},
        {s (P::decayIndex), R (37, 235, 37, 15), "D"},
        {s (P::sustainIndex), R (74, 235, 37, 15), "S"},
        {s (P::releaseIndex), R (111, 235, 37, 15), "R"},
        {s (P::resIndex), R (222, 0, 15, 151), "Res"},
        {ui->filterChart->getBounds(), R (237, 0, 144, 151), "chart"},
        {s (P::baseIndex), R (237, 151, 144, 15), "Base"},
        {ui->lfoGraph->getBounds(), R (237, 170, 144, 50), "wave view"},
        {s (P::lfoFreqIndex), R (237, 220, 144, 15), "LFO Freq"},
        {s (P::lfoAmpIndex), R (222, 170, 15, 50), "LFO Amp"},
        {s (P::lfoWarpIndex), R (237, 235, 72, 15), "Skew"},
        {s (P::lfoPhaseIndex), R (309, 235, 72, 15), "Phase"},
        {s (P::mixIndex), R (385, 0, 15, 250), "Mix"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.name;
    for (int unplaced : {P::modeIndex, P::attackSlopeIndex, P::releaseSlopeIndex})
        EXPECT_EQ (s (unplaced).getWidth(), 0) << "slider " << unplaced;
    EXPECT_EQ (ui->sliders[P::attackIndex]->getName(), "A");
    EXPECT_TRUE (ui->sliders[P::mixModIndex]->forceKnob);
    // The chart is bound to the effect's own parameters, so dragging in it edits the effect's Base
    // and Res.
    EXPECT_EQ (ui->filterChart->frequencyParam, p.getControlParameter (P::baseIndex));
    EXPECT_EQ (ui->filterChart->resonanceParam, p.getControlParameter (P::resIndex));
}

TEST_F (RodUdiUITest, ThresholdFollowsThePressInOneGesture)
{
    P p;
    widgettest::HostListener host;
    p.addListener (&host);
    EnvGraphWithThreshold graph (&p.follower, p.getControlParameter (P::thresholdIndex));
    graph.setSize (133, 166);
    struct Case
    {
        int y;
        float db;
        const char* name;
    };
    // The scale is not even: half height gives -40 dB, where an even scale from -6 to -100 would
    // give -53. Positions beyond an edge hold the value at that edge.
    const Case cases[] = {
        {0, -6.0f, "top"},
        {83, -40.0f, "half height"},
        {166, -100.0f, "bottom"},
        {-20, -6.0f, "above the top"},
        {400, -100.0f, "below the bottom"},
    };
    const juce::Point<int> start (50, cases[0].y);
    graph.mouseDown (widgettest::mouseAt (graph, start, start));
    for (const auto& c : cases)
    {
        graph.mouseDrag (widgettest::mouseAt (graph, {50, c.y}, start));
        EXPECT_NEAR (plain (p, P::thresholdIndex), c.db, 0.5f) << c.name;
    }
    graph.mouseUp (widgettest::mouseAt (graph, {50, 0}, start));
    // The press, five drags and release must reach the host as one gesture, with a single begin
    // and end.
    EXPECT_EQ (host.begins.load(), 1);
    EXPECT_EQ (host.ends.load(), 1);
    // The listener is destroyed before the processor, which would otherwise be left holding a
    // pointer to it.
    p.removeListener (&host);
}

TEST_F (RodUdiUITest, HistoriesKeepTheNewestEntries)
{
    P p;
    EnvGraphWithThreshold graph (&p.follower, p.getControlParameter (P::thresholdIndex));
    struct Case
    {
        int written;
        const char* name;
    };
    // Values are a running count over all three writes, reaching 120, 570 and 571, so an entry's
    // value tells its age.
    int next = 0;
    for (const auto& c :
         {Case{120, "fewer than the ring holds"}, Case{450, "more than the ring holds"}, Case{1, "one more"}})
    {
        std::vector<float> values;
        for (int i = 0; i < c.written; ++i)
            values.push_back ((float)next++);
        ASSERT_EQ (p.follower.levelQueue.write (values.data(), c.written), c.written) << c.name;
        ASSERT_EQ (p.follower.envelopeQueue.write (values.data(), c.written), c.written) << c.name;
        graph.readQueues();
        const int N = graph.historyLength;
        const int oldest = juce::jmax (0, next - N);
        for (int i = 0; i < juce::jmin (N, next); ++i)
        {
            // The write index is the slot after the newest entry, and adding N keeps the sum from
            // going negative. With 120 entries and the index at 120, i = 0 gives N % N = 0. Once
            // the ring is full, the oldest entry sits at the write index itself. Both histories
            // are read with this one index, so they must advance together.
            const int k = (graph.levelWriteIndex + N - juce::jmin (N, next) + i) % N;
            ASSERT_EQ (graph.levelHistory[k], (float)(oldest + i)) << c.name << ", entry " << i;
            ASSERT_EQ (graph.envelopeHistory[k], (float)(oldest + i)) << c.name << ", entry " << i;
        }
    }
}

TEST_F (RodUdiUITest, BlocksAllocateNothingWhileTheEditorPaintsAndEdits)
{
    auto p = prepared (rodUdiType);
    ASSERT_NE (p, nullptr);
    auto& rodUdi = dynamic_cast<P&> (*p);
    GuardedAudioThread audio (*p);
    // Declared after the audio thread, so the editor is both opened and destroyed while blocks are
    // running.
    std::unique_ptr<juce::Component> editor (p->createNativeUI());
    auto* ui = dynamic_cast<RodUdiUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    audio.waitForBlocks (20);

    auto& chart = *ui->filterChart;
    const float baseBefore = plain (*p, P::baseIndex);
    chart.mouseDown (widgettest::mouseAt (chart, {10, 75}, {10, 75}));
    chart.mouseDrag (widgettest::mouseAt (chart, {140, 75}, {10, 75}));
    chart.mouseUp (widgettest::mouseAt (chart, {140, 75}, {10, 75}));
    EXPECT_NE (plain (*p, P::baseIndex), baseBefore) << "the chart moves RodUdi's Base";

    // The box counts from 0 and the filter types from 1, so index 1 selects type 2. Calling the
    // listener directly avoids waiting for the message loop.
    chart.iconBox.selectedIndex = 1;
    chart.changeListenerCallback (&chart.iconBox);
    EXPECT_EQ (rodUdi.filter.filterType.load(), 2);
    audio.waitForBlocks (20);
    // The argument is a frequency divided by the sample rate, so this is the gain at 50 Hz, which
    // a high-pass holds down.
    EXPECT_LT (std::abs (rodUdi.filter.getDesign()->response (50.0 / rate)), 0.1)
        << "the copy is the high-pass";
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "rodudi_editor")));
}

TEST_F (RodUdiUITest, ValuesThatAreNotFiniteStillPaint)
{
    P p;
    EnvGraphWithThreshold graph (&p.follower, p.getControlParameter (P::thresholdIndex));
    graph.setSize (133, 166);
    // The values that are not finite stand between two ordinary levels, so the drawn history has
    // to pass through them.
    const float values[] = {-20.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            -3.0f};
    p.follower.levelQueue.write (values, 5);
    p.follower.envelopeQueue.write (values, 5);
    const auto image = graph.createComponentSnapshot (graph.getLocalBounds());
    EXPECT_TRUE (hasContent (image)) << "the history is drawn, the values that are not finite at the floor";
}
