/*
 * Checks the channel strip: its parameters, gain calculation, gain ramps, level meters, MIDI
 * learning and scene storage. calculateCurrentVolume turns volume, pan, mute and gainMultiplier
 * into targetGains; applyCurrentVolume (own buffer) or applyCurrentVolumeTo (given buffer) then
 * moves currentGains toward them while scaling the block. Both gain lists and the meters persist
 * between blocks, so many tests run several blocks before they check a settled value. The ramps
 * take the sample rate from the shared clock, which a SharedClock object sets for the duration of
 * a test.
 */
#include <gtest/gtest.h>

#include "core/AudioNode.h"
#include "support/ProcessorHarness.h"

#include <thread>

using namespace gltest;

namespace
{
// This is 10^(-3/20), not the 0.70711 of an equal-power centre; the tolerances of 1e-5 and below
// tell the two apart.
constexpr float centre = 0.70794578f; // -3 dB
} // namespace

TEST (AudioNodeTest, ParametersAreDeclaredAsTheStripExpects)
{
    AudioNode node;
    struct Case
    {
        MidiParam* p;
        const char* id;
        const char* name;
        float min, max, realDefault;
        int midiMode;
        const char* units;
    };
    const Case cases[] = {
        {node.volume.get(), "Volume", "Volume", -80.0f, 6.0f, 0.0f, 0, "dB"},
        {node.pan.get(), "Pan", "Pan", -100.0f, 100.0f, 0.0f, 0, "%"},
        {node.solo.get(), "Solo", "S", 0.0f, 1.0f, 0.0f, 1, ""},
        {node.mute.get(), "Mute", "Mute", 0.0f, 1.0f, 0.0f, 1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.p->id, c.id);
        EXPECT_EQ (c.p->getName (100), c.name);
        const auto& r = c.p->getNormalisableRange();
        EXPECT_EQ (r.start, c.min);
        EXPECT_EQ (r.end, c.max);
        EXPECT_EQ (c.p->getParamObject()->value.load(), 0.0f);
        // getDefaultValue gives a position from 0 to 1, so it is mapped back through the range
        // before it is compared with the real default. The tolerance covers the rounding of that
        // round trip.
        EXPECT_NEAR (r.convertFrom0to1 (c.p->getDefaultValue()), c.realDefault, 1e-4f)
            << "a reset keeps the level";
        EXPECT_EQ (c.p->midiMode, c.midiMode);
        EXPECT_EQ (c.p->getLabel(), c.units);
    }
    // With JUCE's skew mapping, 0 dB lies at (80/86)^4, about 0.749 of the travel, which leaves
    // the upper quarter to the 6 dB above it.
    EXPECT_EQ (node.volume->getNormalisableRange().skew, 4.0f);
    EXPECT_FALSE (node.showSolo);
    EXPECT_EQ (node.buffer.getNumChannels(), 2);
    EXPECT_EQ (node.buffer.getNumSamples(), 512);
    EXPECT_EQ (node.targetGains.size(), 2);
    EXPECT_EQ (node.outputPeak.size(), 2);
}

