/*
 * Checks how the follower's editor draws the envelope history and lays out its knobs. Envelope
 * values are written straight into the processor, a snapshot makes the graph paint, and the bar is
 * measured in historyImage. The second test uses real audio blocks, alternating them with repaints
 * of the whole editor.
 */
#include "modulation_processors/EnvFollower_UI.h"

#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "style/Style.h"

#include <limits>
#include <memory>

using namespace gltest;

namespace
{
class EnvFollower_UITest : public ProcessorTest
{
protected:
    EnvFollower_UITest() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    // Runs before the members are destroyed, so the default look-and-feel never points at a dead
    // sheet.
    ~EnvFollower_UITest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** Height in pixels of the newest bar (image column 48), counted from the bottom. */
    static int newestBarHeight (const juce::Image& image)
    {
        // Counts the non-transparent pixels in the column. A gap inside the bar would lower the
        // result but not end the count.
        int height = 0;
        for (int y = image.getHeight(); --y >= 0;)
            if (image.getPixelAt (EnvHistoryGraph::imageWidth - 2, y).getAlpha() > 0)
                ++height;
        return height;
    }

    StyleSheet sheet;
    EnvFollowerProcessor follower;
};
} // namespace

TEST_F (EnvFollower_UITest, BarHeightFollowsTheEnvelopeInDecibels)
{
    struct Case
    {
        double envelope;
        int height;
        const char* name;
    };
    // The bar spans 40 dB over 100 pixels: 0.1 is -20 dB and gives 100 * (40 - 20) / 40 = 50.
    const Case cases[] = {{1.0, 100, "0 dB: full"},
                          {2.0, 100, "above 0 dB: full"},
                          {0.1, 50, "-20 dB: half"},
                          {0.01, 0, "-40 dB: none"},
                          {0.0, 0, "0: none"},
                          {-1.0e-3, 0, "negative, tiny magnitude: none"},
                          {std::numeric_limits<double>::quiet_NaN(), 0, "not a number: none"},
                          {std::numeric_limits<double>::infinity(), 0, "infinite: none"}};
    for (const auto& c : cases)
    {
        // A new graph per case keeps bars of earlier cases out of the measured image.
        EnvHistoryGraph graph (&follower);
        graph.setSize (100, 100);
        follower.channelEnvelope[0] = follower.channelEnvelope[1] = c.envelope;
        graph.createComponentSnapshot (graph.getLocalBounds());
        EXPECT_EQ (newestBarHeight (graph.historyImage), c.height) << c.name;
    }
}

TEST_F (EnvFollower_UITest, HistoryAboveEightKnobs)
{
    std::unique_ptr<juce::Component> editor (follower.createNativeUI());
    auto* ui = dynamic_cast<EnvFollowerUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    ui->setSize (403, 200);
    EXPECT_EQ (ui->historyGraph.getBounds(), juce::Rectangle<int> (0, 0, 403, 100));
    ASSERT_EQ (ui->sliders.size(), 8);
    // Eight knobs share 403 pixels: 403 / 8 truncates to 50, which leaves 3 pixels free at the
    // right edge.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (ui->sliders[i]->getBounds(), juce::Rectangle<int> (i * 50, 100, 50, 100)) << "knob " << i;

    ProcessorEnvironment::prepare (follower);
    juce::AudioBuffer<float> b (2, blockSize);
    // Two loud rounds alternate with two silent ones, so the history shows the envelope both
    // rising and falling.
    for (int round = 0; round < 10; ++round)
    {
        runGuardedBlocks (
            follower, b, 4,
            [&] (juce::AudioBuffer<float>& block, int i)
            { fillSine (block, 200.0, rate, round % 4 < 2 ? 1.0f : 0.0f, (long long)i * blockSize); });
        ui->createComponentSnapshot (ui->getLocalBounds());
    }
    saveSnapshot (*ui, "envelope_follower_editor");
}
