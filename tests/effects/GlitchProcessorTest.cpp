/*
 * Tests an effect that records the current bar and, when a step's chance comes up, replays a slice
 * of it with repeats, decay, reversal and pitch. Most tests let one chosen step fire and follow
 * the slice by three traces: the sound, the active step and the published read position. The slice
 * starts at the change out of the chosen step, because its audio has just been recorded by then;
 * for step 3 that is sample 22050. The run helper then clears the chances, so tests with several
 * cases call SetUp and set them again. Further tests cover tempo changes, tiny bars, mono and
 * non-finite input.
 */
#include <gtest/gtest.h>

#include "effects/GlitchProcessor.h"
#include "support/ProcessorHarness.h"

using namespace gltest;

namespace
{
/** At 44.1 kHz and 120 BPM in 4/4. */
constexpr int barSamples = 88200;
/** "Length" 1/16 of that bar. */
constexpr int sixteenth = 5512;
/** The change from step 3 into step 4: a quarter note in. */
constexpr int stepFourStart = 22050;

class GlitchTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        glitch = std::make_unique<GlitchProcessor>();
        prepare (*glitch);
    }

    // Takes plain units such as dB or semitones, not a 0..1 position.
    void set (int index, float value) { glitch->getControlParameter (index)->setPlainValue (value); }

    /** Only step gets a probability (1). */
    void onlyStep (int step)
    {
        // With -1 no step matches, so onlyStep (-1) takes the chance from all of them; run uses
        // that to stop further slices.
        for (int s = 0; s < ProbabilitySequencer::numSteps; ++s)
            glitch->sequencer.probabilities[(size_t)s] = s == step ? 1.0f : 0.0f;
    }

    /** The filter passes a 1 kHz tone at 0 dB and holds still; the dry input is at -80 dB. */
    void isolateWet()
    {
        // The tone sits on the band pass's peak, and an LFO amount of 0 keeps that peak in place,
        // so level changes in the output come from the slice alone.
        set (GlitchProcessor::filterParameter (AutoFilterProcessor::freqIndex), 1000.0f);
        set (GlitchProcessor::filterParameter (AutoFilterProcessor::lfoAmpIndex), 0.0f);
        set (GlitchProcessor::dryIndex, -80.0f);
    }

    /** Runs input at 120 BPM from ppq 0; after each block records the active step and the
        published read position at the block's end. Once a slice plays, no step has a chance. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, double sampleRate = rate)
    {
        // Cleared on each call, so the vectors hold one entry per block of the latest run and
        // activeAfter can index them by sample / blockSize.
        activeAt.clear();
        positionAt.clear();
        return processWithTransport (*glitch, clock, input, 120.0, 0.0, blockSize, sampleRate,
                                     [&] (juce::AudioBuffer<float>&, int)
                                     {
                                         activeAt.push_back (glitch->sequencer.currentStep.load());
                                         positionAt.push_back (glitch->readPosition.load());
                                         // Clearing the chances does not stop the slice that is
                                         // playing; it keeps a later step from replacing it before
                                         // its passes are over.
                                         if (activeAt.back() >= 0)
                                             onlyStep (-1);
                                     });
    }

    /** The active step after the block that holds sample. */
    int activeAfter (int sample) const { return activeAt[(size_t)(sample / blockSize)]; }

    std::unique_ptr<GlitchProcessor> glitch;
    std::vector<int> activeAt;
    std::vector<double> positionAt;
};

double rmsDb (const juce::AudioBuffer<float>& b, int from, int to)
{
    // Measures the left channel over from up to but not including to. The floor of -200 dB keeps
    // pure silence finite, so differences between levels can still be compared.
    return juce::Decibels::gainToDecibels (rms (b.getReadPointer (0, from), to - from), -200.0);
}
} // namespace

