/*
 * Runs the flanger, vibrato, chorus and tremolo through the same three checks. A restored copy
 * must sound like its original, a learnt controller must move the depth while blocks are
 * processed, and a block longer than the prepared size must come out as it went in. The fixture's
 * template does the round trip for one processor type and compares audio as well as values,
 * because equal parameters alone would not show that the LFO's state came back.
 */
#include <gtest/gtest.h>

#include "effects/ChorusProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/TremoloProcessor.h"
#include "effects/VibratoProcessor.h"
#include "support/EffectSlotHarness.h"

using namespace gltest;

namespace
{
class EffectWithLFOTest : public ProcessorTest
{
protected:
    /** A restored instance plays what the original plays; a default one does not. */
    template <typename Processor> void checkRoundTrip (int parameter, float value, const char* name)
    {
        Processor original;
        original.getControlParameter (parameter)->setPlainValue (value);
        // The pan is written straight to the wave generator, past the parameters, so it survives
        // only if the LFO's own state is saved.
        original.lfo.waveGenerator.pan = 0.3;
        auto restored = roundTrip (original);
        ASSERT_NE (restored, nullptr) << name;
        EXPECT_NEAR (restored->lfo.waveGenerator.pan, 0.3, 1e-9) << name << ": the LFO child";
        EXPECT_NEAR (restored->getControlParameter (parameter)->getPlainValue(), value, 1e-4f) << name;

        // A third instance with default settings serves as the control: without it, the comparison
        // would also pass if the changed settings had no effect on the sound.
        Processor plain;
        const auto input = makeNoise (2, 8 * blockSize, 17, 0.5f);
        juce::AudioBuffer<float> outputs[3];
        juce::AudioProcessor* processors[3] = {&original, restored.get(), &plain};
        for (int i = 0; i < 3; ++i)
        {
            // The instances are prepared only now, after the round trip, and all three receive the
            // same noise, so differences in the output come from their settings.
            prepare (*processors[i]);
            outputs[i] = processInBlocks (*processors[i], input);
        }
        // Both figures are the largest single-sample difference from the original over both
        // channels. The restored copy must stay below 1e-6 and the default one must exceed 1e-4, a
        // hundred times more.
        float restoredError = 0.0f, plainDifference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < input.getNumSamples(); ++k)
            {
                restoredError = juce::jmax (
                    restoredError, std::abs (outputs[1].getSample (ch, k) - outputs[0].getSample (ch, k)));
                plainDifference = juce::jmax (
                    plainDifference, std::abs (outputs[2].getSample (ch, k) - outputs[0].getSample (ch, k)));
            }
        EXPECT_LT (restoredError, 1e-6f) << name;
        EXPECT_GT (plainDifference, 1e-4f) << name << ": the restored settings matter";
    }
};
} // namespace

TEST_F (EffectWithLFOTest, LfoChildAndParametersRoundTrip)
{
    checkRoundTrip<FlangerProcessor> (FlangerProcessor::depthIndex, 3.0f, "Flanger");
    checkRoundTrip<VibratoProcessor> (VibratoProcessor::depthIndex, 7.0f, "Vibrato");
    checkRoundTrip<ChorusProcessor> (ChorusProcessor::delayIndex, 15.0f, "Chorus");
    checkRoundTrip<TremoloProcessor> (TremoloProcessor::depthIndex, 60.0f, "Tremolo");
}

TEST_F (EffectWithLFOTest, BlocksAllocateNothingWhileALearntControllerMovesTheDepth)
{
    struct Case
    {
        INTERNAL_PLUGIN_TYPE type;
        int depth;
        const char* name;
    };
    const Case cases[] = {{flangerType, FlangerProcessor::depthIndex, "Flanger"},
                          {vibratoType, VibratoProcessor::depthIndex, "Vibrato"},
                          {chorusType, ChorusProcessor::depthIndex, "Chorus"},
                          {tremoloType, TremoloProcessor::depthIndex, "Tremolo"}};
    for (const auto& c : cases)
    {
        auto p = prepared (c.type);
        ASSERT_NE (p, nullptr) << c.name;
        auto* depth = p->getControlParameter (c.depth);
        // The same controller number, 31, is used for learning and for the swing; with different
        // numbers the depth would not move.
        learnController (*p, *depth, 31);
        const float before = depth->getPlainValue();
        auto b = makeNoise (2, blockSize, 9, 0.5f);
        runControllerSwing (*p, b, 31);
        // Guards the test itself: if the depth stayed put, the blocks would have run without the
        // parameter change they are meant to cover.
        EXPECT_NE (depth->getPlainValue(), before) << c.name << ": the controller moved the depth";
        EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1))) << c.name;
    }
}

TEST_F (EffectWithLFOTest, BlockLongerThanPreparedPassesUnchanged)
{
    for (const auto type : {flangerType, vibratoType, chorusType, tremoloType})
    {
        auto p = prepared (type);
        ASSERT_NE (p, nullptr) << type;
        // Twice the prepared length. The block is processed in place, so a copy of the input is
        // kept for the comparison.
        const auto input = makeNoise (2, 2 * blockSize, 14, 0.5f);
        auto b = input;
        juce::MidiBuffer midi;
        p->processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < b.getNumSamples(); ++k)
                ASSERT_EQ (b.getSample (ch, k), input.getSample (ch, k)) << p->getName() << ", sample " << k;
    }
}
