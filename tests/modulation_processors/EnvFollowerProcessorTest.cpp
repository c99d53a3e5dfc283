/*
 * Drives the envelope follower with sine and silent blocks and reads back the level it measured,
 * the state of its generator and the resulting envelope. The level of a block is held against the
 * threshold: rising above it starts the attack, falling below it starts the release. The outcome
 * shows in the generator's state, in channelEnvelope and, as one value per block, in levelQueue
 * and envelopeQueue. The helper run plays the blocks and drains both queues, so its results line
 * up index by index with the amplitudes passed in. Tests that depend on envelope times call
 * setUpEnvelope before run.
 */
#include "modulation_processors/Envelope_Follower.h"

#include "support/ProcessorHarness.h"

#include <memory>
#include <vector>

using namespace gltest;

namespace
{
using Env = ADSR_Generator;

/** What one block through the follower left behind. */
struct BlockResult
{
    // One of the state constants of ADSR_Generator, sampled after the block has ended, so a state
    // that came and went inside a block goes unseen.
    int state;
    double envelope;
    // Filled in after the run, when the level queue is read; until then it holds 0.
    float levelDb;
};

class EnvFollowerProcessorTest : public ProcessorTest
{
protected:
    /** Runs the blocks (amplitude of a 1 kHz sine per block, 0 for silence) through the frame
        on an audio thread under the allocation guard; the audio must pass unchanged. */
    std::vector<BlockResult> run (EnvFollowerProcessor& p, const std::vector<float>& amplitudes,
                                  int channels = 2)
    {
        std::vector<BlockResult> results;
        // Room for one result per block, so push_back doesn't reallocate while the blocks are
        // running.
        results.reserve (amplitudes.size());
        bool unchanged = true;
        // Both buffers have the same size, which lets makeCopyOf reuse the storage of copy instead
        // of allocating during the run.
        juce::AudioBuffer<float> b (channels, blockSize), copy (channels, blockSize);
        runGuardedBlocks (
            p, b, (int)amplitudes.size(),
            [&] (juce::AudioBuffer<float>& block, int i)
            {
                // The start sample i * blockSize keeps the sine continuous over block borders:
                // with 512 samples, block 2 goes on at sample 1024.
                fillSine (block, 1000.0, rate, amplitudes[(size_t)i], (long long)i * blockSize);
                copy.makeCopyOf (block, true);
            },
            [&] (juce::AudioBuffer<float>& block, int)
            {
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < blockSize; ++k)
                        unchanged = unchanged && block.getSample (c, k) == copy.getSample (c, k);
                results.push_back ({p.generator.state.load(), p.channelEnvelope[0].load(), 0.0f});
            });
        EXPECT_TRUE (unchanged) << "the follower changed its audio";

        std::vector<float> levels (amplitudes.size());
        // One level per block is expected, so the queue has to be empty when run is called.
        // Reading it out below leaves it ready for a further run.
        EXPECT_EQ (p.levelQueue.getNumReady(), (int)amplitudes.size());
        p.levelQueue.readFrom (levels.data(), (int)levels.size());
        std::vector<float> envelopes (amplitudes.size());
        p.envelopeQueue.readFrom (envelopes.data(), (int)envelopes.size());
        for (size_t i = 0; i < results.size(); ++i)
        {
            results[i].levelDb = levels[i];
            // The queue carries floats while the envelope is a double, so the double is narrowed
            // before the two are compared.
            EXPECT_FLOAT_EQ (envelopes[i], (float)results[i].envelope) << "block " << i;
        }
        return results;
    }

    /** Attack 20 ms, decay 50 ms, sustain 50 %, release 30 ms, prepared at 44100. */
    void setUpEnvelope (EnvFollowerProcessor& p)
    {
        prepare (p);
        setPlain (p, EnvFollowerProcessor::attackIndex, 20.0f);
        setPlain (p, EnvFollowerProcessor::decayIndex, 50.0f);
        setPlain (p, EnvFollowerProcessor::sustainIndex, 50.0f);
        setPlain (p, EnvFollowerProcessor::releaseIndex, 30.0f);
        // Gives messages posted by the parameter changes time to be handled before the first block
        // runs.
        gltest::runMessageLoop (20);
    }
};
} // namespace