TEST (AudioNodeTest, TargetGainsFollowVolumePanMuteAndMultiplier)
{
    struct Case
    {
        float volumeDb, panPercent, mute, multiplier, left, right;
        const char* name;
    };
    // -80 dB is a factor of 0.0001, giving about 7.1e-5 after the pan gain. That is above the
    // tolerance of 1e-5, so a node that treated the lowest volume as silence would fail.
    const float m80 = 0.0001f * centre;
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f, centre, centre, "centre"},
        {0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.99652f, "hard right"},
        {0.0f, -100.0f, 0.0f, 1.0f, 0.99652f, 0.0f, "hard left"},
        {-80.0f, 0.0f, 0.0f, 1.0f, m80, m80, "-80 dB is not silence"},
        {6.0f, 0.0f, 0.0f, 1.0f, 1.9952623f * centre, 1.9952623f * centre, "+6 dB"},
        {0.0f, 0.0f, 0.0f, 0.5f, 0.5f * centre, 0.5f * centre, "half multiplier"},
        {-80.0f, 0.0f, 0.0f, 0.001f, 0.0f, 0.0f, "products below 1e-6 are 0"},
        {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "mute"},
    };
    for (const auto& c : cases)
    {
        // A new node for each case keeps gains from an earlier row out of the result.
        AudioNode node;
        node.volume->setPlainValue (c.volumeDb);
        node.pan->setPlainValue (c.panPercent);
        node.mute->setPlainValue (c.mute);
        node.gainMultiplier = c.multiplier;
        node.calculateCurrentVolume();
        EXPECT_NEAR (node.targetGains[0], c.left, 1e-5f) << c.name;
        EXPECT_NEAR (node.targetGains[1], c.right, 1e-5f) << c.name;
    }
}

TEST (AudioNodeTest, OneNodeFollowsEveryMoveOfVolumeAndPan)
{
    struct Case
    {
        float volumeDb, panPercent;
        const char* name;
    };
    const Case cases[] = {{0.0f, 0.0f, "centre"},           {0.0f, 100.0f, "pan moves"},
                          {-12.0f, 100.0f, "volume moves"}, {-12.0f, 100.0f, "still"},
                          {6.0f, -40.0f, "both move"},      {0.0f, 0.0f, "back to the start"}};
    // One node lives through the whole sequence while a fresh one computes each row from scratch.
    // The results must be identical to the last bit, so anything the node keeps between calls has
    // to be refreshed when volume or pan moves; the repeated row checks that standing still
    // changes nothing.
    AudioNode moving;
    for (const auto& c : cases)
    {
        AudioNode fresh;
        for (auto* node : {&moving, &fresh})
        {
            node->volume->setPlainValue (c.volumeDb);
            node->pan->setPlainValue (c.panPercent);
            node->calculateCurrentVolume();
        }
        EXPECT_EQ (moving.targetGains[0], fresh.targetGains[0]) << c.name;
        EXPECT_EQ (moving.targetGains[1], fresh.targetGains[1]) << c.name;
    }
}

TEST (AudioNodeTest, GainsRampByAtMostOneFullScalePerRampTime)
{
    const SharedClock sr (rate);
    struct Case
    {
        bool own;
        double seconds;
        int blocksToTarget;
        const char* name;
    };
    const Case cases[] = {{true, 0.05, 4, "own buffer, 50 ms"}, {false, 0.1, 7, "given buffer, 100 ms"}};

    for (const auto& c : cases)
    {
        AudioNode node;
        // At 44100 Hz and 512 samples, 50 ms allows 512/2205 = 0.232 per block, so the centre gain
        // 0.708 takes 4 blocks. 100 ms allows 0.116 per block and takes 7.
        const float maxStep = (float)(blockSize / (rate * c.seconds));

        // Up from silence to the centre gain, then muted back down.
        for (const float target : {centre, 0.0f})
        {
            if (target == 0.0f)
                node.mute->setPlainValue (1.0f);
            int blocks = 0;
            // The exact comparison requires the last step to land on the target instead of
            // creeping up to it. The limit of 100 ends the loop if the gain does not arrive.
            while (node.currentGains[0] != target && blocks < 100)
            {
                const float before = node.currentGains[0];
                node.calculateCurrentVolume();
                // A block of ones turns the output samples into the gains that were applied.
                auto ones = constantBuffer (2, blockSize, 1.0f);
                if (c.own)
                {
                    node.buffer.makeCopyOf (ones);
                    node.applyCurrentVolume();
                    ones.makeCopyOf (node.buffer);
                }
                else
                {
                    node.applyCurrentVolumeTo (ones);
                }
                const float after = node.currentGains[0];
                EXPECT_LE (std::abs (after - before), maxStep * 1.0001f) << c.name;
                EXPECT_NEAR (ones.getSample (0, 0), before, 1e-6f)
                    << c.name << ": ramp starts at the old gain";
                // The ramp would reach the new gain one sample after the block, so the last sample
                // is one step short of it. The next block then starts at that gain without
                // repeating a value.
                EXPECT_NEAR (ones.getSample (1, blockSize - 1),
                             before + (after - before) * (blockSize - 1) / blockSize, 1e-5f)
                    << c.name;
                ++blocks;
            }
            EXPECT_EQ (blocks, c.blocksToTarget) << c.name << " toward " << target;
        }
    }
}

