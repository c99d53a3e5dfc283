/*
 * Tests a processor that chains a 31-band graphic equaliser, a saturator and a low-pass, and that
 * also owns a compressor. The expected sound is rebuilt from separate parts: a stand-alone
 * equaliser with the same gains, the static saturate function and a reference filter. Its band
 * parameters are mirrored in the equaliser it owns, so either side can be written. Other tests
 * cover the defaults, mono and overlong blocks, allocation, and saving and restoring with both
 * inner processors.
 */
#include <gtest/gtest.h>

#include "effects/RadevivProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <cmath>

using namespace gltest;

namespace
{
using R = RadevivProcessor;

class RadevivTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        radeviv = std::make_unique<R>();
        prepare (*radeviv);
    }

    /** Band gains that colour a signal audibly. */
    static void shapeBands (ObjectWithParamArray& owner, int firstBand)
    {
        // Gives a scattered curve between -6 and +6 dB: band 0 gets -6, band 1 gets 1, band 2 gets
        // -5. The first index is passed in because the two owners number their bands from
        // different offsets.
        for (int i = 0; i < R::numBands; ++i)
            setPlain (owner, firstBand + i, (float)((i * 7) % 13) - 6.0f);
    }

    std::unique_ptr<R> radeviv;
};

/** The low-pass as built in preparation, for a reference run. */
juce::IIRFilter referenceLowPass()
{
    // Each call returns a filter with empty state, so every channel can have its own. The Q of 1 /
    // sqrt (2), about 0.707, makes it a Butterworth low-pass without a resonant peak.
    juce::IIRFilter f;
    f.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, R::lowPassFrequency, 1.0 / std::sqrt (2.0)));
    return f;
}
} // namespace

TEST (RadevivSaturator, Curve)
{
    struct Case
    {
        float in, expected;
    };
    // The points show a curve that is symmetric about zero, lifts small input (0.1 becomes 0.149)
    // and levels off at 1 for large input.
    for (const auto& c : {Case{1.0f, 0.88388f}, Case{-1.0f, -0.88388f}, Case{0.0f, 0.0f}, Case{1000.0f, 1.0f},
                          Case{0.1f, 0.14876f}})
        EXPECT_NEAR (R::saturate (c.in), c.expected, 2e-4f) << "x = " << c.in;
}

TEST_F (RadevivTest, NewInstanceIsOffWithItsSwitchesAndCompressorSettings)
{
    EXPECT_EQ (radeviv->getName(), "Radeviv");
    EXPECT_EQ (radeviv->pluginType, radevivType);
    ASSERT_EQ (radeviv->getNumParams(), (int)R::numParameters);
    EXPECT_EQ (radeviv->enabledParam.getPlainValue(), 0.0f);
    EXPECT_FALSE (radeviv->equaliser.autoLoadDefaultProgram);
    EXPECT_FALSE (radeviv->compressor.autoLoadDefaultProgram);
    struct Case
    {
        // A reference, so that one table can cover the processor's own parameters and those of the
        // compressor inside it.
        ObjectWithParamArray& owner;
        int index;
        const char* id;
        float value;
        const char* name;
    };
    using C = CompressorProcessor;
    const Case cases[] = {
        {*radeviv, R::useLimiterIndex, "UseLimiter", 0.0f, "Use Limiter"},
        {*radeviv, R::filterMixIndex, "FilterMix", 1.0f, "Filter Mix"},
        {*radeviv, R::qIndex, "Q", 4.3189f, "Q proxy"},
        {*radeviv, R::bandIndex, "Band20", 0.0f, "first band"},
        {*radeviv, R::mixIndex, "Mix", 100.0f, "Mix proxy"},
        {radeviv->compressor, C::autoReleaseIndex, "AutoRelease", 1.0f, "compressor auto release"},
        {radeviv->compressor, C::attackIndex, "Attack", 0.25f, "compressor attack"},
        {radeviv->compressor, C::windowIndex, "Window", 128.0f, "compressor window"},
        {radeviv->compressor, C::softClipIndex, "SoftClip", 1.0f, "compressor soft clip"},
        {radeviv->compressor, C::autoMakeupIndex, "AutoMakeup", 1.0f, "compressor auto make-up"},
    };
    for (const auto& c : cases)
    {
        auto* p = c.owner.getControlParameter (c.index);
        EXPECT_EQ (p->id, c.id) << c.name;
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-3f) << c.name;
    }
    EXPECT_EQ (radeviv->getControlParameter (R::useLimiterIndex)->getName (64), "Limit");
    EXPECT_EQ (radeviv->getControlParameter (R::filterMixIndex)->getName (64), "Filter");
    EXPECT_EQ (radeviv->getControlParameter (R::filterMixIndex)->getDefaultValue(), 1.0f);
    // The default is normalised, 0 to 1, whereas the table above reads plain values: the same Mix
    // shows 100 there and 1 here.
    EXPECT_EQ (radeviv->getControlParameter (R::mixIndex)->getDefaultValue(), 1.0f);
}

