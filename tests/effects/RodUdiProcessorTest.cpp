/*
 * Checks an effect that follows its input's level with an envelope and lets that envelope move the
 * parameters of an inner filter and its LFO. The fixture owns one prepared effect, which some
 * tests replace for each case so that no envelope carries over. A typical test sets depths and
 * targets, sends tones through runTone and reads the target parameters themselves, since the
 * modulation shows in their plain values. Where Sustain is changed, the message loop runs before
 * the audio so that the envelope takes the new value.
 */
#include <gtest/gtest.h>

#include "effects/RodUdiProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

using namespace gltest;

namespace
{
class RodUdiTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        rod = std::make_unique<RodUdiProcessor>();
        prepare (*rod);
    }

    MidiParam& param (int index) { return *rod->getControlParameter (index); }

    /** Runs blocks of a tone at amplitude through the effect; the output's RMS over the input's. */
    double runTone (float amplitude, int blocks, double freq = 1000.0)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> b (2, blockSize);
        double in = 0.0, out = 0.0;
        for (int i = 0; i < blocks; ++i)
        {
            // Starting at sample i * blockSize keeps the tone's phase unbroken across blocks; a
            // jump at a block edge would disturb the measured level.
            fillSine (b, freq, rate, amplitude, (long long)i * blockSize);
            in += rms (b.getReadPointer (0), blockSize);
            // The block is processed in place, so the input level has to be taken before this
            // call.
            rod->processBlock (b, midi);
            out += rms (b.getReadPointer (0), blockSize);
        }
        return in > 0.0 ? out / in : 0.0;
    }

    std::unique_ptr<RodUdiProcessor> rod;
};
} // namespace

