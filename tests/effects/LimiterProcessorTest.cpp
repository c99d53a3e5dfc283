/*
 * Checks the limiter as a chain of three compressor stages: preset, parameter links, sound,
 * disabled state and saved state. The tests set the limiter's own parameters and read the stages
 * behind them, which shows that both refer to the same values. The sound is compared sample by
 * sample with three standalone compressors, set up alike and run one after another in the order
 * compressor, gate, expander.
 */
#include <gtest/gtest.h>

#include "effects/LimiterProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

using namespace gltest;

namespace
{
using C = CompressorProcessor;
using L = LimiterProcessor;

class LimiterTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        limiter = std::make_unique<L>();
        prepare (*limiter);
    }

    std::unique_ptr<L> limiter;
};
} // namespace

TEST_F (LimiterTest, FreshLimiterHoldsThePreset)
{
    EXPECT_EQ (limiter->getName(), "Limiter");
    EXPECT_EQ (limiter->pluginType, limiterType);
    ASSERT_EQ (limiter->getNumParams(), (int)L::numParameters);
    // The compressor stage is not checked here; the other two differ from a plain compressor by
    // their mode.
    EXPECT_EQ (limiter->expanderStage.dynamicsMode.load(), (int)C::expanderMode);
    EXPECT_EQ (limiter->gateStage.dynamicsMode.load(), (int)C::gateMode);
    struct Case
    {
        C& stage;
        int index;
        float expected;
        const char* name;
    };
    // The first ten rows are the preset on the compressor stage. The last two sample the other
    // stages, where a preset applied to the wrong stage would show.
    const Case cases[] = {
        {limiter->compressorStage, C::thresholdIndex, -15.0f, "comp threshold"},
        {limiter->compressorStage, C::ratioIndex, 0.6f, "comp ratio"},
        {limiter->compressorStage, C::attackIndex, 1.0f, "comp attack"},
        {limiter->compressorStage, C::releaseIndex, 70.0f, "comp release"},
        {limiter->compressorStage, C::kneeIndex, 0.7f, "comp knee"},
        {limiter->compressorStage, C::windowIndex, 256.0f, "comp window"},
        {limiter->compressorStage, C::lookaheadIndex, 0.0f, "comp lookahead"},
        {limiter->compressorStage, C::softClipIndex, 1.0f, "comp soft clip"},
        {limiter->compressorStage, C::autoReleaseIndex, 1.0f, "comp auto release"},
        {limiter->compressorStage, C::preGainIndex, 0.0f, "pregain"},
        {limiter->expanderStage, C::releaseIndex, 10.0f, "expander keeps the compressor's defaults"},
        {limiter->gateStage, C::ratioIndex, 0.5f, "gate keeps the compressor's defaults"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (plain (c.stage, c.index), c.expected, 1e-3f) << c.name;

    // The id and the shown name are separate strings: \"Release\" is enough on screen, while the
    // id also says which stage it belongs to.
    struct Key
    {
        int index;
        const char* id;
        const char* shown;
    };
    for (const auto& k :
         {Key{L::pregainIndex, "PreGain", "Pregain"}, Key{L::postGainIndex, "PostGain", "Post Gain"},
          Key{L::expReleaseIndex, "ExpRelease", "Release"}})
    {
        auto* p = limiter->getControlParameter (k.index);
        EXPECT_EQ (p->id, k.id) << "the stored key of " << k.index;
        EXPECT_EQ (p->getName (64), k.shown) << k.index;
    }
}

TEST_F (LimiterTest, ExpThresholdMovesOnlyTheExpander)
{
    setPlain (*limiter, L::expThresholdIndex, -40.0f);
    EXPECT_NEAR (plain (limiter->expanderStage, C::thresholdIndex), -40.0f, 1e-3f);
    // -15 dB is the starting threshold of the two stages that must not move.
    EXPECT_NEAR (plain (limiter->gateStage, C::thresholdIndex), -15.0f, 1e-3f);
    EXPECT_NEAR (plain (limiter->compressorStage, C::thresholdIndex), -15.0f, 1e-3f);
}

TEST_F (LimiterTest, OutputEqualsThreeStandaloneStagesInChainOrder)
{
    setPlain (*limiter, L::gateThresholdIndex, -50.0f);
    setPlain (*limiter, L::expThresholdIndex, -45.0f);
    C comp, gate, expander;
    // The first standalone stage gets the whole preset. The other two keep their construction
    // values apart from mode and threshold, just as inside the limiter.
    for (const auto& v : L::compressorPreset)
        setPlain (comp, v.stageIndex, v.value);
    gate.dynamicsMode = C::gateMode;
    setPlain (gate, C::thresholdIndex, -50.0f);
    expander.dynamicsMode = C::expanderMode;
    setPlain (expander, C::thresholdIndex, -45.0f);
    for (auto* stage : {&comp, &gate, &expander})
        prepare (*stage);

    const auto input = makeBursts (2, 16 * blockSize, 300, 2000, 5);
    const auto out = processInBlocks (*limiter, input);
    auto expected = processInBlocks (comp, input);
    // The gate runs before the expander. The stages are not linear, so swapping them would change
    // the samples and break the exact comparison.
    expected = processInBlocks (gate, expected);
    expected = processInBlocks (expander, expected);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
    // Two silent buffers would be equal as well, so the output must contain something.
    EXPECT_GT (maxAbs (out), 0.0f);
}

TEST_F (LimiterTest, DisabledLeavesBlockAndStagesAlone)
{
    clock.setTransport (120.0, 4, 0.0, true);
    limiter->enabledParam.setPlainValue (0.0f);
    auto input = makeNoise (2, blockSize, 9, 0.5f);
    // The buffer is processed in place, so the input is kept in a second one for comparison.
    auto b = input;
    runGuardedBlocks (*limiter, b, 4);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (b.getSample (0, i), input.getSample (0, i)) << i;
    // A stage that had run would have queued gain values and stored an output level. Empty
    // histories and a level of 0 show that the whole chain was skipped, not merely that its result
    // was thrown away.
    for (auto* stage : {&limiter->compressorStage, &limiter->gateStage, &limiter->expanderStage})
    {
        EXPECT_EQ (stage->gainHistory.getNumReady(), 0);
        EXPECT_EQ (stage->outputRms[0].load(), 0.0f);
    }
}

TEST_F (LimiterTest, StateRoundTripKeepsLinkedControlsOnly)
{
    setPlain (*limiter, L::compThresholdIndex, -22.0f);
    setPlain (*limiter, L::expRatioIndex, 0.3f);
    setPlain (*limiter, L::postGainIndex, 6.0f);
    // The limiter has no control of its own for the knee, so this value is set on the stage
    // directly.
    setPlain (limiter->compressorStage, C::kneeIndex, 0.2f);
    auto fresh = roundTrip (*limiter);
    ASSERT_NE (fresh, nullptr);
    EXPECT_NEAR (plain (fresh->compressorStage, C::thresholdIndex), -22.0f, 1e-3f);
    EXPECT_NEAR (plain (fresh->expanderStage, C::ratioIndex), 0.3f, 1e-3f);
    EXPECT_NEAR (plain (fresh->compressorStage, C::postGainIndex), 6.0f, 1e-3f);
    // The fresh limiter shows the preset's 0.7 instead of the 0.2 set above.
    EXPECT_NEAR (plain (fresh->compressorStage, C::kneeIndex), 0.7f, 1e-3f) << "\"Knee\" is not saved";
}
