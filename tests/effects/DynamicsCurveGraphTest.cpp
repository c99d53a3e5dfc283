/*
 * Drives the compressor's curve graph with synthetic mouse events and paints, then reads back the
 * parameters, the dot position, the gain bar fraction or the painted pixels. The fixture prepares
 * a new compressor for each test, and each graph is a local object that holds a raw pointer to it,
 * so the graph goes before the compressor does. No audio is processed: the tests write the
 * compressor's level and gain fields directly, and the graph picks them up when it is queried or
 * painted.
 */
#include "effects/DynamicsCurveGraph.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using C = CompressorProcessor;

class DynamicsCurveGraphTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first; the compressor is then created and prepared before a test
        // body builds a graph on it.
        EditorTest::SetUp();
        compressor = std::make_unique<C>();
        prepare (*compressor);
    }

    MidiParam& threshold() { return *compressor->getControlParameter (C::thresholdIndex); }
    MidiParam& ratio() { return *compressor->getControlParameter (C::ratioIndex); }

    std::unique_ptr<C> compressor;
};
} // namespace

TEST_F (DynamicsCurveGraphTest, PressAndDragSetThresholdAndRatioClamped)
{
    // One graph serves all cases, so each press must fully replace the values the previous case
    // left behind.
    DynamicsCurveGraph graph (compressor.get());
    graph.setSize (200, 100);
    struct Case
    {
        juce::Point<int> at;
        float thresholdPosition, ratioPosition;
        const char* name;
    };
    // The horizontal position gives the ratio and the height above the bottom gives the threshold.
    // In a 200 x 100 graph, {100, 25} gives ratio 100 / 200 = 0.5 and threshold 1 - 25 / 100 =
    // 0.75. Points outside are clamped per axis, so {-50, 300} gives 0 for both.
    const Case cases[] = {
        {{0, 0}, 1.0f, 0.0f, "top left: 0 dB, ratio 0"},
        {{200, 100}, 0.0f, 1.0f, "bottom right: lowest threshold, ratio 1"},
        {{100, 25}, 0.75f, 0.5f, "inside"},
        {{-50, 300}, 0.0f, 0.0f, "below and left clamps"},
        {{900, -40}, 1.0f, 1.0f, "above and right clamps"},
    };
    for (const auto& c : cases)
    {
        graph.mouseDown (widgettest::mouseAt (graph, c.at, c.at));
        EXPECT_NEAR (threshold().getValue(), c.thresholdPosition, 1e-5f) << "press, " << c.name;
        EXPECT_NEAR (ratio().getValue(), c.ratioPosition, 1e-5f) << "press, " << c.name;
        graph.mouseUp (widgettest::mouseAt (graph, c.at, c.at));

        // The drag starts at {100, 50}, away from the tested point, yet the expected values depend
        // on the current point alone: the position is absolute, not a distance moved.
        graph.mouseDrag (widgettest::mouseAt (graph, c.at, {100, 50}));
        EXPECT_NEAR (threshold().getValue(), c.thresholdPosition, 1e-5f) << "drag, " << c.name;
        EXPECT_NEAR (ratio().getValue(), c.ratioPosition, 1e-5f) << "drag, " << c.name;
    }
    // The same two edges in decibels: the top row is position 1 and reads 0 dB, the bottom row is
    // position 0 and reads -100 dB.
    graph.mouseDown (widgettest::mouseAt (graph, {0, 0}, {0, 0}));
    EXPECT_NEAR (threshold().getPlainValue(), 0.0f, 1e-4f);
    graph.mouseDown (widgettest::mouseAt (graph, {0, 100}, {0, 100}));
    EXPECT_NEAR (threshold().getPlainValue(), -100.0f, 1e-3f);
    graph.mouseUp (widgettest::mouseAt (graph, {0, 100}, {0, 100}));
}

