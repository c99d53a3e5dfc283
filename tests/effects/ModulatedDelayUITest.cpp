/*
 * Checks the flanger and vibrato editors, which share one base UI, from three sides: where the
 * parts sit, what a mouse drag on the two pads does, and whether the views draw live audio. Each
 * test prepares its own processors and opens the editors on them, so nothing carries over between
 * tests. The drag test compares what a host listener hears with where the parameters end, which
 * tells host parameters from those of the vibrato's inner LFO.
 */
#include "effects/FlangerUI.h"
#include "effects/VibratoUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using ModulatedDelayUITest = EditorTest;
using R = juce::Rectangle<int>;
using UI = ModulatedDelayUI;

/** What a drag across a pad from its top-left to its bottom-right corner did. */
struct PadDrag
{
    int begins = 0, ends = 0;
};

// Calls the pad's mouse handlers directly, in press, drag, release order, with the press point
// passed unchanged to all three events. The listener lives on this stack frame, so it has to be
// removed before the return; its counts then cover just this one drag.
PadDrag dragAcross (InternalPlugin& host, juce::Component& pad)
{
    widgettest::HostListener listener;
    host.addListener (&listener);
    // The end point is one pixel beyond the last one inside the pad, so the drag spans the full
    // width and height. The pad needs its final size by now, or the distance would be zero.
    const juce::Point<int> start (0, 0), end (pad.getWidth(), pad.getHeight());
    pad.mouseDown (widgettest::mouseAt (pad, start, start));
    pad.mouseDrag (widgettest::mouseAt (pad, end, start));
    pad.mouseUp (widgettest::mouseAt (pad, end, start));
    host.removeListener (&listener);
    return {listener.begins.load(), listener.ends.load()};
}
} // namespace

TEST_F (ModulatedDelayUITest, FlangerAndVibratoPlaceTheirPartsByTheSameRules)
{
    // Processors are declared before the editors opened on them, so the editors are destroyed
    // first.
    auto flanger = prepared (flangerType);
    auto vibrato = prepared (vibratoType);
    auto flangerUI = openEditor<FlangerUI> (*flanger);
    auto vibratoUI = openEditor<VibratoUI> (*vibrato);
    ASSERT_TRUE (flangerUI != nullptr && vibratoUI != nullptr);

    struct Case
    {
        UI* ui;
        R warp, mix, depth, wave, freq, spread, scope, feedback;
        const char* name;
    };
    // Rectangles are x, y, width, height. Both cases fit strips of 20, a gap of 10 between the
    // halves and a gap of 5 under the top row. The wave view is (400 - 50) / 2 = 175 wide and 250
    // - 45 = 205 high for the flanger, (250 - 50) / 2 = 100 by 150 - 45 = 105 for the vibrato.
    const Case cases[] = {
        {flangerUI.get(), R (20, 0, 175, 20), R (225, 0, 175, 20), R (0, 25, 20, 205), R (20, 25, 175, 205),
         R (20, 230, 175, 20), R (205, 25, 20, 205), R (225, 25, 175, 205), R (225, 230, 175, 20),
         "flanger at 400 x 250"},
        {vibratoUI.get(), R (20, 0, 100, 20), R (150, 0, 100, 20), R (0, 25, 20, 105), R (20, 25, 100, 105),
         R (20, 130, 100, 20), R (130, 25, 20, 105), R (150, 25, 100, 105), R (150, 130, 100, 20),
         "vibrato at 250 x 150"},
    };
    for (const auto& c : cases)
    {
        auto& s = c.ui->sliders;
        // Fatal on purpose: the lines below index the sliders by parameter, which would run past
        // the end of a shorter container.
        ASSERT_EQ (s.size(), UI::numParameters) << c.name;
        EXPECT_EQ (s[UI::warpIndex]->getBounds(), c.warp) << c.name << ": Warp";
        EXPECT_EQ (s[UI::mixIndex]->getBounds(), c.mix) << c.name << ": Mix";
        EXPECT_EQ (s[UI::depthIndex]->getBounds(), c.depth) << c.name << ": Depth";
        EXPECT_EQ (c.ui->waveGraph.getBounds(), c.wave) << c.name << ": wave view";
        EXPECT_EQ (s[UI::freqIndex]->getBounds(), c.freq) << c.name << ": Freq";
        EXPECT_EQ (s[UI::spreadIndex]->getBounds(), c.spread) << c.name << ": Spread";
        EXPECT_EQ (c.ui->goniometer.getBounds(), c.scope) << c.name << ": goniometer";
        EXPECT_EQ (s[UI::feedbackIndex]->getBounds(), c.feedback) << c.name << ": Feedback";
        EXPECT_FALSE (c.ui->getWantsKeyboardFocus()) << c.name;
    }
    EXPECT_EQ (flangerUI->getTooltip(),
               "Flanger\nA flanger creates a subtle audio doubling effect.  We use stereo "
               "spreading and feedback to heighten the effect.");
    EXPECT_TRUE (vibratoUI->getTooltip().isEmpty());
}

