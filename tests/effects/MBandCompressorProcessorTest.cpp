/*
 * Checks the multiband compressor: how its parameters map to the three stages, how it splits and
 * sums the bands, and how it treats unusual blocks, saved states and learnt controllers. Many
 * tests set a parameter on the outer processor and read it back from a stage, because both share
 * one value. The audio tests measure levels of tones or third octaves instead of samples, since
 * crossover filters may turn the phase. Where earlier settings would disturb a case, it builds a
 * processor of its own.
 */
#include <gtest/gtest.h>

#include "effects/MBandCompressorProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <cmath>
#include <limits>

using namespace gltest;

namespace
{
using C = CompressorProcessor;
using M = MBandCompressorProcessor;

class MBandCompressorTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        mb = std::make_unique<M>();
        prepare (*mb);
    }

    std::unique_ptr<M> mb;
};

// Three mix parameters come first, then eight for each band: the thresholds have the numbers 3, 11
// and 19.
constexpr int thresholdOf (int band)
{
    return M::parameterIndex (band, M::thresholdOffset);
}
} // namespace

TEST_F (MBandCompressorTest, FreshProcessorProxiesItsStages)
{
    EXPECT_EQ (mb->getName(), "Multiband Compressor");
    EXPECT_EQ (mb->pluginType, multibandCompressorType);
    ASSERT_EQ (mb->getNumParams(), (int)M::numParameters);
    ASSERT_EQ (mb->getParameters().size(), (int)M::numParameters);

    struct Name
    {
        int index;
        const char* displayName;
        const char* id;
    };
    // The rows cover the first and last parameter of the low band, the starts of the other two and
    // a few between, so a shift in the numbering shows up.
    const Name names[] = {{0, "Lo Mix", "Mix"},
                          {2, "Hi Mix", "Mix"},
                          {3, "Lo Threshold", "LoThreshold"},
                          {4, "Lo Ratio", "LoRatio"},
                          {9, "Lo Gain", "LoGain"},
                          {10, "Lo Knee", "LoKnee"},
                          {11, "Mid Threshold", "MidThreshold"},
                          {16, "Mid Window", "MidWindow"},
                          {19, "Hi Threshold", "HiThreshold"},
                          {26, "Hi Knee", "HiKnee"}};
    for (const auto& n : names)
    {
        auto* p = mb->getControlParameter (n.index);
        EXPECT_EQ (p->getName (100), n.displayName) << n.index;
        // The three mixes share the id \"Mix\", while band ids carry the band's name. This is not
        // the id the host sees, which is checked next.
        EXPECT_EQ (static_cast<MidiLearner*> (p)->id, n.id) << n.index;
    }
    juce::StringArray hostIds;
    for (auto* p : mb->getParameters())
        hostIds.addIfNotAlreadyThere (dynamic_cast<MidiParam&> (*p).getParameterID());
    EXPECT_EQ (hostIds.size(), (int)M::numParameters) << "every host id is unique";

    // Every stage keeps the compressor's own construction values and mode 0.
    C reference;
    for (int band = 0; band < M::numBands; ++band)
    {
        auto& stage = mb->getStage (band);
        EXPECT_EQ (stage.dynamicsMode.load(), (int)C::compressorMode) << band;
        for (int i = 0; i < C::numParameters; ++i)
            EXPECT_EQ (plain (stage, i), plain (reference, i)) << "band " << band << " parameter " << i;
    }
    // Band parameters share the stage values ("Gain" is the stage's "PostGain").
    setPlain (*mb, M::parameterIndex (M::midBand, M::gainOffset), 7.0f);
    EXPECT_FLOAT_EQ (plain (mb->midStage, C::postGainIndex), 7.0f);
    // Written through the middle band's entry and read through the low band's and the equaliser's,
    // to show that all of them lead to the same value.
    setPlain (*mb, M::midMixIndex, 40.0f);
    EXPECT_FLOAT_EQ (plain (*mb, M::loMixIndex), 40.0f) << "one shared Mix";
    EXPECT_FLOAT_EQ (plain (mb->equaliser, MultiBandEQProcessor::mixIndex), 40.0f);
}

TEST_F (MBandCompressorTest, EachBandThresholdMovesOnlyItsStage)
{
    for (int band = 0; band < M::numBands; ++band)
    {
        // A new processor for each band keeps the threshold moved in the previous round out of
        // this one.
        M fresh;
        setPlain (fresh, thresholdOf (band), -33.0f);
        for (int other = 0; other < M::numBands; ++other)
            EXPECT_FLOAT_EQ (plain (fresh.getStage (other), C::thresholdIndex),
                             other == band ? -33.0f : -15.0f)
                << "set band " << band << ", stage " << other;
    }
}

