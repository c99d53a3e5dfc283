#include <gtest/gtest.h>

#include "effects/ReverbProcessor.h"
#include "support/AllocationGuard.h"
#include "support/EffectSlotHarness.h"
#include "support/SignalTools.h"

#include <cmath>
#include <limits>

using namespace gltest;

namespace
{
class ReverbTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        reverb = std::make_unique<ReverbProcessor>();
        prepare (*reverb);
    }

    /** Runs one silent block so that a pending parameter record reaches the reverb. */
    void runSilentBlock (ReverbProcessor& p)
    {
        juce::AudioBuffer<float> b (2, blockSize);
        b.clear();
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }

    /** Seconds after which an impulse's output stays 40 dB below its loudest 10 ms window. */
    double decayTime (double sampleRate)
    {
        clock.setDeviceRate (sampleRate);
        ReverbProcessor p;
        prepare (p, sampleRate);
        const int n = (int)(4.0 * sampleRate);
        const auto out = processInBlocks (p, makeImpulse (2, n, 0, 1.0f));
        const int window = (int)(0.01 * sampleRate);
        std::vector<double> levels;
        for (int start = window; start + window <= n; start += window)
            levels.push_back (rms (out.getReadPointer (0) + start, window));
        const double loudest = *std::max_element (levels.begin(), levels.end());
        size_t last = 0;
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i] > loudest * 0.01)
                last = i;
        return (double)(last + 2) * window / sampleRate;
    }

    std::unique_ptr<ReverbProcessor> reverb;
};
} // namespace

TEST_F (ReverbTest, ParametersAndTheRecordOfANewReverb)
{
    EXPECT_EQ (reverb->getName(), "Reverb");
    EXPECT_EQ (reverb->pluginType, reverbType);
    EXPECT_EQ (reverb->enabledParam.getPlainValue(), 0.0f);
    struct Case
    {
        int index;
        const char* name;
        float value;
        const char* units;
        float defaultPosition;
    };
    const Case cases[] = {{ReverbProcessor::preDelayIndex, "PreDelay", 0.0f, "ms", 0.0f},
                          {ReverbProcessor::sizeIndex, "Size", 50.0f, "%", 0.5f},
                          {ReverbProcessor::dampingIndex, "Damping", 50.0f, "%", 0.5f},
                          {ReverbProcessor::widthIndex, "Width", 50.0f, "%", 0.5f},
                          {ReverbProcessor::freezeIndex, "Freeze", 0.0f, "", 0.0f}};
    for (const auto& c : cases)
    {
        auto* p = reverb->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-4f) << c.name;
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
        EXPECT_NEAR (p->getDefaultValue(), c.defaultPosition, 1e-4f) << c.name;
    }
    EXPECT_EQ (reverb->getControlParameter (ReverbProcessor::mixIndex)->getName (64), "Mix");
    EXPECT_NEAR (reverb->getControlParameter (ReverbProcessor::preDelayIndex)->convertFrom0to1 (0.5f), 15.0f,
                 0.01f);

    const auto& r = reverb->getReverbParameters();
    EXPECT_FLOAT_EQ (r.roomSize, 0.5f);
    EXPECT_FLOAT_EQ (r.damping, 0.5f);
    EXPECT_FLOAT_EQ (r.width, 0.5f) << "the values hold from the start, not JUCE's own";
    EXPECT_FLOAT_EQ (r.wetLevel, 1.0f);
    EXPECT_FLOAT_EQ (r.dryLevel, 0.0f);
}

