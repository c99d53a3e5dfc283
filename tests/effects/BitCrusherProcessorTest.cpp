/*
 * Checks BitCrusherProcessor against results worked out by hand or with its own quantise function.
 * A block is crushed in place: samples are held and quantised, noise may be added, and the spread
 * then scales the difference between the channels. The tests switch off the stages they do not
 * study, because a new crusher already has 2 bits, noise and a widened image. The embedded filter
 * shares its values with the crusher's filter parameters and is saved along with it.
 */
#include <gtest/gtest.h>

#include "effects/BitCrusherProcessor.h"
#include "globals/XmlReader.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <cmath>
#include <limits>

using namespace gltest;

namespace
{
using B = BitCrusherProcessor;

class BitCrusherTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the crusher is built and prepared in its
        // environment.
        ProcessorTest::SetUp();
        crusher = std::make_unique<B>();
        prepare (*crusher);
    }

    /** Plain crushing: 24 bits, no hold, no noise, the image unchanged. */
    void setTransparent (B& b)
    {
        setPlain (b, B::bitsIndex, 24.0f);
        setPlain (b, B::rateReductionIndex, 1.0f);
        setPlain (b, B::noiseIndex, -100.0f);
        setPlain (b, B::spreadIndex, 100.0f);
    }

    std::unique_ptr<B> crusher;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (BitCrusherTest, FreshCrusherHoldsItsTable)
{
    EXPECT_EQ (crusher->getName(), "BitCrusher");
    EXPECT_EQ (crusher->pluginType, bitCrusherType);
    ASSERT_EQ (crusher->getNumParams(), (int)B::numParameters);
    struct Case
    {
        int index;
        const char* name;
        float value;
        float midTravel;
    };
    // A starting value need not match the default position: "Bits" starts at 2, while its default
    // position of 0.5 stands for 8.
    const Case cases[] = {{B::noiseIndex, "Noise", -60.0f, -30.0f},
                          {B::bitsIndex, "Bits", 2.0f, 8.0f},
                          {B::rateReductionIndex, "Rate Redux", 1.0f, 10.0f},
                          {B::noiseModeIndex, "Noise Mode", 1.0f, 0.5f},
                          {B::filterEnabledIndex, "Filter Enabled", 1.0f, 0.5f},
                          {B::filterLfoAmpIndex, "Filter LFO %", 100.0f, 50.0f},
                          {B::filterPhaseIndex, "Filter Phase", 0.0f, 0.0f},
                          {B::spreadIndex, "Spread", 150.0f, 100.0f}};
    for (const auto& c : cases)
    {
        auto* p = crusher->getControlParameter (c.index);
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-3f) << c.name;
        // Adding 1 keeps the tolerance above zero for a mid travel of 0: it is 0.02 there and 0.18
        // for 8 bits.
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), c.midTravel, 0.02f * (std::abs (c.midTravel) + 1.0f))
            << c.name;
    }
    EXPECT_EQ (crusher->getControlParameter (B::noiseModeIndex)->midiMode, (int)MidiParam::toggleMode);
    EXPECT_FLOAT_EQ (crusher->getControlParameter (B::mixIndex)->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (crusher->getControlParameter (B::bitsIndex)->getDefaultValue(), 0.5f);
    EXPECT_EQ (crusher->goniometerLeft.getTotalSize(), B::goniometerSize);
    // The "Filter" group is a range of indices, so it relies on the filter parameters staying next
    // to each other.
    for (int i = 0; i < B::numParameters; ++i)
        EXPECT_EQ (crusher->getParameterGroup (i),
                   i >= B::filterMixIndex && i <= B::filterPhaseIndex ? "Filter" : "")
            << i;
    // The filter links share the filter's values.
    setPlain (*crusher, B::filterFreqIndex, 1200.0f);
    EXPECT_NEAR (plain (crusher->filter, AutoFilterProcessor::freqIndex), 1200.0f, 0.5f);
}

