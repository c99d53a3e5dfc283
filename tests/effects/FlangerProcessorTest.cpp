/*
 * Checks a flanger against figures worked out by hand: its parameter defaults, the delay its LFO
 * sweeps, the length of the feedback loop, the correction of jumps under a square LFO, and the
 * final mix. The audio tests with case tables build a fresh processor per case, so a delay line
 * filled by one case cannot colour the next. Each prepares the processor first, then sets
 * parameters, then runs audio. The mix test also reads the wet signal from the processor's own
 * delay line, which lets it separate the dry and wet shares of the output.
 */
#include <gtest/gtest.h>

#include "effects/FlangerProcessor.h"
#include "support/ModulatedDelayChecks.h"

using namespace gltest;

namespace
{
class FlangerTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        flanger = std::make_unique<FlangerProcessor>();
        prepare (*flanger);
    }

    // Built anew for each test, since gtest creates one fixture object per test; parameter changes
    // do not carry over.
    std::unique_ptr<FlangerProcessor> flanger;
};
} // namespace

TEST_F (FlangerTest, ParametersAndTheirSharedLfoValues)
{
    EXPECT_EQ (flanger->getName(), "Flanger");
    EXPECT_EQ (flanger->pluginType, flangerType);
    struct Case
    {
        int index;
        const char* name;
        float value;
        const char* units;
    };
    // These are plain values in the parameter's own units, not 0..1 positions: Spread reads 150 %
    // here, while its normalised default is checked below as 0.5.
    const Case cases[] = {{0, "Mix", 100.0f, "%"},   {1, "Depth", 8.0f, "ms"}, {2, "Feedback", 5.0f, "%"},
                          {3, "Freq", 1.0f, "meas"}, {4, "Warp", 0.0f, "%"},   {5, "Spread", 150.0f, "%"}};
    for (const auto& c : cases)
    {
        auto* p = flanger->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-4f) << c.name;
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
    }
    EXPECT_FLOAT_EQ (flanger->getControlParameter (FlangerProcessor::spreadIndex)->getDefaultValue(), 0.5f);
    // Compares the identity of the objects, not their values: Depth and the LFO's amplitude are
    // one shared value, so a change to either shows in both.
    EXPECT_EQ (flanger->getControlParameter (FlangerProcessor::depthIndex)->getParamObject(),
               flanger->lfo.getControlParameter (WaveGenProcessor::ampIndex)->getParamObject());
    EXPECT_EQ (flanger->getControlParameter (FlangerProcessor::freqIndex)->getParamObject()->quantizeType,
               (int)Beat);
}

TEST_F (FlangerTest, DelaySwingsAroundTheDepthInOppositeDirections)
{
    struct Case
    {
        float depthMs;
        double lowest, highest;
        const char* name;
    };
    // At 44.1 kHz, 8 ms is 352.8 samples. The swing is 0.708 x 0.7995 = 0.566 of that, about 199.7
    // samples, so the delay runs from about 153.1 to 552.5. At 0.025 ms it is 1.1025 samples and
    // both limits coincide.
    const Case cases[] = {{8.0f, 352.8 * (1.0 - 0.708 * 0.7995), 352.8 * (1.0 + 0.708 * 0.7995),
                           "defaults: D 352.8, LFO gain 0.708 x 0.80"},
                          {0.025f, 1.1025, 1.1025, "smallest depth: no swing"}};
    for (const auto& c : cases)
    {
        FlangerProcessor f;
        prepare (f);
        setPlain (f, FlangerProcessor::depthIndex, c.depthMs);
        setPlain (f, FlangerProcessor::feedbackIndex, 0.0f);
        setPlain (f, FlangerProcessor::spreadIndex, 100.0f); // the read as it is
        const auto swing = measureDelaySwing (f, f.line, 3 * (int)rate, (int)rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (swing.lowest[ch], c.lowest, 1.0) << c.name;
            EXPECT_NEAR (swing.highest[ch], c.highest, 1.0) << c.name;
        }
        EXPECT_LT (swing.largestMirrorError, 0.1) << c.name << ": the channels swing in opposite directions";
    }
}