TEST_F (MBandCompressorTest, CrossoverFrequenciesAreLimited)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float lo, hi;
        double rate, lower, upper;
        const char* name;
    };
    // The upper frequency is limited first, as the lower one depends on the result: 5000 against
    // 8000 becomes 4000. At 44100 Hz the bound 0.49 x rate is 21609, so 20000 applies; at 32000 Hz
    // it is 15680 and takes over. In the last row the upper 1 becomes 20, and half of that, 10, is
    // what remains for the lower.
    const Case cases[] = {{200.0f, 8000.0f, 44100.0, 200.0, 8000.0, "defaults"},
                          {5000.0f, 8000.0f, 44100.0, 4000.0, 8000.0, "lower at most half the upper"},
                          {200.0f, 30000.0f, 44100.0, 200.0, 20000.0, "upper at most 20 kHz"},
                          {200.0f, 20000.0f, 32000.0, 200.0, 15680.0, "upper below 0.49 x rate"},
                          {nan, nan, 44100.0, 200.0, 8000.0, "not a number: the defaults"},
                          {1.0f, 1.0f, 44100.0, 10.0, 20.0, "below 20 Hz"}};
    for (const auto& c : cases)
    {
        const auto [lower, upper] = M::crossoverFrequencies (c.lo, c.hi, c.rate);
        EXPECT_NEAR (lower, c.lower, 1e-6) << c.name;
        EXPECT_NEAR (upper, c.upper, 1e-6) << c.name;
    }
}

TEST_F (MBandCompressorTest, ScratchBuffersFollowThePreparationAndEmptyBlocksAreLeftAlone)
{
    // Prepares again with 300 samples, so the buffers must follow this call and not the fixture's.
    prepare (*mb, rate, 300);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (mb->getScratchBuffer (i).getNumChannels(), 2) << i;
        EXPECT_EQ (mb->getScratchBuffer (i).getNumSamples(), 300) << i;
    }
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    mb->processBlock (empty, midi);
    EXPECT_EQ (empty.getNumSamples(), 0);

    // One sample more than the scratch buffers hold; such a block has to come back unchanged.
    const auto input = makeNoise (2, 301, 4, 0.5f);
    auto tooLong = input;
    mb->processBlock (tooLong, midi);
    for (int i = 0; i < 301; ++i)
        ASSERT_EQ (tooLong.getSample (1, i), input.getSample (1, i)) << "longer than prepared passes, " << i;
}

TEST_F (MBandCompressorTest, UncompressedBandsSumFlatInThirdOctaves)
{
    // The noise peaks at about 0.173, or -15 dB, so thresholds of 0 dB are out of its reach and
    // what remains to measure is the splitting and summing.
    for (int band = 0; band < M::numBands; ++band)
        setPlain (*mb, thresholdOf (band), 0.0f);
    // The first eight blocks let the filters settle. The 262144 samples after them, about six
    // seconds, steady the averages in the narrow low bands.
    constexpr int skip = 8 * blockSize, n = 1 << 18;
    // Uniform noise of RMS a / sqrt 3: -20 dB.
    const auto input = makeNoise (2, skip + n, 21, 0.1f * std::sqrt (3.0f));
    const auto output = processInBlocks (*mb, input);
    for (int c = 0; c < 2; ++c)
    {
        const auto in = thirdOctaveLevels (input.getReadPointer (c) + skip, n, rate);
        const auto out = thirdOctaveLevels (output.getReadPointer (c) + skip, n, rate);
        // Must be fatal, because the loop below uses one index for both lists.
        ASSERT_EQ (in.size(), out.size());
        for (size_t k = 0; k < in.size(); ++k)
            EXPECT_NEAR (out[k].db - in[k].db, 0.0, 0.5) << "channel " << c << ", " << in[k].centre << " Hz";
    }
}

TEST_F (MBandCompressorTest, LowBandThresholdActsOnTheLowBandAsMuchAsMixSays)
{
    struct Case
    {
        float mixPercent;
        double lowMin, lowMax;
        const char* name;
    };
    const Case cases[] = {{100.0f, -40.0, -6.0, "fully compressed"},
                          {0.0f, -0.5, 0.5, "mix 0: uncompressed"}};
    for (const auto& c : cases)
    {
        M fresh;
        prepare (fresh);
        // The tones have an amplitude of 0.25, about -12 dB, so the 60 Hz tone lies far above this
        // threshold. The 2 kHz tone belongs to the middle band, whose threshold stays as it was.
        setPlain (fresh, thresholdOf (M::lowBand), -40.0f);
        setPlain (fresh, M::loMixIndex, c.mixPercent);
        // The last half second of two is measured, when the gain has settled. It holds whole
        // periods of both tones, 30 and 1000, so neither leaks into the other's reading.
        constexpr int length = 2 * (int)rate, tail = (int)rate / 2;
        const auto input = makeSines (2, length, {60.0, 2000.0}, rate, 0.25f);
        const auto output = processInBlocks (fresh, input);
        const float* out = output.getReadPointer (0) + length - tail;
        // Divided by the input amplitude, an unchanged tone reads 0 dB and a halved one about -6
        // dB.
        const double low = juce::Decibels::gainToDecibels (toneAmplitude (out, tail, 60.0, rate) / 0.25);
        const double mid = juce::Decibels::gainToDecibels (toneAmplitude (out, tail, 2000.0, rate) / 0.25);
        EXPECT_GE (low, c.lowMin) << c.name;
        EXPECT_LE (low, c.lowMax) << c.name;
        EXPECT_NEAR (mid, 0.0, 0.5) << c.name << ": the 2 kHz tone";
    }
}

