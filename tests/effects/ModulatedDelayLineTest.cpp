/*
 * Checks the delay line shared by flanger, vibrato and chorus, both alone and inside these
 * effects. Alone, it is driven block by block in the order write, read, advance, and the smoother
 * is given jumps near a block's end. Inside the effects, the tests slow the tempo, feed a value
 * that is not a number and store parameters outside their ranges. The output must then stay
 * finite, and the feedback must return after the expected number of samples.
 */
#include <gtest/gtest.h>

#include "effects/ChorusProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/VibratoProcessor.h"
#include "support/ModulatedDelayChecks.h"

using namespace gltest;

namespace
{
class ModulatedDelayLineTest : public ProcessorTest
{
protected:
    /** Prepared at 120 BPM, switched to 30 BPM while running on an audio thread: the blocks
        allocate nothing, the larger rings are taken over after the message thread has built
        them, and the feedback then returns after a sixteenth of the slower bar. */
    template <typename Processor>
    void checkSlowerTempoHandOver (int depthIndex, float depthMs, const char* name)
    {
        Processor p;
        prepare (p);
        setPlain (p, depthIndex, depthMs);
        p.getControlParameter (2)->setPlainValue (50.0f); // "Feedback"
        // At 30 BPM a bar of four beats lasts 8 seconds and a sixteenth of it 0.5 seconds, or
        // 22050 samples at 44100 Hz. At 120 BPM it was a quarter of that.
        clock.setTransport (30.0, 4, 0.0, false);
        auto b = constantBuffer (2, blockSize, 0.0f); // silence: nothing old returns later
        // Blocks and message loop take turns because both have a part in the hand-over. Ten rounds
        // are the limit, so a failure ends in the check below and not in an endless loop.
        for (int round = 0; round < 10 && p.line.getFeedbackLength() != 22050; ++round)
        {
            runGuardedBlocks (p, b, 2);
            runMessageLoop (20);
        }
        EXPECT_EQ (p.line.getFeedbackLength(), 22050) << name;
        const int loop = measureFeedbackLoop (p, 22050);
        EXPECT_GE (loop, 22050) << name;
        // The modulation depth of 0.025 or 0.05 ms is about one or two samples, so the return may
        // come slightly late.
        EXPECT_LE (loop, 22050 + 4) << name;
    }
};
} // namespace

TEST_F (ModulatedDelayLineTest, SlowerTempoGetsLargerRingsWithoutAllocatingOnTheAudioThread)
{
    checkSlowerTempoHandOver<FlangerProcessor> (FlangerProcessor::depthIndex, 0.025f, "Flanger");
    checkSlowerTempoHandOver<VibratoProcessor> (VibratoProcessor::depthIndex, 0.05f, "Vibrato");
}

TEST_F (ModulatedDelayLineTest, ReadDoesNotDependOnTheBlockSize)
{
    constexpr int length = 4096;
    const auto input = makeSine (2, length, 200.0, rate, 0.5f);
    std::vector<float> reference;
    // The first size supplies the reference. Size 7 does not divide 4096: 585 blocks cover 4095
    // samples, and the last holds a single one.
    for (const int size : {512, 1, 7})
    {
        ModulatedDelayLine line;
        line.prepare (512, 4096, 512, 4096, 512);
        // Equal to the depth passed to read, so the first block has no change of depth to glide
        // through.
        line.previousDepth = 100.0;
        juce::AudioBuffer<float> block (2, size), swing (2, size);
        std::vector<float> wet;
        for (int start = 0; start < length; start += size)
        {
            const int n = juce::jmin (size, length - start);
            for (int c = 0; c < 2; ++c)
            {
                block.copyFrom (c, 0, input, c, start, n);
                for (int k = 0; k < n; ++k)
                    swing.setSample (c, k, (c == 0 ? 50.0f : -50.0f) * (float)std::sin (0.001 * (start + k)));
            }
            line.writeInput (block, n);
            line.read (swing, n, 100.0, false);
            // Comes last, since write and read both work on the block at the current position.
            line.advance (n);
            wet.insert (wet.end(), line.getWet (0), line.getWet (0) + n);
        }
        if (reference.empty())
        {
            reference = wet;
            continue;
        }
        for (int k = 0; k < length; ++k)
            ASSERT_NEAR (wet[(size_t)k], reference[(size_t)k], 1e-4f)
                << "blocks of " << size << ", sample " << k;
    }
}