TEST_F (ReverbTest, ParameterChangesReachTheReverbAtTheNextBlock)
{
    struct Case
    {
        int index;
        float value;
        float juce::Reverb::Parameters::*field;
        float expected;
        const char* name;
    };
    using P = juce::Reverb::Parameters;
    const Case cases[] = {{ReverbProcessor::sizeIndex, 100.0f, &P::roomSize, 1.0f, "Size 100"},
                          {ReverbProcessor::sizeIndex, 50.0f, &P::roomSize, 0.5f, "Size 50"},
                          {ReverbProcessor::dampingIndex, 100.0f, &P::damping, 1.0f, "Damping 100"},
                          {ReverbProcessor::widthIndex, 100.0f, &P::width, 1.0f, "Width 100"},
                          {ReverbProcessor::freezeIndex, 1.0f, &P::freezeMode, 1.0f, "Freeze 1"},
                          {ReverbProcessor::freezeIndex, 0.0f, &P::freezeMode, 0.0f, "Freeze 0"}};
    for (const auto& c : cases)
    {
        setPlain (*reverb, c.index, c.value);
        runSilentBlock (*reverb);
        EXPECT_FLOAT_EQ (reverb->getReverbParameters().*c.field, c.expected) << c.name;
        EXPECT_FLOAT_EQ (reverb->getReverbParameters().wetLevel, 1.0f) << c.name;
    }

    const auto before = reverb->getReverbParameters();
    setPlain (*reverb, ReverbProcessor::mixIndex, 20.0f);
    setPlain (*reverb, ReverbProcessor::preDelayIndex, 120.0f);
    runSilentBlock (*reverb);
    const auto& after = reverb->getReverbParameters();
    EXPECT_EQ (after.roomSize, before.roomSize) << "Mix and PreDelay leave the reverb alone";
    EXPECT_EQ (after.damping, before.damping);
    EXPECT_EQ (after.width, before.width);
    EXPECT_EQ (after.freezeMode, before.freezeMode);
}

TEST_F (ReverbTest, DryAtTwoThirdsUntilTheDelayedTailArrives)
{
    struct Case
    {
        float preDelayMs;
        int shift;
        int block;
        const char* name;
    };
    const Case cases[] = {{0.0f, 0, blockSize, "no pre-delay"},
                          {100.0f, 4410, blockSize, "100 ms"},
                          {200.0f, 8820, blockSize, "200 ms"},
                          {200.0f, 8820, 7, "200 ms in blocks of 7"},
                          {20.0f, 882, 4096, "a block longer than the pre-delay"}};
    const auto input = makeNoise (2, 16384, 5, 0.5f);
    int undelayed = -1;
    for (const auto& c : cases)
    {
        ReverbProcessor p;
        prepare (p, rate, c.block);
        setPlain (p, ReverbProcessor::preDelayIndex, c.preDelayMs);
        const auto out = processInBlocks (p, input, c.block);
        int first = input.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < input.getNumSamples(); ++k)
                if (out.getSample (ch, k) != 0.66f * input.getSample (ch, k))
                {
                    first = juce::jmin (first, k);
                    break;
                }
        if (undelayed < 0)
        {
            undelayed = first;
            EXPECT_GT (undelayed, 1000) << "the reverb's shortest comb";
            EXPECT_LT (undelayed, 4000);
        }
        EXPECT_EQ (first - undelayed, c.shift) << c.name;
    }
}

TEST_F (ReverbTest, FreezeHoldsTheTail)
{
    struct Case
    {
        float freeze;
        bool held;
        const char* name;
    };
    const Case cases[] = {{1.0f, true, "Freeze 1"}, {0.0f, false, "Freeze 0"}};
    for (const auto& c : cases)
    {
        ReverbProcessor p;
        prepare (p);
        processInBlocks (p, makeNoise (2, (int)rate / 2, 3, 0.5f));
        setPlain (p, ReverbProcessor::freezeIndex, c.freeze);
        juce::AudioBuffer<float> silence (2, 3 * (int)rate);
        silence.clear();
        const auto out = processInBlocks (p, silence);
        const double early = rms (out.getReadPointer (0) + 4410, 4410);
        const double late = rms (out.getReadPointer (0) + out.getNumSamples() - 4410, 4410);
        ASSERT_GT (early, 1e-3) << c.name;
        if (c.held)
            EXPECT_GT (late, 0.5 * early) << c.name;
        else
            EXPECT_LT (late, 0.01 * early) << c.name;
    }
}

TEST_F (ReverbTest, ABadSampleSilencesTheBlockAndRestartsFromSilence)
{
    struct Case
    {
        int channel;
        float value;
        const char* name;
    };
    const Case cases[] = {{0, std::numeric_limits<float>::quiet_NaN(), "NaN in channel 0"},
                          {1, std::numeric_limits<float>::quiet_NaN(), "NaN in channel 1"},
                          {0, std::numeric_limits<float>::infinity(), "infinity in channel 0"}};
    for (const auto& c : cases)
    {
        ReverbProcessor p;
        prepare (p);
        setPlain (p, ReverbProcessor::preDelayIndex, 50.0f);
        processInBlocks (p, makeNoise (2, (int)rate / 2, 8, 0.5f));
        auto bad = makeNoise (2, blockSize, 9, 0.5f);
        bad.setSample (c.channel, 100, c.value);
        juce::MidiBuffer midi;
        p.processBlock (bad, midi);
        EXPECT_EQ (maxAbs (bad), 0.0f) << c.name;
        juce::AudioBuffer<float> silence (2, blockSize * 8);
        silence.clear();
        EXPECT_EQ (maxAbs (processInBlocks (p, silence)), 0.0f) << c.name << ": nothing rings on";
    }
}

