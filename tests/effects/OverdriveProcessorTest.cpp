/*
 * Checks the overdrive, which shapes its input and then runs it through an equaliser and a
 * compressor it owns. The central test rebuilds that chain from separate parts and demands
 * identical samples; others isolate the harmonics, the final level and the feed to the scope. The
 * rest cover the parameter table, scene and state loading, mono blocks and recovery from a NaN.
 * Settings pass between the overdrive and its two inner processors, so several tests write on one
 * side and read on the other.
 */
#include <gtest/gtest.h>

#include "effects/DisplayFeed.h"
#include "effects/OverdriveProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace gltest;

namespace
{
using C = CompressorProcessor;
using E = MultiBandEQProcessor;
using O = OverdriveProcessor;

class OverdriveTest : public ProcessorTest
{
protected:
    // Prepares the overdrive with its parameters untouched, so each test starts from the defaults.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        drive = std::make_unique<O>();
        prepare (*drive);
    }

    std::unique_ptr<O> drive;
};
} // namespace

TEST_F (OverdriveTest, FreshOverdriveHoldsItsTable)
{
    EXPECT_EQ (drive->getName(), "Overdrive 5");
    EXPECT_EQ (drive->pluginType, overdriveType);
    ASSERT_EQ (drive->getNumParams(), (int)O::numParameters);
    EXPECT_EQ (drive->enabledParam.getPlainValue(), 0.0f) << "starts switched off";

    struct Case
    {
        int index;
        const char* name;
        float value;
        const char* units;
    };
    const Case cases[] = {{O::mixIndex, "Mix", 100.0f, "%"},
                          {O::preGainIndex, "Pre Gain", 0.0f, "dB"},
                          {O::fattenIndex, "Fatten", 0.0f, "%"},
                          {O::distEIndex, "Dist E", 0.0f, "%"},
                          {O::loIndex, "Lo", 0.0f, "dB"},
                          {O::midHiIndex, "Mid-Hi", 0.0f, "dB"},
                          {O::thresholdIndex, "Threshold", -15.0f, "dB"},
                          {O::ratioIndex, "Ratio", 0.5f, ""},
                          {O::gainIndex, "Gain", 0.0f, "dB"}};
    for (const auto& c : cases)
    {
        auto* p = drive->getControlParameter (c.index);
        EXPECT_EQ (p->getName (100), c.name) << c.index;
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-4f) << c.name;
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
    }
    auto* preGain = drive->getControlParameter (O::preGainIndex);
    // A linear range from -100 to 24 dB would have -38 dB at mid travel, so 0 dB there needs a
    // skewed range.
    EXPECT_FLOAT_EQ (preGain->getDefaultValue(), 0.5f) << "0 dB, at mid travel";
    EXPECT_NEAR (preGain->convertFrom0to1 (0.5f), 0.0f, 1e-3f);
    EXPECT_NEAR (drive->getControlParameter (O::fattenIndex)->convertFrom0to1 (0.5f), 25.0f, 1e-3f);

    struct Setting
    {
        int index;
        float value;
    };
    // Settings the overdrive gives its inner compressor. The chain test further down has to repeat
    // them on its own compressor to get the same samples.
    for (const auto& s : {Setting{C::autoReleaseIndex, 1.0f}, Setting{C::attackIndex, 0.25f},
                          Setting{C::windowIndex, 128.0f}, Setting{C::softClipIndex, 1.0f}})
        EXPECT_NEAR (plain (drive->compressor, s.index), s.value, 1e-4f)
            << "compressor parameter " << s.index;
    // The order is the harmonic a shaper adds: the first makes the second harmonic, the last of
    // the four the fifth.
    for (int k = 0; k < O::numShapers; ++k)
        EXPECT_EQ (drive->shapers[(size_t)k].order.load(), 2 + k);
}