TEST (AudioNodeTest, SteadyGainsScaleClearOrLeaveTheBuffer)
{
    const SharedClock sr (rate);
    AudioNode node;
    node.calculateCurrentVolume();
    // Ten blocks are more than the seven the 100 ms ramp needs, so the block measured afterwards
    // sees a constant gain. The targets computed once before the loop stay valid.
    for (int i = 0; i < 10; ++i)
    {
        auto b = constantBuffer (2, blockSize, 1.0f);
        node.applyCurrentVolumeTo (b);
    }
    auto b = constantBuffer (2, blockSize, 0.5f);
    node.applyCurrentVolumeTo (b);
    EXPECT_NEAR (b.getSample (0, 100), 0.5f * centre, 1e-6f);
    EXPECT_NEAR (b.getSample (1, 511), 0.5f * centre, 1e-6f);

    node.mute->setPlainValue (1.0f);
    for (int i = 0; i < 10; ++i)
    {
        node.calculateCurrentVolume();
        auto x = constantBuffer (2, blockSize, 1.0f);
        node.applyCurrentVolumeTo (x);
    }
    auto silent = constantBuffer (2, blockSize, 1.0f);
    // Once the muted gains have settled at 0 the output must be exactly zero, with no tiny
    // remainder.
    node.applyCurrentVolumeTo (silent);
    EXPECT_EQ (silent.getMagnitude (0, blockSize), 0.0f);
}

TEST (AudioNodeTest, ZeroSampleRateAppliesNothing)
{
    // A rate of 0 gives no usable ramp length. The node then leaves its gains at 0 and passes the
    // audio through unscaled instead of silencing it.
    const SharedClock sr (0.0);
    AudioNode node;
    node.calculateCurrentVolume();
    auto b = constantBuffer (2, blockSize, 1.0f);
    node.applyCurrentVolumeTo (b);
    node.buffer.makeCopyOf (b);
    node.applyCurrentVolume();
    EXPECT_EQ (node.currentGains[0], 0.0f);
    EXPECT_EQ (b.getSample (0, 300), 1.0f);
    EXPECT_EQ (node.buffer.getSample (1, 300), 1.0f);
}

TEST (AudioNodeTest, ClearedBufferStaysClearWhileGainsMove)
{
    const SharedClock sr (rate);
    AudioNode node;
    node.calculateCurrentVolume();
    juce::AudioBuffer<float> b (2, blockSize);
    b.clear();
    // The gains keep moving while the input is silent, so the ramp is under way when sound
    // returns. The buffer's cleared flag must survive both the gain and the meter call.
    node.applyCurrentVolumeTo (b);
    node.calculateOutputLevelsFrom (&b);
    EXPECT_TRUE (b.hasBeenCleared());
    EXPECT_GT (node.currentGains[0], 0.0f);
    EXPECT_EQ (node.outputRms[0], 0.0f);
    EXPECT_EQ (node.outputPeak[1], 0.0f);
}

