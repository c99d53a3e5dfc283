/*
 * Tests the glitch effect's editor in four ways: the bounds of its children at several sizes, the
 * names and knob shapes of its sliders, painting while another thread processes audio, and a drag
 * in the LFO view. Sliders are indexed by the processor's parameter numbers, with the built-in
 * filter's own numbers translated through filterParameter. The processor is created before the
 * editor in each test and so outlives it. Some effects of the editor stay on the processor, such
 * as the names its meters give to the gains.
 */
#include "effects/GlitchMachineUI.h"

#include "support/EditorHarness.h"

#include <memory>
#include <vector>

using namespace gltest;

namespace
{
using GlitchMachineUITest = EditorTest;
using R = juce::Rectangle<int>;
using G = GlitchProcessor;
using F = AutoFilterProcessor;

/** The placed children, in the order of the layout cases. */
std::vector<std::pair<const char*, juce::Component*>> placedChildren (GlitchMachineUI& ui)
{
    // The same order is used by the bounds in the layout test, so an entry added or moved here
    // needs the same change in each of its lists. The names serve the failure messages.
    const auto s = [&ui] (int index) { return ui.sliders[index]; };
    return {
        {"input meter", &ui.inputMeter},
        {"viewer", &ui.viewer},
        {"sequence", &ui.sequenceEditor},
        {"Length", s (G::lengthIndex)},
        {"Repeats", s (G::repeatsIndex)},
        {"Decay", s (G::decayIndex)},
        {"Pan", s (G::panIndex)},
        {"Pitch Chance", s (G::pitchChanceIndex)},
        {"Pitch Shift", s (G::pitchShiftIndex)},
        {"Pitch Ramp", s (G::pitchRampIndex)},
        {"Reverse Chance", s (G::reverseChanceIndex)},
        {"chart", ui.filterChart.get()},
        {"filter Freq", s (G::filterParameter (F::freqIndex))},
        {"filter Res", s (G::filterParameter (F::resIndex))},
        {"LFO view", ui.lfoView.get()},
        {"LFO Freq", s (G::filterParameter (F::lfoFreqIndex))},
        {"LFO Warp", s (G::filterParameter (F::lfoWarpIndex))},
        {"LFO %", s (G::filterParameter (F::lfoAmpIndex))},
        {"output meter", &ui.outputMeter},
    };
}
} // namespace

