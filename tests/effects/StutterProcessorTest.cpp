/*
 * Runs noise and constant levels through an effect that records the current bar and repeats grains
 * cut from it, then checks the output and the values the effect shows for display. Most tests
 * follow one pattern: set parameters, use run to record or play, change something, and run again
 * from the same song position. Because that position decides where in the bar the input is
 * recorded, the length of each run matters. The tempo test drives the clock itself, since run is
 * fixed at 120 BPM.
 */
#include <gtest/gtest.h>

#include "effects/StutterProcessor.h"
#include "support/ProcessorHarness.h"

using namespace gltest;

namespace
{
/** At 44.1 kHz and 120 BPM in 4/4. */
constexpr int barSamples = 88200;
/** An eighth of that bar, the default grain, and its buffer (one sample more). */
constexpr int eighth = 11025;
/** Quarter notes per sample at 120 BPM. */
constexpr double quartersPerSample = 2.0 / rate;

// Holds a stutter and the song position that run carries forward. Tests call SetUp again inside
// their loops to get a new, prepared stutter at position 0, so whatever a case needs, such as
// another start position, has to be set after that call.
class StutterTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        stutter = std::make_unique<StutterProcessor>();
        prepare (*stutter);
        ppq = 0.0;
    }

    // The value is taken in the parameter's present units, so a change of units has to come before
    // it.
    void set (int index, float value) { stutter->getControlParameter (index)->setPlainValue (value); }
    MidiParam& param (int index) { return *stutter->getControlParameter (index); }

    /** Runs input on from where the last run ended (120 BPM, playing); read sees each block. */
    template <typename Read = decltype (leaveBlock)>
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, Read&& read = leaveBlock)
    {
        auto out = processWithTransport (*stutter, clock, input, 120.0, ppq, blockSize, rate, read);
        // A run of one bar adds 88200 * 2 / 44100 = 4 quarter notes, so the next run begins at a
        // bar start.
        ppq += input.getNumSamples() * quartersPerSample;
        return out;
    }

    /** "Grain Freq" 0 semitones: rate 1. */
    void normalSpeed() { set (StutterProcessor::grainFreqIndex, 0.0f); }

    std::unique_ptr<StutterProcessor> stutter;
    double ppq = 0.0;
};
} // namespace

TEST_F (StutterTest, Parameters)
{
    EXPECT_EQ (stutter->getName(), "Stutter");
    EXPECT_EQ (stutter->pluginType, stutterType);
    ASSERT_EQ (stutter->getNumParams(), 8);
    struct Case
    {
        int index;
        const char* name;
        const char* id;
        float value;
        const char* units;
    };
    const Case cases[] = {{StutterProcessor::grainLengthIndex, "Size", "GrainLength", 0.125f, "meas"},
                          {StutterProcessor::grainWindowIndex, "Window", "GrainWindow", 0.125f, "meas"},
                          {StutterProcessor::grainFreqIndex, "Freq", "GrainFreq", 24.0f, "semis"},
                          {StutterProcessor::grainMoveIndex, "Move", "GrainMove", 0.0f, "meas"},
                          {StutterProcessor::grainPositionIndex, "Position", "GrainPosition", 0.0f, "%"},
                          {StutterProcessor::fadeLengthIndex, "Fade", "FadeLength", 0.0f, "%"}};
    for (const auto& c : cases)
    {
        auto& p = param (c.index);
        EXPECT_EQ (p.getName (64), c.name);
        EXPECT_EQ (p.id, c.id) << c.name;
        EXPECT_NEAR (p.getPlainValue(), c.value, 1e-5f) << c.name;
        EXPECT_EQ (p.getUnits(), c.units) << c.name;
    }
    EXPECT_EQ (param (StutterProcessor::enabledIndex).midiMode, MidiParam::toggleMode);
    EXPECT_TRUE (param (StutterProcessor::enabledIndex).getParamObject()->integerValues.load());
    EXPECT_EQ (param (StutterProcessor::mixIndex).getParamObject(), stutter->mixParam.getParamObject());

    // A block is processed before the rate is read. The starting 24 semitones give 2^(24 / 12) =
    // 4.
    run (constantBuffer (2, blockSize, 0.5f));
    EXPECT_FLOAT_EQ (stutter->shownRateTarget.load(), 4.0f) << "a new stutter plays two octaves up";
}

