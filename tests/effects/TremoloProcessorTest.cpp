/*
 * Feeds constant blocks of 1.0 through the tremolo, so each output sample is the gain itself, and
 * checks that gain against depth, channel count and transport. The fixture gives each test a
 * prepared processor with default values. Tests that loop over cases and process audio build their
 * own processor per case, so that neither LFO phase nor depth carries over from the case before.
 */
#include <gtest/gtest.h>

#include "effects/TremoloProcessor.h"
#include "support/ProcessorHarness.h"

using namespace gltest;

namespace
{
class TremoloTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        tremolo = std::make_unique<TremoloProcessor>();
        prepare (*tremolo);
    }

    std::unique_ptr<TremoloProcessor> tremolo;
};
} // namespace

TEST_F (TremoloTest, Parameters)
{
    EXPECT_EQ (tremolo->getName(), "Tremolo");
    EXPECT_EQ (tremolo->pluginType, tremoloType);
    struct Case
    {
        int index;
        const char* name;
        float value;
        const char* units;
    };
    const Case cases[] = {{0, "Mix", 100.0f, "%"},
                          {1, "Depth", 8.0f, "%"},
                          {2, "Freq", 0.125f, "meas"},
                          {3, "Warp", 0.0f, "%"}};
    for (const auto& c : cases)
    {
        auto* p = tremolo->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-4f) << c.name;
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
    }
}

TEST_F (TremoloTest, GainFollowsTheDepth)
{
    struct Case
    {
        float depth;
        float lowest, highest;
        float tolerance;
        const char* name;
    };
    // The figures fit a gain of 0.5 * (1 - d) + 0.354 * d * lfo, with lfo between -1 and 1. At d =
    // 0.08 that is 0.46 plus or minus 0.02832; at d = 1 the constant part is gone and the gain
    // swings through zero. The tolerance of 0 in the first row demands an exact 0.5.
    const Case cases[] = {{0.0f, 0.5f, 0.5f, 0.0f, "depth 0: exactly -6 dB"},
                          {8.0f, 0.43168f, 0.48832f, 2e-4f, "default depth"},
                          {100.0f, -0.354f, 0.354f, 1e-3f, "full depth: the polarity follows the LFO"}};
    for (const auto& c : cases)
    {
        TremoloProcessor p;
        prepare (p);
        setPlain (p, TremoloProcessor::depthIndex, c.depth);
        const auto out = processInBlocks (p, constantBuffer (2, (int)rate / 2, 1.0f));
        // Signed extremes are kept, not magnitudes, since the negative gain at full depth would
        // otherwise go unseen.
        float lowest = 1e9f, highest = -1e9f;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = blockSize; k < out.getNumSamples(); ++k) // the depth ramps in the first block
            {
                lowest = juce::jmin (lowest, out.getSample (ch, k));
                highest = juce::jmax (highest, out.getSample (ch, k));
            }
        EXPECT_NEAR (lowest, c.lowest, c.tolerance) << c.name;
        EXPECT_NEAR (highest, c.highest, c.tolerance) << c.name;
    }
}

TEST_F (TremoloTest, MonoBlockIsScaledByTheLeftGain)
{
    auto mono = constantBuffer (1, blockSize, 1.0f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        // processBlock works in place, so the input is refilled each time; otherwise the gain
        // would be applied again to the previous output.
        mono = constantBuffer (1, blockSize, 1.0f);
        tremolo->processBlock (mono, midi);
    }
    // After four blocks the sample must lie in the default depth's range of 0.43168 to 0.48832,
    // widened slightly.
    EXPECT_LT (mono.getSample (0, blockSize - 1), 0.49f);
    EXPECT_GT (mono.getSample (0, blockSize - 1), 0.43f);
}

TEST_F (TremoloTest, StartingTheTransportMovesTheLfoToTheBarPosition)
{
    struct Case
    {
        double ppq;
        double expectedPhase;
        const char* name;
    };
    // 0.125 measures (0.1 under the "common" division) at 120 BPM in 4/4: four cycles a second.
    const Case cases[] = {{1.1, 0.4 * juce::MathConstants<double>::pi, "0.275 of a bar: 2.2 cycles"},
                          {0.3125, 1.25 * juce::MathConstants<double>::pi, "0.078 of a bar: 0.625 cycles"}};
    for (const auto& c : cases)
    {
        TremoloProcessor p;
        prepare (p);
        // Leaves the LFO at a phase unrelated to the bar, so the expected angle can only come from
        // the jump when the transport starts.
        processInBlocks (p, constantBuffer (2, 3 * blockSize + 100, 1.0f)); // running free
        clock.setTransport (120.0, 4, c.ppq, true);
        auto b = constantBuffer (2, blockSize, 1.0f);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        const auto& wg = p.lfo.waveGenerator;
        // The angle is read after the block, so a block's worth of steps is added to the phase at
        // its start. Whole cycles drop out: 2.2 cycles leave 0.2, or 0.4 pi.
        const double expected = c.expectedPhase + blockSize * wg.angleDelta;
        // The remainder lies within half a turn of zero, so angles on either side of the wrap
        // still count as close. The limit below allows less than two samples of drift.
        const double error = std::remainder (wg.angle - expected, juce::MathConstants<double>::twoPi);
        EXPECT_LT (std::abs (error), 2.0 * wg.angleDelta) << c.name;
    }
}
