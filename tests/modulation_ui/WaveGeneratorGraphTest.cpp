/*
 * Feeds values into a wave generator's display queue and checks the trace that the view paints
 * from them, then uses the mouse and the shape chooser to edit parameters. Painting is what
 * empties the queue and updates traceImage, so tests queue first, paint next and inspect last.
 * Mouse x sets the horizontal parameter and mouse y the vertical one, between a gesture begin on
 * the press and a gesture end on the release.
 */
#include "ui/WidgetTestSupport.h"

#include "modulation_ui/WaveGeneratorGraph.h"
#include "support/Snapshot.h"

#include <vector>

using namespace widgettest;

namespace
{
constexpr int viewWidth = 300, viewHeight = 100;

/** Records the order in which the host hears gestures begin and end. */
struct GestureOrder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        // The index is the parameter's place in the processor, so order can be checked as well as
        // number.
        begins.push_back (i);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        ends.push_back (i);
    }
    std::vector<int> begins, ends;
};

class WaveGeneratorGraphTest : public SchemeFixture
{
protected:
    WaveGeneratorGraphTest()
    {
        // Must hold what a test queues between two paints; the test that queues 2000 values sets a
        // larger size itself.
        generator.displayQueue.setTotalSize (1024);
        graph.setSize (viewWidth, viewHeight);
    }

    /** count values of a full-scale square, 64 high then 64 low. */
    void queueSquare (int count)
    {
        for (int i = 0; i < count; ++i)
            generator.displayQueue.push ((i / 64) % 2 == 0 ? 1.0f : -1.0f);
    }

    juce::Image paintGraph() { return graph.createComponentSnapshot (graph.getLocalBounds()); }

    juce::Colour background() { return graph.findColour (StyleSheet::darkColourId); }

    WaveGenerator generator;
    WaveGeneratorGraph graph{&generator};
};
} // namespace

TEST_F (WaveGeneratorGraphTest, SquareSpansTheMiddleHalfScaledByTheVerticalParameter)
{
    struct Case
    {
        float depth;
        float top, bottom;
        const char* name;
    };
    // The height follows 0.5 - 0.25 * value * depth: at full depth +1 lands on row 25 of 100 and
    // -1 on row 75, and at depth 0 both land on row 50.
    const Case cases[] = {{1.0f, 0.25f, 0.75f, "full depth: 0.25 to 0.75 of the height"},
                          {0.0f, 0.5f, 0.5f, "depth 0: the centre line"}};
    for (const auto& c : cases)
    {
        MidiParam depth ("Depth", {0.0f, 1.0f});
        depth.setPlainValue (c.depth);
        graph.verticalParam = &depth;
        // Setting the same size again would not call resized, so the width goes to 301 and back.
        graph.setSize (viewWidth + 1, viewHeight); // restarts the trace
        graph.setSize (viewWidth, viewHeight);
        queueSquare (512);
        gltest::saveSnapshot (graph, juce::String ("wave_view_square_depth_") + juce::String (c.depth, 0));

        // The trace image is scanned and not the view's snapshot, whose border also differs from
        // the background and would widen the box.
        const auto& image = graph.traceImage;
        const auto bg = background().getARGB();
        // Starts inside out, so if nothing is drawn the top stays at 100 and the bottom at -1, and
        // the checks below fail.
        int top = viewHeight, bottom = -1, left = viewWidth, right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() != bg)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
        EXPECT_NEAR (top, c.top * viewHeight, 2.0) << c.name;
        EXPECT_NEAR (bottom, c.bottom * viewHeight, 2.0) << c.name;
        EXPECT_LE (left, 1) << c.name;
        EXPECT_GE (right, viewWidth - 2) << c.name;
        EXPECT_EQ (generator.displayQueue.getNumReady(), 0) << c.name;
        // depth ends with this pass of the loop, so the view must not keep its address.
        graph.verticalParam = nullptr;
    }
}

TEST_F (WaveGeneratorGraphTest, OnlyMoreThanTenWaitingValuesUpdateTheTrace)
{
    struct Case
    {
        int waiting;
        bool updated;
    };
    // 10 and 11 sit on either side of the threshold; 2000 is far more than the view has columns.
    for (const auto& c : {Case{10, false}, Case{11, true}, Case{2000, true}})
    {
        generator.displayQueue.setTotalSize (4096);
        // Brings the trace image up to date, so a later difference comes only from the values
        // queued next.
        paintGraph();
        // A juce::Image shares its pixels when copied, so without createCopy the comparison would
        // see the same image twice.
        const auto before = graph.traceImage.createCopy();
        queueSquare (c.waiting);
        paintGraph();
        EXPECT_EQ (gltest::differ (before, graph.traceImage), c.updated) << c.waiting << " waiting";
        // Values at or below the threshold are not dropped but stay queued for a later paint.
        EXPECT_EQ (generator.displayQueue.getNumReady(), c.updated ? 0 : c.waiting)
            << c.waiting << " waiting";
    }
}