TEST_F (DynamicsCurveGraphTest, AClickWithoutMovementGivesOneGesturePerParameter)
{
    widgettest::HostListener host;
    // The listener is a local object and dies before the fixture's compressor, so it has to be
    // removed again at the end of the test.
    compressor->addListener (&host);
    DynamicsCurveGraph graph (compressor.get());
    graph.setSize (200, 100);

    const juce::Point<int> at (50, 50);
    graph.mouseDown (widgettest::mouseAt (graph, at, at));
    // One press opens a gesture on both the threshold and the ratio, hence two begins; both stay
    // open until the release.
    EXPECT_EQ (host.begins.load(), 2);
    EXPECT_TRUE (threshold().getParamObject()->isGestureOn());
    EXPECT_TRUE (ratio().getParamObject()->isGestureOn());
    graph.mouseDrag (widgettest::mouseAt (graph, {60, 40}, at));
    EXPECT_EQ (host.begins.load(), 2) << "a drag begins nothing";
    graph.mouseUp (widgettest::mouseAt (graph, at, at));
    EXPECT_EQ (host.ends.load(), 2);
    EXPECT_FALSE (threshold().getParamObject()->isGestureOn());
    EXPECT_FALSE (ratio().getParamObject()->isGestureOn());
    compressor->removeListener (&host);
}

TEST_F (DynamicsCurveGraphTest, DotAndGainBarOnTheScaleFromTheThresholdRangeBottom)
{
    DynamicsCurveGraph graph (compressor.get());
    graph.setSize (250, 150);
    // The expected coordinates are in pixels of the trail image, so its size is read back instead
    // of being assumed equal to the graph's.
    const auto w = (float)graph.trail.getWidth(), h = (float)graph.trail.getHeight();
    ASSERT_EQ (graph.trail.getWidth(), 250);

    struct Case
    {
        float rangeStart, in, out, gain;
        float x, y, fraction;
        const char* name;
    };
    // Levels become decibels and then a share of the scale. An input of 0.1 is -20 dB: from -100
    // dB that is 80 / 100 = 0.8 of the width, from -60 dB it is 40 / 60 = 2/3. The output 0.01 is
    // -40 dB, 0.6 of the way up, so y is 0.4 h. Silence counts as -100 dB, which on a -60 dB scale
    // is -40 / 60, so the dot leaves the image: it is not clamped. The gain fraction is: 1e-7 is
    // -140 dB and gives 0.
    const Case cases[] = {
        {-100.0f, 0.0f, 0.0f, 1.0f, 0.0f, h, 1.0f, "silence: bottom left, empty bar"},
        {-100.0f, 0.1f, 0.01f, 0.1f, 0.8f * w, 0.4f * h, 0.8f, "-20 dB in, -40 dB out, -20 dB gain"},
        {-100.0f, 1.0f, 1.0f, 1e-7f, w, 0.0f, 0.0f, "full scale, gain below the scale floor"},
        {-100.0f, std::nanf (""), -1.0f, 0.0f, 0.0f, h, 0.0f, "not finite and not above 0 read as -100 dB"},
        {-60.0f, 0.1f, 0.01f, 0.1f, 2.0f / 3.0f * w, 2.0f / 3.0f * h, 2.0f / 3.0f, "range from -60 dB"},
        {-60.0f, 0.0f, 0.0f, 1.0f, -2.0f / 3.0f * w, 5.0f / 3.0f * h, 1.0f, "silence beyond a -60 dB scale"},
    };
    for (const auto& c : cases)
    {
        // Moving the bottom of the threshold range moves the scale of the dot and the bar with it,
        // without a new layout.
        threshold().setRange (c.rangeStart, 0.0f);
        EXPECT_FLOAT_EQ (graph.scaleBottomDb(), c.rangeStart) << c.name;
        compressor->averageInputRms = c.in;
        compressor->reducedRms = c.out;
        compressor->lastGain = c.gain;
        const auto dot = graph.operatingPoint();
        EXPECT_NEAR (dot.x, c.x, 1e-3f) << c.name;
        EXPECT_NEAR (dot.y, c.y, 1e-3f) << c.name;
        EXPECT_NEAR (graph.gainFraction(), c.fraction, 1e-5f) << c.name;
    }
}