TEST_F (StutterTest, RateFollowsGrainFreqInItsUnits)
{
    struct Case
    {
        bool semitones;
        float value, rate;
        const char* name;
    };
    // Semitones give a rate of 2^(value / 12), so -24 gives 0.25. Per cent gives value / 100, so
    // 200 gives 2.
    const Case cases[] = {{true, 0.0f, 1.0f, "0 semitones"},
                          {true, 12.0f, 2.0f, "an octave up"},
                          {true, -24.0f, 0.25f, "two octaves down"},
                          {false, 200.0f, 2.0f, "200 %: double speed, not a rate of 200"},
                          {false, 50.0f, 0.5f, "50 %"}};
    for (const auto& c : cases)
    {
        SetUp();
        if (!c.semitones)
            param (StutterProcessor::grainFreqIndex).getParamObject()->setPitchQuant (MusicalScales::none);
        set (StutterProcessor::grainFreqIndex, c.value);
        ASSERT_EQ (param (StutterProcessor::grainFreqIndex).getUnits(), c.semitones ? "semis" : "%")
            << c.name;
        run (makeNoise (2, 2 * blockSize, 1, 0.5f));
        EXPECT_FLOAT_EQ (stutter->shownRateTarget.load(), c.rate) << c.name;
        // A faster grain covers more of the bar. At rate 0.25 it takes 11025 * 0.25 = 2756.25
        // samples, rounded up to 2757, plus one; at rate 2 it takes 22051.
        EXPECT_EQ (stutter->shownGrainLength.load(), (int)std::ceil (eighth * c.rate) + 1) << c.name;
    }
}

TEST_F (StutterTest, EnabledWhileLiveRepeatsTheRecordedGrain)
{
    normalSpeed();
    stutter->setGate (true);
    stutter->liveParam.setPlainValue (1.0f);
    set (StutterProcessor::enabledIndex, 0.0f);
    // A whole bar is recorded while the stutter is disabled, so there is material to repeat when
    // it is enabled. The noise that follows has another seed.
    run (makeNoise (2, barSamples, 11, 0.5f));

    set (StutterProcessor::enabledIndex, 1.0f);
    const auto out = run (makeNoise (2, 4 * (eighth + 1), 12, 0.5f));
    EXPECT_EQ (stutter->shownGrainLength.load(), eighth + 1);
    // Silence would also pass as a repeat, so the level is checked first.
    EXPECT_GT (rms (out.getReadPointer (0, 2 * blockSize), eighth), 0.1);
    // Two blocks are skipped to get past the switch-on. Then two grains' worth of samples are
    // compared with those eighth + 1 later, the length of the grain's buffer. The last partner
    // still lies within the four grains that were run.
    for (int c = 0; c < 2; ++c)
        for (int k = 2 * blockSize; k < 2 * blockSize + 2 * (eighth + 1); ++k)
            ASSERT_NEAR (out.getSample (c, k + eighth + 1), out.getSample (c, k), 1e-4f)
                << "channel " << c << ", sample " << k << ": the grain repeats";
}