TEST_F (ReverbTest, BlockShapes)
{
    // A mono block feeds its channel to both reverb inputs: channel 0 as for a stereo block of two
    // equal channels.
    const auto mono = makeNoise (1, 8192, 4, 0.5f);
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        stereo.copyFrom (ch, 0, mono, 0, 0, mono.getNumSamples());
    ReverbProcessor other;
    prepare (other);
    const auto monoOut = processInBlocks (*reverb, mono);
    const auto stereoOut = processInBlocks (other, stereo);
    for (int k = 0; k < mono.getNumSamples(); ++k)
        ASSERT_EQ (monoOut.getSample (0, k), stereoOut.getSample (0, k)) << "sample " << k;
    EXPECT_GT (std::abs (monoOut.getSample (0, 8000) - 0.66f * mono.getSample (0, 8000)), 1e-4f)
        << "the mono block has a tail";

    const auto longInput = makeNoise (2, 2 * blockSize, 14, 0.5f);
    auto longBlock = longInput;
    juce::MidiBuffer midi;
    reverb->processBlock (longBlock, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < longBlock.getNumSamples(); ++k)
            ASSERT_EQ (longBlock.getSample (ch, k), longInput.getSample (ch, k)) << "longer than prepared";
}

TEST_F (ReverbTest, TailLastsAsLongAtOtherRates)
{
    const double reference = decayTime (44100.0);
    EXPECT_GT (reference, 0.3);
    struct Case
    {
        double rate;
        double tolerance;
    };
    // The damping's one-pole filters cut higher at higher rates, so the tail there lasts a little
    // longer; an untuned reverb at 96 kHz would last half as long.
    const Case cases[] = {{48000.0, 0.1}, {96000.0, 0.15}};
    for (const auto& c : cases)
        EXPECT_NEAR (decayTime (c.rate), reference, c.tolerance * reference) << c.rate << " Hz";
}

TEST_F (ReverbTest, RingHoldsTheLongestPreDelayAndABlock)
{
    struct Case
    {
        double rate;
        int block;
        int expected;
    };
    const Case cases[] = {{44100.0, 512, 22050}, {8000.0, 4096, 1600 + 4096}, {96000.0, 64, 48000}};
    for (const auto& c : cases)
    {
        ReverbProcessor p;
        prepare (p, c.rate, c.block);
        EXPECT_EQ (p.getRingLength(), c.expected) << c.rate << " Hz, block " << c.block;
    }
}

TEST_F (ReverbTest, FilterAndParametersSurviveAStateRoundTrip)
{
    setPlain (*reverb, ReverbProcessor::sizeIndex, 80.0f);
    setPlain (reverb->filter, AutoFilterProcessor::resIndex, 1.7f);
    auto fresh = roundTrip (*reverb);
    ASSERT_NE (fresh, nullptr);
    EXPECT_NEAR (plain (*fresh, ReverbProcessor::sizeIndex), 80.0f, 1e-3f);
    EXPECT_NEAR (plain (fresh->filter, AutoFilterProcessor::resIndex), 1.7f, 1e-3f)
        << "the filter's own settings";
}

TEST_F (ReverbTest, BlocksAllocateNothingWhileALearntControllerMovesTheSize)
{
    auto* size = reverb->getControlParameter (ReverbProcessor::sizeIndex);
    learnController (*reverb, *size, 31);
    auto b = makeNoise (2, blockSize, 9, 0.5f);
    runControllerSwing (*reverb, b, 31);
    EXPECT_NEAR (reverb->getReverbParameters().roomSize, size->getPlainValue() / 100.0f, 1e-6f)
        << "the controller's value reached the reverb";
    EXPECT_GT (std::abs (size->getPlainValue() - 50.0f), 1.0f);
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
}