TEST_F (WaveGeneratorGraphTest, WithoutGeneratorAPlainAreaWithHandleAndBorder)
{
    MidiParam x ("X", {0.0f, 1.0f}), y ("Y", {0.0f, 1.0f});
    x.setPlainValue (0.5f);
    y.setPlainValue (0.5f);
    graph.generator = nullptr;

    struct Case
    {
        MidiParam* horizontal;
        bool handle;
        const char* name;
    };
    // With both parameters at 0.5 the handle sits at (150, 50), the pixel tested last. The point
    // at three quarters is clear of handle and border and must be plain background.
    for (const auto& c : {Case{&x, true, "with a horizontal parameter"}, Case{nullptr, false, "without"}})
    {
        graph.horizontalParam = c.horizontal;
        graph.verticalParam = c.horizontal != nullptr ? &y : nullptr;
        const auto image =
            gltest::saveSnapshot (graph, c.handle ? "wave_view_empty_handle" : "wave_view_empty");
        const auto bg = background().getARGB();
        EXPECT_EQ (image.getPixelAt (viewWidth * 3 / 4, viewHeight * 3 / 4).getARGB(), bg) << c.name;
        EXPECT_NE (image.getPixelAt (0, viewHeight / 2).getARGB(), bg) << c.name << ": border";
        EXPECT_EQ (image.getPixelAt (viewWidth / 2, viewHeight / 2).getARGB() != bg, c.handle) << c.name;
    }
}

TEST_F (WaveGeneratorGraphTest, PressDragAndReleaseSetBothParametersInsideGestures)
{
    TestProcessor processor;
    auto* x = new MidiParam ("X", {0.0f, 1.0f});
    auto* y = new MidiParam ("Y", {0.0f, 1.0f});
    // The processor takes ownership, so the pointers stay valid for as long as it lives. X gets
    // index 0 and Y index 1.
    processor.addParameter (x);
    processor.addParameter (y);
    GestureOrder host;
    processor.addListener (&host);
    graph.horizontalParam = x;
    graph.verticalParam = y;

    struct Step
    {
        juce::Point<int> at;
        float x, y;
        const char* name;
    };
    const juce::Point<int> press (150, 25);
    graph.mouseDown (mouseAt (graph, press, press));
    EXPECT_EQ (host.begins, (std::vector<int>{0, 1}));
    EXPECT_TRUE (x->getParamObject()->isGestureOn());
    // The first step checks the press itself and sends no drag. Positions map to x / 300 and 1 - y
    // / 100, so (75, 50) gives 0.25 and 0.5, and points outside the view are limited to 0 and 1.
    const Step steps[] = {{press, 0.5f, 0.75f, "the press"},
                          {{-50, 150}, 0.0f, 0.0f, "beyond the bottom left"},
                          {{400, -20}, 1.0f, 1.0f, "beyond the top right"},
                          {{75, 50}, 0.25f, 0.5f, "back inside"}};
    for (const auto& s : steps)
    {
        if (s.at != press)
            graph.mouseDrag (mouseAt (graph, s.at, press));
        EXPECT_FLOAT_EQ (x->getPlainValue(), s.x) << s.name;
        EXPECT_FLOAT_EQ (y->getPlainValue(), s.y) << s.name;
    }
    EXPECT_EQ (host.begins.size(), 2u) << "dragging begins no gesture";
    graph.mouseUp (mouseAt (graph, {75, 50}, press));
    EXPECT_EQ (host.ends, (std::vector<int>{0, 1})) << "horizontal first";
    EXPECT_FALSE (x->getParamObject()->isGestureOn());
    EXPECT_FALSE (y->getParamObject()->isGestureOn());

    // Without a horizontal parameter the view edits nothing.
    graph.horizontalParam = nullptr;
    // The 0.25 and 0.5 from the last drag must survive, though y is still set as the vertical
    // parameter.
    graph.mouseDown (mouseAt (graph, {10, 90}, {10, 90}));
    graph.mouseDrag (mouseAt (graph, {20, 80}, {10, 90}));
    graph.mouseUp (mouseAt (graph, {20, 80}, {10, 90}));
    EXPECT_FLOAT_EQ (x->getPlainValue(), 0.25f);
    EXPECT_FLOAT_EQ (y->getPlainValue(), 0.5f);
    EXPECT_EQ (host.begins.size(), 2u);
    // host is declared after the processor and so destroyed before it; it must be removed while
    // both exist.
    processor.removeListener (&host);
}

TEST_F (WaveGeneratorGraphTest, ChooserSetsTheGeneratorsShapeAndSmallViewsStayInsideTheirImage)
{
    generator.setWaveType (WaveGenerator::triangle);
    // refreshUI carries the shape from the generator to the chooser; the listener callback below
    // carries it the other way.
    graph.refreshUI();
    EXPECT_EQ (graph.waveChooser.selectedIndex, WaveGenerator::triangle);
    graph.waveChooser.selectedIndex = WaveGenerator::sawUp;
    // Called directly, so the test does not depend on a change message being delivered.
    graph.changeListenerCallback (&graph.waveChooser);
    EXPECT_EQ (generator.waveType, WaveGenerator::sawUp);

    MidiParam x ("X", {0.0f, 1.0f}), y ("Y", {0.0f, 1.0f});
    graph.horizontalParam = &x;
    graph.verticalParam = &y;
    struct Case
    {
        int w, h;
        int imageWidth;
    };
    // The image is rebuilt only when both sides exceed 10, so 10 x 40 keeps the old width of 300.
    // The order matters: 1 x 1 expects the 11 left by the case before it.
    for (const auto& c : {Case{9, 9, viewWidth}, Case{10, 40, viewWidth}, Case{11, 11, 11}, Case{1, 1, 11}})
    {
        graph.setSize (c.w, c.h);
        // Far more values than these widths have columns, so that drawing would run past the image
        // if it were not bounded.
        queueSquare (600);
        const auto image = graph.createComponentSnapshot (graph.getLocalBounds());
        EXPECT_EQ (graph.traceImage.getWidth(), c.imageWidth) << c.w << " x " << c.h;
        EXPECT_EQ (image.getWidth(), c.w);
    }
}