TEST (AudioNodeTest, MoreChannelsGrowTheListsAndTakeThePanGains)
{
    const SharedClock sr (rate);
    AudioNode node;
    node.pan->setPlainValue (100.0f);
    node.calculateCurrentVolume();

    auto b = constantBuffer (4, blockSize, 1.0f);
    // The node starts with two channels. Applying to four grows both gain lists, and the new
    // entries start at 0, so channels 2 and 3 are silent for this one block.
    node.applyCurrentVolumeTo (b);
    ASSERT_EQ (node.targetGains.size(), 4);
    ASSERT_EQ (node.currentGains.size(), 4);
    EXPECT_EQ (node.targetGains[2], 0.0f) << "new channels start at 0 for that block";
    EXPECT_EQ (b.getMagnitude (3, 0, blockSize), 0.0f);

    // The next calculation fills the new entries by alternating the pan gains: even channels take
    // the left one, here 0, and odd channels the right one.
    node.calculateCurrentVolume();
    EXPECT_NEAR (node.targetGains[2], 0.0f, 1e-6f);
    EXPECT_NEAR (node.targetGains[3], 0.99652f, 1e-5f);

    node.mute->setPlainValue (1.0f);
    node.calculateCurrentVolume();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (node.targetGains[i], 0.0f) << "mute silences channel " << i;

    node.calculateInputLevelsFrom (&b);
    EXPECT_EQ (node.inputRms.size(), 4);
}

TEST (AudioNodeTest, MetersRiseAtOnceAndFallByTheirFactor)
{
    struct Case
    {
        int tap; // 0 own buffer, 1 input tap, 2 output tap
        float rmsFall, peakFall;
        const char* name;
    };
    const Case cases[] = {
        {0, 0.96f, 0.8f, "own output"}, {1, 0.95f, 0.95f, "input tap"}, {2, 0.95f, 0.95f, "output tap"}};

    for (const auto& c : cases)
    {
        AudioNode node;
        // Sends the block through the chosen tap: the node's own buffer has to be filled first,
        // the other two measure the buffer they are given.
        auto measure = [&] (juce::AudioBuffer<float>& b)
        {
            if (c.tap == 0)
            {
                node.buffer.makeCopyOf (b);
                node.calculateOutputLevels();
            }
            else if (c.tap == 1)
                node.calculateInputLevelsFrom (&b);
            else
                node.calculateOutputLevelsFrom (&b);
        };
        // RMS is read from channel 0 and peak from channel 1, so both channels are covered.
        auto rms = [&] { return c.tap == 1 ? node.inputRms[0] : node.outputRms[0]; };
        auto peak = [&] { return c.tap == 1 ? node.inputPeak[1] : node.outputPeak[1]; };

        auto loud = constantBuffer (2, blockSize, 2.0f);
        measure (loud);
        EXPECT_EQ (rms(), 1.0f) << c.name << ": limited to 1";
        EXPECT_EQ (peak(), 1.0f) << c.name;

        auto silence = constantBuffer (2, blockSize, 0.0f);
        float expectedRms = 1.0f, expectedPeak = 1.0f;
        for (int i = 0; i < 5; ++i)
        {
            measure (silence);
            // The expected values fall by the same factors as the meters. After five silent blocks
            // the own output stands at 0.96^5 = 0.815 RMS and 0.8^5 = 0.328 peak.
            expectedRms *= c.rmsFall;
            expectedPeak *= c.peakFall;
            EXPECT_NEAR (rms(), expectedRms, 1e-5f) << c.name << " block " << i;
            EXPECT_NEAR (peak(), expectedPeak, 1e-5f) << c.name << " block " << i;
        }

        // Multiplying alone would take far too long to reach 0: 0.96^400 is still about 8e-8.
        // Reaching exactly 0 within the limit needs a floor below which the meter drops to 0.
        for (int i = 0; i < 400 && (rms() != 0.0f || peak() != 0.0f); ++i)
            measure (silence);
        EXPECT_EQ (rms(), 0.0f) << c.name << ": snaps to 0";
        EXPECT_EQ (peak(), 0.0f) << c.name;
    }
}