TEST_F (BitCrusherTest, QuantiserTruncatesTowardsZero)
{
    struct Case
    {
        float x, bits, expected;
    };
    // The step is 2^-bits: 0.3 at 2 bits is 1.2 steps, cut to 1, which is 0.25. Bits are limited
    // to 2 to 24, so 1 bit also gives 0.25 and 1.0e9 acts as 24. NaN acts as 8 bits: 76.8 steps
    // become 76 / 256 = 0.296875.
    const Case cases[] = {{0.3f, 2.0f, 0.25f},  {-0.3f, 2.0f, -0.25f},
                          {0.25f, 2.0f, 0.25f}, {0.99f, 2.0f, 0.75f},
                          {0.3f, 1.0f, 0.25f},  {0.3f, 1.0e9f, 0.3f - std::fmod (0.3f, std::exp2 (-24.0f))},
                          {0.7f, 3.0f, 0.625f}, {0.3f, std::numeric_limits<float>::quiet_NaN(), 0.296875f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (B::quantise (c.x, c.bits), c.expected) << c.x << " at " << c.bits << " bits";
}

TEST_F (BitCrusherTest, TwoBitsAndAHoldOfFourRestartingEveryBlock)
{
    setPlain (*crusher, B::bitsIndex, 2.0f);
    setPlain (*crusher, B::rateReductionIndex, 4.0f);
    setPlain (*crusher, B::noiseIndex, -100.0f);
    // Samples 0, 4 and 8 are taken and held: 0.0, 0.4 and 0.8 become 0.0, 0.25 and 0.75 at 2 bits.
    const float expected[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 0.75f};
    // Ten is not a multiple of four, so a hold carried over from the first block would shift the
    // second. Equal results show that it restarts.
    for (int block = 0; block < 2; ++block)
    {
        juce::AudioBuffer<float> b (2, 10);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 10; ++j)
                b.setSample (c, j, 0.1f * (float)j);
        // Both channels carry the same signal, so there is no side part and the default spread of
        // 150 changes nothing.
        crusher->processBlock (b, midi);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 10; ++j)
                EXPECT_FLOAT_EQ (b.getSample (c, j), expected[j])
                    << "block " << block << ", channel " << c << " " << j;
    }
}

TEST_F (BitCrusherTest, NoiseFollowsItsModeAndSpreadSetsTheWidth)
{
    struct Case
    {
        float noiseMode, noiseDb, spread;
        bool silentInput;
        const char* name;
    };
    const Case cases[] = {{1.0f, 0.0f, 100.0f, true, "mode 1 on silence adds nothing"},
                          {0.0f, 0.0f, 100.0f, true, "mode 0 adds the same noise to both sides"},
                          {0.0f, -100.0f, 0.0f, false, "spread 0 gives a mono image"},
                          {0.0f, -100.0f, 100.0f, false, "spread 100 with 24 bits gives the quantised input"},
                          {0.0f, -100.0f, 200.0f, false, "spread 200 doubles the side"}};
    const auto input = makeNoise (2, blockSize, 12, 0.5f);
    for (const auto& c : cases)
    {
        // A new crusher for each case keeps noise and hold state from carrying over.
        B b;
        prepare (b);
        setTransparent (b);
        setPlain (b, B::noiseModeIndex, c.noiseMode);
        setPlain (b, B::noiseIndex, c.noiseDb);
        setPlain (b, B::spreadIndex, c.spread);
        auto block = c.silentInput ? constantBuffer (2, blockSize, 0.0f) : input;
        b.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const float l = block.getSample (0, i), r = block.getSample (1, i);
            // In mode 1 the noise depends on the input, so silence must stay silent even at 0 dB.
            if (c.silentInput && c.noiseMode != 0.0f)
                ASSERT_LT (std::abs (l), 1.0e-7f) << c.name << ": below -140 dB";
            else if (c.silentInput || c.spread == 0.0f)
                ASSERT_EQ (l, r) << c.name << " " << i;
            else
            {
                const float ql = B::quantise (input.getSample (0, i), 24.0f);
                const float qr = B::quantise (input.getSample (1, i), 24.0f);
                // With 0.2 on the left and 0.4 on the right, the middle is 0.3 and the side 0.1.
                // Spread 200 doubles the side to 0.2, giving 0.1 and 0.5.
                const float w = c.spread / 100.0f, m = 0.5f * (ql + qr), s = 0.5f * (qr - ql) * w;
                ASSERT_FLOAT_EQ (l, m - s) << c.name << " " << i;
                ASSERT_FLOAT_EQ (r, m + s) << c.name << " " << i;
            }
        }
        if (c.silentInput && c.noiseMode == 0.0f)
        {
            // Guards the equality check above, which two silent channels would pass as well.
            EXPECT_GT (maxAbs (block), 0.1f) << c.name;
        }
    }
}

