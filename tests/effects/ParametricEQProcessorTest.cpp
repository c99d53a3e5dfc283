/*
 * Tests the four-band parametric EQ by running blocks through it and comparing the samples with
 * the input, with a second instance or with the bands run one by one. The sound is set by the
 * parameters of the bands; the EQ's own twelve leave it alone. Filters carry state from block to
 * block, so comparisons feed both sides the same blocks from the same starting state. The fixture
 * supplies a fresh, prepared EQ to each test.
 */
#include <gtest/gtest.h>

#include "effects/ParametricEQProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

using namespace gltest;

namespace
{
class ParametricEQTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        eq = std::make_unique<ParametricEQProcessor>();
        prepare (*eq);
    }

    /** n blocks of noise (seeded by block) through p; the last output. */
    static juce::AudioBuffer<float> lastOfBlocks (InternalPlugin& p, int n)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> b;
        // The seed depends on the block number alone, so two calls with the same n feed identical
        // noise and their results can be compared sample by sample. Earlier blocks serve to bring
        // the filters to the state the last one starts from.
        for (int i = 0; i < n; ++i)
        {
            b = makeNoise (2, blockSize, 100 + i, 0.5f);
            p.processBlock (b, midi);
        }
        return b;
    }

    std::unique_ptr<ParametricEQProcessor> eq;
};
} // namespace

TEST_F (ParametricEQTest, ParametersAndBands)
{
    EXPECT_EQ (eq->getName(), "Parametric EQ");
    EXPECT_EQ (eq->pluginType, parametricEQType);
    struct Case
    {
        int index;
        const char* name;
        float value;
    };
    const Case cases[] = {{0, "Mix", 0.1f}, {1, "Fc", 0.0f},   {2, "Gain", 1.0f}, {3, "Mix", 0.3f},
                          {4, "Fc", 0.0f},  {5, "Gain", 1.0f}, {6, "Mix", 0.6f},  {7, "Fc", 0.0f},
                          {8, "p8", 0.0f},  {9, "Mix", 0.9f},  {10, "Fc", 0.0f},  {11, "p11", 0.0f}};
    ASSERT_EQ (eq->getNumParams(), 12);
    for (const auto& c : cases)
    {
        auto* p = eq->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name) << "p" << c.index;
        EXPECT_EQ (p->getPlainValue(), c.value) << "p" << c.index;
    }

    struct BandCase
    {
        const char* design;
        double designFreq;
    };
    const BandCase bands[] = {{"Butterworth Low Shelf", 21.6},
                              {"Butterworth Band Shelf", 100.7},
                              {"Butterworth Band Shelf", 469.0},
                              {"Butterworth High Shelf", 4730.0}};
    for (int k = 0; k < ParametricEQProcessor::numBands; ++k)
    {
        auto& band = eq->bands[(size_t)k];
        // The lock is held from fetching the design pointer until the last read through it.
        const juce::ScopedLock sl (band.designLock);
        const auto* d = band.getDesign();
        EXPECT_EQ (d->getName(), bands[k].design);
        // The tolerance is relative, 0.2 %: about 0.04 Hz for the lowest band and 9.5 Hz for the
        // highest.
        EXPECT_NEAR (d->getParams()[d->findParamIndex (Dsp::ParamIdent::Frequency)], bands[k].designFreq,
                     bands[k].designFreq * 0.002)
            << "band " << k;
        // The resting gain is 0.01 dB and not exactly 0, so an enabled band at its defaults still
        // filters.
        EXPECT_NEAR (d->getParams()[d->findParamIndex (Dsp::ParamIdent::Gain)], 0.01, 1e-5) << "band " << k;
        EXPECT_EQ (d->getParams()[d->findParamIndex (Dsp::ParamIdent::Order)], 2.0) << "band " << k;
        EXPECT_FALSE (band.analyseSpectrum.load());
    }
}

TEST_F (ParametricEQTest, DefaultsPassTheInput)
{
    juce::MidiBuffer midi;
    // Four of these frequencies lie at or near the bands' own, where a wrong default gain would
    // show. Four bands at 0.01 dB add up to at most about 0.04 dB, inside the 0.05 allowed.
    for (const double f : {20.0, 100.0, 469.0, 1000.0, 4730.0, 15000.0})
        EXPECT_NEAR (settledGainDb ([&] (juce::AudioBuffer<float>& b) { eq->processBlock (b, midi); }, f,
                                    rate, 2, blockSize, 0.2, 0.2),
                     0.0, 0.05)
            << f << " Hz";
}