TEST_F (RadevivTest, BandsMoveTogetherWithTheEqualiser)
{
    struct Case
    {
        int band;
        bool fromRadeviv;
        float db;
    };
    // Takes the first, the middle and the last of the 31 bands, with writes from both sides.
    for (const auto& c : {Case{0, true, -12.0f}, Case{15, false, 6.0f}, Case{30, true, -40.0f}})
    {
        // The cast gives both branches of the conditional a common base type; without it the two
        // processor classes could not be chosen between in one expression.
        auto& writer = c.fromRadeviv ? (ObjectWithParamArray&)*radeviv : radeviv->equaliser;
        auto& reader = c.fromRadeviv ? (ObjectWithParamArray&)radeviv->equaliser : *radeviv;
        const int writerIndex =
            c.fromRadeviv ? R::bandIndex + c.band : GraphicEQProcessor::bandIndex + c.band;
        const int readerIndex =
            c.fromRadeviv ? GraphicEQProcessor::bandIndex + c.band : R::bandIndex + c.band;
        setPlain (writer, writerIndex, c.db);
        // The reader is checked straight after the write, with no audio block processed in
        // between, so the mirroring cannot wait for processing.
        EXPECT_NEAR (plain (reader, readerIndex), c.db, 1e-3f) << "band " << c.band;
    }
}

TEST_F (RadevivTest, StagesFollowTheirSwitches)
{
    struct Case
    {
        float useLimiter, filterMix;
        bool saturated, filtered;
        const char* name;
    };
    const Case cases[] = {{0.0f, 0.0f, false, false, "both off: the equaliser alone"},
                          {1.0f, 0.0f, true, false, "saturator"},
                          {0.0f, 1.0f, false, true, "low-pass"},
                          {0.0f, 0.01f, false, true, "Filter Mix 0.01 acts as 1"},
                          {0.3f, 1.0f, true, true, "saturator, then low-pass"}};
    const auto input = makeNoise (2, 6 * blockSize, 17, 0.9f);
    for (const auto& c : cases)
    {
        // A new instance per case keeps filter state and switch settings from one case out of the
        // next.
        radeviv = std::make_unique<R>();
        shapeBands (*radeviv, R::bandIndex);
        // The switches are not blends: 0.3 for the limiter is expected to saturate fully, just as
        // a Filter Mix of 0.01 filters fully.
        radeviv->getControlParameter (R::useLimiterIndex)->updateValue (c.useLimiter, true, 0.0);
        radeviv->getControlParameter (R::filterMixIndex)->updateValue (c.filterMix, true, 0.0);
        prepare (*radeviv);
        GraphicEQProcessor eq (31);
        shapeBands (eq, GraphicEQProcessor::bandIndex);
        prepare (eq);

        const auto out = processInBlocks (*radeviv, input);
        auto expected = processInBlocks (eq, input);
        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = expected.getWritePointer (ch);
            // The saturator has to come before the low-pass. It is not linear, so the other order
            // would give different samples.
            if (c.saturated)
                for (int i = 0; i < expected.getNumSamples(); ++i)
                    x[i] = R::saturate (x[i]);
            if (c.filtered)
            {
                // Made inside the channel loop, so the right channel does not start from the left
                // one's filter state. It runs over the whole signal at once, which matches a
                // filter that keeps its state between blocks.
                auto lowPass = referenceLowPass();
                lowPass.processSamples (x, expected.getNumSamples());
            }
        }
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (out.getSample (ch, i) - expected.getSample (ch, i)));
        EXPECT_LT (worst, 1e-6f) << c.name;
        // Guards against a match between two silent outputs.
        EXPECT_GT (maxAbs (out), 0.01f) << c.name;
    }
}

