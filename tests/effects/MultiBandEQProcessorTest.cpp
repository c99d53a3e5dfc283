/*
 * Checks the four-band equaliser by comparing the level it produces with the level its filter
 * coefficients predict. A band gain goes in through its parameter, a tone is run through
 * processBlock until it settles, and the result is held against the biquad response computed here.
 * Further tests cover flat settings, restored state, a missing sample rate, extra channels,
 * non-finite samples and changes made by a controller.
 */
#include <gtest/gtest.h>

#include "effects/MultiBandEQProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <complex>

using namespace gltest;

namespace
{
/** |H| in dB of one biquad at freq. */
double responseDb (const juce::IIRCoefficients& k, double freq, double sampleRate)
{
    // This is z to the power of minus one on the unit circle, hence the negative angle. At 0 Hz it
    // is 1 and the response becomes (c0 + c1 + c2) / (1 + c3 + c4); at half the sample rate it is
    // -1. JUCE stores the coefficients already divided by a0, so the denominator starts with a
    // plain 1.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * freq / sampleRate);
    const auto* c = k.coefficients;
    const auto h = ((double)c[0] + (double)c[1] * z + (double)c[2] * z * z) /
                   (1.0 + (double)c[3] * z + (double)c[4] * z * z);
    // The floor of -400 dB keeps the result finite where the magnitude is zero.
    return juce::Decibels::gainToDecibels (std::abs (h), -400.0);
}

class MultiBandEQTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        eq = prepared (multiBandEQType);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use eq
        // without checking it.
        ASSERT_NE (eq, nullptr);
    }

    // Stores the gain first and then calls the change callback by hand. The order matters, because
    // the callback gets a fixed 0.0f that says nothing about the new gain.
    void setBand (InternalPlugin& p, int index, float db)
    {
        p.getControlParameter (index)->setPlainValue (db);
        p.parameterValueChanged (p.getControlParameter (index)->getParameterIndex(), 0.0f);
    }

    double gainDbAt (InternalPlugin& p, double freq)
    {
        juce::MidiBuffer midi;
        return settledGainDb ([&] (juce::AudioBuffer<float>& b) { p.processBlock (b, midi); }, freq, rate);
    }

    std::unique_ptr<InternalPlugin> eq;
};
} // namespace

TEST_F (MultiBandEQTest, IdentityAndParameters)
{
    EXPECT_EQ (eq->getName(), "Multi Band EQ");
    EXPECT_EQ (eq->pluginType, multiBandEQType);
    struct Case
    {
        int index;
        const char* name;
        float value;
    };
    const Case cases[] = {{1, "Low", 0.0f}, {2, "Mid", 0.0f},       {3, "Mid Hi", 0.0f},
                          {4, "Hi", 0.0f},  {5, "Freq Lo", 200.0f}, {6, "Freq Hi", 8000.0f}};
    for (const auto& c : cases)
    {
        auto* p = eq->getControlParameter (c.index);
        ASSERT_NE (p, nullptr) << c.name;
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-3f) << c.name;
        // Indexes 1 to 4 are the gains, whose default sits at mid travel; the two frequencies are
        // checked by value alone.
        if (c.index <= 4)
        {
            EXPECT_NEAR (p->getDefaultValue(), 0.5f, 1e-6f) << c.name;
        }
    }
}

TEST_F (MultiBandEQTest, FlatGainsPassTheInput)
{
    // The same noise goes in eight times while the filters keep their history, so an error that
    // builds up from block to block would show.
    const auto input = makeNoise (2, blockSize, 3, 0.5f);
    for (int i = 0; i < 8; ++i)
    {
        auto b = input;
        juce::MidiBuffer midi;
        eq->processBlock (b, midi);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
                ASSERT_NEAR (b.getSample (c, k), input.getSample (c, k), 1e-6f)
                    << "block " << i << " sample " << k;
    }
}

