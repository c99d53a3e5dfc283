/*
 * Checks a clip reader that takes a separate speed for each output sample, and a background
 * renderer that changes tempo and pitch offline. The reader tests set the read position and filter
 * switch directly, call getBlock, and compare the output with a ramp whose values encode
 * positions, a sine, or a per-sample reference. The fixture supplies a running tempo of 120, which
 * the shifter needs before it follows its controls. The render tests wait on the message loop for
 * the change message before they take the result, except one that calls run directly and compares
 * with the stretching engine.
 */
#include "sampler/bpmShifter.h"
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "support/PerSampleResampler.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double deviceRate = 44100.0;

// JUCE delivers change messages on the message thread, so the count moves while a test runs the
// message loop, and a plain int is enough.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** source[i] = 0.5 + 0.001 i on both channels: positions read back as values. */
juce::AudioBuffer<float> ramp (int length)
{
    // The 0.5 sets position 0 apart from silence. In a ramp of 100, the last sample holds 0.599.
    juce::AudioBuffer<float> b (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, 0.5f + 0.001f * (float)i);
    return b;
}

/** The ramp's value at a fractional position; silence outside 0 .. length - 1. */
float rampAt (double x, int length)
{
    const auto at = [length] (int i) { return i >= 0 && i < length ? 0.5f + 0.001f * (float)i : 0.0f; };
    // Floor, not truncation, so positions below 0 work: -0.25 gives i = -1 and f = 0.75, a mix of
    // silence and the first sample, 0.375.
    const int i = (int)std::floor (x);
    const auto f = (float)(x - i);
    return at (i) * (1.0f - f) + at (i + 1) * f;
}

// The constructor sets a tempo of 120 before the test body makes a shifter. TempoAndPitchChanges
// later sets it to 0 to show that the controls then have no effect.
struct BPMShifterTest : ::testing::Test
{
    BPMShifterTest() { clock.setTransport (120.0, 4, 0.0, false); }

    gltest::SharedClock clock{deviceRate};
};
} // namespace

TEST_F (BPMShifterTest, GetBlockReadsFromTheReadPositionInBothDirections)
{
    struct Case
    {
        float readPosition;
        std::vector<float> speeds;
        std::vector<double> positions;
        const char* name;
    };
    // A speed moves the position for the next sample, not its own. In "turning round" the reads
    // are 10.5, then +1 to 11.5, -1 to 10.5 and -1 to 9.5; the last speed would count for a fifth
    // sample.
    const Case cases[] = {
        {10.25f, {1, 1, 1, 1}, {10.25, 11.25, 12.25, 13.25}, "forwards"},
        {10.25f, {-1, -1, -1, -1}, {10.25, 9.25, 8.25, 7.25}, "backwards from a fraction"},
        {10.0f, {-1, -1, -1, -1}, {10, 9, 8, 7}, "backwards from a whole sample"},
        {10.5f, {1, -1, -1, 1}, {10.5, 11.5, 10.5, 9.5}, "turning round"},
        {-2.25f, {1, 1, 1, 1}, {-2.25, -1.25, -0.25, 0.75}, "before the start"},
        {98.5f, {1, 1, 1, 1}, {98.5, 99.5, 100.5, 101.5}, "past the end"},
        {1.5f, {-1, -1, -1, -1}, {1.5, 0.5, -0.5, -1.5}, "backwards below 0"},
        {50.0f, {0.5f, 0.5f, 0.5f, 0.5f}, {50, 50.5, 51, 51.5}, "half speed"},
    };
    for (const auto& c : cases)
    {
        auto source = ramp (100);
        BPMShifter shifter;
        // With the filters off the output is plain linear interpolation, which rampAt can predict.
        shifter.resampler.filtersOn = false;
        shifter.setInputBuffer (&source);
        // Set after setInputBuffer, which puts the read position back to 0.
        shifter.readPosition = c.readPosition;

        juce::AudioBuffer<float> out (2, (int)c.speeds.size());
        out.clear();
        juce::Array<float> speeds (c.speeds.data(), (int)c.speeds.size());
        shifter.getBlock (speeds, out, 0);
        for (size_t j = 0; j < c.positions.size(); ++j)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (out.getSample (ch, (int)j), rampAt (c.positions[j], 100), 1e-6)
                    << c.name << ", sample " << j << ", channel " << ch;
        EXPECT_EQ (shifter.readPosition, c.readPosition) << c.name << ": getBlock does not move";
    }
}

