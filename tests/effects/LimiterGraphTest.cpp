/*
 * Checks the limiter's level graph by painting it off screen and by reading its arrays directly.
 * The fixture builds a processor and a graph over it, and the tests push levels straight into the
 * stages' histories instead of running audio. Painting takes the queued levels over into the
 * graph's own arrays, so a test publishes first, paints next and then looks at positions, values
 * or pixels.
 */
#include <gtest/gtest.h>

#include "effects/LimiterGraph.h"
#include "support/ProcessorHarness.h"
#include "support/RepaintRecorder.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
using C = CompressorProcessor;
using L = LimiterProcessor;
constexpr int graphSize = 300;

class LimiterGraphTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        limiter = std::make_unique<L>();
        graph = std::make_unique<LimiterGraph> (limiter.get());
        graph->setSize (graphSize, graphSize);
        graph->setVisible (true);
    }

    /** Pushes count values of level dB into every stage's detector and output histories. */
    void publish (int count, float level)
    {
        for (auto* stage : {&limiter->compressorStage, &limiter->expanderStage, &limiter->gateStage})
            for (int i = 0; i < count; ++i)
            {
                stage->detectorHistory.push (level);
                // The 6 dB offset tells the two histories apart: a published -20 must show up as
                // -26 on the output side.
                stage->outputHistory.push (level - 6.0f);
            }
    }

    juce::Image paintGraph() { return graph->createComponentSnapshot (graph->getLocalBounds()); }

    // Declared before the graph, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the graph goes first.
    std::unique_ptr<L> limiter;
    std::unique_ptr<LimiterGraph> graph;
};

/** The row of column x between rows top (inclusive) and bottom (exclusive) with the brightest pixel. */
int brightestRow (const juce::Image& image, int x, int top, int bottom)
{
    int best = top;
    // Lies below the smallest possible sum, 0, so the first row is taken even when it is black.
    int bestSum = -1;
    for (int y = top; y < bottom; ++y)
    {
        const auto p = image.getPixelAt (x, y);
        const int sum = p.getRed() + p.getGreen() + p.getBlue();
        // The strict comparison gives a tie to the topmost row.
        if (sum > bestSum)
        {
            bestSum = sum;
            best = y;
        }
    }
    return best;
}
} // namespace

TEST_F (LimiterGraphTest, RepaintsOnlyWhileTheTransportPlays)
{
    auto& recorder = RepaintRecorder::install (*graph);
    // Drops repaints recorded before this point, so that what follows comes from the timer
    // callback.
    recorder.dirty.clear();
    graph->timerCallback();
    EXPECT_TRUE (recorder.dirty.isEmpty()) << "stopped: frozen";
    clock.setTransport (120.0, 4, 0.0, true);
    graph->timerCallback();
    EXPECT_FALSE (recorder.dirty.isEmpty());
}

TEST_F (LimiterGraphTest, ThresholdOfMinus24DbLiesAtMidHeight)
{
    for (int i : {(int)L::compThresholdIndex, (int)L::expThresholdIndex, (int)L::gateThresholdIndex})
        setPlain (*limiter, i, -24.0f);
    struct Case
    {
        bool timeGraph;
        int band, top, bottom, expectedRow;
        const char* name;
    };
    // Column 40 is clear of the button; rows near a band's edges hold the level curves.
    const Case cases[] = {{false, 0, 0, graphSize, graphSize / 2, "scrolling view: mid height"},
                          {true, 0, 0, 100, 50, "time graph: middle of the compressor band"},
                          {true, 1, 100, 200, 150, "time graph: expander band"},
                          {true, 2, 200, 300, 250, "time graph: gate band"}};
    for (const auto& c : cases)
    {
        graph->button.setToggleState (c.timeGraph, juce::dontSendNotification);
        const auto image = paintGraph();
        // Ten rows are left out at both ends: for the expander band the search covers rows 110 to
        // 189 and must stop at 150.
        EXPECT_EQ (brightestRow (image, 40, c.top + 10, c.bottom - 10), c.expectedRow) << c.name;
    }
}

TEST_F (LimiterGraphTest, ViewsShareHistoriesButOnlyTheScrollingViewDrawsIntoItsPictures)
{
    graph->button.setToggleState (true, juce::dontSendNotification);
    publish (10, -20.0f);
    // Deep copies are needed, as a plainly copied juce::Image shares its pixels with the original
    // and could not show a change.
    const auto a = graph->imageA.createCopy(), b = graph->imageB.createCopy();
    paintGraph();
    EXPECT_FALSE (differ (a, graph->imageA)) << "time graph: picture A untouched";
    EXPECT_FALSE (differ (b, graph->imageB)) << "time graph: picture B untouched";
    EXPECT_EQ (graph->writePositions[0], 10);
    // Ten levels fill slots 0 to 9, so the newest sits in slot 9. Index 1 is the output history,
    // index 0 the detector's.
    EXPECT_EQ (graph->histories[1][9], -26.0f) << "the newest output level";
    // Painting has emptied the stage's queue even though the pictures were not drawn into.
    EXPECT_EQ (limiter->compressorStage.outputHistory.getNumReady(), 0);

    graph->button.setToggleState (false, juce::dontSendNotification);
    publish (10, -20.0f);
    paintGraph();
    EXPECT_TRUE (differ (b, graph->imageB)) << "scrolling view draws the new levels";
    EXPECT_EQ (graph->writePositions[0], 20);
    EXPECT_EQ (graph->histories[0][0], -20.0f) << "written from slot 0";
}

TEST_F (LimiterGraphTest, SmallSizesKeepThePictures)
{
    struct Case
    {
        int w, h, imageW, imageH;
        const char* name;
    };
    // The order of the rows matters, because one component runs through them: the first leaves 200
    // x 120 behind, which the next two must keep since one side is below 30.
    const Case cases[] = {{200, 120, 200, 120, "rescaled"},
                          {29, 300, 200, 120, "too narrow: kept"},
                          {300, 29, 200, 120, "too low: kept"},
                          {30, 30, 30, 30, "exactly 30"}};
    for (const auto& c : cases)
    {
        graph->setSize (c.w, c.h);
        for (const auto* image : {&graph->imageA, &graph->imageB})
            EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, c.imageW, c.imageH)) << c.name;
    }
}

TEST_F (LimiterGraphTest, FrameWithoutNewLevelsRepeatsThePicture)
{
    publish (40, -12.0f);
    const auto first = paintGraph();
    // The first frame takes in the 40 levels, so the second and third are the pair painted without
    // new ones.
    const auto second = paintGraph();
    const auto third = paintGraph();
    EXPECT_TRUE (hasContent (first));
    EXPECT_FALSE (differ (second, third)) << "no new values: the same frame again";
}