TEST_F (BitCrusherTest, BlocksPassUntilTheDeviceRateIsKnown)
{
    // Set after the crusher has been prepared. The default settings would visibly alter the noise,
    // so unchanged samples mean the block was skipped.
    clock.setDeviceRate (0.0);
    const auto input = makeNoise (2, blockSize, 3, 0.5f);
    auto b = input;
    crusher->processBlock (b, midi);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (b.getSample (1, i), input.getSample (1, i)) << i;
}

TEST_F (BitCrusherTest, MonoBlockWritesChannelZeroOnly)
{
    setTransparent (*crusher);
    // Replaces the 24 bits set just before. With one channel there is no side to spread, so plain
    // quantising is the whole result.
    setPlain (*crusher, B::bitsIndex, 3.0f);
    auto mono = makeNoise (1, blockSize, 4, 0.5f);
    const auto input = mono;
    crusher->processBlock (mono, midi);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (mono.getSample (0, i), B::quantise (input.getSample (0, i), 3.0f)) << i;
}

TEST_F (BitCrusherTest, GoniometerTakesEveryTenthPair)
{
    // The count of ten runs on across blocks: after 25 samples the next multiple is 30, which is
    // sample 5 of the second block.
    for (const int phase : {0, 5})
    {
        EXPECT_EQ (crusher->getGoniometerPhase(), phase);
        auto b = makeNoise (2, 25, 7 + phase, 0.5f);
        crusher->processBlock (b, midi);
        for (const int at : {phase, phase + 10})
        {
            float l = 0.0f, r = 0.0f;
            crusher->goniometerLeft.readFrom (&l, 1);
            crusher->goniometerRight.readFrom (&r, 1);
            // The block was processed in place, so the goniometer is compared with the crusher's
            // output, not its input.
            EXPECT_EQ (l, b.getSample (0, at)) << at;
            EXPECT_EQ (r, b.getSample (1, at)) << at;
        }
        EXPECT_EQ (crusher->goniometerLeft.getNumReady(), 0);
    }
}

TEST_F (BitCrusherTest, FilterChildRoundTripsAndHugeBitsStayFinite)
{
    // These values differ from those of a new crusher, so finding them after the load proves that
    // they were restored.
    setPlain (*crusher, B::filterFreqIndex, 900.0f);
    setPlain (*crusher, B::spreadIndex, 60.0f);
    crusher->filter.createFilter (1, 2);
    juce::ValueTree scene ("scene");
    crusher->saveScene (scene);
    EXPECT_TRUE (scene.getChildWithName ("filter").getChildWithName (crusher->filter.getPlugID()).isValid());

    auto xml = crusher->SaveXml();
    ASSERT_NE (xml, nullptr);
    auto* bits = xml->getChildByName ("Bits");
    ASSERT_NE (bits, nullptr);
    // Written into the saved XML, so the extreme value arrives by loading. 2 to the power of 1.0e9
    // overflows a float, and without the limit to 24 bits the samples could become non-finite.
    bits->setAttribute ("value", 1.0e9);
    auto read = gl::XmlReader::parse (xml->toString(), gl::XmlReader::listOrState);
    ASSERT_TRUE (read) << read.error;
    B fresh;
    prepare (fresh);
    fresh.LoadXml (read.element.get());
    // Loading may finish later than LoadXml returns, so nothing is read from the new crusher
    // before this wait.
    ASSERT_TRUE (waitForLoad (fresh));
    EXPECT_NEAR (plain (fresh, B::spreadIndex), 60.0f, 1e-3f);
    EXPECT_NEAR (plain (fresh.filter, AutoFilterProcessor::freqIndex), 900.0f, 1.0f);
    EXPECT_EQ (fresh.filter.filterType.load(), 2);

    auto b = makeNoise (2, blockSize, 5, 0.5f);
    runGuardedBlocks (fresh, b, 4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << c << " " << i;
}

TEST_F (BitCrusherTest, GuardedBlocksWithNoise)
{
    setPlain (*crusher, B::noiseIndex, -20.0f);
    setPlain (*crusher, B::rateReductionIndex, 7.0f);
    auto b = makeNoise (2, blockSize, 6, 0.5f);
    // The callback refills the buffer for each block, since the crusher overwrites it and would
    // otherwise be fed its own output. The start offset keeps the sine continuous, and the cast
    // comes before the multiplication so that the product is formed in 64 bits.
    runGuardedBlocks (*crusher, b, 8,
                      [] (juce::AudioBuffer<float>& block, int i)
                      { fillSine (block, 300.0, rate, 0.5f, (long long)i * blockSize); });
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
    // Finite samples alone could be silence, so the level is checked too.
    EXPECT_GT (maxAbs (b), 0.1f);
}