TEST_F (FlangerTest, FeedbackReturnsAfterTheLongestSixteenthOfABarSincePreparing)
{
    struct Case
    {
        double preparedBpm, playedBpm;
        int expected;
        const char* name;
    };
    // A bar of four beats at 120 BPM lasts 2 s or 88200 samples, and a sixteenth of it is 5512.5,
    // cut to 5512. At 60 BPM the same sum gives 11025.
    const Case cases[] = {{120.0, 120.0, 5512, "120 BPM"},
                          {60.0, 60.0, 11025, "60 BPM"},
                          {60.0, 120.0, 11025, "a faster tempo keeps the longer ring"}};
    for (const auto& c : cases)
    {
        // The tempo must be set before prepare: the third case expects the loop length of the
        // tempo at preparation, 11025, although it is measured at 120 BPM.
        clock.setTransport (c.preparedBpm, 4, 0.0, false);
        FlangerProcessor f;
        prepare (f);
        setPlain (f, FlangerProcessor::depthIndex, 0.025f);
        setPlain (f, FlangerProcessor::feedbackIndex, 50.0f);
        runSilence (f, 2);
        clock.setTransport (c.playedBpm, 4, 0.0, false);
        const int loop = measureFeedbackLoop (f, c.expected);
        EXPECT_GE (loop, c.expected) << c.name;
        EXPECT_LE (loop, c.expected + 3) << c.name;
    }
}

TEST_F (FlangerTest, SquareLfoGetsOneCorrectionPerJumpOnEachWetChannel)
{
    // The second lambda names its return type because a deduced one would drop the reference and
    // hand back a copy of the smoother instead of the processor's own.
    expectOneCorrectionPerJump<FlangerProcessor> (
        [] (FlangerProcessor& f)
        {
            f.lfo.waveGenerator.setWaveType (WaveGenerator::square);
            setPlain (f, FlangerProcessor::freqIndex, 0.25f);
        },
        [] (FlangerProcessor& f) -> WetStepSmoother& { return f.smoother; }, playHead);
}

TEST_F (FlangerTest, OutputIsSevenTenthsOfDryAndWetAndSpreadNarrowsTheWet)
{
    struct Case
    {
        float spread;
        bool silence;
        const char* name;
    };
    const Case cases[] = {
        {150.0f, false, "defaults"}, {0.0f, false, "spread 0: mono wet"}, {150.0f, true, "silence"}};
    for (const auto& c : cases)
    {
        FlangerProcessor f;
        prepare (f);
        setPlain (f, FlangerProcessor::feedbackIndex, 0.0f);
        setPlain (f, FlangerProcessor::spreadIndex, c.spread);
        const auto input =
            c.silence ? constantBuffer (2, 8 * blockSize, 0.0f) : makeNoise (2, 8 * blockSize, 4, 0.5f);
        float wetDifference = 0.0f, mixError = 0.0f;
        const auto out = processInBlocks (
            f, input, blockSize,
            [&] (juce::AudioBuffer<float>& b, int start)
            {
                for (int k = 0; k < b.getNumSamples(); ++k)
                {
                    // The wet signal is read inside the callback, while the line still holds the
                    // block that belongs to b; start maps k back to the matching input sample.
                    const float l = f.line.getWet (0)[k], r = f.line.getWet (1)[k];
                    wetDifference = juce::jmax (wetDifference, std::abs (l - r));
                    for (int ch = 0; ch < 2; ++ch)
                        mixError = juce::jmax (mixError, std::abs (b.getSample (ch, k) -
                                                                   0.7f * input.getSample (ch, start + k) -
                                                                   0.7f * f.line.getWet (ch)[k]));
                }
            });
        EXPECT_LT (mixError, 1e-6f) << c.name;
        // Silence must come out as exactly 0, with no tolerance. For noise, the largest difference
        // between the wet channels tells a mono wet (spread 0) from a stereo one.
        if (c.silence)
            EXPECT_EQ (maxAbs (out), 0.0f) << c.name;
        else if (c.spread == 0.0f)
            EXPECT_LT (wetDifference, 1e-6f) << c.name;
        else
            EXPECT_GT (wetDifference, 1e-3f) << c.name << ": the channels read with opposite swings";
    }
}
