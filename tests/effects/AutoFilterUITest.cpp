/*
 * Opens AutoFilterUI on a real processor and checks its layout, its labels and the path of an
 * edit. Chart gestures and icon choices go to the processor at once, while labels and the hidden
 * icons follow through the message loop. The tests therefore wait for a condition before they read
 * those. Processors are declared before their editors, so the editors go first.
 */
#include "effects/AutoFilterUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using AutoFilterUITest = EditorTest;
using R = juce::Rectangle<int>;
using P = AutoFilterProcessor;
} // namespace

TEST_F (AutoFilterUITest, StandardLayoutAtItsBuiltSize)
{
    AutoFilterProcessor p;
    // createNativeUI returns a raw pointer that the caller has to own.
    std::unique_ptr<juce::Component> editor (p.createNativeUI());
    auto* ui = dynamic_cast<AutoFilterUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getBounds().getWidth(), 500);
    EXPECT_EQ (ui->getBounds().getHeight(), 312);
    ASSERT_EQ (ui->sliders.size(), 8);

    struct Case
    {
        juce::Component* component;
        R bounds;
        const char* name;
    };
    // The columns add up to the full width: 15 + 313 leaves a gap of 4 before 332, and 332 + 168
    // is 500. Warp and Phase share 153 pixels as 76 each, so one pixel is left over at the right.
    const Case cases[] = {
        {ui->chart.get(), R (15, 0, 313, 297), "chart"},
        {ui->sliders[P::resIndex], R (0, 0, 15, 297), "Res"},
        {ui->sliders[P::freqIndex], R (15, 297, 313, 15), "Freq"},
        {ui->waveGraph.get(), R (347, 0, 153, 104), "wave view"},
        {ui->sliders[P::lfoAmpIndex], R (332, 0, 15, 104), "LFO %"},
        {ui->sliders[P::lfoFreqIndex], R (347, 104, 153, 15), "LFO Freq"},
        {ui->sliders[P::lfoWarpIndex], R (347, 119, 76, 15), "Warp"},
        {ui->sliders[P::lfoPhaseIndex], R (423, 119, 76, 15), "Phase"},
        {ui->sliders[P::mixIndex], R (332, 297, 168, 15), "Mix"},
        {&ui->typeIcons, R (121, -15, 100, 15), "hidden type icons"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;
    EXPECT_EQ (ui->sliders[P::enabledIndex]->getWidth(), 0) << "Enabled is never placed";
    EXPECT_FALSE (ui->typeIcons.isVisible());
    EXPECT_TRUE (ui->chart->keepIconsShown);
    EXPECT_TRUE (ui->chart->iconBox.isVisible());
    // Chart and sliders must edit the same parameter objects, or they would drift apart.
    EXPECT_EQ (ui->chart->frequencyParam, p.getControlParameter (P::freqIndex));
    EXPECT_EQ (ui->chart->resonanceParam, p.getControlParameter (P::resIndex));
    EXPECT_EQ (ui->waveGraph->horizontalParam, p.lfo.getControlParameter (WaveGenProcessor::freqIndex));
}

TEST_F (AutoFilterUITest, EmbeddedLayoutNamesLastUntilTheNextChange)
{
    AutoFilterProcessor p;
    ProcessorEnvironment::prepare (p);
    AutoFilterUI ui (&p);
    // Set before setSize, because the size change is what triggers the layout.
    ui.embeddedLayout = true;
    ui.setSize (300, 200);
    EXPECT_EQ (ui.chart->getBounds(), R (13, 0, 287, 136));
    // A slider keeps at least 14 pixels of height, so the wave view starts below a 14-pixel strip
    // and ends 14 pixels above the foot, where its bars end.
    EXPECT_EQ (ui.waveGraph->getBounds(), R (13, 151, 287, 35));
    // The two bars halve 287 pixels to 143 each and end at the foot, 186 + 14 = 200.
    EXPECT_EQ (ui.sliders[P::lfoFreqIndex]->getBounds(), R (13, 186, 143, 14));
    EXPECT_EQ (ui.sliders[P::lfoWarpIndex]->getBounds(), R (156, 186, 143, 14));
    EXPECT_EQ (ui.sliders[P::lfoFreqIndex]->getName(), "Freq");
    EXPECT_EQ (ui.sliders[P::lfoAmpIndex]->getName(), "%");
    EXPECT_TRUE (ui.sliders[P::mixIndex]->getBounds().isEmpty());
    saveSnapshot (ui, "autofilter_editor_embedded");

    // Changing the filter's own "Freq" is enough to bring back the long LFO names. The refresh is
    // asynchronous, hence the wait with a time limit.
    setPlain (p, P::freqIndex, 1000.0f);
    runMessageLoopUntil ([&] { return ui.sliders[P::lfoFreqIndex]->getName() != "Freq"; }, 1000);
    EXPECT_EQ (ui.sliders[P::lfoFreqIndex]->getName(), "LFO Freq");
    EXPECT_EQ (ui.sliders[P::lfoAmpIndex]->getName(), "LFO %");
}

TEST_F (AutoFilterUITest, ChartIconsMoveTheHiddenIcons)
{
    AutoFilterProcessor p;
    ProcessorEnvironment::prepare (p);
    AutoFilterUI ui (&p);
    runMessageLoop (50); // the icons' own messages from opening
    ui.chart->iconBox.selectedIndex = 2;
    // Stands in for a click: the index is set by hand, then the chart is told as its icon box
    // would tell it.
    ui.chart->changeListenerCallback (&ui.chart->iconBox);
    // Holds before the message loop runs again: the processor takes the type at once, and icon
    // index 2 means type 4.
    EXPECT_EQ (p.filterType.load(), 4);
    runMessageLoopUntil ([&] { return ui.typeIcons.selectedIndex == 2; }, 1000);
    EXPECT_EQ (ui.typeIcons.selectedIndex, 2);
}

TEST_F (AutoFilterUITest, BlocksAllocateNothingWhileTheEditorPaintsAndEdits)
{
    auto p = std::make_unique<AutoFilterProcessor>();
    ProcessorEnvironment::prepare (*p);
    p->createFilter (1, 1);
    // Tells the two filter types apart: at 100 Hz the low-pass lets most through and the high-pass
    // hardly anything.
    const auto lowAt100Hz = [&] { return std::abs (p->getDesign()->response (100.0 / rate)); };
    EXPECT_GT (lowAt100Hz(), 0.5);

    // Declared after the processor and before the editor, so at the end the editor closes while
    // blocks still run, and the audio stops before the processor is destroyed.
    GuardedAudioThread audio (*p);
    std::unique_ptr<juce::Component> editor (p->createNativeUI());
    auto* ui = dynamic_cast<AutoFilterUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    auto& chart = *ui->chart;
    audio.waitForBlocks (10);
    const auto before = chart.createComponentSnapshot (chart.getLocalBounds());

    const float freqBefore = plain (*p, P::freqIndex);
    chart.mouseDown (widgettest::mouseAt (chart, {60, 100}, {60, 100}));
    // The last argument stays at the point of the press, so the chart sees one drag of 240 pixels
    // to the right.
    chart.mouseDrag (widgettest::mouseAt (chart, {300, 120}, {60, 100}));
    chart.mouseUp (widgettest::mouseAt (chart, {300, 120}, {60, 100}));
    EXPECT_GT (plain (*p, P::freqIndex), freqBefore);

    chart.iconBox.selectedIndex = 1;
    chart.changeListenerCallback (&chart.iconBox);
    // Lets the audio thread run blocks with the new filter before its response is read.
    audio.waitForBlocks (10);
    EXPECT_LT (lowAt100Hz(), 0.1) << "the copy is the high-pass now";
    const auto after = saveSnapshot (*ui, "autofilter_editor");
    EXPECT_TRUE (differ (before, chart.createComponentSnapshot (chart.getLocalBounds())));
    EXPECT_TRUE (hasContent (after));
}