TEST_F (OverdriveTest, FattenExponentFollowsItsPosition)
{
    struct Case
    {
        float percent;
        float exponent;
    };
    // The exponents fit 1 / (1 + 2p), where p is the slider position and not the percentage. 25 %
    // sits at position 0.5, which gives 1 / 2; 100 % sits at 1, which gives 1 / 3.
    for (const auto& c : {Case{0.0f, 1.0f}, Case{25.0f, 0.5f}, Case{100.0f, 1.0f / 3.0f}})
    {
        auto* fatten = drive->getControlParameter (O::fattenIndex);
        fatten->setPlainValue (c.percent);
        EXPECT_NEAR (O::fattenExponent (fatten->convertTo0to1 (fatten->getPlainValue())), c.exponent, 1e-5f)
            << c.percent << " %";
    }
    // An exponent of 1 leaves the curve straight, so a position that is not a number means no
    // fattening.
    EXPECT_EQ (O::fattenExponent (std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST_F (OverdriveTest, WithoutHarmonicsTheChainIsEqualiserAndCompressorOfTheClippedCurve)
{
    struct Case
    {
        float preGainDb, fattenPercent;
        const char* name;
    };
    const Case cases[] = {{0.0f, 0.0f, "0 dB is exactly unity"},
                          {6.0f, 25.0f, "+6 dB into a square-root curve"},
                          {-100.0f, 0.0f, "-100 dB: silence into the chain"}};
    const auto input = makeBursts (2, 12 * blockSize, 100, 1500, 7);
    for (const auto& c : cases)
    {
        // New processors for each case, so no filter or compressor history leaks from one into the
        // next. The overdrive gets its settings after its preparation and the reference parts
        // before theirs; both orders have to end in the same state.
        O od;
        prepare (od);
        setPlain (od, O::preGainIndex, c.preGainDb);
        setPlain (od, O::fattenIndex, c.fattenPercent);
        setPlain (od, O::loIndex, 6.0f);
        setPlain (od, O::thresholdIndex, -30.0f);

        E eq;
        C comp;
        using Setting = std::pair<int, float>;
        for (const auto& s : {Setting{C::autoReleaseIndex, 1.0f}, Setting{C::attackIndex, 0.25f},
                              Setting{C::windowIndex, 128.0f}, Setting{C::softClipIndex, 1.0f},
                              Setting{C::thresholdIndex, -30.0f}})
            setPlain (comp, s.first, s.second);
        setPlain (eq, E::lowIndex, 6.0f);
        prepare (eq);
        prepare (comp);

        // +6 dB gives a factor of about 1.995. At -100 dB the formula alone would leave 0.00001,
        // so the second factor turns the bottom of the range into true silence.
        const float g = (float)std::pow (10.0, 0.05 * c.preGainDb) * (c.preGainDb > -100.0f ? 1.0f : 0.0f);
        const float e =
            O::fattenExponent (od.getControlParameter (O::fattenIndex)->convertTo0to1 (c.fattenPercent));
        auto expected = input;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const float x = g * input.getSample (ch, i);
                // The power is taken of the magnitude and the sign put back after it, because a
                // negative base with a fractional exponent gives NaN. With exponent 0.5, -0.25
                // becomes -0.5 before it is clipped.
                expected.setSample (ch, i, C::softClip (std::copysign (std::pow (std::abs (x), e), x)));
            }
        // The equaliser has to come first: the compressor reacts to level, so swapping the two
        // would change the samples.
        expected = processInBlocks (eq, expected);
        expected = processInBlocks (comp, expected);
        const auto out = processInBlocks (od, input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i))
                    << c.name << ", channel " << ch << " sample " << i;
        // Two silent outputs would also be equal, so the cases with gain must prove that they
        // sound.
        if (c.preGainDb <= -100.0f)
            EXPECT_EQ (maxAbs (out), 0.0f) << c.name;
        else
            EXPECT_GT (maxAbs (out), 0.01f) << c.name;
    }
}

TEST_F (OverdriveTest, SineOfHalfScaleSettlesAtTwiceSoftClipped)
{
    // With the threshold at 0 dB the compressor should leave the level alone, so what remains is
    // two soft clips: the overdrive's own and the one switched on in the compressor.
    setPlain (*drive, O::thresholdIndex, 0.0f);
    const double peak = [&]
    {
        constexpr int length = 2 * (int)rate, tail = 4096;
        const auto out = processInBlocks (*drive, makeSine (2, length, 441.0, rate, 0.5f));
        // Only the last 4096 samples of two seconds count, long after the start has died away.
        juce::AudioBuffer<float> last (2, tail);
        for (int c = 0; c < 2; ++c)
            last.copyFrom (c, 0, out, c, length - tail, tail);
        return (double)maxAbs (last);
    }();
    const double once = C::softClip (0.5f);
    // The first check follows whatever curve softClip has; the second pins the number, so that a
    // changed curve is noticed too.
    EXPECT_NEAR (peak, C::softClip ((float)once), 0.005) << "S (S (0.5))";
    EXPECT_NEAR (peak, 0.869, 0.005);
}

TEST_F (OverdriveTest, EachShaperAddsItsHarmonic)
{
    struct Case
    {
        int index;
        double harmonic;
        const char* name;
    };
    const Case cases[] = {{O::distBIndex, 2.0, "Dist B: second"},
                          {O::distCIndex, 3.0, "Dist C: third"},
                          {O::distDIndex, 4.0, "Dist D: fourth"},
                          {O::distEIndex, 5.0, "Dist E: fifth"}};
    constexpr double f = 441.0;
    constexpr int length = (int)rate, tail = 8192;
    const auto input = makeSine (2, length, f, rate, 0.3f);
    // Runs the sine through a fresh overdrive with one shaper at 50 and measures one multiple of
    // its frequency at the end of the output. An index of -1 leaves all shapers off and gives the
    // baseline.
    auto harmonicLevel = [&] (int index, double harmonic)
    {
        O od;
        prepare (od);
        if (index >= 0)
            setPlain (od, index, 50.0f);
        const auto out = processInBlocks (od, input);
        return toneAmplitude (out.getReadPointer (0) + length - tail, tail, harmonic * f, rate);
    };
    for (const auto& c : cases)
        EXPECT_GT (harmonicLevel (c.index, c.harmonic), 5.0 * harmonicLevel (-1, c.harmonic) + 1e-3)
            << c.name;
}

TEST_F (OverdriveTest, ScopeTakesEveryTenthMonoSampleAcrossBlocks)
{
    auto b = makeNoise (2, 25, 5, 0.5f);
    juce::MidiBuffer midi;
    std::vector<float> expected;
    // Two blocks of 25 with a step of 10: the first starts at phase 0 and leaves 25 mod 10 = 5,
    // the second leaves (5 + 25) mod 10 = 0.
    for (const int phase : {0, 5})
    {
        EXPECT_EQ (drive->getScopePhase(), phase);
        b = makeNoise (2, 25, 5 + phase, 0.5f);
        drive->processBlock (b, midi);
        // Read after processBlock has overwritten the buffer, so the scope is expected to hold the
        // mean of the processed channels, not of the input.
        for (const int at : {phase, phase + 10})
            expected.push_back (0.5f * b.getSample (0, at) + 0.5f * b.getSample (1, at));
    }
    EXPECT_EQ (drive->getScopePhase(), 0);
    ASSERT_EQ (drive->scopeQueue.getNumReady(), 4);
    float read[4] = {};
    drive->scopeQueue.readFrom (read, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (read[i], expected[(size_t)i]) << i;

    struct Case
    {
        int phase, n, step;
        std::vector<int> positions;
        int next;
    };
    // A position is taken only if a whole step still fits behind it: at phase 0 with 25 samples, 0
    // and 10 qualify but 20 does not, as 20 + 10 exceeds 25. The next phase is (phase + n) mod
    // step. Phases outside the step wrap first, so 13 acts as 3 and takes position 3, and -1 acts
    // as 9 and takes nothing from 10 samples.
    const Case feeds[] = {{0, 25, 10, {0, 10}, 5}, {5, 25, 10, {5, 15}, 0}, {7, 9, 10, {}, 6},
                          {0, 0, 10, {}, 0},       {13, 20, 10, {3}, 3},    {-1, 10, 10, {}, 9}};
    for (const auto& c : feeds)
    {
        std::vector<int> got;
        const int next = gl::feedEveryStep (c.phase, c.n, c.step, [&] (int i) { got.push_back (i); });
        EXPECT_EQ (got, c.positions) << "phase " << c.phase << ", n " << c.n;
        EXPECT_EQ (next, c.next) << "phase " << c.phase << ", n " << c.n;
    }
}

TEST_F (OverdriveTest, MonoBlockIsProcessedOnItsOneChannel)
{
    O stereo;
    prepare (stereo);
    for (auto* od : {drive.get(), &stereo})
        setPlain (*od, O::distDIndex, 40.0f);
    const auto noise = makeNoise (1, 6 * blockSize, 2, 0.4f);
    // The stereo overdrive gets the same noise on both channels, so its left output must equal the
    // mono one sample for sample. A mono block that counted a missing second channel into its
    // level would differ.
    juce::AudioBuffer<float> both (2, noise.getNumSamples());
    for (int c = 0; c < 2; ++c)
        both.copyFrom (c, 0, noise, 0, 0, noise.getNumSamples());
    const auto mono = processInBlocks (*drive, noise);
    const auto pair = processInBlocks (stereo, both);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), pair.getSample (0, i)) << i;
}