TEST_F (EnvFollowerProcessorTest, IsTheFollowerOfTypeOneWithItsParameters)
{
    EnvFollowerProcessor p;
    EXPECT_EQ (p.getName(), "Envelope Follower");
    EXPECT_EQ (p.pluginType, 1);
    EXPECT_EQ (p.enabledParam.getPlainValue(), 0.0f) << "Enabled rests off";
    EXPECT_DOUBLE_EQ (p.attackCoefficient.load(), 0.774);
    EXPECT_DOUBLE_EQ (p.releaseCoefficient.load(), 0.999);
    EXPECT_EQ (p.channelEnvelope[0].load(), 0.0);
    EXPECT_EQ (p.detectorState, 0.0);
    EXPECT_TRUE (p.generator.useDecay.load());
    EXPECT_EQ (p.generator.sustainLevel.load(), 0.0);

    const char* names[] = {"Mode",    "Threshold", "Attack",       "Decay",
                           "Sustain", "Release",   "Attack Slope", "Release Slope"};
    ASSERT_EQ (p.getNumParams(), 8);
    ASSERT_EQ (p.getParameters().size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (p.getControlParameter (i)->getName (100), names[i]) << i;
        EXPECT_EQ (p.getControlParameter (i)->getParameterIndex(), i) << names[i];
    }

    auto& mode = *p.getControlParameter (EnvFollowerProcessor::modeIndex);
    EXPECT_EQ (mode.midiMode, 1);
    auto& threshold = *p.getControlParameter (EnvFollowerProcessor::thresholdIndex);
    EXPECT_EQ (threshold.getPlainValue(), -40.0f);
    EXPECT_EQ (threshold.getLabel(), "dB");
    // The travel is skewed: the middle of -100 to -6 dB would be -53 dB, yet the knob's centre has
    // to give -40 dB.
    EXPECT_NEAR (threshold.convertTo0to1 (-40.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (threshold.convertFrom0to1 (0.0f), -100.0f, 1e-4f);
    EXPECT_NEAR (threshold.convertFrom0to1 (1.0f), -6.0f, 1e-4f);

    auto& sustain = *p.getControlParameter (EnvFollowerProcessor::sustainIndex);
    // The processor's sustain parameter and the generator's share one object, so a value set
    // through either one is the value of both.
    EXPECT_EQ (sustain.getParamObject(), p.generator.sustain.getParamObject()) << "a proxy";
    EXPECT_EQ (sustain.getLabel(), "%");
    EXPECT_EQ (sustain.getPlainValue(), 0.0f);
    EXPECT_NEAR (sustain.convertFrom0to1 (1.0f), 100.0f, 1e-4f);

    // Declared after p, so the interface is destroyed before the processor that created it.
    std::unique_ptr<juce::Component> ui (p.createNativeUI());
    EXPECT_NE (ui, nullptr);
}

TEST_F (EnvFollowerProcessorTest, AttackStartsAboveTheThresholdAndReleasesOnSilence)
{
    EnvFollowerProcessor p;
    setUpEnvelope (p);

    // Blocks 0 and 1 are silent, 2 to 21 loud and 22 to 31 silent; the indices checked below rest
    // on this layout. A block of 512 samples lasts about 11.6 ms.
    std::vector<float> blocks (2, 0.0f);    // silence
    blocks.insert (blocks.end(), 20, 0.5f); // about -9 dB, above -40
    blocks.insert (blocks.end(), 10, 0.0f); // silence again
    const auto r = run (p, blocks);

    EXPECT_EQ (r[0].state, Env::stateIdle);
    EXPECT_EQ (r[0].envelope, 0.0);
    // Digital silence has no finite level in decibels, so it is reported as the floor of -100 dB.
    EXPECT_FLOAT_EQ (r[0].levelDb, -100.0f);

    EXPECT_EQ (r[2].state, Env::stateAttack) << "the first loud block starts the attack";
    EXPECT_GT (r[2].envelope, 0.0);
    // The level is an RMS value: a sine of amplitude 0.5 has 0.5 / sqrt (2) = 0.354, which is
    // -9.03 dB.
    EXPECT_NEAR (r[2].levelDb, 20.0f * std::log10 (0.5f / std::sqrt (2.0f)), 0.1f);

    // Staying above the threshold never restarts the attack; the envelope settles at 50 %.
    bool leftAttack = false;
    // leftAttack latches at the first block that ends in another state. From there on a return to
    // the attack would mean that a loud block had triggered the generator again.
    for (size_t i = 3; i < 22; ++i)
    {
        leftAttack = leftAttack || r[i].state != Env::stateAttack;
        if (leftAttack)
        {
            EXPECT_NE (r[i].state, Env::stateAttack) << "block " << i;
        }
    }
    // Block 21 is the last loud one. Twenty loud blocks last about 232 ms, well past the 70 ms
    // that attack and decay take together.
    EXPECT_EQ (r[21].state, Env::stateSustain);
    EXPECT_NEAR (r[21].envelope, 0.5, 1e-3);

    EXPECT_EQ (r[22].state, Env::stateRelease) << "the first silent block releases";
    EXPECT_LT (r[22].envelope, 0.5);
    // Release takes 30 ms, or 1323 samples, which is under three blocks; the envelope then has to
    // be exactly 0, not merely small.
    EXPECT_EQ (r[31].envelope, 0.0) << "30 ms of release are over after 10 blocks";
    EXPECT_EQ (p.channelEnvelope[1].load(), p.channelEnvelope[0].load());
}

TEST_F (EnvFollowerProcessorTest, SilenceAtTheLowestThresholdNeitherStartsNorReleases)
{
    EnvFollowerProcessor p;
    setUpEnvelope (p);
    // Puts the threshold on the level that silence reports, so both comparisons meet the case of
    // equal values.
    setPlain (p, EnvFollowerProcessor::thresholdIndex, -100.0f);

    const auto r = run (p, {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f});
    EXPECT_EQ (r[1].state, Env::stateIdle);
    EXPECT_EQ (r[2].state, Env::stateAttack);
    // A release needs a level below the threshold. Silence reads -100 dB, which equals the
    // threshold, so the generator carries on although the sound has stopped.
    EXPECT_NE (r[5].state, Env::stateRelease) << "-100 dB equals the threshold: no release";
    EXPECT_NE (r[6].state, Env::stateRelease);
}

TEST_F (EnvFollowerProcessorTest, MonoBlocksReadSixDecibelsBelowStereo)
{
    EnvFollowerProcessor stereo, mono;
    prepare (stereo);
    prepare (mono);
    const auto s = run (stereo, {0.5f, 0.5f}, 2);
    const auto m = run (mono, {0.5f, 0.5f, 0.0f}, 1);
    // With the same sine, the mono level is half the stereo level, and a factor of 2 is 20 log10
    // (2) = 6.02 dB. The missing channel therefore counts as silence.
    EXPECT_NEAR (s[1].levelDb - m[1].levelDb, 20.0 * std::log10 (2.0), 1e-3);
    EXPECT_FLOAT_EQ (m[2].levelDb, -100.0f);
    EXPECT_EQ (mono.channelRms[1], 0.0f) << "no second channel was ever measured";
}

TEST_F (EnvFollowerProcessorTest, ShortBlocksAreSafe)
{
    EnvFollowerProcessor p;
    prepare (p);
    // Built before the audio thread starts, because creating buffers under the allocation guard
    // would count as allocation.
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> blocks;
    for (int n : {1, 2, 3, 17})
        for (int channels : {1, 2})
        {
            blocks.push_back (std::make_unique<juce::AudioBuffer<float>> (channels, n));
            blocks.back()->clear();
        }
    onAudioThread (
        [&]
        {
            juce::MidiBuffer midi;
            gltest::AllocationGuard guard;
            for (auto& b : blocks)
                p.processBlock (*b, midi);
        });
    // Four lengths times two channel counts make 8 blocks, and each has to queue a level, even one
    // of a single sample.
    EXPECT_EQ (p.levelQueue.getNumReady(), 8);
}

TEST_F (EnvFollowerProcessorTest, AttackAndReleaseGiveTheSmoothingCoefficients)
{
    struct Case
    {
        int index;
        float ms;
        double expected;
        const char* name;
    };
    // The coefficient is exp (-1 / n), with n the time in samples: 10 ms at 44100 is 441 samples
    // and 0.1 ms is 4.41.
    const Case cases[] = {
        {EnvFollowerProcessor::attackIndex, 10.0f, std::exp (-1.0 / 441.0), "attack 10 ms"},
        {EnvFollowerProcessor::attackIndex, 0.1f, std::exp (-1.0 / 4.41), "attack 0.1 ms"},
        {EnvFollowerProcessor::releaseIndex, 50.0f, std::exp (-1.0 / 2205.0), "release 50 ms"},
        {EnvFollowerProcessor::releaseIndex, 1000.0f, std::exp (-1.0 / 44100.0), "release 1 s"},
    };

    EnvFollowerProcessor p;
    for (const auto& c : cases)
    {
        auto& param = *p.getControlParameter (c.index);
        param.setPlainValue (c.ms);
        // The value is read back because the stored parameter can differ slightly from the one
        // requested, and the exact comparison below has to start from the stored one.
        const double v = param.getPlainValue();
        // Rounding through float matches the precision of the stored coefficient; a full double
        // would miss the tolerance of EXPECT_DOUBLE_EQ.
        const double expected = (double)(float)std::exp (-1.0 / (v * rate * 0.001));
        EXPECT_NEAR (expected, c.expected, 1e-4) << c.name << ": the value set";
        const auto& field =
            c.index == EnvFollowerProcessor::attackIndex ? p.attackCoefficient : p.releaseCoefficient;
        // Read straight after the setter with no block or message loop between them, so the
        // coefficient has to be updated during the call.
        EXPECT_DOUBLE_EQ (field.load(), expected) << c.name;
    }

    // Before the device has a rate nothing changes.
    clock.setDeviceRate (0.0);
    // Left at about 0.797 by the 0.1 ms case. At 44100, 200 ms would give about 0.9999, so an
    // unwanted update could not go unnoticed.
    const double attackBefore = p.attackCoefficient.load();
    setPlain (p, EnvFollowerProcessor::attackIndex, 200.0f);
    EXPECT_EQ (p.attackCoefficient.load(), attackBefore);
}
