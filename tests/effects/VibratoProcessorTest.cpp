/*
 * Tests the vibrato's parameter table, its modulated delay, its tempo-synced feedback ring and its
 * mono handling. The fixture hands over a freshly prepared processor at its default settings, and
 * a test changes just the parameters it needs. Signals then go through in blocks, after which the
 * tests compare the output or read the state of the delay line and the scopes.
 */
#include <gtest/gtest.h>

#include "effects/VibratoProcessor.h"
#include "support/ModulatedDelayChecks.h"

using namespace gltest;

namespace
{
class VibratoTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        vibrato = std::make_unique<VibratoProcessor>();
        prepare (*vibrato);
    }

    std::unique_ptr<VibratoProcessor> vibrato;
};
} // namespace

TEST_F (VibratoTest, Parameters)
{
    EXPECT_EQ (vibrato->getName(), "Vibrato");
    EXPECT_EQ (vibrato->pluginType, vibratoType);
    struct Case
    {
        int index;
        const char* name;
        float value;
        const char* units;
    };
    const Case cases[] = {{0, "Mix", 100.0f, "%"},    {1, "Depth", 5.0f, "ms"}, {2, "Feedback", 5.0f, "%"},
                          {3, "Freq", 0.25f, "meas"}, {4, "Warp", 0.0f, "%"},   {5, "Spread", 150.0f, "%"}};
    for (const auto& c : cases)
    {
        auto* p = vibrato->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-4f) << c.name;
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
    }
    auto* freq = vibrato->getControlParameter (VibratoProcessor::freqIndex)->getParamObject();
    // The unit follows the beat quantisation, so the parameter that read "meas" in the table above
    // must switch as soon as the quantisation is turned off.
    freq->setBeatQuant (BeatQuantizations::none);
    EXPECT_EQ (vibrato->getControlParameter (VibratoProcessor::freqIndex)->getUnits(), "Hz")
        << "without beat quantisation a frequency";
}

TEST_F (VibratoTest, DelaySwingsTheSameOnBothChannels)
{
    setPlain (*vibrato, VibratoProcessor::feedbackIndex, 0.0f);
    const auto swing = measureDelaySwing (*vibrato, vibrato->line, (int)rate + 22050, (int)rate);
    // A depth of 5 ms is 220.5 samples at 44100 Hz, so a swing of 0.708 either way runs from about
    // 64.4 to 376.6 samples.
    EXPECT_NEAR (swing.lowest[0], 220.5 * (1.0 - 0.708), 1.0);
    EXPECT_NEAR (swing.highest[0], 220.5 * (1.0 + 0.708), 1.0);
    EXPECT_LT (swing.largestDifference, 1e-3);
}

TEST_F (VibratoTest, RingsFollowTheTempoAtTheNextBlock)
{
    struct Case
    {
        double bpm;
        int expected;
        const char* name;
    };
    // Ring length is inversely proportional to tempo: from 5512.5 at 120 BPM, cut to 5512, it
    // becomes 5512.5 * 120 / 140 = 4725 and 5512.5 * 120 / 60 = 11025.
    const Case cases[] = {
        {120.0, 5512, "120 BPM"}, {140.0, 4725, "140 BPM after 120"}, {60.0, 11025, "60 BPM"}};
    // The modulated delay lengthens the loop, so it is kept tiny: 0.05 ms is about 2.2 samples, at
    // most 3.8 with the swing, which the margin of 4 below covers.
    setPlain (*vibrato, VibratoProcessor::depthIndex, 0.05f);
    for (const auto& c : cases)
    {
        // What the last case left in the feedback ring dies out first.
        setPlain (*vibrato, VibratoProcessor::feedbackIndex, 0.0f);
        runSilence (*vibrato, 30);
        setPlain (*vibrato, VibratoProcessor::feedbackIndex, 50.0f);
        clock.setTransport (c.bpm, 4, 0.0, false);
        runSilence (*vibrato, 1);
        // 60 BPM needs larger rings: built on the message thread, taken at a block start.
        for (int i = 0; i < 20 && vibrato->line.getFeedbackLength() != c.expected; ++i)
        {
            // The message loop has to run between blocks, or larger rings would never be built for
            // the next block to take.
            runMessageLoop (5);
            runSilence (*vibrato, 1);
        }
        EXPECT_EQ (vibrato->line.getFeedbackLength(), c.expected) << c.name;
        const int loop = measureFeedbackLoop (*vibrato, c.expected);
        EXPECT_GE (loop, c.expected) << c.name;
        EXPECT_LE (loop, c.expected + 4) << c.name;
    }
}

TEST_F (VibratoTest, MonoBlockGetsTheLeftWetChannelAndFeedsTheLeftScopeOnly)
{
    VibratoProcessor stereo;
    prepare (stereo);
    const auto mono = makeNoise (1, 4 * blockSize, 8, 0.5f);
    juce::AudioBuffer<float> both (2, mono.getNumSamples());
    both.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    both.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());

    const auto monoOut = processInBlocks (*vibrato, mono);
    const auto stereoOut = processInBlocks (stereo, both);
    for (int k = 0; k < mono.getNumSamples(); ++k)
        ASSERT_NEAR (monoOut.getSample (0, k), stereoOut.getSample (0, k), 1e-6f) << "sample " << k;
    // Mix is at 100 %, so a mono block that lost its wet signal would be silent here. The first
    // block is left out because the delayed sound starts late.
    EXPECT_GT (rms (monoOut.getReadPointer (0, blockSize), blockSize), 0.1) << "no dry part, but the wet";
    EXPECT_GT (vibrato->scopeLeft.getNumReady(), 0);
    EXPECT_EQ (vibrato->scopeRight.getNumReady(), 0);
    EXPECT_GT (stereo.scopeRight.getNumReady(), 0);
}