TEST_F (ModulatedDelayLineTest, CorrectionBegunAtABlockEndCarriesIntoTheNext)
{
    constexpr int n = 64;
    WaveGenerator lfo;
    WetStepSmoother smoother;
    std::vector<float> left (n, 0.0f), right (n, 0.0f);
    for (int k = n - 2; k < n; ++k)
        left[(size_t)k] = right[(size_t)k] = 1.0f;

    lfo.blepGenerator.addBlep ({1.0 - (n - 2), 0.0, 0.0, 0.0}); // a jump two samples before the end
    smoother.process (lfo, left.data(), right.data(), n, 0.5);
    // Two samples are too few for the correction, so it must still be pending when the block ends.
    ASSERT_EQ (smoother.blepLeft.getNumBleps(), 1);

    // The next block has a jump of its own at sample 30, measured while the first runs on.
    std::vector<float> nextLeft (n, 1.0f), nextRight (n, 1.0f);
    for (int k = 30; k < n; ++k)
        nextLeft[(size_t)k] = nextRight[(size_t)k] = 2.0f;
    lfo.blepGenerator.addBlep ({1.0 - 30, 0.0, 0.0, 0.0});
    smoother.process (lfo, nextLeft.data(), nextRight.data(), n, 0.5);
    EXPECT_GT (std::abs (nextLeft[0] - 1.0f), 1e-3f) << "the first correction goes on in the next block";
    EXPECT_NEAR (nextLeft[0], nextRight[0], 1e-6f);
    EXPECT_GT (std::abs (nextLeft[30] - 2.0f), 1e-3f) << "the second jump is corrected";
    // The second correction began 34 samples before the end and is still running; the first began
    // 66 samples before it and is gone.
    EXPECT_EQ (smoother.blepLeft.getNumBleps(), 1) << "the first has ended within its length";
}

TEST_F (ModulatedDelayLineTest, NonFiniteOutputGivesSilenceAndClearsTheRings)
{
    const auto check = [this] (juce::AudioProcessor& p, const char* name)
    {
        prepare (p);
        juce::MidiBuffer midi;
        auto b = makeNoise (2, blockSize, 5, 0.5f);
        b.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        p.processBlock (b, midi);
        EXPECT_EQ (maxAbs (b), 0.0f) << name;
        // A bad value left in a ring would come back with the feedback many blocks later, so one
        // clean block would prove little.
        for (int i = 0; i < 60; ++i) // past the longest feedback return
        {
            b = makeNoise (2, blockSize, 6 + i, 0.5f);
            p.processBlock (b, midi);
            // A fatal failure leaves just this lambda, so the remaining effects are still checked.
            ASSERT_TRUE (ModulatedDelayLine::isFinite (b, blockSize)) << name << ", block " << i;
        }
        // Lasting silence would be finite too, so sound has to come back.
        EXPECT_GT (maxAbs (b), 0.0f) << name;
    };
    FlangerProcessor flanger;
    check (flanger, "Flanger");
    VibratoProcessor vibrato;
    check (vibrato, "Vibrato");
    ChorusProcessor chorus;
    check (chorus, "Chorus");
}

TEST_F (ModulatedDelayLineTest, RestoredValuesOutsideTheRangesStayInsideTheRings)
{
    struct Case
    {
        float depth;
        double lfoVolume;
        const char* name;
    };
    // The first two rows spoil the depth. The third keeps an ordinary depth and lets the LFO
    // itself swing far too wide.
    const Case cases[] = {{1.0e9f, 1.0, "a huge depth"},
                          {std::numeric_limits<float>::quiet_NaN(), 1.0, "a depth that is not a number"},
                          {5.0f, 1.0e6, "a huge LFO volume"}};
    // Takes the concrete type, because the lfo member is not part of juce::AudioProcessor.
    const auto check = [this] (auto& p, int depthIndex, const Case& c)
    {
        prepare (p);
        p.getControlParameter (depthIndex)->getParamObject()->storeValue (c.depth);
        p.lfo.waveGenerator.volume = c.lfoVolume;
        const auto out = processInBlocks (p, makeNoise (2, 16 * blockSize, 2, 0.5f));
        EXPECT_TRUE (ModulatedDelayLine::isFinite (out, out.getNumSamples()))
            << p.getName() << ": " << c.name;
        // Twenty times the input's peak: a finite output can still be nonsense read from a wrong
        // place, and this bound would catch large values of that kind.
        EXPECT_LT (maxAbs (out), 10.0f) << p.getName() << ": " << c.name;
    };
    for (const auto& c : cases)
    {
        // New effects for each case, so a spoilt depth or volume does not carry over.
        FlangerProcessor flanger;
        check (flanger, FlangerProcessor::depthIndex, c);
        VibratoProcessor vibrato;
        check (vibrato, VibratoProcessor::depthIndex, c);
        ChorusProcessor chorus;
        check (chorus, ChorusProcessor::delayIndex, c);
    }
}