TEST_F (BPMShifterTest, GetBlockMatchesThePerSampleRead)
{
    struct Case
    {
        std::function<float (int)> speedAt;
        bool filtersOn;
        const char* name;
    };
    // One full swing between +2 and -2 every 512 samples, which is one block, so the position
    // comes back to nearly where the block began.
    const auto scratch = [] (int i)
    { return 2.0f * (float)std::sin (juce::MathConstants<double>::twoPi * i / 512.0); };
    const Case cases[] = {
        {[] (int) { return 1.25f; }, false, "constant speed"},
        {[] (int) { return 0.8f; }, true, "constant speed, filtered"},
        {[] (int i) { return 0.5f + (float)i / 1024.0f; }, false, "ramp"},
        {[] (int i) { return 2.5f - (float)i / 1024.0f; }, true, "ramp, filtered"},
        {scratch, false, "scratch"},
        {scratch, true, "scratch, filtered"},
    };
    constexpr int block = 512, blocks = 4;
    // Reading starts in the middle, at about 20000. The furthest case, the ramp averaging a speed
    // of 1.5, covers about 3071 samples in four blocks, so no case reaches an end of the clip.
    const auto source = gltest::makeSine (2, 40000, 2900.0, deviceRate, 0.6f);
    for (const auto& c : cases)
    {
        BPMShifter shifter;
        shifter.prepareToPlay (deviceRate, block);
        auto input = source;
        shifter.setInputBuffer (&input);
        shifter.resampler.filtersOn = c.filtersOn;
        // The shifter and the reference both live through all four blocks, so interpolation
        // history and filter state carried over a block boundary are compared too.
        LiveResampler reference;
        reference.prepareToPlay ((int)deviceRate);
        reference.filtersOn = c.filtersOn;

        float position = 20000.375f;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> speeds (block);
            double advance = 0.0;
            // Stores the speed and adds it to the block's total in one step. The total is kept in
            // double to hold rounding down.
            for (int i = 0; i < block; ++i)
                advance += speeds[(size_t)i] = c.speedAt (b * block + i);
            juce::AudioBuffer<float> out (2, block), expected (2, block);
            out.clear();
            expected.clear();
            // getBlock leaves the position alone, so the test moves it itself. Near 20000 a float
            // resolves 1/512 of a sample, and handing both readers the same rounded start keeps
            // that rounding out of the comparison.
            shifter.readPosition = position;
            shifter.getBlock (speeds.data(), block, out, 0);
            gltest::readPerSample (reference, source, expected, speeds.data(), block, position);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < block; ++j)
                    ASSERT_NEAR (out.getSample (ch, j), expected.getSample (ch, j), 1e-6)
                        << c.name << ", block " << b << ", channel " << ch << ", sample " << j;
            position = (float)(position + advance);
        }
    }
}

TEST_F (BPMShifterTest, StillSpeedsAddNothing)
{
    auto source = ramp (100);
    BPMShifter shifter;
    shifter.setInputBuffer (&source);
    // The ramp is 0.5205 here, so a reader that kept sounding at speed 0 would leave a steady
    // offset in the output.
    shifter.readPosition = 20.5f;
    juce::AudioBuffer<float> out (2, 8);
    out.clear();
    juce::Array<float> speeds;
    speeds.insertMultiple (0, 0.0f, 8);
    shifter.getBlock (speeds, out, 0);
    EXPECT_EQ (gltest::maxAbs (out), 0.0f);
}

TEST_F (BPMShifterTest, SpeedsBeyondTheWindowAreReadInRuns)
{
    constexpr int length = 100000;
    auto source = ramp (length);
    // The sine replaces the ramp, which would climb to about 100 over this length, where float
    // steps come close to the 1e-5 tolerance.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            source.setSample (c, i, (float)std::sin (0.001 * i));
    BPMShifter shifter;
    // The 4096 samples of this window hold five steps of 700, while the 64 speeds below span
    // 44,100 samples. The block therefore has to be read in several pieces that join without an
    // error.
    shifter.prepareToPlay (deviceRate, 16); // window for 16 x 256 samples
    shifter.resampler.filtersOn = false;
    shifter.setInputBuffer (&source);
    shifter.readPosition = 3.5f;

    constexpr int n = 64;
    juce::AudioBuffer<float> out (2, n);
    out.clear();
    juce::Array<float> speeds;
    speeds.insertMultiple (0, 700.0f, n);
    shifter.getBlock (speeds, out, 0);
    // The first sample after a reset builds the history; the rest are exact.
    for (int j = 1; j < n; ++j)
    {
        const double x = 3.5 + 700.0 * j;
        // Every position ends in .5, so the expected value is the mean of its two neighbours:
        // sample 1 is read at 703.5, between 703 and 704.
        const double expected = 0.5 * (std::sin (0.001 * std::floor (x)) + std::sin (0.001 * std::ceil (x)));
        ASSERT_NEAR (out.getSample (0, j), expected, 1e-5) << "sample " << j;
    }
}

