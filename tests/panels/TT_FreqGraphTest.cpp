/*
 * Checks how a deck's speed history becomes a line, a filled area and a zero line, first through
 * the static layout function and then by painting a real deck. The same graph object is painted
 * again as the deck's history grows, so it has to read the history at paint time. Below two values
 * there is nothing to join, and both layers expect an empty result.
 */
#include "panels/TT_FreqGraph.h"

#include "PlayerPanelTest.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableManager.h"

#include <cmath>
#include <vector>

using namespace gltest;

namespace
{
constexpr float width = 400.0f, height = 120.0f;

/** The graph heights of the line's points, left to right. */
std::vector<float> lineHeights (const juce::Path& line)
{
    std::vector<float> ys;
    // Starting points of sub-paths are skipped, so n speeds yield n - 1 heights and the first
    // speed has none.
    for (juce::Path::Iterator it (line); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            ys.push_back (it.y1);
    return ys;
}
} // namespace

TEST (TT_FreqGraphLayout, FitsTheHistoryWithAtLeastOneAndAHalfEitherSide)
{
    struct Case
    {
        std::vector<float> speeds;
        float lineY, zeroY;
        const char* name;
    };
    // The scale runs from the larger of 1.5 and the highest speed down to the smaller of -1.5 and
    // the lowest. For 1 and -3 it spans 4.5, so zero lies 1.5 / 4.5 = 1/3 down and -3 at the
    // bottom edge.
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, height / 6, height / 2, "steady forward play"},
        {{0.0f, 0.0f}, height / 2, height / 2, "stopped"},
        {{-1.0f, -1.0f}, 5 * height / 6, height / 2, "steady backwards"},
        {{1.0f, -3.0f}, height, height / 3, "a scratch to -3 widens the scale below"},
        {{4.5f, 0.0f}, height * 4.5f / 6.0f, height * 4.5f / 6.0f, "a spin to 4.5 widens it above"},
    };
    for (const auto& c : cases)
    {
        const auto g = TT_FreqGraph::layout (c.speeds.data(), (int)c.speeds.size(), width, height);
        EXPECT_NEAR (g.zeroY, c.zeroY, 1e-3f) << c.name;
        const auto ys = lineHeights (g.line);
        ASSERT_EQ (ys.size(), c.speeds.size() - 1) << c.name;
        EXPECT_NEAR (ys.back(), c.lineY, 1e-3f) << c.name;
        // The bounds must be the whole graph even for a flat line at one height.
        EXPECT_EQ (g.line.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, width, height)) << c.name;
        EXPECT_TRUE (g.area.getBounds().toNearestInt() == g.line.getBounds().toNearestInt()) << c.name;
    }
}

TEST (TT_FreqGraphLayout, DrawsNothingBelowTwoValues)
{
    const float one = 1.0f;
    for (int count : {0, 1})
    {
        // The pointer is valid for one float only, so nothing past it may be read. The NaN zero
        // height tells callers there is no scale.
        const auto g = TT_FreqGraph::layout (&one, count, width, height);
        EXPECT_TRUE (g.line.isEmpty()) << count;
        EXPECT_TRUE (g.area.isEmpty()) << count;
        EXPECT_TRUE (std::isnan (g.zeroY)) << count;
    }
}

class TT_FreqGraphTest : public PlayerPanelTest
{
};

TEST_F (TT_FreqGraphTest, PaintsTheDeckHistoryOnlyOnceItHasTwoValues)
{
    TurntableManager manager;
    manager.createTurntables (1);
    auto& deck = *manager.decks[0];
    deck.autoLoadDefaultProgram = false;
    prepare (deck);

    TT_FreqGraph graph (&deck);
    graph.setSize (200, 60);
    EXPECT_FALSE (hasContent (saveSnapshot (graph, "deck-speed-graph-empty"))) << "an empty history";
    juce::MidiBuffer midi;
    // Advancing by exactly one history step records a single value, the last count at which
    // nothing is drawn.
    deck.calculateCurrentFreq (Turntable::speedHistoryStep, midi);
    EXPECT_FALSE (hasContent (saveSnapshot (graph, "deck-speed-graph-one-value"))) << "one value";
    for (int i = 0; i < 20; ++i)
        deck.calculateCurrentFreq (gltest::blockSize, midi);
    EXPECT_TRUE (hasContent (saveSnapshot (graph, "deck-speed-graph"))) << "a history";

    TT_FreqGraph noDeck (nullptr);
    noDeck.setSize (200, 60);
    EXPECT_FALSE (hasContent (saveSnapshot (noDeck, "deck-speed-graph-no-deck"))) << "no deck";
}