TEST_F (MultiBandEQTest, MeasuredMagnitudesMatchTheDesigns)
{
    struct Case
    {
        int index;
        float db;
        double freq;
        double expected;
    };
    // The expected levels are fixed numbers, so a mistake in designBand cannot hide by changing
    // the processor and the prediction alike. Low at +20 dB reaches half its gain, 10 dB, at 80
    // Hz; Hi at -80 dB reaches half, -40 dB, at 11000 Hz.
    const Case cases[] = {
        {1, 20.0f, 10.0, 19.6},      {1, 20.0f, 20.0, 18.6},      {1, 20.0f, 80.0, 10.0},
        {1, 20.0f, 1000.0, 0.16},    {4, -80.0f, 1000.0, -3.6},   {4, -80.0f, 11000.0, -40.0},
        {4, -80.0f, 16000.0, -53.2}, {4, -80.0f, 20000.0, -70.0}, {2, 10.0f, 250.0, 10.0},
        {3, -10.0f, 2500.0, -10.0},
    };
    for (const auto& c : cases)
    {
        // A new processor for each case leaves the other three bands flat.
        auto p = prepared (multiBandEQType);
        setBand (*p, c.index, c.db);
        const auto measured = gainDbAt (*p, c.freq);
        // Band parameters start at 1 but designBand counts from 0, so Low, index 1, is band 0.
        const auto designed =
            responseDb (MultiBandEQProcessor::designBand (c.index - 1, c.db, rate), c.freq, rate);
        const auto name =
            juce::String (c.index) + " at " + juce::String (c.db) + " dB, " + juce::String (c.freq) + " Hz";
        EXPECT_NEAR (measured, designed, 0.05) << name;
        EXPECT_NEAR (measured, c.expected, 0.1) << name;
    }
}

TEST_F (MultiBandEQTest, GainsSoundAfterARoundTripAndAPreparation)
{
    MultiBandEQProcessor source;
    // The source is neither prepared nor told of the change, so the gain can reach the sound only
    // through the saved state and the preparation of the copy.
    source.getControlParameter (MultiBandEQProcessor::lowIndex)->setPlainValue (20.0f);
    auto fresh = roundTrip (source);
    ASSERT_NE (fresh, nullptr);
    prepare (*fresh);
    EXPECT_NEAR (gainDbAt (*fresh, 10.0), 19.6, 0.1);
}

TEST_F (MultiBandEQTest, ChangeWithoutARateWaitsForThePreparation)
{
    // The rate goes to zero before the processor is built, so the band change arrives when there
    // is no rate to design a filter for.
    clock.setDeviceRate (0.0);
    MultiBandEQProcessor p;
    setBand (p, MultiBandEQProcessor::midIndex, 10.0f);
    prepare (p);
    EXPECT_NEAR (gainDbAt (p, 250.0), 10.0, 0.05);
}

TEST_F (MultiBandEQTest, ChannelsBeyondTwoPassUnchanged)
{
    setBand (*eq, MultiBandEQProcessor::highIndex, -80.0f);
    auto b = makeSines (3, blockSize, {15000.0}, rate, 0.5f);
    const auto input = b;
    juce::MidiBuffer midi;
    eq->processBlock (b, midi);
    for (int k = 0; k < blockSize; ++k)
        ASSERT_EQ (b.getSample (2, k), input.getSample (2, k)) << "a third channel passes unchanged";
    // Skips the first 256 samples, where the filter is still settling, and so needs a block of at
    // least 512. The limit of 0.1 is a drop of 20 dB.
    EXPECT_LT (rms (b.getReadPointer (1) + 256, 256), 0.1 * rms (input.getReadPointer (1) + 256, 256));
}

TEST_F (MultiBandEQTest, NonFiniteOutputGivesSilenceAndClearsTheFilters)
{
    auto b = makeNoise (2, blockSize, 5);
    // One bad sample in one channel must silence both channels over the whole block, including the
    // ten samples before it.
    b.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    juce::MidiBuffer midi;
    eq->processBlock (b, midi);
    EXPECT_EQ (maxAbs (b), 0.0f);
    auto next = makeNoise (2, blockSize, 6);
    eq->processBlock (next, midi);
    // A recursive filter would carry the NaN on to the end of the block, so checking the last
    // sample is enough.
    EXPECT_TRUE (std::isfinite (next.getSample (0, blockSize - 1))) << "the history was cleared";
}

TEST_F (MultiBandEQTest, BandChangesOnTheAudioThreadAllocateNothing)
{
    auto* band = eq->getControlParameter (MultiBandEQProcessor::lowIndex);
    learnController (*eq, *band, 30);
    auto b = makeNoise (2, blockSize, 9);
    // Read after the learning, so that only the swing can account for the difference.
    const float before = band->getPlainValue();
    runControllerSwing (*eq, b, 30);
    EXPECT_NE (band->getPlainValue(), before) << "the learnt controller moved the band gain";
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
}