TEST_F (DynamicsCurveGraphTest, NarrowGraphsKeepTrailBarLabelsAndFrameOnly)
{
    compressor->lastGain = 0.01f; // -40 dB: the bar reaches 60 % down
    struct Case
    {
        int w;
        bool background;
    };
    // 19 and 20 sit on either side of the width at which the background starts to be drawn.
    for (const auto& c : {Case{19, false}, Case{20, true}, Case{225, true}})
    {
        DynamicsCurveGraph graph (compressor.get());
        graph.setSize (c.w, 100);
        // Painted into a clear image: the graph's own snapshot is opaque. Forty paints fade the
        // trail's initial dark layer away.
        juce::Image image (juce::Image::ARGB, c.w, 100, true);
        for (int i = 0; i < 40; ++i)
        {
            // Each pass starts from a transparent image, so the pixels checked below come from the
            // last paint alone, while the trail's fading carries on inside the graph.
            image.clear (image.getBounds());
            juce::Graphics g (image);
            graph.paintEntireComponent (g, false);
        }
        // Full alpha at this point can only come from the opaque background, as the trail has
        // faded by now. Row 40 of the next check lies within the bar, which reaches about row 60
        // of 100.
        EXPECT_EQ (image.getPixelAt (4, 50).getAlpha() == 255, c.background) << c.w << " wide, background";
        EXPECT_GT (image.getPixelAt (12, 40).getAlpha(), 0) << c.w << " wide, gain bar";
        EXPECT_GT (image.getPixelAt (0, 50).getAlpha(), 0) << c.w << " wide, frame";
    }
}

TEST_F (DynamicsCurveGraphTest, TrailImageFollowsLayoutsFromThirtyPixels)
{
    DynamicsCurveGraph graph (compressor.get());
    // Before the first layout the trail image already has a size of its own.
    EXPECT_EQ (graph.trail.getBounds(), juce::Rectangle<int> (500, 200));
    struct Case
    {
        int w, h, imageW, imageH;
    };
    // The order matters because the graph is shared. A side of 29 leaves the image at the 225 x
    // 150 of the first case, whichever side it is; 30 x 30 is the smallest size here that replaces
    // it.
    for (const auto& c :
         {Case{225, 150, 225, 150}, Case{29, 100, 225, 150}, Case{100, 29, 225, 150}, Case{30, 30, 30, 30}})
    {
        graph.setSize (c.w, c.h);
        EXPECT_EQ (graph.trail.getBounds(), juce::Rectangle<int> (c.imageW, c.imageH)) << c.w << " x " << c.h;
        EXPECT_TRUE (hasContent (graph.createComponentSnapshot (graph.getLocalBounds())));
    }
}

TEST_F (DynamicsCurveGraphTest, ScreenshotOfACompressedTone)
{
    setPlain (threshold(), -30.0f);
    setPlain (ratio(), 0.75f);
    DynamicsCurveGraph graph (compressor.get());
    graph.setSize (225, 150);
    // Each round moves the operating point and paints once, so the dots build up a trail. The last
    // round has input 0.6, output 0.26 and gain 0.45.
    for (int i = 0; i < 12; ++i)
    {
        compressor->averageInputRms = 0.05f + 0.05f * (float)i;
        compressor->reducedRms = 0.04f + 0.02f * (float)i;
        compressor->lastGain = 1.0f - 0.05f * (float)i;
        // The returned image is dropped; the call is made for its painting, which advances the
        // trail.
        graph.createComponentSnapshot (graph.getLocalBounds());
    }
    EXPECT_TRUE (hasContent (saveSnapshot (graph, "dynamics_curve_graph")));
}
