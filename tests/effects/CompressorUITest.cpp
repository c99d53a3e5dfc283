/*
 * Drives the compressor's editor and its history graph headlessly and compares exact pixel bounds,
 * enabled states, ring buffer contents and paths with worked values. Most tests take a prepared
 * processor, open an editor on it, change parameters or size, and read the components directly.
 * The history test builds its graph without an editor, so it alone decides when the queues are
 * drained. Any change to the bus layout or the transport comes before the editor opens, and
 * changes that arrive as messages are awaited by running the message loop.
 */
#include "effects/CompressorUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using C = CompressorProcessor;
using R = juce::Rectangle<int>;
using CompressorUITest = EditorTest;

/** Disables the sidechain bus: stereo in and out only. */
void makeStereo (juce::AudioProcessor& p)
{
    // The layout is a copy, so the change takes effect when setBusesLayout accepts it. Input bus 1
    // is the sidechain. A failed ASSERT in this void helper returns from the helper alone, and the
    // calling test goes on.
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (p.setBusesLayout (layout));
    ASSERT_EQ (p.getTotalNumInputChannels(), 2);
}
} // namespace

TEST_F (CompressorUITest, LayoutAt600By500)
{
    auto p = prepared (compressorType);
    ASSERT_EQ (p->getTotalNumInputChannels(), 4) << "the sidechain bus is on by default";
    auto ui = openEditor<CompressorUI> (*p);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->getBounds(), R (0, 0, 600, 500));
    // One knob per parameter lets the table below index knobs by parameter, including those that
    // are given no place.
    ASSERT_EQ (ui->knobs.size(), (int)C::numParameters);

    // t = 335; knob row D = 225, A = 121, B = 308; chart and curve graph 225 x 150.
    struct Case
    {
        juce::Component* component;
        R bounds;
        const char* name;
    };
    // Neighbours share edges, so the numbers check each other: Threshold starts at A = 121 and is
    // 85 wide, which puts Ratio at 206. The strips under the knobs are inset by 4 on both sides,
    // hence Knee at 125 with width 85 - 8 = 77, and start at 225 + 90 = 315.
    const Case cases[] = {
        {&ui->historyGraph, R (60, 0, 480, 335), "history graph"},
        {&ui->sidechainButton, R (9, 466, 30, 30), "sidechain button"},
        {&ui->inputMeter, R (4, 4, 40, 458), "input meter over the sidechain button"},
        {&ui->peakButton, R (4, 333, 52, 30), "peak button"},
        {&ui->feedbackButton, R (4, 363, 52, 30), "feedback button"},
        {&ui->outputMeter, R (550, 4, 40, 242), "output meter"},
        {&ui->makeupButton, R (544, 250, 52, 20), "make-up button"},
        {&ui->softClipButton, R (544, 274, 52, 20), "soft clip button"},
        {ui->knobs[C::mixIndex], R (540, 302, 60, 60), "Mix: within the editor's right edge"},
        {ui->knobs[C::thresholdIndex], R (121, 225, 85, 90), "Threshold"},
        {ui->knobs[C::kneeIndex], R (125, 315, 77, 15), "Knee"},
        {ui->knobs[C::ratioIndex], R (206, 225, 85, 90), "Ratio"},
        {ui->knobs[C::windowIndex], R (210, 315, 77, 15), "Window"},
        {ui->knobs[C::attackIndex], R (308, 225, 85, 90), "Attack"},
        {ui->knobs[C::lookaheadIndex], R (312, 315, 77, 15), "Lookahead"},
        {ui->knobs[C::releaseIndex], R (393, 225, 85, 90), "Release"},
        {&ui->autoReleaseButton, R (401, 315, 69, 17), "auto release button"},
        {&ui->equaliserButton, R (79, 339, 20, 20), "equaliser button"},
        {ui->equaliserChart.get(), R (75, 335, 225, 150), "equaliser chart"},
        {ui->knobs[C::detectorResIndex], R (60, 335, 14, 150), "Res strip"},
        {ui->knobs[C::detectorFreqIndex], R (75, 486, 225, 14), "Freq strip"},
        {ui->curveGraph.get(), R (319, 335, 225, 150), "curve graph"},
        {&ui->thresholdStrip, R (304, 335, 14, 150), "threshold strip"},
        {&ui->ratioStrip, R (319, 486, 225, 14), "ratio strip"},
    };
    // EXPECT rather than ASSERT, so one run reports every component that is out of place.
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;
    EXPECT_TRUE (ui->sidechainButton.isVisible());
    EXPECT_EQ (ui->getIndexOfChildComponent (&ui->historyGraph), 0) << "the history lies behind";
    // JUCE keeps a component's alpha in 8 bits, so 0.5 cannot be held exactly: 127.5 / 255 lands
    // on a neighbouring step. One step of tolerance covers that.
    EXPECT_NEAR (ui->historyGraph.getAlpha(), 0.5f, 1.0f / 255.0f);
    for (int i : {(int)C::preGainIndex, (int)C::postGainIndex, (int)C::autoMakeupIndex,
                  (int)C::sidechainIndex, (int)C::autoReleaseIndex, (int)C::feedbackModeIndex,
                  (int)C::usePeakIndex, (int)C::softClipIndex, (int)C::detectorEnabledIndex})
        EXPECT_TRUE (ui->knobs[i]->getBounds().isEmpty()) << "knob " << i << " gets no place";
    for (int i : {(int)C::attackIndex, (int)C::releaseIndex, (int)C::mixIndex})
        EXPECT_TRUE (ui->knobs[i]->forceKnob) << "knob " << i;
    EXPECT_EQ (p->getControlParameter (C::ratioIndex)->valuePrefix, ":1");

    // One dimension at a time goes just below its minimum while the other stays ample, so each
    // limit is tested alone. The bounds still come from the 600 by 500 layout.
    ui->setSize (149, 400);
    EXPECT_EQ (ui->historyGraph.getBounds(), R (60, 0, 480, 335)) << "too narrow: the layout stays";
    ui->setSize (400, 99);
    EXPECT_EQ (ui->historyGraph.getBounds(), R (60, 0, 480, 335)) << "too low: the layout stays";
}