TEST_F (StutterTest, TheBarFollowsTheTransport)
{
    struct Case
    {
        double startPpq, deviceRate;
        int bar, writePosition;
        const char* name;
    };
    // One block has been recorded when the position is read, so it stands blockSize past the
    // start. That start is 0 for the negative position and 88200 / 4 = 22050 for one quarter note
    // in 4/4.
    const Case cases[] = {{-1.0, rate, barSamples, blockSize, "a negative position records at the bar start"},
                          {1.0, rate, barSamples, barSamples / 4 + blockSize, "a beat in"},
                          {0.0, 0.0, 44100, blockSize, "without a device rate a bar is 44100 samples"}};
    for (const auto& c : cases)
    {
        SetUp();
        clock.setDeviceRate (c.deviceRate);
        ppq = c.startPpq;
        run (makeNoise (2, blockSize, 2, 0.5f));
        EXPECT_EQ (stutter->shownBarLength.load(), c.bar) << c.name;
        EXPECT_EQ (stutter->shownWritePosition.load(), c.writePosition) << c.name;
    }
}

TEST_F (StutterTest, GrainStartsSnapToTheWindowGrid)
{
    struct Case
    {
        float grainMs; // 0: the default eighth of a bar
        float windowMeasures, share;
        int start;
        const char* name;
    };
    // A window of 0.25 gives cells of 22050 samples. A share of 1.85 / 4 lies 0.85 into cell 1 and
    // goes on to cell 2 at 44100, while 1.75 / 4 falls back to 22050, so the turning point is
    // between 0.75 and 0.85. On the 0.125 grid, 0.62 * 8 = 4.96 gives cell 5 at 55125. The 5 ms
    // grain has 220.5 samples, below 88200 / 256 = 344.5.
    const Case cases[] = {{0.0f, 0.25f, 0.1f, 0, "inside the current grain: left alone"},
                          {0.0f, 0.25f, 1.85f / 4.0f, barSamples / 2, "0.85 into a cell: the next cell"},
                          {0.0f, 0.25f, 1.75f / 4.0f, barSamples / 4, "0.75 into a cell: this cell"},
                          {0.0f, 0.125f, 0.62f, 5 * eighth, "an eighth-bar grid"},
                          {5.0f, 0.25f, 0.5f, 0, "a grain of at most a 256th of the bar never starts"}};
    for (const auto& c : cases)
    {
        SetUp();
        normalSpeed();
        if (c.grainMs > 0.0f)
        {
            // Without beat quantization the length counts in milliseconds, so this has to come
            // before the value.
            param (StutterProcessor::grainLengthIndex)
                .getParamObject()
                ->setBeatQuant (BeatQuantizations::none);
            set (StutterProcessor::grainLengthIndex, c.grainMs);
        }
        set (StutterProcessor::grainWindowIndex, c.windowMeasures);
        run (makeNoise (2, blockSize, 3, 0.5f));
        set (StutterProcessor::grainPositionIndex, c.share * 100.0f);
        run (makeNoise (2, blockSize, 4, 0.5f));
        EXPECT_EQ (stutter->shownGrainStart.load(), c.start) << c.name;
    }
}

TEST_F (StutterTest, GrainMoveStepsThroughTheBar)
{
    struct Case
    {
        bool measures;
        float move;
        int second, third;
        const char* name;
    };
    // Moving back from 0 wraps round the bar: 88200 - 11025 = 77175, then 66150.
    const Case cases[] = {
        {true, 1.0f, eighth, 2 * eighth, "+1: a grain length later"},
        {true, -1.0f, barSamples - eighth, barSamples - 2 * eighth, "-1: earlier, wrapping"},
        {true, 0.0f, 0, 0, "0: the same grain loops"},
        {false, 1.0f, 0, 0, "in %: cut again at the same start"}};
    for (const auto& c : cases)
    {
        SetUp();
        normalSpeed();
        if (!c.measures)
            param (StutterProcessor::grainMoveIndex).getParamObject()->setBeatQuant (BeatQuantizations::none);
        set (StutterProcessor::grainMoveIndex, c.move);
        ASSERT_FLOAT_EQ (param (StutterProcessor::grainMoveIndex).getPlainValue(), c.move) << c.name;
        std::vector<int> starts{stutter->shownGrainStart.load()};
        run (makeNoise (2, 3 * (eighth + 1), 5, 0.5f),
             [&] (juce::AudioBuffer<float>&, int)
             {
                 // Starts are compared once per block and noted when they change, so a grain that
                 // loops in place leaves a single entry.
                 if (stutter->shownGrainStart.load() != starts.back())
                     starts.push_back (stutter->shownGrainStart.load());
             });
        // Repeats the last start until there are three, so cases that stay at 0 can be checked
        // like the others.
        starts.resize (3, starts.back());
        EXPECT_EQ (starts[0], 0) << c.name;
        EXPECT_EQ (starts[1], c.second) << c.name;
        EXPECT_EQ (starts[2], c.third) << c.name;
    }
}