TEST (AudioNodeTest, MetersMeasureRmsAndPeakOfARisingSignal)
{
    AudioNode node;
    juce::AudioBuffer<float> b (2, blockSize);
    for (int k = 0; k < blockSize; ++k)
    {
        // Eight whole cycles fit the block, so the RMS is 0.5/sqrt(2) = 0.354 without a partial
        // cycle distorting it. The constant -0.25 on the other channel shows that the peak is a
        // magnitude.
        const float s = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 8.0f * k / blockSize);
        b.setSample (0, k, s);
        b.setSample (1, k, -0.25f);
    }
    node.calculateInputLevelsFrom (&b);
    EXPECT_NEAR (node.inputRms[0], 0.5f / std::sqrt (2.0f), 1e-4f);
    EXPECT_NEAR (node.inputPeak[0], 0.5f, 1e-3f);
    EXPECT_NEAR (node.inputRms[1], 0.25f, 1e-6f);
    EXPECT_NEAR (node.inputPeak[1], 0.25f, 1e-6f);
}

TEST (AudioNodeTest, LearntMidiTogglesMute)
{
    AudioNode node;
    juce::MidiBuffer out;
    node.mute->mapNextMidi();

    auto runBlock = [&] (int value)
    {
        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::controllerEvent (1, 30, value), 0);
        // The block runs on a thread of its own, as an audio callback would, and is joined before
        // the test goes on, so the values can be read without a race.
        std::thread ([&] { node.processMidi (in, out); }).join();
    };
    runBlock (127); // learnt
    // The learnt message is registered through the message loop, so the loop has to run before the
    // controller can have an effect.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return node.mute->getNumLearntMessages() == 1; }));
    EXPECT_EQ (node.volume->getNumLearntMessages(), 0) << "only the armed parameter learns";

    struct Step
    {
        int value;
        float mute;
    };
    // The controller value 127 flips mute and 0 leaves it alone, so releasing a button does not
    // undo the press.
    for (const auto& s : {Step{127, 1.0f}, Step{0, 1.0f}, Step{127, 0.0f}})
    {
        runBlock (s.value);
        EXPECT_EQ (node.mute->getParamObject()->value.load(), s.mute) << "controller value " << s.value;
    }
}

TEST (AudioNodeTest, BlockOperationsAllocateNothing)
{
    const SharedClock sr (rate);
    AudioNode node;
    node.pan->setPlainValue (30.0f);
    auto b = constantBuffer (2, blockSize, 0.3f);
    juce::MidiBuffer in, out;
    in.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 3);

    std::thread (
        [&]
        {
            // The guard covers just the block calls; buffers and the MIDI event are prepared
            // before it starts. Twenty passes take in the moving gains as well as the settled
            // ones.
            gltest::AllocationGuard guard;
            for (int i = 0; i < 20; ++i)
            {
                node.processMidi (in, out);
                node.calculateInputLevelsFrom (&b);
                node.calculateCurrentVolume();
                node.applyCurrentVolumeTo (b);
                node.applyCurrentVolume();
                node.calculateOutputLevels();
                node.calculateOutputLevelsFrom (&b);
            }
        })
        .join();
}

TEST (AudioNodeTest, SceneRoundTripKeysEachParameterByItsIdentifier)
{
    juce::ValueTree scene ("scene");
    {
        AudioNode node;
        node.volume->setPlainValue (-12.0f);
        node.pan->setPlainValue (40.0f);
        node.mute->setPlainValue (1.0f);
        node.saveScene (scene);
    }
    EXPECT_EQ (scene.getNumChildren(), 4);
    for (const char* id : {"Volume", "Pan", "Mute", "Solo"})
        EXPECT_TRUE (scene.getChildWithName (id).isValid()) << id;

    AudioNode restored;
    restored.loadScene (scene);
    EXPECT_NEAR (restored.volume->getParamObject()->value.load(), -12.0f, 1e-4f);
    EXPECT_NEAR (restored.pan->getParamObject()->value.load(), 40.0f, 1e-4f);
    EXPECT_EQ (restored.mute->getParamObject()->value.load(), 1.0f);
    EXPECT_EQ (restored.solo->getParamObject()->value.load(), 0.0f);
}