TEST_F (GlitchMachineUITest, LayoutFollowsTheSize)
{
    auto p = prepared (glitchType);
    auto ui = openEditor<GlitchMachineUI> (*p);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), G::numParameters);
    EXPECT_EQ (ui->getTooltip(),
               "Glitch Machine\nA simple glitch effect, used to stutter short portions of the audio");
    EXPECT_EQ (ui->getBounds(), R (0, 0, 700, 300));

    // Horizontal strips are 14 high, the slider's least height.
    struct Case
    {
        int w, h;
        std::vector<R> bounds;
    };
    // The meters stay 30 wide and the strips 14 high while the rest grows. The sequence takes half
    // the height, 150 of 300 and 210 of 420, and its column widens from 466 to 600. The output
    // meter sits at the right edge: 700 - 30 = 670 and 900 - 30 = 870.
    const Case cases[] = {
        {700,
         300,
         {R (0, 0, 30, 300), R (34, 0, 466, 46), R (34, 46, 466, 150), R (34, 212, 57, 84),
          R (91, 212, 57, 84), R (149, 212, 57, 84), R (207, 212, 57, 84), R (269, 212, 57, 84),
          R (326, 212, 57, 84), R (384, 212, 57, 84), R (442, 212, 57, 84), R (516, 0, 150, 188),
          R (516, 188, 150, 14), R (504, 0, 12, 188), R (516, 204, 150, 72), R (516, 276, 75, 14),
          R (591, 276, 75, 14), R (504, 204, 12, 72), R (670, 0, 30, 300)}},
        {900,
         420,
         {R (0, 0, 30, 420), R (34, 0, 600, 66), R (34, 66, 600, 210), R (34, 292, 74, 124),
          R (108, 292, 74, 124), R (183, 292, 74, 124), R (257, 292, 74, 124), R (336, 292, 74, 124),
          R (410, 292, 74, 124), R (485, 292, 74, 124), R (559, 292, 74, 124), R (650, 0, 216, 268),
          R (650, 268, 216, 14), R (638, 0, 12, 268), R (650, 284, 216, 112), R (650, 396, 108, 14),
          R (758, 396, 108, 14), R (638, 284, 12, 112), R (870, 0, 30, 420)}},
        // Under 50 pixels either way the layout of 900 x 420 stays.
        {49, 300, {}},
        {700, 49, {}},
    };
    // The bounds expected last. An empty list in a case means "unchanged", so such a case must
    // come after one that has real bounds.
    std::vector<R> previous;
    for (const auto& c : cases)
    {
        ui->setSize (c.w, c.h);
        const auto name = juce::String (c.w) + " x " + juce::String (c.h);
        // Both choices are lvalues, so this binds to one of the two vectors without a copy. When
        // it is previous itself, the assignment at the end of the loop assigns the vector to
        // itself, which changes nothing.
        const auto& expected = c.bounds.empty() ? previous : c.bounds;
        const auto children = placedChildren (*ui);
        // Fatal, since the loop below indexes both lists together.
        ASSERT_EQ (children.size(), expected.size());
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ (children[i].second->getBounds(), expected[i]) << name << ": " << children[i].first;
        previous = expected;
    }
    // The enumerators are cast to int because a braced list in a range-based for must have
    // elements of one type. A width of 0 marks a slider that the layout never placed.
    for (int index :
         {(int)G::enabledIndex, (int)G::dryIndex, (int)G::wetIndex, G::filterParameter (F::enabledIndex),
          G::filterParameter (F::mixIndex), G::filterParameter (F::lfoPhaseIndex)})
        EXPECT_EQ (ui->sliders[index]->getWidth(), 0) << "slider " << index << " stays unplaced";
}

TEST_F (GlitchMachineUITest, NamesAndKnobShapes)
{
    auto p = prepared (glitchType);
    auto ui = openEditor<GlitchMachineUI> (*p);
    ASSERT_NE (ui, nullptr);
    struct Case
    {
        int index;
        /** The name shown, null for the parameter's own. */
        const char* label;
        bool knob;
    };
    const Case cases[] = {
        {G::dryIndex, "Thru", false},
        {G::wetIndex, "Wet", false},
        {G::lengthIndex, nullptr, true},
        {G::repeatsIndex, nullptr, true},
        {G::decayIndex, nullptr, true},
        {G::panIndex, nullptr, true},
        {G::reverseChanceIndex, "Reverse", false},
        {G::pitchChanceIndex, "Chance", false},
        {G::pitchShiftIndex, "Amount", false},
        {G::pitchRampIndex, "Ramp", false},
        {G::filterParameter (F::freqIndex), nullptr, false},
        {G::filterParameter (F::lfoFreqIndex), "Freq", false},
        {G::filterParameter (F::lfoAmpIndex), "%", false},
        {G::filterParameter (F::lfoWarpIndex), "Skew", false},
    };
    for (const auto& c : cases)
    {
        const auto* s = ui->sliders[c.index];
        const auto name = "slider " + juce::String (c.index);
        EXPECT_EQ (s->forceKnob, c.knob) << name;
        // A null label means the parameter's own name, asked for at run time. Both the slider and
        // its attached label have to show the result.
        const juce::String shown =
            c.label != nullptr ? juce::String (c.label) : p->getControlParameter (c.index)->getName (100);
        EXPECT_EQ (s->getName(), shown) << name;
        ASSERT_NE (s->label, nullptr) << name;
        EXPECT_EQ (s->label->displayName, shown) << name;
    }
    EXPECT_EQ (p->getControlParameter (G::dryIndex)->getName (100), "Thru")
        << "the meters rename their gains";
    EXPECT_EQ (p->getControlParameter (G::wetIndex)->getName (100), "Wet");
    // Closing the editor does not restore the names: the renaming was done on the processor's
    // parameters, which live on.
    ui.reset();
    EXPECT_EQ (p->getControlParameter (G::dryIndex)->getName (100), "Thru") << "the name stays after closing";
}

