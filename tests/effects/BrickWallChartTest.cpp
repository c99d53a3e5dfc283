/*
 * Tests the filter response chart as a view and as a controller of an AutoFilterProcessor. Tests
 * that draw take a snapshot first and then read the path and transform that painting left in the
 * chart; the others call the mouse and change callbacks directly and read the processor's
 * parameters or filter type. The chart works on a plain pointer, so in each test the processor is
 * created first and outlives it. Changes made on the processor reach the chart's icons only while
 * the message loop runs.
 */
#include "effects/BrickWallChart.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
class BrickWallChartTest : public EditorTest
{
protected:
    // The caller owns the result and has to keep it alive as long as a chart points at it.
    std::unique_ptr<AutoFilterProcessor> preparedFilter()
    {
        auto p = std::make_unique<AutoFilterProcessor>();
        ProcessorEnvironment::prepare (*p);
        return p;
    }

    /** The height at which the last paint put magnitude 1. */
    static float unityHeight (const BrickWallChart& chart)
    {
        // transformPoint() overwrites both coordinates, so y goes in as a magnitude and comes out
        // as a height in pixels. Without an earlier paint the transform does not describe the
        // chart's current size.
        float x = 0.0f, y = 1.0f;
        chart.chartTransform.transformPoint (x, y);
        return y;
    }
};
} // namespace

TEST_F (BrickWallChartTest, IconsAndTypes)
{
    // The icon is the index. Type 3 has no icon, so from icon 2 on the type is two higher than the
    // icon: icon 2 is type 4, icon 6 is type 8.
    const int types[] = {1, 2, 4, 5, 6, 7, 8};
    for (int i = 0; i < BrickWallChart::numIcons; ++i)
    {
        EXPECT_EQ (BrickWallChart::typeOfIcon (i), types[i]) << "icon " << i;
        EXPECT_EQ (BrickWallChart::iconOfType (types[i]), i) << "type " << types[i];
    }
    // The two directions report failure differently: a type without an icon gives -1, since 0 is a
    // valid icon, and an icon out of range gives type 0.
    for (int type : {0, 3, 9, 10, -1})
        EXPECT_EQ (BrickWallChart::iconOfType (type), -1) << "type " << type;
    for (int icon : {-1, 7})
        EXPECT_EQ (BrickWallChart::typeOfIcon (icon), 0) << "icon " << icon;
}

// The limit holds for width and height separately: 19 on either side leaves the image empty
// however large the other is, and 20 x 20 is already drawn.
TEST_F (BrickWallChartTest, NothingBelowTwentyPixels)
{
    auto p = preparedFilter();
    struct Case
    {
        int w, h;
        bool drawn;
    };
    for (const auto& c :
         {Case{19, 100, false}, Case{100, 19, false}, Case{20, 20, true}, Case{313, 297, true}})
    {
        BrickWallChart chart (p.get());
        chart.setSize (c.w, c.h);
        const auto image = chart.createComponentSnapshot (chart.getLocalBounds());
        EXPECT_EQ (hasContent (image), c.drawn) << c.w << " x " << c.h;
    }
}

TEST_F (BrickWallChartTest, UnityLineHalfWayUpForAFlatOrMissingResponse)
{
    auto unprepared = std::make_unique<AutoFilterProcessor>();
    auto allPass = preparedFilter();
    allPass->createFilter (1, 9);
    auto lowPass = preparedFilter();
    // Type 1 is a low pass, whose response is not flat, so below its curve is checked but not the
    // height of its unity line.
    lowPass->createFilter (1, 1);

    struct Case
    {
        AutoFilterProcessor* processor;
        bool curve;
        const char* name;
    };
    for (const auto& c : {Case{unprepared.get(), false, "never prepared"},
                          Case{allPass.get(), true, "all pass"}, Case{lowPass.get(), true, "low pass"}})
    {
        BrickWallChart chart (c.processor);
        chart.setSize (313, 297);
        // Has to come before the checks: painting builds the response path and sets the transform
        // that unityHeight() reads.
        const auto image = saveSnapshot (chart, juce::String ("brickwall_chart_") + c.name);
        EXPECT_EQ (chart.responsePath.getBounds().getWidth() > 100.0f, c.curve) << c.name;
        // Without a response, or with a flat one, magnitude 1 lies in the middle of the 297
        // pixels, at 148.5.
        if (!c.curve || c.processor == allPass.get())
        {
            EXPECT_NEAR (unityHeight (chart), 297.0f / 2.0f, 0.5f) << c.name;
        }
        // The other layers are there: the dark fill in the middle, the bevel at the edge.
        EXPECT_EQ (image.getPixelAt (150, 40).getAlpha(), 255) << c.name;
        EXPECT_NE (image.getPixelAt (0, 150), image.getPixelAt (150, 40)) << c.name;
    }
}

