/*
 * Checks the LFO processor: its parameters, the wave it writes, its link to tempo and playback,
 * and saving and loading. Parameter changes are passed on to waveGenerator, whose angle moves on
 * by angleDelta for each sample; the tests predict the output or the next angle from these two
 * values. In measures mode angleDelta also depends on the shared clock, so the transport has to be
 * set before a block runs or calculateAngleDelta is called. The helper run collects the samples of
 * all its blocks, and the angle carries on from one run to the next.
 */
#include "modulation_processors/WaveGenProcessor.h"

#include "support/ProcessorHarness.h"

#include <vector>

using namespace gltest;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

class WaveGenProcessorTest : public ProcessorTest
{
protected:
    /** Runs total samples through the frame in blocks of size on an audio thread under the
        allocation guard; returns channel 0 and channel 1 of the output. */
    std::array<std::vector<float>, 2> run (WaveGenProcessor& p, int total, int size = blockSize,
                                           int channels = 2)
    {
        std::array<std::vector<float>, 2> out;
        // Rounded up to whole blocks, so the result can be longer than total: 132812 samples in
        // blocks of 512 become 260 blocks, or 133120 samples.
        const int blocks = (total + size - 1) / size;
        // Reserved for the rounded-up length, so push_back doesn't reallocate while blocks are
        // running.
        for (auto& o : out)
            o.reserve ((size_t)(blocks * size));
        juce::AudioBuffer<float> b (channels, size);
        runGuardedBlocks (
            p, b, blocks, [] (juce::AudioBuffer<float>& block, int) { block.clear(); },
            [&] (juce::AudioBuffer<float>& block, int)
            {
                // For a mono block the channel index is limited to 0, so both results hold the
                // same samples and callers need no special case.
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < size; ++k)
                        out[(size_t)c].push_back (block.getSample (juce::jmin (c, channels - 1), k));
            });
        return out;
    }

    /** "Freq" in measures (beat quantisation), set to v measures. */
    void useMeasures (WaveGenProcessor& p, float v)
    {
        auto& freq = *p.getControlParameter (WaveGenProcessor::freqIndex);
        // The quantisation comes first, because it decides the unit in which the value below is
        // understood.
        freq.getParamObject()->setBeatQuant (BeatQuantizations::common);
        freq.setPlainValue (v);
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on.
        ASSERT_EQ (freq.getLabel(), "meas");
        ASSERT_NEAR (freq.getPlainValue(), v, 1e-6f);
    }
};
} // namespace

