/*
 * Drives the parametric EQ's editor with synthetic mouse events and reads back the bands, the
 * graph, the selector and the three sliders. A press on the graph or the selector chooses a band,
 * and that choice has to reach the other two views. Curve and border are tested on a ParaFreqGraph
 * standing alone, while selection needs the whole ParaEQControls. The last test edits a band while
 * a guarded audio thread is running the same processor.
 */
#include "effects/ParaEQControls.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using ParaEQControlsTest = EditorTest;
using P = ParametricEQProcessor;
using R = juce::Rectangle<int>;

// The count is read straight after a mouse press with no message loop run in between, so the
// messages have to arrive synchronously and unmerged.
struct MessageCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Puts a band's handle at a place in the graph by writing normalised values: across is the
// frequency from the left edge, up is the gain from the bottom edge, both 0 to 1.
void setHandle (DynFilterProcessor& band, float across, float up)
{
    band.getControlParameter (DynFilterProcessor::freqIndex)->updateValue (across, true, 0.0);
    band.getControlParameter (DynFilterProcessor::gainIndex)->updateValue (up, true, 0.0);
}
} // namespace

TEST_F (ParaEQControlsTest, LayoutAtItsBuiltSize)
{
    P p;
    std::unique_ptr<juce::Component> editor (p.createNativeUI());
    auto* ui = dynamic_cast<ParaEQControls*> (editor.get());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getName(), "tt filter control");
    EXPECT_EQ (ui->selector.getBounds(), R (0, 10, 25, 180));
    EXPECT_EQ (ui->graph.getBounds(), R (100, 10, 200, 185));
    ASSERT_EQ (ui->sliders.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // The tops are 20, 78 and 136; with a height of 51 that leaves 7 pixels between sliders.
        EXPECT_EQ (ui->sliders[i]->getBounds(), R (35, 20 + 58 * i, 35, 51)) << "slider " << i;
        // The sliders begin on the second band, bands[1], and slider i holds that band's parameter
        // i.
        EXPECT_EQ (ui->sliders[i]->param, p.bands[1].getControlParameter (i)) << "slider " << i;
    }
}

TEST_F (ParaEQControlsTest, CurveFromTheBandsThatAreOn)
{
    auto p = std::make_unique<P>();
    ProcessorEnvironment::prepare (*p);
    ParaFreqGraph graph (p.get());

    graph.setSize (8, 185);
    graph.update();
    EXPECT_TRUE (graph.curve.isEmpty()) << "below 9 pixels wide";

    graph.setSize (200, 185);
    setPlain (p->bands[2], DynFilterProcessor::gainIndex, 12.0f);
    graph.update();
    EXPECT_GT (graph.curve.getBounds().getHeight(), 10.0f) << "a band at +12 dB bends the curve";
    // Pixel y grows downwards, so a boost has to bring the top of the curve above 82.5, ten pixels
    // over the middle line at 92.5.
    EXPECT_LT (graph.curve.getBounds().getY(), 185.0f / 2.0f - 10.0f) << "upwards";
    // One point per pixel over 192 pixels runs from x = 0 to x = 191, hence a width of 191.
    EXPECT_NEAR (graph.curve.getBounds().getWidth(), 191.0f, 0.01f) << "over the first width - 8 pixels";

    for (auto& band : p->bands)
        band.enabledParam.setPlainValue (0.0f);
    graph.update();
    EXPECT_EQ (graph.curve.getBounds().getHeight(), 0.0f) << "every band off: flat";
    EXPECT_NEAR (graph.curve.getBounds().getY(), 185.0f / 2.0f, 1e-3f) << "at 0 dB";
    saveSnapshot (graph, "paraeq_graph_bands_off");
}

TEST_F (ParaEQControlsTest, SwitchedOffTheBorderDims)
{
    P p;
    ParaFreqGraph graph (&p);
    graph.setSize (200, 185);
    struct Case
    {
        float enabled;
        bool dimmed;
        const char* name;
    };
    for (const auto& c : {Case{1.0f, false, "on"}, Case{0.0f, true, "off"}})
    {
        p.enabledParam.setPlainValue (c.enabled);
        const auto image = graph.createComponentSnapshot (graph.getLocalBounds());
        const auto text = graph.findColour (StyleSheet::textColourId);
        const auto expected = c.dimmed ? text.withMultipliedBrightness (1.0f / 1.4f) : text;
        // The pixel lies on the left edge about halfway down, where the border is drawn. Switched
        // off, its brightness is the text colour's divided by 1.4, about 71 %.
        const auto border = image.getPixelAt (0, 90);
        EXPECT_NEAR (border.getBrightness(), expected.getBrightness(), 0.02f) << c.name;
    }
}