TEST_F (StutterTest, OnlyALengthOrRateChangeCrossfadesTheOldGrain)
{
    struct Case
    {
        int index;
        float value;
        bool fades;
        const char* name;
    };
    const Case cases[] = {
        {StutterProcessor::fadeLengthIndex, 50.0f, false, "Fade Length: rebuilt without a fade"},
        {StutterProcessor::grainLengthIndex, 0.25f, true, "Grain Length: the old grain fades out"},
        {StutterProcessor::grainFreqIndex, 12.0f, true, "Grain Freq: the old grain fades out"}};
    for (const auto& c : cases)
    {
        SetUp();
        normalSpeed();
        // More than a bar is run before the change. The two checks that follow make sure that no
        // earlier fade is pending and that the change will land partway through a grain.
        run (makeNoise (2, barSamples + 4 * blockSize, 6, 0.5f));
        ASSERT_EQ (stutter->skipFader.pending, 0) << c.name;
        ASSERT_NE (stutter->shownGrainPosition.load(), 0.0f) << c.name;
        set (c.index, c.value);
        run (makeNoise (2, blockSize, 7, 0.5f));
        EXPECT_EQ (stutter->skipFader.pending > 0, c.fades) << c.name;
    }
}

TEST_F (StutterTest, TheGateMutesTheDryUntilItIsSwitchedOff)
{
    normalSpeed();
    // A bar of silence is recorded first, so the grains add nothing and the output is the dry
    // signal alone.
    run (constantBuffer (2, barSamples, 0.0f));
    set (StutterProcessor::enabledIndex, 0.0f);
    stutter->setGate (true);
    // The new position makes a grain start, and that start pulls the dry down. At 50 % it lies on
    // the window's grid of eighths, at cell 4.
    set (StutterProcessor::grainPositionIndex, 50.0f);
    // The ramp lasts one block: halfway through it 0.5 * 0.5 = 0.25 is left, and the second block
    // is exactly 0.
    const auto muted = run (constantBuffer (2, 2 * blockSize, 0.5f));
    EXPECT_EQ (stutter->shownGrainStart.load(), barSamples / 2);
    EXPECT_NEAR (muted.getSample (0, blockSize / 2), 0.25f, 1e-3f) << "a grain start ramps the dry down";
    EXPECT_EQ (rms (muted.getReadPointer (1, blockSize), blockSize), 0.0) << "and it stays down";

    set (StutterProcessor::enabledIndex, 1.0f);
    const auto grainOnly = run (makeNoise (2, 4 * blockSize, 13, 0.5f));
    EXPECT_EQ (maxAbs (grainOnly), 0.0f) << "enabled, the block holds only the (silent) grain";

    stutter->setGate (false);
    const auto open = run (constantBuffer (2, 2 * blockSize, 0.5f));
    EXPECT_NEAR (open.getSample (0, blockSize / 2), 0.25f, 1e-3f) << "the dry ramps back";
    EXPECT_NEAR (open.getSample (1, blockSize + 1), 0.5f, 1e-6f);
}