TEST_F (GlitchTest, Parameters)
{
    EXPECT_EQ (glitch->getName(), "Glitch Machine");
    EXPECT_EQ (glitch->pluginType, glitchType);
    ASSERT_EQ (glitch->getNumParams(), GlitchProcessor::numParameters);
    struct Case
    {
        int index;
        const char* name;
        const char* id;
        float value;
        const char* units;
    };
    const Case cases[] = {
        {GlitchProcessor::dryIndex, "Dry", "Dry", 0.0f, "dB"},
        {GlitchProcessor::wetIndex, "Wet", "Wet", 0.0f, "dB"},
        {GlitchProcessor::lengthIndex, "Length", "Length", 0.5f, "meas"},
        {GlitchProcessor::repeatsIndex, "Repeats", "Repeats", 8.0f, ""},
        {GlitchProcessor::decayIndex, "Decay", "Decay", 0.2f, "dB"},
        {GlitchProcessor::panIndex, "Pan", "Pan", 0.0f, "%"},
        {GlitchProcessor::reverseChanceIndex, "Reverse Chance", "ReverseChance", 0.0f, "%"},
        {GlitchProcessor::pitchChanceIndex, "Pitch Chance", "PitchChance", 0.0f, "%"},
        {GlitchProcessor::pitchShiftIndex, "Pitch Shift", "PitchShift", 0.0f, "semis"},
        {GlitchProcessor::pitchRampIndex, "Pitch Ramp", "PitchRamp", 50.0f, "%"},
        {GlitchProcessor::filterIndex, "Filter Enabled", "FilterEnabled", 1.0f, ""},
        {GlitchProcessor::filterParameter (2), "Filter Freq", "FilterFreq", 8000.1f, "Hz"},
        {GlitchProcessor::filterParameter (4), "Filter LFO F", "FilterLFOFreq", -1.0f, nullptr},
        {GlitchProcessor::filterParameter (5), "Filter LFO %", "FilterLFO", -1.0f, nullptr}};
    for (const auto& c : cases)
    {
        auto* p = glitch->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_EQ (p->id, c.id) << c.name;
        if (c.units != nullptr)
        {
            EXPECT_NEAR (p->getPlainValue(), c.value, 1e-2f) << c.name;
            EXPECT_EQ (p->getUnits(), c.units) << c.name;
        }
    }
    // The knob and the pan of the audio node are the same object, so the node follows the knob
    // without any copying.
    EXPECT_EQ (glitch->getControlParameter (GlitchProcessor::panIndex)->getParamObject(),
               glitch->audioNode.pan->getParamObject());
    EXPECT_EQ (glitch->getControlParameter (GlitchProcessor::lengthIndex)->valuePrefix, "1/");
    EXPECT_EQ (glitch->filter.filterType.load(), 4) << "the band pass with 0 dB peak gain";
}

TEST_F (GlitchTest, WithoutChanceTheOutputIsTheDryInput)
{
    // No chance is set here, so the test also holds the processor to its initial probabilities: if
    // any of them started a slice, the output would leave the dry signal.
    const auto input = makeNoise (2, barSamples, 7, 0.5f);
    const auto out = run (input);
    for (int c = 0; c < 2; ++c)
        for (int k = blockSize; k < barSamples; ++k) // the dry gain ramps up in the first block
            ASSERT_NEAR (out.getSample (c, k), input.getSample (c, k), 1e-6f)
                << "channel " << c << " sample " << k;
}

TEST_F (GlitchTest, PassesRepeatAndDecay)
{
    struct Case
    {
        float repeats, decay, length;
        int passSamples;
        const char* name;
    };
    // Four passes end at 22050 + 4 x 5512 = 44098. Sixteen end at 110242, beyond one bar of 88200,
    // which is why two bars of tone are fed in and why the slice has to survive the recording
    // passing the bar's end.
    const Case cases[] = {{4.0f, 3.0f, 1.0f / 16.0f, sixteenth, "4 passes of a sixteenth, 3 dB apart"},
                          {16.0f, 3.0f, 1.0f / 16.0f, sixteenth, "16 passes: the last 45 dB down"},
                          {1.0f, 3.0f, 1.0f / 8.0f, 2 * sixteenth, "one pass of an eighth"}};
    for (const auto& c : cases)
    {
        // A fresh processor per case: the run before has cleared the chances and may have left its
        // slice in the recorded bar.
        SetUp();
        isolateWet();
        onlyStep (3);
        set (GlitchProcessor::repeatsIndex, c.repeats);
        set (GlitchProcessor::decayIndex, c.decay);
        set (GlitchProcessor::lengthIndex, c.length);
        const auto out = run (makeSine (2, 2 * barSamples, 1000.0, rate, 0.5f));

        const int passes = (int)c.repeats;
        const int end = stepFourStart + passes * c.passSamples;
        // The two checks bracket the end by about a block on each side, because the active step is
        // sampled once per block.
        EXPECT_GE (activeAfter (end - blockSize - 1), 0) << c.name << ": plays to its last pass";
        EXPECT_EQ (activeAfter (end + blockSize), -1) << c.name << ": over after its last pass";
        // Leaves 400 samples, about 9 ms, out at each end of a pass, so what happens at the seams
        // does not enter the level.
        constexpr int margin = 400;
        const double first = rmsDb (out, stepFourStart + margin, stepFourStart + c.passSamples - margin);
        // A sine of amplitude 0.5 through the band pass at its peak and the centred pan (-3 dB).
        EXPECT_NEAR (first, juce::Decibels::gainToDecibels (0.5 / std::sqrt (2.0)) - 3.0, 0.5) << c.name;
        for (int pass = 1; pass < passes; ++pass)
        {
            const int from = stepFourStart + pass * c.passSamples;
            // Each pass is measured against the first, not against the one before: with 3 dB of
            // decay pass 2 lies 6 dB down and pass 15 lies 45 dB down. Small errors therefore
            // cannot add up unnoticed.
            EXPECT_NEAR (rmsDb (out, from + margin, from + c.passSamples - margin) - first, -c.decay * pass,
                         0.3)
                << c.name << ", pass " << pass;
        }
        // The limit is about -12 - 60 = -72 dB. The tone still leaks through the dry path at about
        // -9 - 80 = -89 dB, so a test for true silence would fail.
        EXPECT_LT (rmsDb (out, end + 2000, end + 6000), first - 60.0) << c.name << ": silent afterwards";
    }
}