TEST_F (CompressorUITest, AStereoBusHidesTheSidechainButton)
{
    auto p = prepared (compressorType);
    // This must come before the editor opens, so that the editor is built for two input channels.
    makeStereo (*p);
    auto ui = openEditor<CompressorUI> (*p);
    ASSERT_NE (ui, nullptr);
    EXPECT_FALSE (ui->sidechainButton.isVisible());
    // Without the button the meter ends at 4 + 242 = 246, level with the output meter, instead of
    // reaching down to 462.
    EXPECT_EQ (ui->inputMeter.getBounds(), R (4, 4, 40, 242));
}

TEST_F (CompressorUITest, ReleaseAndEqualiserStripsFollowTheirSwitches)
{
    auto p = prepared (compressorType);
    auto ui = openEditor<CompressorUI> (*p);
    ASSERT_NE (ui, nullptr);
    struct Case
    {
        float autoRelease, equaliser;
        bool release, equaliserStrips;
    };
    // The four rows cover both switches in every combination. Automatic release disables the
    // Release knob, and the equaliser switch enables the Freq and Res strips. The third row
    // changes automatic release alone, which shows that the strips do not depend on it.
    for (const auto& c : {Case{1.0f, 0.0f, false, false}, Case{0.0f, 1.0f, true, true},
                          Case{1.0f, 1.0f, false, true}, Case{0.0f, 0.0f, true, false}})
    {
        setPlain (*p, C::autoReleaseIndex, c.autoRelease);
        setPlain (*p, C::detectorEnabledIndex, c.equaliser);
        // The processor's change message reaches the editor through the message loop.
        EXPECT_TRUE (runMessageLoopUntil (
            [&]
            {
                // The three states must hold together in one poll, so a knob that matches by
                // chance from the previous row does not end the wait early.
                return ui->knobs[C::releaseIndex]->isEnabled() == c.release &&
                       ui->knobs[C::detectorFreqIndex]->isEnabled() == c.equaliserStrips &&
                       ui->knobs[C::detectorResIndex]->isEnabled() == c.equaliserStrips;
            },
            2000))
            << "AutoRelease " << c.autoRelease << ", equaliser " << c.equaliser;
    }
}