// Across the chart runs frequency and upward runs resonance, both as 0 to 1 positions. On 300 x
// 200 the point (150, 100) gives 150 / 300 = 0.5 and 1 - 100 / 200 = 0.5, and points outside are
// held at the nearest edge.
TEST_F (BrickWallChartTest, DragsClampAndOpenOneGesturePerParameter)
{
    auto p = preparedFilter();
    widgettest::HostListener host;
    p->addListener (&host);
    BrickWallChart chart (p.get());
    chart.setSize (300, 200);

    struct Case
    {
        juce::Point<int> at;
        float freq, res; // plain values, 0 where only the position is checked
        float freqPosition, resPosition;
        const char* name;
    };
    const Case cases[] = {
        {{-40, -40}, 20.0f, 2.0f, 0.0f, 1.0f, "above and left"},
        {{340, 260}, 20000.0f, 0.1f, 1.0f, 0.0f, "below and right"},
        {{150, 100}, 0.0f, 0.0f, 0.5f, 0.5f, "the middle"},
    };
    chart.mouseDown (widgettest::mouseAt (chart, cases[0].at, cases[0].at));
    // One gesture each for frequency and resonance, opened by the press; the drags that follow
    // must not open more.
    EXPECT_EQ (host.begins.load(), 2);
    auto* freq = p->getControlParameter (AutoFilterProcessor::freqIndex);
    auto* res = p->getControlParameter (AutoFilterProcessor::resIndex);
    for (const auto& c : cases)
    {
        chart.mouseDrag (widgettest::mouseAt (chart, c.at, cases[0].at));
        EXPECT_NEAR (freq->getValue(), c.freqPosition, 1e-4f) << c.name;
        EXPECT_NEAR (res->getValue(), c.resPosition, 1e-4f) << c.name;
        if (c.freq > 0.0f)
        {
            // The tolerance is relative because the range spans three decades: 0.02 at 20 Hz and
            // 20 at 20000 Hz.
            EXPECT_NEAR (freq->getPlainValue(), c.freq, c.freq * 1e-3f) << c.name;
            EXPECT_NEAR (res->getPlainValue(), c.res, 1e-3f) << c.name;
        }
    }
    chart.mouseUp (widgettest::mouseAt (chart, cases[2].at, cases[0].at));
    EXPECT_EQ (host.ends.load(), 2);
    // Losing the focus is another moment at which a gesture could be ended, so it is tried after
    // the release and the count must stay at 2.
    chart.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (host.ends.load(), 2) << "a release ends the gestures once";
    // The listener lives on the stack and is destroyed before the processor, which would otherwise
    // keep a dangling pointer to it.
    p->removeListener (&host);
}

TEST_F (BrickWallChartTest, IconsChooseTheRBJTypeAndFollowIt)
{
    auto p = preparedFilter();
    BrickWallChart chart (p.get());
    chart.setSize (200, 150);
    ASSERT_EQ (chart.iconBox.icons.size(), BrickWallChart::numIcons);

    // Stands in for a user's choice: the selection is set by hand and the callback called as the
    // icon box would, so the new type can be read at once.
    chart.iconBox.selectedIndex = 2;
    chart.changeListenerCallback (&chart.iconBox);
    EXPECT_EQ (p->filterType.load(), 4) << "the band-pass icon asks for Band Pass 2";

    p->createFilter (1, 7);
    // The chart learns of the new type through the message loop, so the test waits up to a second
    // for icon 5, which is type 7.
    runMessageLoopUntil ([&] { return chart.iconBox.selectedIndex == 5; }, 1000);
    EXPECT_EQ (chart.iconBox.selectedIndex, 5) << "a type chosen elsewhere moves the icon";

    // Neither type has an icon. The selection keeps its last value, and the chart must not write
    // that icon's type 7 back over the filter. Nothing observable happens, so the loop simply runs
    // for 50 ms.
    for (int type : {3, 9})
    {
        p->createFilter (1, type);
        runMessageLoop (50);
        EXPECT_EQ (chart.iconBox.selectedIndex, 5) << "type " << type << " shows no icon";
        EXPECT_EQ (p->filterType.load(), type) << "type " << type << " is left as it is";
    }
}

TEST_F (BrickWallChartTest, IconsShowWhileThePointerIsOverTheChart)
{
    auto p = preparedFilter();
    BrickWallChart chart (p.get());
    chart.setSize (200, 150);
    const juce::Point<int> at (100, 75);
    EXPECT_FALSE (chart.iconBox.isVisible()) << "hidden at first";
    chart.mouseEnter (widgettest::mouseAt (chart, at, at));
    EXPECT_TRUE (chart.iconBox.isVisible()) << "entered";
    // The exit point lies outside the 200-pixel chart, as it does when a pointer really leaves.
    chart.mouseExit (widgettest::mouseAt (chart, {300, 75}, {300, 75}));
    EXPECT_FALSE (chart.iconBox.isVisible()) << "left";

    // An owner that keeps them shown: they hide only while the dot is dragged.
    chart.keepIconsShown = true;
    chart.mouseEnter (widgettest::mouseAt (chart, at, at));
    chart.mouseDown (widgettest::mouseAt (chart, at, at));
    EXPECT_FALSE (chart.iconBox.isVisible()) << "pressed";
    chart.mouseUp (widgettest::mouseAt (chart, at, at));
    EXPECT_TRUE (chart.iconBox.isVisible()) << "released";
}