TEST_F (BPMShifterTest, BlockAndQueueAllocateNothing)
{
    auto source = ramp (50000);
    BPMShifter shifter;
    shifter.prepareToPlay (deviceRate, 512);
    shifter.setInputBuffer (&source);
    shifter.readPosition = 20000.0f;
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    juce::Array<float> speeds;
    // The speeds run from -40 to 40. The position first falls by about 5130 samples and then
    // returns, so starting at 20000 it stays inside the clip.
    for (int i = 0; i < 512; ++i)
        speeds.add (-40.0f + 80.0f * (float)i / 511.0f);

    // Created after the buffers, the speeds and prepareToPlay, which may allocate. It covers
    // everything from here to the end of the test.
    gltest::AllocationGuard guard;
    shifter.getBlock (speeds, out, 0);
    // Fills the queue to its exact capacity, so the next point is the first that must be refused.
    // Point 3 has position 3 x 10 = 30 and offset 3, which is read back below.
    for (int i = 0; i < BPMShifter::playPointCapacity; ++i)
        EXPECT_TRUE (shifter.addPlayPoint (i * 10.0, i, 1.0f));
    EXPECT_FALSE (shifter.addPlayPoint (1.0, 1.0, 1.0f)) << "a full queue drops the point";
    EXPECT_EQ (shifter.getNumPlayPoints(), BPMShifter::playPointCapacity);
    EXPECT_EQ (shifter.getPlayPoint (3).position, 30.0f);
    EXPECT_EQ (shifter.getPlayPoint (3).offset, 3.0f);
    shifter.clearPlayPoints();
    EXPECT_EQ (shifter.getNumPlayPoints(), 0);
}

TEST_F (BPMShifterTest, JumpsFadeTheOldMaterialAndResetTheReader)
{
    auto source = ramp (10000);
    BPMShifter shifter;
    shifter.prepareToPlay (deviceRate, 512);
    shifter.setInputBuffer (&source);
    shifter.readPosition = 100.0f;
    // A marker value: it survives if the reader is left alone and turns to 0 if the reader is
    // reset.
    shifter.resampler.history[0][1] = 0.25f;

    shifter.resetToPosition (100.0, 0.0, 1.0f);
    EXPECT_EQ (shifter.resampler.history[0][1], 0.25f) << "a jump to the current position does nothing";
    EXPECT_EQ (gltest::maxAbs (shifter.crossfader.ring), 0.0f);

    // The ramp is about 0.6 around the old position 100, so a ring peak above 0.5 shows old
    // material entering the fade near its full level.
    shifter.resetToPosition (5000.0, 0.0, 1.0f);
    EXPECT_EQ (shifter.readPosition, 5000.0f);
    EXPECT_EQ (shifter.recordedEnd, 5000.0f);
    EXPECT_EQ (shifter.resampler.history[0][1], 0.0f);
    EXPECT_GT (gltest::maxAbs (shifter.crossfader.ring), 0.5f) << "the old material fades out";
}