TEST_F (WaveGenProcessorTest, IsTheLfoOfTypeNineWithItsParameters)
{
    WaveGenProcessor p;
    EXPECT_EQ (p.getName(), "LFO");
    EXPECT_EQ (p.pluginType, 9);
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    EXPECT_EQ (p.waveGenerator.waveType, WaveGenerator::sine);
    EXPECT_EQ (p.waveGenerator.blepMode, WaveGenerator::mixHere);
    EXPECT_EQ (p.waveGenerator.blepOvertoneDepth, 128.0) << "kept until Depth next changes";
    EXPECT_EQ (p.outputBuffer.getNumChannels(), 2);
    EXPECT_EQ (p.outputBuffer.getNumSamples(), 1024);

    struct Case
    {
        const char* name;
        const char* units;
        float lo, hi, value, defaultPosition;
        bool wholeNumbers;
    };
    // Rows are in the order of the parameter indices. The middle of "Freq" is 1 Hz, the geometric
    // mean of 0.1 and 10. "Depth" starts at 4 although its default position is 0.5, which is why
    // value and default position are listed separately.
    const Case cases[] = {
        {"Freq", "Hz", 0.1f, 10.0f, 1.0f, 0.5f, false},
        {"Amp", "%", 0.0f, 100.0f, 100.0f, 1.0f, false},
        {"Warp", "%", -100.0f, 100.0f, 0.0f, 0.5f, false},
        {"Phase", "\xc2\xb0", -180.0f, 180.0f, 0.0f, 0.5f, true},
        {"Tone", "", 0.0f, 24.0f, 0.0f, 0.0f, true},
        {"Depth", "", 4.0f, 128.0f, 4.0f, 0.5f, true},
        {"Pitch Offset", "semis", -24.0f, 24.0f, 0.0f, 0.5f, true},
    };
    ASSERT_EQ (p.getParameters().size(), 7);
    for (int i = 0; i < 7; ++i)
    {
        const auto& c = cases[i];
        auto& param = *p.getControlParameter (i);
        EXPECT_EQ (param.getName (100), c.name);
        EXPECT_EQ (param.getParameterIndex(), i) << c.name;
        // The degree sign is two bytes in UTF-8, so the text has to be decoded as such; a plain
        // conversion from char would not give the same label.
        EXPECT_EQ (param.getLabel(), juce::String (juce::CharPointer_UTF8 (c.units))) << c.name;
        EXPECT_NEAR (param.convertFrom0to1 (0.0f), c.lo, 1e-4f) << c.name;
        EXPECT_NEAR (param.convertFrom0to1 (1.0f), c.hi, 1e-4f) << c.name;
        EXPECT_NEAR (param.getPlainValue(), c.value, 1e-4f) << c.name;
        EXPECT_EQ (param.getDefaultValue(), c.defaultPosition) << c.name;
        EXPECT_EQ (param.getParamObject()->integerValues.load(), c.wholeNumbers) << c.name;
    }

    const auto& beat = p.getControlParameter (0)->getParamObject()->beatSet;
    EXPECT_TRUE (beat.available);
    EXPECT_EQ (beat.units, "meas");
    EXPECT_NEAR (beat.fullRange.convertFrom0to1 (0.5f), 0.5f, 1e-5f) << "half a measure at mid travel";

    std::unique_ptr<juce::Component> ui (p.createNativeUI());
    EXPECT_NE (ui, nullptr);
}

TEST_F (WaveGenProcessorTest, OneHertzGivesOneCyclePer44100SamplesAtPeak0708)
{
    WaveGenProcessor p;
    prepare (p);
    const int cycle = 44100;
    // Three cycles plus a spare block. The loop below compares the second cycle with the third, so
    // it reads up to index 3 * cycle - 1.
    const auto out = run (p, 3 * cycle + blockSize);
    EXPECT_NEAR (p.waveGenerator.angleDelta, twoPi / cycle, 1e-9);

    // From the second block on the channel gains and the amplitude stand still.
    float peak = 0.0f;
    int rising = 0;
    for (int k = cycle; k < 3 * cycle; ++k)
    {
        peak = juce::jmax (peak, std::abs (out[0][(size_t)k]));
        // Counts a change from negative to zero or above, which a sine makes once per cycle
        // whatever its starting phase.
        rising += out[0][(size_t)k - 1] < 0.0f && out[0][(size_t)k] >= 0.0f ? 1 : 0;
        EXPECT_FLOAT_EQ (out[1][(size_t)k], out[0][(size_t)k]) << k;
        // Limits the comparison to the second cycle, as k + cycle would otherwise run past the
        // samples that are meant to be compared.
        if (k < 2 * cycle)
        {
            ASSERT_NEAR (out[0][(size_t)(k + cycle)], out[0][(size_t)k], 2e-4f) << k;
        }
    }
    EXPECT_NEAR (peak, 0.708f, 1e-3f);
    EXPECT_EQ (rising, 2) << "two cycles in 88200 samples";
}

