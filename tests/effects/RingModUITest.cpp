/*
 * Drives a ring modulator editor and its circular scope, checking layout, parameter values and
 * painted results. A test takes a prepared processor and either opens the whole editor on it or
 * builds a lone CircleScope over it. From there it works in both directions: parameters are set
 * and the controls read, or the mouse moves a control and the parameters are read. The processor
 * is declared before its editor or scope, so it outlives them.
 */
#include "effects/RingModUI.h"

#include "support/EditorHarness.h"

#include <memory>
#include <vector>

using namespace gltest;

namespace
{
using R = RingModProcessor;
using Rect = juce::Rectangle<int>;
using RingModUITest = EditorTest;

// Empties the queue first, so that it ends up holding exactly n values and the trace built from it
// depends on n alone. The fatal check needs a void function; when it fails it leaves this helper,
// not the calling test.
void fillScopeQueue (R& ring, int n)
{
    std::vector<float> values ((size_t)n);
    for (int i = 0; i < n; ++i)
        values[(size_t)i] = std::sin (0.1f * (float)i);
    while (ring.scopeQueue.getNumReady() > 0)
    {
        float drop;
        ring.scopeQueue.readFrom (&drop, 1);
    }
    ASSERT_EQ (ring.scopeQueue.write (values.data(), n), n);
}
} // namespace

