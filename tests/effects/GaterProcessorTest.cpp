/*
 * Feeds a steady input of 1 through a chance gate and reads the output, which then equals the
 * gate's gain. The tests pin down when the sequencer draws: on entering a new step at a position
 * of 0 or later, with that step's probability. A successful draw opens the envelope and a failed
 * one releases it, and the envelope moves the strip between -80 and +6 dB. The gate's state and
 * current step carry over from one run to the next on the same processor, which several tests rely
 * on; SetUp starts afresh.
 */
#include <gtest/gtest.h>

#include "effects/GaterProcessor.h"
#include "support/ProcessorHarness.h"

using namespace gltest;

namespace
{
/** The channel strip's gain at an envelope level: Volume -80 .. +6 dB times the centre pan's -3 dB. */
double stripGain (double volumeDb)
{
    // The closed gate gives 0.0001 x 0.708 = 0.0000708 and the open one 1.995 x 0.708 = 1.41, so
    // closed is not quite zero.
    return std::pow (10.0, volumeDb / 20.0) * std::pow (10.0, -3.0 / 20.0);
}

class GaterTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        gater = std::make_unique<GaterProcessor>();
        prepare (*gater);
    }

    void setAllSteps (float probability)
    {
        for (int step = 0; step < ProbabilitySequencer::numSteps; ++step)
            gater->sequencer.probabilities[(size_t)step] = probability;
    }

    /** The gain of the last sample after seconds of a steady input of 1, the transport at bpm
        from startPpq (bpm 0: standing still). */
    double gainAfter (double seconds, double bpm, double startPpq)
    {
        const auto input = constantBuffer (2, (int)(seconds * rate), 1.0f);
        // In the standing branch the comma operator sets the stopped transport first and then
        // yields the processed buffer. The 120 BPM there is just a tempo to report; the position
        // stays at startPpq.
        const auto out =
            bpm > 0.0 ? processWithTransport (*gater, clock, input, bpm, startPpq)
                      : (clock.setTransport (120.0, 4, startPpq, false), processInBlocks (*gater, input));
        return out.getSample (0, out.getNumSamples() - 1);
    }

    std::unique_ptr<GaterProcessor> gater;
};
} // namespace

TEST_F (GaterTest, ParametersAreTheEnvelopeTimes)
{
    EXPECT_EQ (gater->getName(), "Chance Gate");
    EXPECT_EQ (gater->pluginType, chanceGateType);
    ASSERT_EQ (gater->getNumParams(), 2);
    struct Case
    {
        int index;
        const char* name;
        float value;
        MidiParam* envelopeParameter;
    };
    // The last column is the envelope's own parameter. The loop compares param objects by address,
    // which shows that a knob and the envelope share one value and need no copying between them.
    const Case cases[] = {{GaterProcessor::attackIndex, "Attack", 0.1f, &gater->envelope.attack},
                          {GaterProcessor::releaseIndex, "Release", 50.0f, &gater->envelope.release}};
    for (const auto& c : cases)
    {
        auto* p = gater->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-4f) << c.name;
        EXPECT_EQ (p->getUnits(), "ms") << c.name;
        EXPECT_EQ (p->getParamObject(), c.envelopeParameter->getParamObject())
            << c.name << " is the envelope's";
    }
    EXPECT_FALSE (gater->envelope.useDecay.load());
    EXPECT_FLOAT_EQ (gater->mixParam.getValue(), 1.0f);
}

TEST_F (GaterTest, ProbabilitiesOpenOrCloseTheStrip)
{
    struct Case
    {
        float probability;
        double bpm, startPpq;
        double gain;
        const char* name;
    };
    // At 120 BPM one second covers two quarter notes, so the run from -3 ends at -1 and never
    // reaches a valid step. The standing case sits at 0.3 quarters, 1.2 sixteenths, which is step
    // 1.
    const Case cases[] = {
        {0.0f, 120.0, 0.0, stripGain (-80.0), "all steps 0: held at -80 dB"},
        {1.0f, 120.0, 0.0, stripGain (6.0), "all steps 1: the gate stays open"},
        {1.0f, 120.0, -3.0, stripGain (-80.0), "negative position: no valid step, no draw"},
        {1.0f, 0.0, 0.3, stripGain (6.0), "standing transport: the first block draws once"},
    };
    for (const auto& c : cases)
    {
        // A new processor per case, since an open gate left by the case before would still be open
        // at the start of the next.
        SetUp();
        setAllSteps (c.probability);
        // The tolerance is relative, a thousandth of the expected gain; a fixed one wide enough
        // for 1.41 would swallow the closed gain of 0.00007.
        EXPECT_NEAR (gainAfter (1.0, c.bpm, c.startPpq), c.gain, c.gain * 1e-3) << c.name;
    }
}