TEST_F (GlitchTest, DirectionAndPitchOfASlice)
{
    struct Case
    {
        float reverseChance, pitchChance, pitchShift;
        int span;
        double advancePerBlock;
        const char* name;
    };
    // The span is the stretch of the bar one pass reads. At +12 semitones the read moves twice as
    // fast, so it covers 2 x 5512 = 11024 samples in the time of one sixteenth.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, sixteenth, blockSize, "forward at rate 1"},
        {100.0f, 0.0f, 0.0f, sixteenth, -blockSize, "reversed: from its end towards its start"},
        {0.0f, 100.0f, 12.0f, 2 * sixteenth, 2 * blockSize, "+12 semitones: rate 2"},
        {0.0f, 0.0f, 12.0f, sixteenth, blockSize, "a shift without its chance"}};
    for (const auto& c : cases)
    {
        SetUp();
        onlyStep (3);
        set (GlitchProcessor::lengthIndex, 1.0f / 16.0f);
        set (GlitchProcessor::pitchRampIndex, 0.0f);
        set (GlitchProcessor::reverseChanceIndex, c.reverseChance);
        set (GlitchProcessor::pitchChanceIndex, c.pitchChance);
        set (GlitchProcessor::pitchShiftIndex, c.pitchShift);
        // Stops a few blocks after the slice starts, while the read is still in its first pass; a
        // jump back to the start would spoil the difference between the last two positions.
        run (makeNoise (2, (stepFourStart / blockSize + 5) * blockSize, 3, 0.5f));

        // 88200 x 3 / 16 = 16537.5, cut to 16537 by integer division. Multiplying first matters: 3
        // x 5512 would give 16536.
        const int sliceStart = barSamples * 3 / 16;
        EXPECT_EQ (glitch->sliceStart.load(), sliceStart)
            << c.name << ": the start of the step just recorded";
        EXPECT_EQ (glitch->sliceEnd.load(), sliceStart + c.span) << c.name;
        const size_t last = positionAt.size() - 1;
        EXPECT_NEAR (positionAt[last] - positionAt[last - 1], c.advancePerBlock, 1e-6) << c.name;
        // A reversed slice is measured from its end, so in both directions travelled runs from 0
        // up to the span.
        const double travelled =
            c.advancePerBlock > 0 ? positionAt[last] - sliceStart : sliceStart + c.span - positionAt[last];
        EXPECT_GT (travelled, 0.0) << c.name;
        EXPECT_LT (travelled, c.span) << c.name;
    }
}