TEST_F (GlitchMachineUITest, PaintsWhileBlocksRunThroughATempoHalvingAllocationFree)
{
    auto p = prepared (glitchType);
    auto& glitch = static_cast<G&> (*p);
    // Each step is certain to fire and is set before the audio thread starts, so no thread is
    // reading the probabilities yet.
    for (int step = 0; step < ProbabilitySequencer::numSteps; ++step)
        glitch.sequencer.probabilities[(size_t)step] = 1.0f;
    auto ui = openEditor<GlitchMachineUI> (*p);
    ASSERT_NE (ui, nullptr);
    // Stops the viewer's timer callbacks, so the repaints requested in the loop below are the ones
    // that drive this test.
    ui->viewer.stopTimer();
    {
        // Processes blocks on a thread of its own while this one paints. The inner scope ends it
        // before the shown values are read and before the editor and processor are destroyed.
        GuardedAudioThread audio (*p);
        double ppq = 0.0;
        for (int tick = 0; tick < 24; ++tick)
        {
            clock.setTransport (tick < 12 ? 120.0 : 60.0, 4, ppq, true);
            // 0.3 quarter notes are 1.2 sixteenths, so each tick lands in a later step and
            // triggers a new draw. Twelve ticks run at 120 BPM and twelve at 60.
            ppq += 0.3;
            audio.waitForBlocks (3);
            ui->repaint();
        }
        EXPECT_TRUE (hasContent (saveSnapshot (*ui, "glitch_machine_editor")));
    }
    // Four beats at 60 BPM last 4 s, and 4 x 44100 = 176400 samples.
    EXPECT_EQ (glitch.shownBarLength.load(), 176400) << "a bar at 60 BPM";
    // The sum is tested because a slice that ends with the bar has an end of 0, while its start is
    // then above 0.
    EXPECT_GT (glitch.sliceEnd.load() + glitch.sliceStart.load(), 0) << "slices played";
}

TEST_F (GlitchMachineUITest, TheLfoViewSetsTheFiltersLfoThroughTheGlitchsParameters)
{
    auto p = prepared (glitchType);
    auto ui = openEditor<GlitchMachineUI> (*p);
    ASSERT_NE (ui, nullptr);
    auto& view = *ui->lfoView;
    auto* frequency = p->getControlParameter (G::filterParameter (F::lfoFreqIndex));
    auto* amount = p->getControlParameter (G::filterParameter (F::lfoAmpIndex));
    // The drag goes a quarter of the way right and down from the top left corner. Across sets the
    // frequency upwards; down lowers the amount, so a quarter down leaves 1 - 0.25 = 0.75.
    const juce::Point<int> start (0, 0), end (view.getWidth() / 4, view.getHeight() / 4);
    view.mouseDown (widgettest::mouseAt (view, start, start));
    // The start of the gesture is checked on the frequency and its end on the amount, so between
    // them the two checks cover both parameters of the drag.
    EXPECT_TRUE (frequency->getParamObject()->isGestureOn())
        << "the drag is one gesture on the shared values";
    view.mouseDrag (widgettest::mouseAt (view, end, start));
    view.mouseUp (widgettest::mouseAt (view, end, start));
    EXPECT_FALSE (amount->getParamObject()->isGestureOn());
    // The tolerance of 0.01 takes up the rounding of the end point to whole pixels.
    EXPECT_NEAR (frequency->getValue(), 0.25f, 0.01f) << "a quarter across";
    EXPECT_NEAR (amount->getValue(), 0.75f, 0.01f) << "a quarter down";
}