TEST_F (BPMShifterTest, TempoAndPitchChanges)
{
    BPMShifter shifter;
    EXPECT_EQ (shifter.getEffectiveTempo(), 1.0);
    EXPECT_EQ (shifter.getEffectiveRate(), 1.0);

    gltest::setPlain (shifter.tempoParam, 2.0f);
    EXPECT_NEAR (shifter.getEffectiveTempo(), 2.0, 1e-6);
    // Off by 0.000004, which is inside the 0.00001 band, so the effective tempo snaps to 1.
    shifter.tempoParam.getParamObject()->storeValue (1.000004f);
    EXPECT_EQ (shifter.getEffectiveTempo(), 1.0) << "within 0.00001 of 1 is exactly 1";

    // An out-of-range value leaves the previous effective tempo, 1, in place; a clamped one would
    // give 8 here and 0.0125 for the low case.
    shifter.tempoParam.getParamObject()->storeValue (9.0f);
    EXPECT_EQ (shifter.getEffectiveTempo(), 1.0) << "above 8 is ignored";
    shifter.tempoParam.getParamObject()->storeValue (0.01f);
    EXPECT_EQ (shifter.getEffectiveTempo(), 1.0) << "below 0.0125 is ignored";

    // Twelve semitones double the rate, and the tempo is divided by it: 1.5 / 2 = 0.75. The
    // product stays at the requested 1.5.
    shifter.tempoParam.getParamObject()->storeValue (1.5f);
    shifter.pitchParam.getParamObject()->storeValue (12.0f);
    EXPECT_NEAR (shifter.getEffectiveRate(), 2.0, 1e-9);
    EXPECT_NEAR (shifter.getEffectiveTempo(), 0.75, 1e-9);
    EXPECT_NEAR (shifter.getEffectiveTempo() * shifter.getEffectiveRate(), 1.5, 1e-9)
        << "the per-block advance stays the same";

    // With a master tempo of 0 the last pair, 0.75 and 2, is kept. Had the new values been taken,
    // the results would be 3 and 1.
    clock.setTransport (0.0, 4, 0.0, false);
    shifter.tempoParam.getParamObject()->storeValue (3.0f);
    shifter.pitchParam.getParamObject()->storeValue (0.0f);
    EXPECT_NEAR (shifter.getEffectiveRate(), 2.0, 1e-9) << "no changes without a master tempo";
    EXPECT_NEAR (shifter.getEffectiveTempo(), 0.75, 1e-9);
}

TEST_F (BPMShifterTest, NewInputReturnsTheControlsToNeutral)
{
    auto source = ramp (100);
    BPMShifter shifter;
    // All controls and the position start away from neutral, so a setInputBuffer that reset
    // nothing would fail the checks below.
    gltest::setPlain (shifter.freqParam, 2.0f);
    gltest::setPlain (shifter.tempoParam, 2.0f);
    gltest::setPlain (shifter.pitchParam, 5.0f);
    shifter.readPosition = 42.0f;

    shifter.setInputBuffer (&source);
    // The shifter keeps the caller's address rather than a copy of the audio, so the buffer has to
    // stay alive while the shifter uses it.
    EXPECT_EQ (shifter.input.load(), &source);
    EXPECT_EQ (shifter.freqParam.getPlainValue(), 1.0f);
    EXPECT_EQ (shifter.tempoParam.getPlainValue(), 1.0f);
    EXPECT_EQ (shifter.pitchParam.getPlainValue(), 0.0f);
    EXPECT_EQ (shifter.readPosition, 0.0f);
    EXPECT_EQ (shifter.getEffectiveTempo(), 1.0);
    EXPECT_EQ (shifter.getEffectiveRate(), 1.0);
}

TEST_F (BPMShifterTest, ParametersAndTheirRanges)
{
    BPMShifter shifter;
    struct Case
    {
        MidiParam* param;
        const char* displayName;
        float start, end, value;
        const char* units;
    };
    const Case cases[] = {
        {&shifter.loopingParam, "looping", 0, 1, 0, ""},
        {&shifter.freqParam, "Freq", -64, 64, 1, ""},
        {&shifter.syncedLengthParam, "syncedLength_Measures", 0.125f, 32, 1, ""},
        {&shifter.tempoParam, "Tempo", 0.125f, 8, 1, ""},
        {&shifter.pitchParam, "Pitch", -12, 12, 0, "semis"},
        {&shifter.keyParam, "Key", -24, 24, 0, "semis"},
        {&shifter.speedParam, "Speed", -24, 24, 0, "semis"},
        {&shifter.syncLockParam, "sync lock", 0, 1, 0, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.param->getName (100), juce::String (c.displayName)) << c.displayName;
        EXPECT_EQ (c.param->getNormalisableRange().start, c.start) << c.displayName;
        EXPECT_EQ (c.param->getNormalisableRange().end, c.end) << c.displayName;
        EXPECT_EQ (c.param->getPlainValue(), c.value) << c.displayName;
        // Parameters without units skip the semitone checks.
        if (*c.units != 0)
        {
            EXPECT_EQ (c.param->getParamObject()->pitchIndex.load(), (int)MusicalScales::semis)
                << c.displayName;
            EXPECT_EQ (c.param->getLabel(), juce::String (c.units)) << c.displayName;
        }
    }
    // A skew below 1 gives more of the control's travel to low values. With JUCE's plain skew
    // curve the midpoint of 0.125 to 8 is about 1.52 instead of 4.06.
    EXPECT_NEAR (shifter.tempoParam.getNormalisableRange().skew, 0.4f, 1e-6f);
}