TEST_F (MBandCompressorTest, MonoBlockIsTheStereoResultsLeftChannel)
{
    M stereo;
    prepare (stereo);
    const auto noise = makeNoise (1, 8 * blockSize, 8, 0.5f);
    juce::AudioBuffer<float> both (2, noise.getNumSamples());
    // With the same noise on both sides, the stereo run has no level difference that the mono run
    // lacks, so the left channels can be required to match exactly.
    both.copyFrom (0, 0, noise, 0, 0, noise.getNumSamples());
    both.copyFrom (1, 0, noise, 0, 0, noise.getNumSamples());
    const auto mono = processInBlocks (*mb, noise);
    const auto pair = processInBlocks (stereo, both);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), pair.getSample (0, i)) << i;
    EXPECT_GT (maxAbs (mono), 0.0f);
}

TEST_F (MBandCompressorTest, BandStatesSurviveARoundTripAndOldSharedKeysStillLoad)
{
    const float thresholds[] = {-10.0f, -20.0f, -30.0f};
    for (int band = 0; band < M::numBands; ++band)
        setPlain (*mb, thresholdOf (band), thresholds[band]);
    setPlain (*mb, M::parameterIndex (M::midBand, M::ratioOffset), 0.8f);
    auto fresh = roundTrip (*mb);
    ASSERT_NE (fresh, nullptr);
    for (int band = 0; band < M::numBands; ++band)
        EXPECT_NEAR (plain (fresh->getStage (band), C::thresholdIndex), thresholds[band], 1e-3f) << band;
    EXPECT_NEAR (plain (fresh->midStage, C::ratioIndex), 0.8f, 1e-4f);
    // Never set, so it must still have the construction value; a ratio stored under a shared key
    // would have brought 0.8 here too.
    EXPECT_NEAR (plain (fresh->lowStage, C::ratioIndex), 0.5f, 1e-4f);

    // A scene that held every band under the stages' shared "Threshold" key.
    auto xml = mb->SaveXml();
    ASSERT_NE (xml, nullptr);
    auto* hi = xml->getChildByName ("HiThreshold");
    ASSERT_NE (hi, nullptr);
    // A deep copy, owned by nobody until addChildElement hands it to the document.
    auto* shared = new juce::XmlElement (*hi);
    shared->setTagName ("Threshold");
    // The second argument deletes the removed elements, so hi must not be used after this loop and
    // the copy had to be made before it.
    for (auto* name : {"LoThreshold", "MidThreshold", "HiThreshold"})
        xml->removeChildElement (xml->getChildByName (name), true);
    xml->addChildElement (shared);
    M old;
    old.LoadXml (xml.get());
    // The load need not be finished when LoadXml returns, so the values are read after waiting for
    // it.
    ASSERT_TRUE (waitForLoad (old));
    for (int band = 0; band < M::numBands; ++band)
        EXPECT_NEAR (plain (old.getStage (band), C::thresholdIndex), -30.0f, 1e-3f) << band;
    EXPECT_NEAR (plain (old.midStage, C::ratioIndex), 0.8f, 1e-4f) << "keys of their own still win";
}

TEST_F (MBandCompressorTest, LearntThresholdMovesInsideGuardedBlocks)
{
    auto* lowThreshold = mb->getControlParameter (thresholdOf (M::lowBand));
    learnController (*mb, *lowThreshold, 31);
    auto b = makeNoise (2, blockSize, 9, 0.5f);
    // Read after the learning, so that the controller's swing alone can account for a difference.
    const float before = plain (mb->lowStage, C::thresholdIndex);
    runControllerSwing (*mb, b, 31);
    EXPECT_NE (plain (mb->lowStage, C::thresholdIndex), before) << "the controller reached the low stage";
    // A value that is not finite would stay in the recursive filters, so the last sample speaks
    // for those before it.
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
}

TEST_F (MBandCompressorTest, NonFiniteInputGivesSilenceThenRecovers)
{
    auto b = makeNoise (2, blockSize, 3, 0.5f);
    // One bad sample in one channel has to silence both channels for the whole block.
    b.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    runGuardedBlocks (*mb, b, 1);
    EXPECT_EQ (maxAbs (b), 0.0f);
    auto next = makeNoise (2, blockSize, 4, 0.5f);
    runGuardedBlocks (*mb, next, 4,
                      [] (juce::AudioBuffer<float>& block, int i)
                      { fillSine (block, 1000.0, rate, 0.5f, (long long)i * blockSize); });
    EXPECT_TRUE (std::isfinite (next.getSample (0, blockSize - 1)));
    // The sine has an amplitude of 0.5, so 0.1 leaves room for compression but not for a processor
    // that stays silent.
    EXPECT_GT (maxAbs (next), 0.1f);
}