TEST_F (GaterTest, ACountInDrawsNothing)
{
    // From -0.24 quarter notes, 0.1 s at 120 BPM ends at -0.04: the gate stays shut.
    setAllSteps (1.0f);
    // The start at -0.96 sixteenths matters: truncated towards zero it would become 0, a valid
    // step, and the gate would open during the count-in.
    EXPECT_NEAR (gainAfter (0.1, 120.0, -0.24), stripGain (-80.0), 1e-6);
    EXPECT_EQ (gater->sequencer.currentStep.load(), -1);
    // Past 0 the first step draws and opens it.
    EXPECT_NEAR (gainAfter (0.5, 120.0, 0.0), stripGain (6.0), 1e-3);
}

TEST_F (GaterTest, StepChangesLateInALongSessionAreNotMissed)
{
    // Even steps always open, odd steps never: every block's state follows its step, also
    // three million quarter notes (about 17 days at 120 BPM) into the session.
    for (int step = 0; step < ProbabilitySequencer::numSteps; ++step)
        gater->sequencer.probabilities[(size_t)step] = step % 2 == 0 ? 1.0f : 0.0f;
    // Positions stay in double: near three million a float moves in steps of 0.25 quarter notes, a
    // whole sixteenth. The added 0.01 keeps the start off a step edge, and 12 million sixteenths
    // divide by 16, so the run starts in step 0.
    constexpr double startPpq = 3.0e6 + 0.01;
    const double quartersPerBlock = blockSize * 2.0 / rate;
    int wrong = 0, blocks = 0;
    processWithTransport (
        *gater, clock, constantBuffer (2, (int)(4.0 * rate), 1.0f), 120.0, startPpq, blockSize, rate,
        [&] (juce::AudioBuffer<float>&, int start)
        {
            const double ppq = startPpq + start / (double)blockSize * quartersPerBlock;
            const int step = ProbabilitySequencer::stepOfSixteenths (4.0 * ppq);
            // Attack and the stages that hold the gate open count as open; a gate on its way down
            // in release already counts as closed.
            const bool open = gater->envelope.state.load() != ADSR_Generator::stateRelease &&
                              gater->envelope.state.load() != ADSR_Generator::stateIdle;
            ++blocks;
            if (open != (step % 2 == 0))
                ++wrong;
        });
    EXPECT_EQ (wrong, 0) << "of " << blocks << " blocks";
}

TEST_F (GaterTest, StandingTransportDrawsNothingAndKeepsTheStage)
{
    setAllSteps (1.0f);
    // The position 0.3 differs from the initial "no step", so the first block makes the one draw
    // that opens the gate.
    EXPECT_NEAR (gainAfter (0.5, 0.0, 0.3), stripGain (6.0), 1e-3);
    EXPECT_EQ (gater->sequencer.currentStep.load(), 1);

    // Without a step change no draw happens: the open gate stays open at probability 0.
    setAllSteps (0.0f);
    EXPECT_NEAR (gainAfter (0.5, 0.0, 0.3), stripGain (6.0), 1e-3);

    // Moving on, the next step draws and fails: the gate releases (50 ms) and closes.
    EXPECT_NEAR (gainAfter (1.0, 120.0, 0.3), stripGain (-80.0), 1e-6);
    EXPECT_EQ (gater->envelope.state.load(), ADSR_Generator::stateIdle);
}

TEST_F (GaterTest, ProbabilitiesRoundTripAndANullPlayHeadIsSafe)
{
    for (int step = 0; step < ProbabilitySequencer::numSteps; ++step)
        gater->sequencer.probabilities[(size_t)step] = (float)step / 15.0f;
    gater->getControlParameter (GaterProcessor::releaseIndex)->setPlainValue (400.0f);
    auto back = roundTrip (*gater);
    ASSERT_NE (back, nullptr);
    for (int step = 0; step < ProbabilitySequencer::numSteps; ++step)
        EXPECT_NEAR (back->sequencer.getProbability (step), (float)step / 15.0f, 1e-6f) << "step " << step;
    EXPECT_NEAR (back->getControlParameter (GaterProcessor::releaseIndex)->getPlainValue(), 400.0f, 1e-2f);

    gater->setPlayHead (nullptr);
    auto b = constantBuffer (2, blockSize, 1.0f);
    juce::MidiBuffer midi;
    gater->processBlock (b, midi);
    EXPECT_EQ (maxAbs (b), 0.0f) << "without a play head the frame outputs silence";
}

TEST_F (GaterTest, BlocksAllocateNothing)
{
    setAllSteps (0.5f);
    auto b = constantBuffer (2, blockSize, 1.0f);
    double ppq = 0.0;
    runGuardedBlocks (*gater, b, 200,
                      [&] (juce::AudioBuffer<float>&, int)
                      {
                          // The position has to move on from block to block; at a fixed position
                          // the sequencer would draw once and the later blocks would not exercise
                          // a step change.
                          clock.setTransport (120.0, 4, ppq, true);
                          ppq += blockSize * 2.0 / rate;
                      });
    EXPECT_TRUE (std::isfinite (b.getSample (0, 0)));
}