// The rectangles fit together: 13 for the Mix strip and 413 for the scope put the right column at
// 426, and 426 + 194 = 620. Section columns are 63 wide from 430, giving 493 and 556. Knob rows
// are 76 high from 172, so the third ends at 324 + 76 = 400.
TEST_F (RingModUITest, LayoutAt620By400)
{
    auto p = prepared (ringModType);
    auto ui = openEditor<RingModUI> (*p);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->getBounds(), Rect (0, 0, 620, 400));
    // Parameter indices serve as slider indices below, which needs one slider for each parameter.
    ASSERT_EQ (ui->sliders.size(), (int)R::numParameters);

    struct Case
    {
        juce::Component* component;
        Rect bounds;
        const char* name;
    };
    const Case cases[] = {
        {&ui->circleScope, Rect (13, 0, 413, 386), "circle scope"},
        {ui->sliders[R::mixIndex], Rect (0, 0, 13, 386), "Mix strip"},
        {ui->sliders[R::freqIndex], Rect (13, 386, 413, 14), "Freq strip: 14 high, ending at the foot"},
        {&ui->waveView, Rect (426, 0, 194, 100), "wave view"},
        {ui->sliders[R::warpIndex], Rect (426, 100, 97, 20), "Warp"},
        {ui->sliders[R::depthIndex], Rect (523, 124, 97, 20), "Depth"},
        {&ui->flangerButton, Rect (430, 152, 63, 20), "Flanger button"},
        {&ui->chorusButton, Rect (493, 152, 63, 20), "Chorus button"},
        {&ui->filterButton, Rect (556, 152, 63, 20), "Filter button"},
        {ui->sliders[R::flangerMixIndex], Rect (430, 172, 63, 76), "flanger Mix"},
        {ui->sliders[R::chorusFreqIndex], Rect (493, 248, 63, 76), "chorus Freq"},
        {ui->sliders[R::filterResIndex], Rect (556, 324, 63, 76), "filter Res"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;
    for (int i : {(int)R::enabledIndex, (int)R::flangerEnableIndex, (int)R::chorusEnableIndex,
                  (int)R::filterEnableIndex})
        EXPECT_TRUE (ui->sliders[i]->getBounds().isEmpty()) << "slider " << i << " gets no place";
    EXPECT_EQ (ui->sliders[R::flangerFeedbackIndex]->getName(), "Feedback");
    EXPECT_TRUE (ui->sliders[R::filterFreqIndex]->forceKnob);
}

TEST_F (RingModUITest, SectionButtonsSwitchTheirSectionAndKnobs)
{
    auto p = prepared (ringModType);
    auto ui = openEditor<RingModUI> (*p);
    ASSERT_NE (ui, nullptr);
    struct Case
    {
        juce::TextButton* button;
        int enableIndex;
        const char* name;
    };
    const Case cases[] = {{&ui->flangerButton, R::flangerEnableIndex, "Flanger"},
                          {&ui->chorusButton, R::chorusEnableIndex, "Chorus"},
                          {&ui->filterButton, R::filterEnableIndex, "Filter"}};
    for (const auto& c : cases)
    {
        auto* enable = p->getControlParameter (c.enableIndex);
        enable->setPlainValue (0.0f);
        // The parameter was changed from outside the editor, so the button and knobs are brought
        // into line before they are read.
        ui->refreshUI();
        EXPECT_FALSE (c.button->getToggleState()) << c.name;
        EXPECT_FALSE (ui->sliders[c.enableIndex + 1]->isEnabled()) << c.name;

        c.button->triggerClick();
        // triggerClick only posts the click, so the message loop has to run before the button and
        // its parameter can change.
        runMessageLoopUntil ([&] { return c.button->getToggleState(); });
        EXPECT_EQ (enable->getPlainValue(), 1.0f) << c.name;
        for (int i = c.enableIndex + 1; i <= c.enableIndex + 3; ++i)
            EXPECT_TRUE (ui->sliders[i]->isEnabled()) << c.name << " slider " << i;
        // The other sections are compared with their own buttons, so the check holds whether they
        // start on or off.
        for (const auto& other : cases)
        {
            if (other.enableIndex != c.enableIndex)
            {
                EXPECT_EQ (ui->sliders[other.enableIndex + 1]->isEnabled(), other.button->getToggleState())
                    << c.name << " leaves " << other.name;
            }
        }
        enable->setPlainValue (0.0f);
        ui->refreshUI();
    }
}

TEST_F (RingModUITest, ScopeStrideFollowsTheQueueFill)
{
    auto p = prepared (ringModType);
    auto& ring = dynamic_cast<R&> (*p);
    CircleScope scope (&ring);
    struct Case
    {
        int queued, points;
        const char* name;
    };
    // A stride s leaves n / s points, rounded up: 300 / 2 = 150, and 511 / 3 = 170.33 gives 171.
    // Nine values are too few for a trace but are still taken from the queue.
    const Case cases[] = {{9, 0, "9 values draw nothing"},
                          {10, 10, "10 values, stride 1"},
                          {300, 150, "300 values, stride 2"},
                          {511, 171, "a full queue, stride 3"}};
    for (const auto& c : cases)
    {
        fillScopeQueue (ring, c.queued);
        juce::Path trace;
        EXPECT_EQ (scope.buildTrace (trace), c.points) << c.name;
        EXPECT_EQ (ring.scopeQueue.getNumReady(), 0) << c.name << ": the values are consumed";
        EXPECT_EQ (trace.isEmpty(), c.points == 0) << c.name;
    }
}

TEST_F (RingModUITest, DriftMovesOnlyWhileStoppedOrInABarsFirstBeat)
{
    struct Case
    {
        bool playing;
        double ppq;
        bool drifts;
        const char* name;
    };
    // With four beats to the bar, ppq modulo 4 gives the beat: 4.5 gives 0.5, inside the first
    // beat, while 1.0 and 7.9 give 1.0 and 3.9, past it. The stopped case also stands at 1.0, so
    // only the stopped transport can allow its drift.
    const Case cases[] = {{false, 1.0, true, "stopped"},
                          {true, 4.5, true, "first beat of the second bar"},
                          {true, 1.0, false, "second beat"},
                          {true, 7.9, false, "last beat"}};
    for (const auto& c : cases)
    {
        clock.setTransport (120.0, 4, c.ppq, c.playing);
        auto p = prepared (ringModType);
        auto& ring = dynamic_cast<R&> (*p);
        CircleScope scope (&ring);
        scope.setSize (100, 100);
        scope.setVisible (true);
        EXPECT_EQ (scope.driftAllowed(), c.drifts) << c.name;
        // The snapshot paints at once, and painting takes the drift step. Each case has a new
        // scope, so fade and zoom start from the 0.75 and 0.03 compared below.
        const auto image = scope.createComponentSnapshot (scope.getLocalBounds());
        EXPECT_EQ (scope.fade != 0.75f || scope.zoom != 0.03f, c.drifts) << c.name;
        EXPECT_TRUE (scope.fade >= 0.6f && scope.fade <= 0.9f) << c.name;
    }
}

TEST_F (RingModUITest, ScopePadSetsFreqAcrossAndMixUpAndClamps)
{
    auto p = prepared (ringModType);
    auto ui = openEditor<RingModUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& scope = ui->circleScope;
    auto* freq = p->getControlParameter (R::freqIndex);
    auto* mix = p->getControlParameter (R::mixIndex);
    const int w = scope.getWidth(), h = scope.getHeight();

    // The press alone already sets both parameters. y grows downwards, so the top edge is full
    // Mix.
    scope.mouseDown (widgettest::mouseAt (scope, {0, 0}, {0, 0}));
    EXPECT_NEAR (freq->getValue(), 0.0f, 1e-6f) << "left edge";
    EXPECT_NEAR (mix->getValue(), 1.0f, 1e-6f) << "top edge";
    struct Case
    {
        juce::Point<int> at;
        float freqN, mixN, tolerance;
        const char* name;
    };
    // On the pad of 413 by 386 the centre is 206, 193: Freq is 206 / 413 = 0.4988 and Mix is 1 -
    // 193 / 386 = 0.5. Points outside must land on the ends of the range.
    const Case cases[] = {{{w / 2, h / 2},
                           (float)(w / 2) / (float)w,
                           1.0f - (float)(h / 2) / (float)h,
                           0.005f,
                           "centre (Freq snaps to its step)"},
                          {{w + 50, -40}, 1.0f, 1.0f, 1e-6f, "beyond the top right"},
                          {{-30, h + 30}, 0.0f, 0.0f, 1e-6f, "beyond the bottom left"}};
    for (const auto& c : cases)
    {
        scope.mouseDrag (widgettest::mouseAt (scope, c.at, {0, 0}));
        EXPECT_NEAR (freq->getValue(), c.freqN, c.tolerance) << c.name;
        EXPECT_NEAR (mix->getValue(), c.mixN, c.tolerance) << c.name;
    }
    scope.mouseUp (widgettest::mouseAt (scope, {-30, h + 30}, {0, 0}));
}

TEST_F (RingModUITest, OpenAndPaintingWhileBlocksRunAllocatesNothingOnTheAudioThread)
{
    clock.setTransport (120.0, 4, 0.0, true);
    auto p = prepared (ringModType);
    auto ui = openEditor<RingModUI> (*p);
    ASSERT_NE (ui, nullptr);
    ui->setVisible (true);
    auto& scope = ui->circleScope;
    juce::Image frame;
    {
        GuardedAudioThread audio (*p);
        scope.mouseDown (widgettest::mouseAt (scope, {40, 40}, {40, 40}));
        // Ten blocks pass before each move, so edits and repaints are mixed with processing. The
        // last move, i = 9, reaches 310, 265, where the button is then released.
        for (int i = 0; i < 10; ++i)
        {
            audio.waitForBlocks (10);
            scope.mouseDrag (widgettest::mouseAt (scope, {40 + 30 * i, 40 + 25 * i}, {40, 40}));
            frame = ui->createComponentSnapshot (ui->getLocalBounds());
        }
        scope.mouseUp (widgettest::mouseAt (scope, {310, 265}, {40, 40}));
        audio.waitForBlocks (10);
    }
    EXPECT_TRUE (hasContent (frame));
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "ring_mod_editor")));
}