TEST_F (RodUdiTest, OffsetFromDepthAndEnvelope)
{
    struct Case
    {
        float depth;
        double envelope;
        float expected;
        const char* name;
    };
    // The expected offsets follow depth * envelope / 50: 100 * 0.5 / 50 = 1, and 50 * 2.1e-5 / 50
    // = 2.1e-5. The floor lies between 1.9e-5 and 2.1e-5. Under it the offset is exactly 0, so a
    // target can return to its base without a remainder.
    const Case cases[] = {{100.0f, 0.5, 1.0f, "full depth, half envelope"},
                          {-50.0f, 0.5, -0.5f, "negative depth"},
                          {50.0f, 1.9e-5, 0.0f, "below the floor: exactly none"},
                          {50.0f, 2.1e-5, 2.1e-5f, "just above the floor"},
                          {100.0f, std::numeric_limits<double>::quiet_NaN(), 0.0f, "a NaN envelope"}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (RodUdiProcessor::offsetFor (c.depth, c.envelope), c.expected) << c.name;
}

TEST_F (RodUdiTest, ParametersAfterConstruction)
{
    EXPECT_EQ (rod->getName(), "RodUdi");
    EXPECT_EQ (rod->pluginType, rodUdiType);
    EXPECT_EQ (rod->enabledParam.getPlainValue(), 0.0f);
    EXPECT_EQ (rod->filter.enabledParam.getPlainValue(), 1.0f);
    EXPECT_EQ (rod->follower.enabledParam.getPlainValue(), 1.0f);
    ASSERT_EQ (rod->getNumParams(), 20);
    struct Case
    {
        int index;
        const char* name;
        float value;
    };
    const Case cases[] = {{RodUdiProcessor::mixIndex, "Mix", 100.0f},
                          {RodUdiProcessor::modeIndex, "Track Mode", 0.0f},
                          {RodUdiProcessor::thresholdIndex, "Threshold", -40.0f},
                          {RodUdiProcessor::mixModIndex, "Mix Mod", 50.0f},
                          {RodUdiProcessor::freqModIndex, "Freq Mod", 50.0f},
                          {RodUdiProcessor::resModIndex, "Res Mod", 0.0f},
                          {RodUdiProcessor::baseIndex, "Freq", AutoFilterProcessor::initialFreq},
                          {RodUdiProcessor::lfoAmpIndex, "LFO %", 100.0f},
                          {RodUdiProcessor::lfoWarpIndex, "Warp", 0.0f}};
    for (const auto& c : cases)
    {
        EXPECT_EQ (param (c.index).getName (64), c.name);
        EXPECT_NEAR (param (c.index).getPlainValue(), c.value, 1e-2f) << c.name;
    }
    // Decay is off because the starting mode, 0, is Track Mode.
    EXPECT_FALSE (param (RodUdiProcessor::decayIndex).isEnabled());
    EXPECT_EQ (param (RodUdiProcessor::mixModIndex).getDefaultValue(), 0.5f);
    // Both indices lead to one shared parameter object, so setting Mix on the effect sets it on
    // the filter with no copying in between.
    EXPECT_EQ (param (RodUdiProcessor::mixIndex).getParamObject(),
               rod->filter.getControlParameter (AutoFilterProcessor::mixIndex)->getParamObject());
}

TEST_F (RodUdiTest, EnvelopeMovesTargetsByTheirDepths)
{
    struct Case
    {
        int depthIndex;
        float depth;
        int targetIndex;
        float targetValue;
        float amplitude;
        int direction; // -1 below the base, 0 at it, 1 above it
        const char* name;
    };
    // Res at 1 has room to move both ways and the LFO depth at 50 has room to fall. Mix at 100 is
    // already at its top, so a positive depth cannot move it.
    const Case cases[] = {
        {RodUdiProcessor::resModIndex, 100.0f, RodUdiProcessor::resIndex, 1.0f, 0.0f, 0,
         "silence: at the base"},
        {RodUdiProcessor::resModIndex, 100.0f, RodUdiProcessor::resIndex, 1.0f, 1.0f, 1, "positive depth"},
        {RodUdiProcessor::resModIndex, -100.0f, RodUdiProcessor::resIndex, 1.0f, 1.0f, -1, "negative depth"},
        {RodUdiProcessor::lfoAmpModIndex, -100.0f, RodUdiProcessor::lfoAmpIndex, 50.0f, 1.0f, -1,
         "negative depth on the LFO depth"},
        {RodUdiProcessor::mixModIndex, 50.0f, RodUdiProcessor::mixIndex, 100.0f, 1.0f, 0,
         "Mix at the top stays"},
    };
    for (const auto& c : cases)
    {
        rod = std::make_unique<RodUdiProcessor>();
        prepare (*rod);
        param (RodUdiProcessor::sustainIndex).setPlainValue (100.0f); // the envelope holds at 1
        runMessageLoop (20);                                          // the envelope takes it
        param (c.depthIndex).setPlainValue (c.depth);
        param (c.targetIndex).setPlainValue (c.targetValue);
        // The base is read back after the write, in case the parameter rounds what it is given,
        // and before the audio, because the modulated value then shows in the same place.
        const float base = param (c.targetIndex).getPlainValue();
        runTone (c.amplitude, 20);
        const float after = param (c.targetIndex).getPlainValue();
        const auto& range = param (c.targetIndex).getParamObject()->getActiveSet().currentRange;
        EXPECT_GE (after, range.start) << c.name;
        EXPECT_LE (after, range.end) << c.name;
        if (c.direction == 0)
        {
            EXPECT_EQ (after, base) << c.name;
        }
        else
        {
            // The sign folds both directions into one check: a fall from 50 to 40 with direction
            // -1 gives -10 * -1 = 10, which is above 0.
            EXPECT_GT ((after - base) * (float)c.direction, 0.0f) << c.name;
        }
    }
}

TEST_F (RodUdiTest, AFadedEnvelopeReturnsEveryTargetToItsBase)
{
    param (RodUdiProcessor::sustainIndex).setPlainValue (100.0f);
    runMessageLoop (20);
    // Entry i of depths moves entry i of targets, so the two lists must keep the same order.
    const int depths[] = {RodUdiProcessor::mixModIndex, RodUdiProcessor::resModIndex,
                          RodUdiProcessor::lfoFreqModIndex, RodUdiProcessor::lfoAmpModIndex};
    const int targets[] = {RodUdiProcessor::mixIndex, RodUdiProcessor::resIndex,
                           RodUdiProcessor::lfoFreqIndex, RodUdiProcessor::lfoAmpIndex};
    for (const int d : depths)
        param (d).setPlainValue (-60.0f);
    param (RodUdiProcessor::mixIndex).setPlainValue (60.0f);
    param (RodUdiProcessor::lfoAmpIndex).setPlainValue (60.0f);
    float bases[4];
    for (int i = 0; i < 4; ++i)
        bases[i] = param (targets[i]).getPlainValue();

    runTone (1.0f, 20);
    for (int i = 0; i < 4; ++i)
        ASSERT_LT (param (targets[i]).getPlainValue(), bases[i]) << "target " << targets[i] << " moved down";

    // Silence lets the envelope fall below the floor, where the offset becomes exactly 0. The
    // limit of 2000 blocks ends the loop if the envelope does not get there.
    for (int i = 0; i < 2000 && rod->follower.channelEnvelope[0].load() >= RodUdiProcessor::envelopeFloor;
         ++i)
        runTone (0.0f, 1);
    // This block starts with the envelope already below the floor, so the targets are written
    // without an offset.
    runTone (0.0f, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (param (targets[i]).getPlainValue(), bases[i]) << "target " << targets[i];
}

TEST_F (RodUdiTest, ModeSwitchesTheDecayStage)
{
    struct Case
    {
        float mode;
        const char* name;
        bool decayOn;
    };
    // The effect starts in Track Mode, so with Trigger Mode first both steps are real changes.
    const Case cases[] = {{1.0f, "Trigger Mode", true}, {0.0f, "Track Mode", false}};
    for (const auto& c : cases)
    {
        param (RodUdiProcessor::modeIndex).setPlainValue (c.mode);
        EXPECT_EQ (param (RodUdiProcessor::modeIndex).getName (64), c.name);
        EXPECT_EQ (param (RodUdiProcessor::decayIndex).isEnabled(), c.decayOn) << c.name;
        EXPECT_EQ (param (RodUdiProcessor::sustainIndex).isEnabled(), c.decayOn) << c.name;
        EXPECT_EQ (rod->follower.generator.useDecay.load(), c.decayOn) << c.name;
    }
}

TEST_F (RodUdiTest, LoudTonesOpenTheFilter)
{
    struct Case
    {
        float amplitude;
        const char* name;
    };
    double gains[2] = {};
    // An amplitude of 0.001 is -60 dB, under the starting threshold of -40 dB, so the second tone
    // should leave the cutoff near its base.
    const Case cases[] = {{1.0f, "0 dBFS"}, {0.001f, "-60 dBFS"}};
    for (int i = 0; i < 2; ++i)
    {
        rod = std::make_unique<RodUdiProcessor>();
        prepare (*rod);
        param (RodUdiProcessor::sustainIndex).setPlainValue (100.0f);
        runMessageLoop (20);
        param (RodUdiProcessor::freqModIndex).setPlainValue (100.0f);
        param (RodUdiProcessor::baseIndex).setPlainValue (500.0f);
        // At depth 0 the LFO adds no movement of its own to the cutoff. The 5 kHz tone lies ten
        // times above the 500 Hz base, so its gain tells how far the envelope has raised the
        // cutoff. runTone returns a ratio, so the different input levels cancel out.
        param (RodUdiProcessor::lfoAmpIndex).setPlainValue (0.0f);
        gains[i] = runTone (cases[i].amplitude, 40, 5000.0);
    }
    EXPECT_GT (gains[0], 2.0 * gains[1]) << "the envelope of a loud tone raises the cutoff";
}

TEST_F (RodUdiTest, StateRoundTripKeepsThresholdAndMembers)
{
    param (RodUdiProcessor::thresholdIndex).setPlainValue (-20.0f);
    param (RodUdiProcessor::attackIndex).updateValue (0.3f, true, 0.0);
    // The 0.3 passed above need not be the plain value, so the value to expect after the round
    // trip is read back here.
    const float attack = param (RodUdiProcessor::attackIndex).getPlainValue();
    rod->filter.createFilter (1, 4);
    rod->filter.lfo.waveGenerator.setWaveType (WaveGenerator::triangle);
    auto fresh = roundTrip (*rod);
    ASSERT_NE (fresh, nullptr);
    // The threshold is checked on the effect and on the follower inside it, so a restore that
    // reached just one of them would fail.
    EXPECT_NEAR (fresh->getControlParameter (RodUdiProcessor::thresholdIndex)->getPlainValue(), -20.0f,
                 1e-3f);
    EXPECT_NEAR (fresh->follower.getControlParameter (EnvFollowerProcessor::thresholdIndex)->getPlainValue(),
                 -20.0f, 1e-3f);
    EXPECT_NEAR (fresh->getControlParameter (RodUdiProcessor::attackIndex)->getPlainValue(), attack, 1e-4f);
    EXPECT_EQ (fresh->filter.filterType.load(), 4);
    EXPECT_EQ (fresh->filter.lfo.waveGenerator.waveType, (int)WaveGenerator::triangle);
    const auto& t =
        fresh->getControlParameter (RodUdiProcessor::thresholdIndex)->getParamObject()->getActiveSet();
    EXPECT_NEAR (t.fullRange.convertFrom0to1 (0.5f), -40.0f, 1e-3f) << "-40 dB at mid travel";
}

TEST_F (RodUdiTest, LearntControllerAllocatesNothingOnTheAudioThread)
{
    auto& base = param (RodUdiProcessor::baseIndex);
    learnController (*rod, base, 34);
    auto b = makeSines (2, blockSize, {300.0, 3000.0}, rate, 0.5f);
    // Taken after learning and before the swing, so a difference later shows that controller 34
    // moved the parameter.
    const float before = base.getPlainValue();
    runControllerSwing (*rod, b, 34);
    EXPECT_NE (base.getPlainValue(), before);
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
}