TEST_F (GlitchTest, PassesEndByTheDistanceTravelled)
{
    struct Case
    {
        double sampleRate;
        int step;
        float length, pitchChance, pitchShift, pitchRamp, repeats;
        int stillPlaying, over;
        const char* name;
    };
    // The first case ends after a whole bar, at 22050 + 88200 = 110250, and is checked two blocks
    // before and one after. In the second the bar has 96000 samples and a sixteenth 6000, so two
    // passes end near 108000; the checks at 101000 and 112000 leave room for the drifting rate.
    const Case cases[] = {
        {44100.0, 3, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, stepFourStart + barSamples - 2 * blockSize,
         stepFourStart + barSamples + blockSize, "a whole measure plays a whole bar"},
        // The slice ends at the bar's end (its end is 0) and its rate is not a whole number.
        {48000.0, 15, 1.0f / 16.0f, 100.0f, 7.0f, 100.0f, 2.0f, 96000 + 5000, 96000 + 16000,
         "48 kHz, step 15, drifting rate: decays and ends"}};
    for (const auto& c : cases)
    {
        SetUp();
        // SetUp prepared everything at the default rate, so the clock and the processor both have
        // to be moved to the case's rate before any audio runs.
        clock.setDeviceRate (c.sampleRate);
        prepare (*glitch, c.sampleRate);
        onlyStep (c.step);
        // Exactly the measure's share (a position through the skewed range may round below it).
        glitch->getControlParameter (GlitchProcessor::lengthIndex)->getParamObject()->storeValue (c.length);
        set (GlitchProcessor::pitchChanceIndex, c.pitchChance);
        set (GlitchProcessor::pitchShiftIndex, c.pitchShift);
        set (GlitchProcessor::pitchRampIndex, c.pitchRamp);
        set (GlitchProcessor::repeatsIndex, c.repeats);
        run (makeNoise (2, (int)(c.sampleRate * 4.0), 5, 0.5f), c.sampleRate);
        EXPECT_GE (activeAfter (c.stillPlaying), 0) << c.name;
        EXPECT_EQ (activeAfter (c.over), -1) << c.name;
    }
}

TEST_F (GlitchTest, NegativePositionsStartNoSlice)
{
    onlyStep (-1);
    // With each step certain to fire, the negative position is the one thing that can keep slices
    // from starting. One second from -2.5 quarters at 120 BPM ends at -0.5.
    for (auto& p : glitch->sequencer.probabilities)
        p = 1.0f;
    processWithTransport (*glitch, clock, makeNoise (2, (int)rate, 2, 0.5f), 120.0, -2.5, blockSize, rate,
                          [&] (juce::AudioBuffer<float>&, int)
                          { EXPECT_EQ (glitch->sequencer.currentStep.load(), -1); });
}

TEST_F (GlitchTest, ProbabilitiesAndTheFilterRoundTrip)
{
    for (int step = 0; step < ProbabilitySequencer::numSteps; ++step)
        glitch->sequencer.probabilities[(size_t)step] = (float)(step % 4) / 4.0f;
    // The type differs from the initial 4, and the values below differ from their defaults, so
    // settings that were not restored cannot pass by chance.
    glitch->filter.createFilter (1, 2);
    set (GlitchProcessor::filterParameter (AutoFilterProcessor::resIndex), 1.7f);
    set (GlitchProcessor::repeatsIndex, 3.0f);

    auto back = roundTrip (*glitch);
    ASSERT_NE (back, nullptr);
    for (int step = 0; step < ProbabilitySequencer::numSteps; ++step)
        EXPECT_NEAR (back->sequencer.getProbability (step), (float)(step % 4) / 4.0f, 1e-6f)
            << "step " << step;
    EXPECT_EQ (back->filter.filterType.load(), 2);
    EXPECT_NEAR (back->filter.getControlParameter (AutoFilterProcessor::resIndex)->getPlainValue(), 1.7f,
                 1e-4f);
    EXPECT_NEAR (back->getControlParameter (GlitchProcessor::repeatsIndex)->getPlainValue(), 3.0f, 1e-4f);
}