TEST_F (CompressorUITest, HistoryKeepsTheNewestValuesAndADragSetsTheThreshold)
{
    auto p = prepared (compressorType);
    auto& compressor = dynamic_cast<C&> (*p);
    HistoryGraph graph (&compressor);
    graph.setSize (480, 335);
    constexpr int n = HistoryGraph::historyLength;

    struct Case
    {
        int pushed, expectedIndex;
        const char* name;
    };
    // next runs on across the rows, so each pushed value is unique and its position in the history
    // can be computed: after 400 and then 9 pushes the newest detector value is -408 / 10 = -40.8
    // dB.
    int next = 0;
    for (const auto& c : {Case{0, 0, "nothing queued"}, Case{400, 0, "more than the history holds"},
                          Case{9, 9, "a few more"}})
    {
        for (int i = 0; i < c.pushed; ++i, ++next)
        {
            // The output values are half the detector's, so a mix-up of the two histories would
            // show below.
            compressor.detectorHistory.push (-(float)next / 10.0f);
            compressor.gainHistory.push (-1.0f);
            compressor.outputHistory.push (-(float)next / 20.0f);
        }
        graph.drainQueues();
        // After an overflow the writing restarts at slot 0 with the newest value in slot n - 1;
        // nine more values then move the index to 9.
        EXPECT_EQ (graph.writeIndex, c.expectedIndex) << c.name;
        // Before the first push there is no newest value to compare with.
        if (next > 0)
        {
            // The slot before the write index holds the newest value, n slots back the oldest kept.
            const auto newest = graph.histories[0][(graph.writeIndex + n - 1) % n];
            const auto oldest = graph.histories[0][graph.writeIndex];
            EXPECT_FLOAT_EQ (newest, -(float)(next - 1) / 10.0f) << c.name;
            EXPECT_FLOAT_EQ (oldest, -(float)(next - n) / 10.0f) << c.name;
            EXPECT_FLOAT_EQ (graph.histories[2][(graph.writeIndex + n - 1) % n], -(float)(next - 1) / 20.0f)
                << c.name;
        }
    }
    // The curve's y is the level negated, so -40.8 dB lies at y = 40.8, and x runs from 0 for the
    // oldest value to n - 1. The bounds reach 120 although no pushed value goes that low.
    const auto curve = graph.buildCurve (graph.histories[0]);
    EXPECT_EQ (curve.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, (float)(n - 1), 120.0f))
        << "0 to -120 dB framed whatever the values";
    EXPECT_EQ (curve.getCurrentPosition(), juce::Point<float> (0.0f, (float)(next - n) / 10.0f))
        << "the oldest value ends the curve at the left";
    EXPECT_TRUE (hasContent (saveSnapshot (graph, "compressor_history")));

    // The first point is the current position and the second is where the press began. Height maps
    // to the normalised threshold from the top down: 1 - 67 / 335 = 0.8.
    graph.mouseDrag (widgettest::mouseAt (graph, {100, 67}, {100, 0}));
    EXPECT_NEAR (p->getControlParameter (C::thresholdIndex)->getValue(), 0.8f, 1e-5f);
}

TEST_F (CompressorUITest, OpenAndPaintingWhileBlocksRunAllocatesNothingOnTheAudioThread)
{
    // The transport has to play before the blocks start, because the check on the history at the
    // end relies on it.
    clock.setTransport (120.0, 4, 0.0, true);
    auto p = prepared (compressorType);
    setPlain (*p, C::thresholdIndex, -30.0f);
    auto ui = openEditor<CompressorUI> (*p);
    ASSERT_NE (ui, nullptr);
    ui->setVisible (true);
    {
        // The inner scope destroys the audio thread before the history and the final snapshot are
        // examined.
        GuardedAudioThread audio (*p);
        auto& graph = *ui->curveGraph;
        graph.mouseDown (widgettest::mouseAt (graph, {20, 20}, {20, 20}));
        for (int i = 0; i < 10; ++i)
        {
            audio.waitForBlocks (10);
            // The drag moves from (20, 20) to (155, 110) in ten steps and the release at (170,
            // 120) continues the same line, so every point stays inside the 225 by 150 graph.
            graph.mouseDrag (widgettest::mouseAt (graph, {20 + 15 * i, 20 + 10 * i}, {20, 20}));
            // A snapshot paints the whole editor synchronously on this thread, which makes
            // painting overlap with the running blocks.
            ui->createComponentSnapshot (ui->getLocalBounds());
        }
        graph.mouseUp (widgettest::mouseAt (graph, {170, 120}, {20, 20}));
        audio.waitForBlocks (10);
    }
    EXPECT_GT (ui->historyGraph.writeIndex, 0) << "the playing transport fed the history";
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "compressor_editor")));
}