TEST_F (ParametricEQTest, AtItsDefaultsASineComesThroughAndSilenceAfterNoiseDiesAway)
{
    juce::MidiBuffer midi;
    const int blocks = (int)(2.0 * rate) / blockSize;
    auto input = makeSine (2, blocks * blockSize, 1000.0, rate, 0.1f);
    float worst = 0.0f;
    for (int i = 0; i < blocks; ++i)
    {
        juce::AudioBuffer<float> b (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, 0, input, ch, i * blockSize, blockSize);
        eq->processBlock (b, midi);
        // The first second is left for the filters to settle; differences are measured in the
        // second one.
        if (i >= blocks / 2)
            for (int k = 0; k < blockSize; ++k)
                worst =
                    std::max (worst, std::abs (b.getSample (0, k) - input.getSample (0, i * blockSize + k)));
    }
    EXPECT_LT (worst, 0.1f * 0.002f) << "a -20 dBFS sine passes unchanged";

    for (int i = 0; i < 8; ++i)
    {
        auto b = makeNoise (2, blockSize, 40 + i);
        eq->processBlock (b, midi);
    }
    // The same instance goes on from the noise without a reset, so what is measured is the decay
    // of its own filter state.
    const int silent = (int)(60.0 * rate) / blockSize;
    float lastSecond = 0.0f;
    for (int i = 0; i < silent; ++i)
    {
        juce::AudioBuffer<float> b (2, blockSize);
        b.clear();
        eq->processBlock (b, midi);
        // One sample per block is enough here: a NaN caught in a recursive filter's state would
        // keep coming out in later blocks.
        ASSERT_TRUE (std::isfinite (b.getSample (0, 0))) << "block " << i;
        if (i >= silent - (int)rate / blockSize)
            lastSecond = std::max (lastSecond, maxAbs (b));
    }
    // The floor of -400 is needed because gainToDecibels stops at -100 dB by default, so even
    // perfect silence would fail a limit of -120.
    EXPECT_LT (juce::Decibels::gainToDecibels (lastSecond, -400.0f), -120.0f)
        << "60 s of silence after noise";
}

TEST_F (ParametricEQTest, DisabledBandsAndInertParametersLeaveTheBlock)
{
    // A +12 dB band in both processors makes the output differ from the input, so the comparison
    // covers real filtering.
    eq->bands[1].getControlParameter (DynFilterProcessor::gainIndex)->setPlainValue (12.0f);
    ParametricEQProcessor reference;
    prepare (reference);
    reference.bands[1].getControlParameter (DynFilterProcessor::gainIndex)->setPlainValue (12.0f);
    // The values spread over 0 to 0.9: index 1 gets 0.7, index 2 gets 0.4, index 3 gets 0.1.
    for (int i = 0; i < ParametricEQProcessor::numParameters; ++i)
        eq->getControlParameter (i)->setPlainValue ((float)((i * 7) % 10) / 10.0f);
    const auto moved = lastOfBlocks (*eq, 6);
    const auto still = lastOfBlocks (reference, 6);
    for (int k = 0; k < blockSize; k += 13)
        ASSERT_EQ (moved.getSample (0, k), still.getSample (0, k))
            << "\"p0\" to \"p11\" change nothing, sample " << k;

    for (auto& band : eq->bands)
        band.enabledParam.setPlainValue (0.0f);
    // The filters still hold state from the six noise blocks; with the bands off, none of it may
    // leak into the output.
    auto b = makeNoise (2, blockSize, 8, 0.5f);
    const auto input = b;
    juce::MidiBuffer midi;
    eq->processBlock (b, midi);
    for (int k = 0; k < blockSize; ++k)
        ASSERT_EQ (b.getSample (1, k), input.getSample (1, k)) << "every band off, sample " << k;
}