TEST_F (WaveGenProcessorTest, AmpScalesAndRampsAcrossTheNextBlock)
{
    WaveGenProcessor p;
    prepare (p);
    // Lets the starting ramps end, so the change of "Amp" below is the one thing still moving the
    // level.
    run (p, 4 * blockSize);
    // After 2048 samples the angle is about 0.3 rad, far enough from a zero crossing for the
    // output to be non-zero.
    const auto before = p.outputBuffer.getSample (0, blockSize - 1);
    ASSERT_NE (before, 0.0f);

    setPlain (p, WaveGenProcessor::ampIndex, 50.0f);
    const auto ramp = run (p, blockSize);
    // lastAmp is where the ramp ended and where the next block starts; 50 % is stored as 0.5.
    EXPECT_NEAR (p.lastAmp, 0.5, 1e-6);
    // The first sample of the ramp is still at full amplitude, the last at half.
    const auto wave = [&] (int k)
    {
        return 0.708f *
               (float)std::sin (p.waveGenerator.angle - (blockSize - 1 - k) * p.waveGenerator.angleDelta);
    };
    EXPECT_NEAR (ramp[0][0], wave (0), 2e-3f);
    EXPECT_NEAR (ramp[0][blockSize - 1], 0.5f * wave (blockSize - 1), 2e-3f);
}

TEST_F (WaveGenProcessorTest, MeasuresFollowTheTempo)
{
    struct Case
    {
        float measures;
        double bpm;
        int numerator;
        double expectedHz;
        const char* name;
    };
    // The rate is bpm / 60 / (beats per bar * measures). 120 gives 2 beats a second, so a bar of 4
    // takes 2 s, or 0.5 Hz; 90 in 3/4 gives 1.5 / 3 = 0.5 Hz as well.
    const Case cases[] = {
        {1.0f, 120.0, 4, 0.5, "one bar at 120 in 4/4"},
        {0.5f, 120.0, 4, 1.0, "half a bar"},
        {1.0f, 90.0, 3, 0.5, "one bar at 90 in 3/4"},
        {1.0f, 0.0, 0, 0.5, "no tempo or signature: 120 in 4/4"},
    };
    for (const auto& c : cases)
    {
        WaveGenProcessor p;
        prepare (p);
        useMeasures (p, c.measures);
        clock.setTransport (c.bpm, c.numerator, 0.0, false);
        // Called directly, so the new tempo takes effect without a block being processed.
        p.calculateAngleDelta();
        // Turns radians per sample back into cycles per second.
        EXPECT_NEAR (p.waveGenerator.angleDelta * rate / twoPi, c.expectedHz, 1e-6) << c.name;
    }
}

TEST_F (WaveGenProcessorTest, EveryNoteSetThroughItsKnobPlaysThatNote)
{
    WaveGenProcessor p;
    prepare (p);
    auto& freq = *p.getControlParameter (WaveGenProcessor::freqIndex);
    // The range becomes note numbers before the quantisation is chosen, so plain values 0 to 88
    // can be used as notes below.
    freq.setQProps (Pitch, juce::NormalisableRange<float> (0.0f, 88.0f), 0, false);
    freq.getParamObject()->setPitchQuant (MusicalScales::semis);
    for (int note = 0; note <= 88; ++note)
    {
        // Goes through the 0 to 1 position as a knob does, so rounding there and back is part of
        // the test. At note 69 the tolerance of 0.00044 Hz is less than 0.00002 of a semitone.
        freq.setValueNotifyingHost (freq.convertTo0to1 ((float)note));
        p.calculateAngleDelta();
        EXPECT_NEAR (p.waveGenerator.angleDelta * rate / twoPi, 440.0 * std::pow (2.0, (note - 69) / 12.0),
                     1e-6 * 440.0)
            << "note " << note << " (stored " << freq.getPlainValue() << ")";
    }
}