TEST_F (ParaEQControlsTest, ThePressPicksTheLastBandInReach)
{
    P p;
    ParaEQControls ui (&p);
    MessageCounter messages;
    ui.graph.addChangeListener (&messages);
    // Seen from the press, band 0 is under the pointer and band 1 about 4 pixels right and 9 up,
    // so both are in reach. Bands 2 and 3 are some 80 and 73 pixels away. Band 1 wins although
    // band 0 is nearer, because the later band replaces the earlier.
    setHandle (p.bands[0], 0.5f, 0.5f);
    setHandle (p.bands[1], 0.52f, 0.55f);
    setHandle (p.bands[2], 0.9f, 0.5f);
    setHandle (p.bands[3], 0.5f, 0.9f);

    auto& g = ui.graph;
    const juce::Point<int> at (100, 92); // 0.5 across, 0.503 up
    g.mouseDown (widgettest::mouseAt (g, at, at));
    EXPECT_EQ (g.selectedBand, &p.bands[1]);
    EXPECT_EQ (messages.count, 2) << "one message per band in reach";
    EXPECT_EQ (ui.selector.selectedIndex, 1);
    EXPECT_EQ (ui.sliders[2]->param, p.bands[1].getControlParameter (2));

    // On the 200 by 185 graph this point would be -0.15 across and -0.62 up; both are held at 0.
    g.mouseDrag (widgettest::mouseAt (g, {-30, 300}, at));
    EXPECT_EQ (ParaFreqGraph::handleOf (p.bands[1]), juce::Point<float> (0.0f, 0.0f))
        << "dragged out: clamped";
    g.mouseUp (widgettest::mouseAt (g, {-30, 300}, at));

    g.mouseDown (widgettest::mouseAt (g, {10, 10}, {10, 10}));
    EXPECT_EQ (g.selectedBand, nullptr) << "no handle in reach";
    EXPECT_EQ (ui.selector.selectedIndex, -1);
    // The counter is declared after ui and so is destroyed first; it has to leave the graph's
    // listeners while it still exists.
    ui.graph.removeChangeListener (&messages);
}

TEST_F (ParaEQControlsTest, TheSelectorMovesTheSliders)
{
    P p;
    ParaEQControls ui (&p);
    struct Case
    {
        int y;
        DynFilterProcessor* band;
        DynFilterProcessor* sliderBand;
        const char* name;
    };
    // The order matters: the last case clears the selection, and its sliders are expected on band
    // 0 because the case before it put them there.
    const Case cases[] = {
        {40, &p.bands[2], &p.bands[2], "the third row"},
        {5, &p.bands[0], &p.bands[0], "the first row"},
        {100, nullptr, &p.bands[0], "below the fourth row: none, the sliders stay"},
    };
    for (const auto& c : cases)
    {
        ui.selector.mouseDown (widgettest::mouseAt (ui.selector, {10, c.y}, {10, c.y}));
        // Lets pending messages carry the selection to the graph, up to the time limit; the check
        // after it reports a selection that never arrived.
        runMessageLoopUntil ([&] { return ui.graph.selectedBand == c.band; }, 1000);
        EXPECT_EQ (ui.graph.selectedBand, c.band) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (ui.sliders[i]->param, c.sliderBand->getControlParameter (i))
                << c.name << ", slider " << i;
    }
}

TEST_F (ParaEQControlsTest, BlocksAllocateNothingWhileTheEditorPaintsAndEdits)
{
    auto p = prepared (parametricEQType);
    ASSERT_NE (p, nullptr);
    auto& eq = dynamic_cast<P&> (*p);
    GuardedAudioThread audio (*p);
    std::unique_ptr<juce::Component> editor (p->createNativeUI());
    auto* ui = dynamic_cast<ParaEQControls*> (editor.get());
    ASSERT_NE (ui, nullptr);
    audio.waitForBlocks (5);
    auto& g = ui->graph;
    g.update();
    const auto flat = g.curve;

    const auto handle = ParaFreqGraph::handleOf (eq.bands[2]);
    // Turns the handle's normalised place into a pixel; up is flipped because y grows downwards.
    const juce::Point<int> at ((int)(handle.x * 200.0f), (int)((1.0f - handle.y) * 185.0f));
    g.mouseDown (widgettest::mouseAt (g, at, at));
    ASSERT_EQ (g.selectedBand, &eq.bands[2]);
    g.mouseDrag (widgettest::mouseAt (g, {at.x + 20, 30}, at));
    g.mouseUp (widgettest::mouseAt (g, {at.x + 20, 30}, at));
    // The drag moved the band from this thread; the audio thread gets ten more blocks with the new
    // gain before the curve is worked out again.
    audio.waitForBlocks (10);
    g.update();
    EXPECT_NE (g.curve, flat) << "the copy follows the band's new gain";
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "paraeq_editor")));
}