//==============================================================================
TEST_F (BPMShifterTest, OfflineRenderKeepsPitchAtANewTempo)
{
    struct Case
    {
        float tempo;
        float semitones;
        int expectedLength;
        double expectedFreq;
        const char* name;
    };
    // The length is 44100 / tempo whatever the pitch, and the frequency is 440 x 2^(semitones /
    // 12) whatever the tempo.
    const Case cases[] = {
        {2.0f, 0.0f, 22050, 440.0, "tempo 2"},
        {0.5f, 0.0f, 88200, 440.0, "tempo 0.5"},
        {1.0f, 12.0f, 44100, 880.0, "+12 semitones"},
        {1.0f, -12.0f, 44100, 220.0, "-12 semitones"},
    };
    for (const auto& c : cases)
    {
        const auto tone = gltest::makeSine (2, 44100, 440.0, deviceRate, 0.5f);
        ShiftRenderer renderer;
        ChangeCounter counter;
        // Added before the render starts, so its message cannot be missed.
        renderer.addChangeListener (&counter);
        ASSERT_TRUE (renderer.startRender (tone, c.tempo, c.semitones)) << c.name;
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return counter.count > 0; }, 20000)) << c.name;
        // Both fields are back at -1 once the render has finished.
        EXPECT_EQ (renderer.tempo.load(), -1.0f) << c.name;
        EXPECT_EQ (renderer.pitch.load(), -1.0f) << c.name;

        auto result = renderer.takeResult();
        ASSERT_NE (result, nullptr) << c.name;
        EXPECT_EQ (result->getNumChannels(), 2) << c.name;
        EXPECT_EQ (result->getNumSamples(), c.expectedLength) << c.name;
        // Skips the first 4096 frames, where the engine is still settling. The analysed part ends
        // at frame 20480, inside even the shortest result of 22050.
        EXPECT_NEAR (gltest::peakFrequency (result->getReadPointer (0) + 4096, 16384, deviceRate),
                     c.expectedFreq, 2.0)
            << c.name;
        EXPECT_EQ (renderer.takeResult(), nullptr) << c.name << ": handed over once";
        // The counter is destroyed before the renderer, because it was declared later, so it must
        // be taken off the listener list first.
        renderer.removeChangeListener (&counter);
    }
}