TEST_F (ModulatedDelayUITest, PadsDriveTheirParametersInsideHostGestures)
{
    auto flanger = prepared (flangerType);
    auto vibrato = prepared (vibratoType);
    auto flangerUI = openEditor<FlangerUI> (*flanger);
    auto vibratoUI = openEditor<VibratoUI> (*vibrato);
    ASSERT_TRUE (flangerUI != nullptr && vibratoUI != nullptr);
    // A cast to a reference throws std::bad_cast on a wrong type, so no null check is needed here.
    auto& vibratoLfo = dynamic_cast<VibratoProcessor&> (*vibrato).lfo;

    // Every pad is dragged from its top-left to its bottom-right corner: x parameters end at
    // the top of their range, y parameters at the bottom.
    struct Case
    {
        InternalPlugin* host;
        juce::Component* pad;
        MidiParam *x, *y;
        // Gestures the host should hear from one drag: 2 is one for each axis.
        int hostGestures;
        const char* name;
    };
    const Case cases[] = {
        {flanger.get(), &flangerUI->goniometer, flanger->getControlParameter (UI::feedbackIndex),
         flanger->getControlParameter (UI::spreadIndex), 2, "flanger goniometer: Feedback and Spread"},
        {flanger.get(), &flangerUI->waveGraph, flanger->getControlParameter (UI::freqIndex),
         flanger->getControlParameter (UI::depthIndex), 2, "flanger wave view: Freq and Depth"},
        {vibrato.get(), &vibratoUI->goniometer, vibrato->getControlParameter (UI::feedbackIndex),
         vibrato->getControlParameter (UI::spreadIndex), 2, "vibrato goniometer: Feedback and Spread"},
        // The LFO's own parameters are not the vibrato's host parameters.
        {vibrato.get(), &vibratoUI->waveGraph, vibratoLfo.getControlParameter (WaveGenProcessor::freqIndex),
         vibratoLfo.getControlParameter (WaveGenProcessor::ampIndex), 0,
         "vibrato wave view: LFO Freq and Amp"},
    };
    for (const auto& c : cases)
    {
        const auto drag = dragAcross (*c.host, *c.pad);
        // Begins and ends are counted apart, so a gesture left open shows up as a difference
        // between the two.
        EXPECT_EQ (drag.begins, c.hostGestures) << c.name;
        EXPECT_EQ (drag.ends, c.hostGestures) << c.name;
        EXPECT_NEAR (c.x->getValue(), 1.0f, 0.01f) << c.name;
        EXPECT_NEAR (c.y->getValue(), 0.0f, 0.01f) << c.name;
        // Asks the parameter itself, which also covers the LFO case, where the host listener hears
        // nothing.
        EXPECT_FALSE (c.x->getParamObject()->isGestureOn()) << c.name;
    }
    EXPECT_NEAR (vibrato->getControlParameter (UI::freqIndex)->getValue(), 1.0f, 0.01f)
        << "the vibrato's Freq shares the LFO's";
    // The drag just took Amp to about 0, so a Depth of exactly 5.0 shows that the two are separate
    // values.
    EXPECT_EQ (plain (*vibrato, UI::depthIndex), 5.0f) << "the vibrato's Depth is not the LFO's Amp";
}

TEST_F (ModulatedDelayUITest, PaintTheWetSignalWhileBlocksRunAllocationFree)
{
    for (const auto type : {flangerType, vibratoType})
    {
        // Destruction runs backwards: the editor goes first, then the audio object, and the
        // processor both were built on goes last.
        auto p = prepared (type);
        GuardedAudioThread audio (*p);
        auto ui = openEditor<UI> (*p);
        ASSERT_NE (ui, nullptr);
        // Blocks must have run before the first snapshot and again before the second, or the two
        // goniometer pictures would have no new audio between them.
        audio.waitForBlocks (40);
        const auto scopeBefore = ui->goniometer.createComponentSnapshot (ui->goniometer.getLocalBounds());
        audio.waitForBlocks (40);
        const auto image = saveSnapshot (*ui, p->getName().toLowerCase() + "_editor");
        EXPECT_TRUE (hasContent (image)) << p->getName();
        EXPECT_TRUE (
            differ (scopeBefore, ui->goniometer.createComponentSnapshot (ui->goniometer.getLocalBounds())))
            << p->getName() << ": the goniometer draws what the blocks send it";
    }
}