TEST_F (WaveGenProcessorTest, StartOfPlaybackMovesThePhaseToTheBarPosition)
{
    // At 120 BPM in 4/4 one measure is 88200 samples; with "Freq" 1 measure the phase a wave
    // started at the bar line has reached is 2 pi x (position in the bar). The move is an
    // advance from the current angle (0.01) of at most 15000 samples.
    struct Case
    {
        bool measures;
        double ppq;
        bool playing;
        int advance;
        const char* name;
    };
    // With a step of 2 pi / 88200, the starting angle 0.01 equals about 140.4 samples. A sixteenth
    // is 0.25 / 4 * 88200 = 5512.5 samples, and 5512.5 - 140.4 leaves 5372 whole samples to
    // advance.
    const Case cases[] = {
        {true, 2.0, true, 15000, "two beats into the bar: half a cycle away, limited to 15000"},
        {true, 0.25, true, 5372, "a sixteenth into the bar: 5512.5 samples less the angle's 0.01"},
        {true, 4.25, true, 5372, "the same place in the next bar"},
        {true, 2.0, false, 0, "not playing"},
        {false, 2.0, true, 0, "Hz mode never jumps"},
    };
    for (const auto& c : cases)
    {
        // A new processor per case has not been playing yet, so its first block is where playback
        // starts.
        WaveGenProcessor p;
        prepare (p);
        if (c.measures)
            useMeasures (p, 1.0f);
        clock.setTransport (120.0, 4, c.ppq, c.playing);

        // Read before the block, since the run moves the angle by the jump and by the block
        // itself.
        const double start = p.waveGenerator.angle;
        run (p, blockSize);
        const double delta = p.waveGenerator.angleDelta;
        // The jump comes on top of the normal advance of one block, and the sum wraps at a full
        // turn.
        const double expected = std::fmod (start + (c.advance + blockSize) * delta, twoPi);
        EXPECT_NEAR (p.waveGenerator.angle, expected, 1e-6) << c.name;
        EXPECT_EQ (p.wasPlaying, c.playing) << c.name;

        if (c.measures && c.ppq == 0.25)
        {
            // One step of tolerance is needed because the jump is a whole number of samples and
            // can stop up to one sample short of the bar position.
            const double target = std::fmod (0.25 / 4.0 * 88200.0 * delta, twoPi);
            EXPECT_NEAR (start + c.advance * delta, target, delta) << c.name << ": reaches the bar position";
        }
    }
}

TEST_F (WaveGenProcessorTest, ParameterChangesDriveTheWaveGenerator)
{
    WaveGenProcessor p;
    prepare (p);
    auto& wg = p.waveGenerator;
    struct Case
    {
        int index;
        float value;
        std::function<double()> field;
        double expected;
        const char* name;
    };
    // The cases run on one processor and build on each other: "Tone" is still at 12 when "Pitch
    // Offset" is set, so the ratio of the two has to stay at 2 to the power 12 / 12 = 2.
    const Case cases[] = {
        {WaveGenProcessor::warpIndex, 50.0f, [&] { return wg.skew; }, 0.5, "Warp"},
        {WaveGenProcessor::phaseIndex, 90.0f, [&] { return (double)wg.phaseAngleTarget; },
         juce::MathConstants<double>::halfPi, "Phase"},
        {WaveGenProcessor::depthIndex, 128.0f, [&] { return wg.blepOvertoneDepth; }, 128.0, "Depth"},
        {WaveGenProcessor::toneIndex, 12.0f, [&] { return wg.angleDelta / wg.masterDelta; }, 2.0,
         "Tone 12: twice the master"},
        {WaveGenProcessor::pitchOffsetIndex, 12.0f, [&] { return wg.toneRatio / wg.masterPitchOffset; }, 2.0,
         "Pitch Offset keeps the tone"},
    };
    for (const auto& c : cases)
    {
        setPlain (p, c.index, c.value);
        EXPECT_NEAR (c.field(), c.expected, 1e-6) << c.name;
    }
    // 50 ms at 44100 are 2205 samples. No block has run since "Phase" was set, so none of the ramp
    // has been used up.
    EXPECT_EQ (wg.rampRemaining, 2205) << "the phase moves over 50 ms";
}