TEST_F (BPMShifterTest, RenderEqualsTheEngineFedWholeBeforeAnyOutputIsTaken)
{
    struct Case
    {
        float tempo;
        float semitones;
        const char* name;
    };
    const Case cases[] = {{1.25f, 3.0f, "faster, higher"}, {0.8f, -2.0f, "slower, lower"}};
    constexpr int frames = 20 * 44100;
    auto clip = gltest::makeSine (2, frames, 330.0, deviceRate, 0.4f);
    // The second tone goes to channel 1 alone, so swapped or merged channels would show up in the
    // comparison.
    for (int i = 0; i < frames; ++i)
        clip.addSample (1, i, 0.2f * (float)std::sin (0.0371 * i));

    for (const auto& c : cases)
    {
        // The engine fed all its input first, its output taken in one piece at the end.
        soundtouch::SoundTouch engine;
        engine.setSampleRate ((juce::uint32)deviceRate);
        engine.setChannels (2);
        engine.setTempo (c.tempo);
        // The engine takes a frequency ratio, not semitones: +3 becomes 2^(3/12), about 1.189.
        engine.setPitch (std::exp (0.69314718056 * c.semitones / 12.0));
        std::vector<float> interleaved ((size_t)frames * 2);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t)(2 * i + ch)] = clip.getSample (ch, i);
        // The float tempo decides the rounding. 0.8f lies slightly above 0.8, so 882000 / 0.8f is
        // just under 1102500 and the length is 1102499. Dividing by a double 0.8 would give
        // another count.
        const auto expectedFrames = (int)std::floor ((double)frames / c.tempo);
        int fed = 0;
        while ((int)engine.numSamples() < expectedFrames)
        {
            const int n = juce::jmin (1024, frames - fed);
            // SoundTouch counts frames, not single floats, hence the factor 2 in the pointer. 861
            // full pieces hold 881,664 frames, which leaves a last piece of 336, and flush then
            // pushes out what the engine still holds back.
            if (fed + 1024 < frames)
                engine.putSamples (interleaved.data() + 2 * fed, 1024);
            else
            {
                engine.putSamples (interleaved.data() + 2 * fed, (juce::uint32)n);
                engine.flush();
                break;
            }
            fed += n;
        }
        // Filled with zeros, so if the engine delivers fewer frames than asked for, the rest
        // compares as silence.
        std::vector<float> expected ((size_t)expectedFrames * 2, 0.0f);
        engine.receiveSamples (expected.data(), (juce::uint32)expectedFrames);

        ShiftRenderer renderer;
        // Sets the renderer's fields by hand and calls run on the test's own thread, so neither a
        // background thread nor the message loop is involved. The fields have to be filled before
        // run, which empties source.
        renderer.source.makeCopyOf (clip);
        renderer.tempo = c.tempo;
        renderer.pitch = c.semitones;
        renderer.run();
        auto result = renderer.takeResult();
        ASSERT_NE (result, nullptr) << c.name;
        ASSERT_EQ (result->getNumSamples(), expectedFrames) << c.name;
        EXPECT_EQ (renderer.source.getNumSamples(), 0) << c.name << ": the source copy is released";

        double difference = 0.0, energy = 0.0, expectedEnergy = 0.0;
        for (int i = 0; i < expectedFrames; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double e = expected[(size_t)(2 * i + ch)], r = result->getSample (ch, i);
                difference = juce::jmax (difference, std::abs (r - e));
                energy += r * r;
                expectedEnergy += e * e;
            }
        EXPECT_LE (difference, 1e-6) << c.name;
        // The energy sums both channels but is divided by frames, so this is the level of the two
        // channels together.
        EXPECT_NEAR (std::sqrt (energy / expectedFrames), std::sqrt (expectedEnergy / expectedFrames), 1e-6)
            << c.name << ": RMS";
        // Two silent buffers would pass the checks above. The clip carries about 0.18 per frame,
        // well over the 0.01 asked for.
        EXPECT_GT (expectedEnergy, 0.01 * expectedFrames) << c.name << ": the render is not silent";
    }
}

TEST_F (BPMShifterTest, RenderFromTheShifterAddsSpeedAndPitch)
{
    auto tone = gltest::makeSine (2, 44100, 440.0, deviceRate, 0.5f);
    BPMShifter shifter;
    shifter.setInputBuffer (&tone);
    // Set after setInputBuffer, which would put the pitch back to 0. Speed +3 and pitch -1 add up
    // to +2 semitones, about 493.9 Hz, and with the tempo at 1 the length stays 44100.
    gltest::setPlain (shifter.speedParam, 3.0f);
    gltest::setPlain (shifter.pitchParam, -1.0f);

    ShiftRenderer renderer;
    ChangeCounter counter;
    renderer.addChangeListener (&counter);
    ASSERT_TRUE (renderer.startRender (shifter));
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return counter.count > 0; }, 20000));
    auto result = renderer.takeResult();
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (result->getNumSamples(), 44100);
    EXPECT_NEAR (gltest::peakFrequency (result->getReadPointer (1) + 4096, 16384, deviceRate),
                 440.0 * std::pow (2.0, 2.0 / 12.0), 2.0);
    renderer.removeChangeListener (&counter);
}

TEST_F (BPMShifterTest, ANewRenderReplacesAnUntakenOne)
{
    const auto tone = gltest::makeSine (2, 20000, 440.0, deviceRate, 0.5f);
    ShiftRenderer renderer;
    ChangeCounter counter;
    renderer.addChangeListener (&counter);
    ASSERT_TRUE (renderer.startRender (tone, 2.0f, 0.0f));
    // Waits for the message and also for the thread to end, so the next startRender does not meet
    // a thread that is still running.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return counter.count == 1 && !renderer.isThreadRunning(); }, 20000));
    ASSERT_TRUE (renderer.startRender (tone, 4.0f, 0.0f));
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return counter.count == 2 && !renderer.isThreadRunning(); }, 20000));
    auto result = renderer.takeResult();
    ASSERT_NE (result, nullptr);
    // The first render would have 20000 / 2 = 10000 frames and the second has 20000 / 4 = 5000, so
    // the length tells which one was kept.
    EXPECT_EQ (result->getNumSamples(), 5000) << "only the newest render is kept";
    EXPECT_FALSE (renderer.startRender (tone, 0.0f, 0.0f)) << "a tempo of 0 is refused";
    renderer.removeChangeListener (&counter);
}
