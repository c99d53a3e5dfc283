/*
 * Checks the chorus by its sound and by the delay its line really uses. The delay is the set time
 * plus an LFO swing scaled by Depth, so the tests measure its extremes, how the two channels
 * mirror or match each other, and, with no swing, the exact output sample by sample. Tests with
 * one setting use the fixture's prepared chorus; those that compare settings build a fresh one per
 * case so that no glide or LFO phase carries over.
 */
#include <gtest/gtest.h>

#include "effects/ChorusProcessor.h"
#include "support/ModulatedDelayChecks.h"

using namespace gltest;

namespace
{
class ChorusTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        chorus = std::make_unique<ChorusProcessor>();
        prepare (*chorus);
    }

    std::unique_ptr<ChorusProcessor> chorus;
};
} // namespace

TEST_F (ChorusTest, Parameters)
{
    EXPECT_EQ (chorus->getName(), "Chorus");
    EXPECT_EQ (chorus->pluginType, chorusType);
    struct Case
    {
        int index;
        const char* name;
        float value;
        const char* units;
    };
    const Case cases[] = {{0, "Mix", 100.0f, "%"},
                          {1, "Freq", 0.25f, "meas"},
                          {2, "Delay", 25.0f, "ms"},
                          {3, "Depth", 50.0f, "%"},
                          {4, "Stereo", 0.0f, ""}};
    for (const auto& c : cases)
    {
        auto* p = chorus->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-4f) << c.name;
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
    }
    // The Stereo parameter starts at 0 while the LFO's own stereo flag starts on. The two agree
    // only after the parameter has been changed, which the test of both channels together relies
    // on.
    auto* stereo = chorus->getControlParameter (ChorusProcessor::stereoIndex);
    EXPECT_TRUE (stereo->isBoolean());
    EXPECT_EQ (stereo->midiMode, (int)MidiParam::toggleMode);
    EXPECT_TRUE (chorus->lfo.waveGenerator.stereo) << "the LFO starts with opposite swings";
}

TEST_F (ChorusTest, DelaySwingsWithinTheDelayAndDepth)
{
    struct Case
    {
        float delayMs, depth;
        double lowest, highest;
        const char* name;
    };
    // Delays are whole samples at 44.1 kHz: 25 ms is 1102.5, cut to 1102, and 10 ms is 441. The
    // limits lie evenly around them: the second row swings 311.5 to either side of 441, so even at
    // full depth the shortest delay is 129.5 samples.
    const Case cases[] = {
        {25.0f, 50.0f, 1102 - 77.9, 1102 + 77.9, "defaults: Dd 1102, A 220, LFO 0.354"},
        {10.0f, 100.0f, 129.5, 752.5, "A = Dd = 441: the swing stops short of the write position"}};
    for (const auto& c : cases)
    {
        ChorusProcessor p;
        prepare (p);
        setPlain (p, ChorusProcessor::delayIndex, c.delayMs);
        setPlain (p, ChorusProcessor::depthIndex, c.depth);
        const auto swing = measureDelaySwing (p, p.line, (int)rate + 22050, (int)rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (swing.lowest[ch], c.lowest, 1.0) << c.name;
            EXPECT_NEAR (swing.highest[ch], c.highest, 1.0) << c.name;
        }
        // The mirror error is near 0 when one channel's delay rises by as much as the other's
        // falls.
        EXPECT_LT (swing.largestMirrorError, 0.1) << c.name << ": opposite swings";
    }
}

TEST_F (ChorusTest, DepthZeroIsTheInputPlusItsCopyAtTheDelay)
{
    setPlain (*chorus, ChorusProcessor::depthIndex, 0.0f);
    const auto input = makeNoise (2, 8 * blockSize, 12, 0.5f);
    float largestError = 0.0f;
    std::vector<float> wet;
    processInBlocks (
        *chorus, input, blockSize,
        [&] (juce::AudioBuffer<float>& b, int start)
        {
            // Collected before the early return, so that the first block is included and wet[n]
            // stays lined up with input sample n for the correlation at the end.
            wet.insert (wet.end(), chorus->line.getWet (0), chorus->line.getWet (0) + b.getNumSamples());
            if (start < blockSize)
                return; // the first block glides up to the delay
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < b.getNumSamples(); ++k)
                {
                    const int n = start + k;
                    // Until 1102 samples have gone in, the line holds only silence at that
                    // distance.
                    const float delayed = n >= 1102 ? input.getSample (ch, n - 1102) : 0.0f;
                    // At the default Mix of 100 % the dry signal is still there: dry and delayed
                    // signal each come through at 0.7.
                    const float expected = 0.7f * input.getSample (ch, n) + 0.7f * delayed;
                    largestError = juce::jmax (largestError, std::abs (b.getSample (ch, k) - expected));
                }
        });
    EXPECT_LT (largestError, 1e-6f);
    EXPECT_EQ (delayByCorrelation (input.getReadPointer (0), wet.data(), 2048, 1024, 0, 1500), 1102);
}

TEST_F (ChorusTest, StereoSwitchedOnAndOffSwingsBothChannelsTogether)
{
    auto* stereo = chorus->getControlParameter (ChorusProcessor::stereoIndex);
    // A new chorus has a Stereo value of 0 but opposite swings. Going to 1 first makes the return
    // to 0 a real change, which brings both channels into step.
    stereo->setPlainValue (1.0f);
    stereo->setPlainValue (0.0f);
    const auto swing = measureDelaySwing (*chorus, chorus->line, (int)rate, blockSize * 4);
    EXPECT_LT (swing.largestDifference, 1e-3);
    // Rules out an easy pass: two delays standing still would be equal too. The defaults swing by
    // about 156 samples in all.
    EXPECT_GT (swing.highest[0] - swing.lowest[0], 100) << "the delay still swings";
}

TEST_F (ChorusTest, SquareLfoGetsCorrectionsInTheSameBlocksOnBothChannels)
{
    // A square wave makes the delay jump, and each jump needs smoothing. The first function sets
    // up a chorus for the helper, the second tells it where that chorus keeps its step smoother.
    expectOneCorrectionPerJump<ChorusProcessor> (
        [] (ChorusProcessor& c)
        {
            c.lfo.waveGenerator.setWaveType (WaveGenerator::square);
            setPlain (c, ChorusProcessor::freqIndex, 0.25f);
        },
        [] (ChorusProcessor& c) -> WetStepSmoother& { return c.smoother; }, playHead);
}