TEST_F (WaveGenProcessorTest, MonoAndShortBlocksAreSafe)
{
    WaveGenProcessor p;
    prepare (p);
    for (int size : {1, 2, 3, 7, 512})
        for (int channels : {1, 2})
        {
            // Four blocks of each size on the same processor, so the angle and any ramps carry
            // over from one size and channel count to the next.
            const auto out = run (p, 4 * size, size, channels);
            for (float v : out[0])
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f) << size << " x " << channels;
        }
}

TEST_F (WaveGenProcessorTest, SceneChildHoldsTheWaveGenerator)
{
    WaveGenProcessor p;
    // Something other than sine, so that the load below has a visible effect.
    p.waveGenerator.setWaveType (WaveGenerator::square);
    juce::ValueTree empty ("scene");
    // Without a saved child the load adds one to the tree it was given and puts the wave back to
    // sine.
    p.loadScene (empty);
    EXPECT_TRUE (empty.getChildWithName ("WaveGenProcessor").isValid()) << "added when missing";
    EXPECT_EQ (p.waveGenerator.waveType, WaveGenerator::sine);

    p.waveGenerator.setWaveType (WaveGenerator::triangle);
    juce::ValueTree saved ("scene");
    p.saveScene (saved);
    // A second processor, whose triangle can come from nowhere but the saved tree.
    WaveGenProcessor q;
    q.loadScene (saved);
    EXPECT_EQ (q.waveGenerator.waveType, WaveGenerator::triangle);
}

TEST_F (WaveGenProcessorTest, StateRoundTripRestoresParametersAndWave)
{
    struct Case
    {
        int index;
        float value;
        const char* name;
    };
    // Each value differs from the parameter's starting value, so one that was not restored fails.
    // "Phase" and "Pitch Offset" hold whole numbers and are given such values.
    const Case cases[] = {
        {WaveGenProcessor::freqIndex, 2.5f, "Freq"},
        {WaveGenProcessor::ampIndex, 40.0f, "Amp"},
        {WaveGenProcessor::warpIndex, -30.0f, "Warp"},
        {WaveGenProcessor::phaseIndex, 45.0f, "Phase"},
        {WaveGenProcessor::pitchOffsetIndex, -7.0f, "Pitch Offset"},
    };
    WaveGenProcessor p;
    for (const auto& c : cases)
        setPlain (p, c.index, c.value);
    p.waveGenerator.setWaveType (WaveGenerator::triangle);

    const auto q = roundTrip (p);
    ASSERT_NE (q, nullptr) << "the background load did not end";
    for (const auto& c : cases)
        EXPECT_NEAR (plain (*q, c.index), c.value, 1e-3f) << c.name;
    // The wave type is no parameter, so it has to travel in the state separately and is checked by
    // itself.
    EXPECT_EQ (q->waveGenerator.waveType, WaveGenerator::triangle);

    // The same state through a ".fx" file, saved and selected as the program does.
    const auto folder = presetDir.getChildFile (p.getName());
    // Removes presets left by an earlier run that stopped at a failed ASSERT before reaching the
    // deletion at the end.
    folder.deleteRecursively();
    // The name has to be set before saving, because the preset is looked up by it below.
    p.metaTree.setProperty ("name", "Slow Swing", nullptr);
    ASSERT_TRUE (p.saveCurrentPreset());
    WaveGenProcessor r;
    ASSERT_TRUE (r.setCurrentProgramByName ("Slow Swing", false));
    // Selecting a program by name starts a load that may still be running when the call returns;
    // reading the parameters earlier could show the old values.
    ASSERT_TRUE (waitForLoad (r));
    for (const auto& c : cases)
        EXPECT_NEAR (plain (r, c.index), c.value, 1e-3f) << c.name << " through the preset file";
    EXPECT_EQ (r.waveGenerator.waveType, WaveGenerator::triangle);
    folder.deleteRecursively();
}