TEST_F (GlitchTest, BlocksAllocateNothingAndASlowerTempoGrowsTheBar)
{
    for (auto& p : glitch->sequencer.probabilities)
        p = 1.0f;
    set (GlitchProcessor::reverseChanceIndex, 50.0f);
    set (GlitchProcessor::pitchChanceIndex, 50.0f);
    set (GlitchProcessor::pitchShiftIndex, 5.0f);
    auto b = makeNoise (2, blockSize, 9, 0.5f);
    double ppq = 0.0, bpm = 120.0;
    const auto fill = [&] (juce::AudioBuffer<float>&, int)
    {
        // fill captures bpm and ppq by reference: assigning bpm further down changes the tempo of
        // the later blocks, and the position runs on without a jump.
        clock.setTransport (bpm, 4, ppq, true);
        ppq += blockSize * bpm / 60.0 / rate;
    };
    runGuardedBlocks (*glitch, b, 200, fill);
    EXPECT_EQ (glitch->barBuffer.getLength(), barSamples);

    bpm = 60.0;
    // A bar at 60 BPM needs 176400 samples, twice the storage. These blocks still run under the
    // allocation guard, so they must go on with the smaller bar.
    runGuardedBlocks (*glitch, b, 4, fill);
    EXPECT_EQ (glitch->barBuffer.getLength(), barSamples)
        << "the allocated bar is kept until larger storage comes";
    // Lets the message loop run for a while; the larger storage arrives there and not in the audio
    // callback. The next guarded blocks then take it up without allocating.
    runMessageLoop (50);
    runGuardedBlocks (*glitch, b, 200, fill);
    EXPECT_EQ (glitch->barBuffer.getLength(), 2 * barSamples);
    EXPECT_TRUE (std::isfinite (maxAbs (b)));
}

TEST_F (GlitchTest, MonoBlocksFillBothBarChannels)
{
    // Half a bar of input fills half of the overview's cells, so the loop stops there; later cells
    // have had no audio.
    run (makeNoise (1, barSamples / 2, 14, 0.5f));
    for (int cell = 0; cell < BarOverview::numCells / 2; cell += 16)
    {
        EXPECT_GT (glitch->barOverview.getPeak (0, cell), 0.1f) << "cell " << cell;
        // Exact equality is meant: the single input channel is recorded into both channels of the
        // bar, not mixed or scaled.
        EXPECT_EQ (glitch->barOverview.getPeak (1, cell), glitch->barOverview.getPeak (0, cell))
            << "cell " << cell;
    }
}

TEST_F (GlitchTest, BarsShorterThanABlock)
{
    struct Case
    {
        double bpm;
        int bar;
        bool slices;
        const char* name;
    };
    // At 100000 BPM four beats last 0.0024 s, which is 105.84 samples, cut to 105. At 1000000 BPM
    // they give 10, fewer than the 16 steps, so a step would have no whole sample to play.
    const Case cases[] = {{100000.0, 105, true, "a bar shorter than a block records in a loop"},
                          {1000000.0, 10, false, "a bar shorter than 16 samples starts no slice"}};
    for (const auto& c : cases)
    {
        SetUp();
        for (auto& p : glitch->sequencer.probabilities)
            p = 1.0f;
        bool sliced = false;
        const auto out = processWithTransport (
            *glitch, clock, makeNoise (2, 20 * blockSize, 15, 0.5f), c.bpm, 0.0, blockSize, rate,
            [&] (juce::AudioBuffer<float>&, int)
            { sliced = sliced || glitch->sequencer.currentStep.load() >= 0; });
        EXPECT_EQ (glitch->shownBarLength.load(), c.bar) << c.name;
        EXPECT_EQ (sliced, c.slices) << c.name;
        EXPECT_TRUE (std::isfinite (maxAbs (out))) << c.name;
        for (int cell = 0; cell < BarOverview::numCells; cell += 32)
            EXPECT_GT (glitch->barOverview.getPeak (0, cell), 0.0f) << c.name << ", cell " << cell;
    }
}

TEST_F (GlitchTest, ANonFiniteInputGivesASilentBlockAndClearsTheBar)
{
    for (auto& p : glitch->sequencer.probabilities)
        p = 1.0f;
    constexpr int bad = 30;
    auto input = makeNoise (2, barSamples, 17, 0.5f);
    // One bad sample in the right channel alone. The left channel is expected to be silent for
    // that block as well, so the two are not treated apart.
    input.setSample (1, bad * blockSize + 7, std::numeric_limits<float>::quiet_NaN());
    const auto out = run (input);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (rms (out.getReadPointer (c, bad * blockSize), blockSize), 0.0) << "channel " << c;
        // Covers the rest of the bar, because a bad value kept in the recording could come back
        // later through a slice, long after the input is good again.
        for (int k = (bad + 1) * blockSize; k < barSamples; ++k)
            ASSERT_TRUE (std::isfinite (out.getSample (c, k))) << "channel " << c << ", sample " << k;
    }
    EXPECT_GT (rms (out.getReadPointer (0, barSamples - blockSize), blockSize), 0.1)
        << "the dry passes again";
}