TEST_F (StutterTest, DynamicsMatchTheInputLevelWithinLimits)
{
    struct Case
    {
        float barLevel;
        float output;
        const char* name;
    };
    // The gain is the input level over the grain level. An input of 1 over 0.25 asks for 4, about
    // 12 dB, and gets it; over 0.001 it asks for 1000, or 60 dB, and is held at 24 dB. A silent
    // grain stays silent under whatever gain applies.
    const Case cases[] = {
        {0.001f, 0.001f * StutterProcessor::maxLevelGain, "a quiet grain is raised by at most 24 dB"},
        {0.0f, 0.0f, "a silent grain keeps the level gain"},
        {0.25f, 1.0f, "the grain is matched to the input"}};
    for (const auto& c : cases)
    {
        SetUp();
        normalSpeed();
        run (constantBuffer (2, barSamples, c.barLevel));
        // The gate keeps the dry out of the output, so the last sample shows the grain and its
        // gain alone.
        stutter->setGate (true);
        stutter->setDynamics (true);
        set (StutterProcessor::grainPositionIndex, 25.0f);
        const auto out = run (constantBuffer (2, 8 * blockSize, 1.0f));
        EXPECT_NEAR (out.getSample (0, 8 * blockSize - 1), c.output, c.output * 0.02f + 1e-6f) << c.name;
    }
}

TEST_F (StutterTest, RestoredValuesBeyondTheRangesStayInsideTheBuffers)
{
    struct Case
    {
        int index;
        float raw;
        const char* name;
    };
    const Case cases[] = {{StutterProcessor::grainWindowIndex, 0.0f, "window 0"},
                          {StutterProcessor::grainWindowIndex, -3.0f, "negative window"},
                          {StutterProcessor::grainLengthIndex, 0.0f, "grain 0"},
                          {StutterProcessor::grainLengthIndex, 40.0f, "grain of 40 bars"},
                          {StutterProcessor::fadeLengthIndex, 100.0f, "fade 100 %"},
                          {StutterProcessor::grainFreqIndex, 1000.0f, "rate beyond the range"},
                          {StutterProcessor::grainMoveIndex, 1.0e9f, "a huge move"},
                          {StutterProcessor::grainPositionIndex, 250.0f, "position beyond the bar"}};
    for (const auto& c : cases)
    {
        SetUp();
        // This short grain is stored before the case's own value, so the cases for the grain
        // length replace it.
        param (StutterProcessor::grainLengthIndex).getParamObject()->storeValue (1.0f / 256.0f);
        param (c.index).getParamObject()->storeValue (c.raw);
        run (makeNoise (2, barSamples / 2, 8, 0.5f));
        set (StutterProcessor::grainPositionIndex, 30.0f);
        set (StutterProcessor::fadeLengthIndex, 99.0f);
        // Stored again because in the position and fade cases the two lines above have just
        // overwritten the raw value.
        param (c.index).getParamObject()->storeValue (c.raw);
        const auto out = run (makeNoise (2, barSamples / 2, 9, 0.5f));
        EXPECT_TRUE (std::isfinite (maxAbs (out))) << c.name;
        EXPECT_LE (stutter->shownGrainLength.load(), 2 * barSamples + blockSize) << c.name;
    }
}