TEST_F (RadevivTest, MonoBlockIsWorkedAsTwoEqualChannels)
{
    setPlain (*radeviv, R::useLimiterIndex, 1.0f);
    auto stereo = std::make_unique<R>();
    setPlain (*stereo, R::useLimiterIndex, 1.0f);
    prepare (*stereo);
    const auto noise = makeNoise (1, 4 * blockSize, 23, 0.7f);
    // Both channels of the twin carry the mono noise, so its left output is what the mono block
    // should become, sample for sample.
    juce::AudioBuffer<float> twin (2, noise.getNumSamples());
    twin.copyFrom (0, 0, noise, 0, 0, noise.getNumSamples());
    twin.copyFrom (1, 0, noise, 0, 0, noise.getNumSamples());
    const auto mono = processInBlocks (*radeviv, noise);
    const auto both = processInBlocks (*stereo, twin);
    ASSERT_EQ (mono.getNumChannels(), 1);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), both.getSample (0, i)) << i;
}

TEST_F (RadevivTest, RunsWithoutAllocatingAndPassesLongerBlocks)
{
    setPlain (*radeviv, R::useLimiterIndex, 1.0f);
    struct Case
    {
        int channels, samples;
        bool guarded, changed;
        const char* name;
    };
    // The frame's own dry copy allocates for a block longer than prepared; the slot never
    // hands one on.
    const Case cases[] = {{2, blockSize, true, true, "stereo"},
                          {1, 100, true, true, "mono, short"},
                          {2, blockSize + 1, false, false, "longer than prepared: unchanged"}};
    for (const auto& c : cases)
    {
        const auto input = makeNoise (c.channels, c.samples, 3, 0.5f);
        auto b = input;
        // Puts the original input back into the block, so that runs do not process their own
        // output. The true tells makeCopyOf to reuse the memory it already has, which keeps the
        // refill itself from allocating.
        const auto refill = [&] (juce::AudioBuffer<float>& block, int) { block.makeCopyOf (input, true); };
        if (c.guarded)
            runGuardedBlocks (*radeviv, b, 4, refill);
        else
        {
            juce::MidiBuffer midi;
            radeviv->processBlock (b, midi);
        }
        // A single differing sample in one channel is enough to count the block as changed.
        bool same = true;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                same = same && b.getSample (ch, i) == input.getSample (ch, i);
        EXPECT_EQ (!same, c.changed) << c.name;
    }
}

TEST_F (RadevivTest, StateRoundTripRestoresBothMembers)
{
    shapeBands (*radeviv, R::bandIndex);
    setPlain (*radeviv, R::useLimiterIndex, 1.0f);
    // The compressor is set directly, as its threshold shows whether the second inner processor is
    // saved too.
    setPlain (radeviv->compressor, CompressorProcessor::thresholdIndex, -33.0f);

    juce::ValueTree scene ("scene");
    radeviv->saveScene (scene);
    // The children come in a fixed order, equaliser then compressor, each under its own plug-in
    // ID.
    ASSERT_EQ (scene.getNumChildren(), 2);
    EXPECT_EQ (scene.getChild (0).getType().toString(), radeviv->equaliser.getPlugID());
    EXPECT_EQ (scene.getChild (1).getType().toString(), radeviv->compressor.getPlugID());

    auto fresh = roundTrip (*radeviv);
    ASSERT_NE (fresh, nullptr);
    EXPECT_NEAR (plain (fresh->compressor, CompressorProcessor::thresholdIndex), -33.0f, 1e-3f);
    // Band 3 was set to (21 % 13) - 6 = 2 dB on the outer processor; it is read here from the
    // restored equaliser, so the mirroring has to survive the restore.
    EXPECT_NEAR (plain (fresh->equaliser, GraphicEQProcessor::bandIndex + 3),
                 plain (*radeviv, R::bandIndex + 3), 1e-3f);
    // Both are prepared again, so that they start alike and exact equality can be asked for.
    prepare (*fresh);
    prepare (*radeviv);
    const auto input = makeNoise (2, 4 * blockSize, 29, 0.5f);
    const auto a = processInBlocks (*radeviv, input);
    const auto b = processInBlocks (*fresh, input);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
}