TEST_F (ParametricEQTest, WithoutAPlayHeadTheOutputIsSilent)
{
    ParametricEQProcessor unheaded;
    // Calls prepareToPlay directly and not the fixture's prepare, so no play head is set. The
    // expected result is silence, not the input passed through.
    unheaded.prepareToPlay (rate, blockSize);
    auto b = makeNoise (2, blockSize, 2, 0.5f);
    juce::MidiBuffer midi;
    unheaded.processBlock (b, midi);
    EXPECT_EQ (maxAbs (b), 0.0f);
}

TEST_F (ParametricEQTest, BandSettingsSurviveARoundTrip)
{
    eq->bands[1].getControlParameter (DynFilterProcessor::gainIndex)->setPlainValue (6.0f);
    auto fresh = roundTrip (*eq);
    ASSERT_NE (fresh, nullptr);
    EXPECT_NEAR (fresh->bands[1].getControlParameter (DynFilterProcessor::gainIndex)->getPlainValue(), 6.0f,
                 1e-4f);
    // The restored processor has to be prepared before it can run. Neither has processed a block
    // yet, so both start with empty filters and hear the same eight blocks.
    prepare (*fresh);
    const auto original = lastOfBlocks (*eq, 8);
    const auto restored = lastOfBlocks (*fresh, 8);
    for (int k = 0; k < blockSize; k += 7)
        ASSERT_NEAR (restored.getSample (0, k), original.getSample (0, k), 1e-5f) << "sample " << k;
    // Two silent outputs would also match, so the original has to contain sound.
    EXPECT_GT (rms (original.getReadPointer (0), blockSize), 0.0);
}

TEST_F (ParametricEQTest, LearntControllerAllocatesNothingOnTheAudioThread)
{
    auto* gain = eq->bands[2].getControlParameter (DynFilterProcessor::gainIndex);
    auto* p7 = eq->getControlParameter (7);
    learnController (*eq, *p7, 33);
    auto b = makeNoise (2, blockSize, 9, 0.5f);
    runControllerSwing (*eq, b, 33);
    // Moving the gain just before the guarded blocks makes them run with a band setting that has
    // changed since the last block.
    gain->setPlainValue (-9.0f);
    runGuardedBlocks (*eq, b, 4);
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
}

TEST_F (ParametricEQTest, BandsInOnePassGiveTheSamplesOfEachBandInTurn)
{
    ParametricEQProcessor inTurn;
    prepare (inTurn);
    juce::MidiBuffer midi;
    for (int i = 0; i < 12; ++i)
    {
        if (i == 3 || i == 6)
            for (auto* p : {eq.get(), &inTurn})
            {
                // i / 3 picks the band: block 3 sets the gain of bands[1] to 9 dB, block 6 the
                // frequency of bands[2] to 800 Hz. Both instances change before the same block.
                auto& band = p->bands[(size_t)(i / 3)];
                band.getControlParameter (i == 3 ? DynFilterProcessor::gainIndex
                                                 : DynFilterProcessor::freqIndex)
                    ->setPlainValue (i == 3 ? 9.0f : 800.0f);
            }
        auto b = makeNoise (2, blockSize, 60 + i, 0.5f);
        // NaN never equals itself, so the comparison below also fails if one reaches the output.
        // Blocks 9 to 11 then show that the filter states went on alike.
        if (i == 8)
            b.setSample (1, 100, std::numeric_limits<float>::quiet_NaN());
        auto expected = b;
        eq->processBlock (b, midi);
        // Here the bands are called directly, in array order, and the EQ's own processBlock is
        // bypassed.
        for (auto& band : inTurn.bands)
            band.processBlock (expected, midi);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
                ASSERT_EQ (b.getSample (c, k), expected.getSample (c, k))
                    << "block " << i << " channel " << c << " sample " << k;
    }
}

TEST_F (ParametricEQTest, TheAnalyserIsFedOnlyWhileAViewExists)
{
    auto& analyser = eq->fftProcessor;
    lastOfBlocks (*eq, 2);
    EXPECT_FALSE (analyser.hasSignal.load()) << "no view";
    analyser.addViewer();
    lastOfBlocks (*eq, 2);
    EXPECT_TRUE (analyser.hasSignal.load()) << "a view";
    // Balances addViewer, leaving the analyser without viewers before the fixture is torn down.
    analyser.removeViewer();
}