TEST_F (OverdriveTest, SceneLoadRestoresPreGainShape)
{
    auto* preGain = drive->getControlParameter (O::preGainIndex);
    // A reference to the live set, not a copy: the writes below really spoil the parameter, and
    // the same reference later shows what the load restored.
    auto& set = preGain->getParamObject()->getActiveSet();
    set.fullRange = juce::NormalisableRange<float> (-10.0f, 10.0f, 0.0f, 1.0f);
    set.currentRange = set.fullRange;
    set.defaultValue = 0.9f;
    preGain->setUnits ("Hz");
    // The scene holds no properties, so the right range, default and units can come only from the
    // overdrive itself.
    drive->loadScene (juce::ValueTree ("scene"));
    EXPECT_EQ (preGain->getUnits(), "dB");
    for (const auto* r : {&set.fullRange, &set.currentRange})
    {
        EXPECT_FLOAT_EQ (r->start, -100.0f);
        EXPECT_FLOAT_EQ (r->end, 24.0f);
        EXPECT_NEAR (r->convertFrom0to1 (0.5f), 0.0f, 1e-3f) << "0 dB at mid travel";
    }
    EXPECT_FLOAT_EQ (preGain->getDefaultValue(), 0.5f);
}

TEST_F (OverdriveTest, StateRoundTripRestoresMembers)
{
    setPlain (*drive, O::preGainIndex, 4.0f);
    setPlain (*drive, O::distCIndex, 30.0f);
    // Mid and Ratio are set on the overdrive but read back from the inner equaliser and
    // compressor, which shows that the copy is wired to its parts again.
    setPlain (*drive, O::midIndex, -5.0f);
    setPlain (*drive, O::ratioIndex, 0.7f);
    // Release is set on the inner compressor directly, so it survives only if the compressor's own
    // state is saved too.
    setPlain (drive->compressor, C::releaseIndex, 55.0f);
    auto fresh = roundTrip (*drive);
    ASSERT_NE (fresh, nullptr);
    EXPECT_NEAR (plain (*fresh, O::preGainIndex), 4.0f, 1e-3f);
    EXPECT_NEAR (plain (*fresh, O::distCIndex), 30.0f, 1e-3f);
    EXPECT_NEAR (plain (fresh->equaliser, E::midIndex), -5.0f, 1e-3f);
    EXPECT_NEAR (plain (fresh->compressor, C::ratioIndex), 0.7f, 1e-4f);
    EXPECT_NEAR (plain (fresh->compressor, C::releaseIndex), 55.0f, 1e-3f) << "the compressor's own state";
}

TEST_F (OverdriveTest, GuardedBlocksWithEveryShaperAndANonNumberInput)
{
    for (int k = 0; k < O::numShapers; ++k)
        setPlain (*drive, O::distBIndex + k, 50.0f);
    auto b = makeNoise (2, blockSize, 6, 0.5f);
    runGuardedBlocks (
        *drive, b, 8,
        [] (juce::AudioBuffer<float>& block, int i)
        {
            // The start position keeps the sine continuous from block to block. It is widened
            // before the multiplication, so the product is not computed in int.
            fillSine (block, 300.0, rate, 0.5f, (long long)i * blockSize);
            if (i == 3)
                block.setSample (1, 17, std::numeric_limits<float>::quiet_NaN());
        },
        [] (juce::AudioBuffer<float>& block, int i)
        {
            if (i == 3)
            {
                // The NaN was in the second channel alone, yet the block must be silent in both.
                EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f) << "silence";
            }
        });
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
    // Four more blocks follow the bad one, so sound at the end means that no NaN stayed behind in
    // the filters or the compressor.
    EXPECT_GT (b.getMagnitude (0, blockSize), 0.05f) << "the harmonics recovered";
}