TEST_F (StutterTest, BlocksAllocateNothingAndASlowerTempoGrowsTheBar)
{
    stutter->liveParam.setPlainValue (1.0f);
    set (StutterProcessor::grainMoveIndex, 1.0f);
    stutter->setDynamics (true);
    auto b = makeNoise (2, blockSize, 10, 0.5f);
    double bpm = 120.0;
    // bpm and ppq are captured by reference, so a change of tempo acts from the next block on and
    // the position continues without a jump. At 60 BPM a block advances it half as far as at 120.
    const auto fill = [&] (juce::AudioBuffer<float>&, int)
    {
        clock.setTransport (bpm, 4, ppq, true);
        ppq += blockSize * bpm / 60.0 / rate;
    };
    runGuardedBlocks (*stutter, b, 200, fill);
    set (StutterProcessor::enabledIndex, 1.0f);      // a grain at the write position
    set (StutterProcessor::fadeLengthIndex, 40.0f);  // a rebuild asked from the message thread
    set (StutterProcessor::grainLengthIndex, 0.25f); // a rebuild with a crossfade
    runGuardedBlocks (*stutter, b, 50, fill);
    EXPECT_EQ (stutter->shownBarLength.load(), barSamples);

    // A bar at 60 BPM lasts 4 s, or 176400 samples, twice the bar in use. The guarded blocks must
    // not allocate, so at first they keep the old length.
    bpm = 60.0;
    runGuardedBlocks (*stutter, b, 4, fill);
    EXPECT_EQ (stutter->shownBarLength.load(), barSamples)
        << "the allocated bar is kept until larger storage comes";
    // The larger storage depends on the message thread, so its loop has to run before the blocks
    // can take on the longer bar.
    runMessageLoop (50);
    runGuardedBlocks (*stutter, b, 200, fill);
    EXPECT_EQ (stutter->shownBarLength.load(), 2 * barSamples);
    EXPECT_TRUE (std::isfinite (maxAbs (b)));
}

TEST_F (StutterTest, MonoBlocksStayMono)
{
    normalSpeed();
    const auto out = run (makeNoise (1, barSamples + 4 * (eighth + 1), 16, 0.5f));
    ASSERT_EQ (out.getNumChannels(), 1);
    EXPECT_TRUE (std::isfinite (maxAbs (out)));
    EXPECT_GT (stutter->barOverview.getPeak (1, 10), 0.1f) << "channel 0 recorded into both";
    EXPECT_EQ (stutter->barOverview.getPeak (1, 10), stutter->barOverview.getPeak (0, 10));
}

TEST_F (StutterTest, ANonFiniteInputGivesASilentBlockAndClearsTheBar)
{
    normalSpeed();
    constexpr int bad = 30;
    auto input = makeNoise (2, 2 * barSamples, 18, 0.5f);
    // One bad sample in channel 0 is enough to silence the whole block in both channels.
    input.setSample (0, bad * blockSize + 3, std::numeric_limits<float>::infinity());
    const auto out = run (input);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (rms (out.getReadPointer (c, bad * blockSize), blockSize), 0.0) << "channel " << c;
        // An infinity left in the recorded bar would come back with later grains, so every sample
        // after the bad block is checked.
        for (int k = (bad + 1) * blockSize; k < out.getNumSamples(); ++k)
            ASSERT_TRUE (std::isfinite (out.getSample (c, k))) << "channel " << c << ", sample " << k;
    }
    // The last block shows that the bar has been recorded again and that grains sound.
    EXPECT_GT (rms (out.getReadPointer (0, out.getNumSamples() - blockSize), blockSize), 0.1);
}

TEST_F (StutterTest, ScenesRestoreTheValuesAndSpreadGrainMoveAgain)
{
    set (StutterProcessor::grainLengthIndex, 0.25f);
    set (StutterProcessor::fadeLengthIndex, 30.0f);
    param (StutterProcessor::grainMoveIndex).setRange (-1.0f, 1.0f);
    auto back = roundTrip (*stutter);
    ASSERT_NE (back, nullptr);
    EXPECT_NEAR (back->getControlParameter (StutterProcessor::grainLengthIndex)->getPlainValue(), 0.25f,
                 1e-5f);
    EXPECT_NEAR (back->getControlParameter (StutterProcessor::fadeLengthIndex)->getPlainValue(), 30.0f,
                 1e-3f);
    // The range of Move is not taken from the saved state: it was set to -1 to 1 but reads -4 to 4
    // after the round trip, while the grain and fade lengths keep their values.
    const auto& move =
        back->getControlParameter (StutterProcessor::grainMoveIndex)->getParamObject()->getActiveSet();
    EXPECT_EQ (move.currentRange.start, -4.0f);
    EXPECT_EQ (move.currentRange.end, 4.0f);
    EXPECT_FALSE (back->getGate()) << "the switches are not saved";
}
