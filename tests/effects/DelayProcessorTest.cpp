/*
 * Tests a two-line delay effect by running audio through it and measuring the echoes, or by
 * writing a line's state directly and reading its ring buffer back. Musical times are fractions of
 * a bar, turned into samples from the tempo and metre when a block is processed. The fixture
 * replaces the processor's wall clock with a variable that stands still unless a test moves it,
 * because a long gap between blocks empties the lines. Where a case depends on ring contents or
 * gains, a new delay is built so that nothing carries over.
 */
#include <gtest/gtest.h>

#include "effects/DelayProcessor.h"
#include "support/ProcessorHarness.h"

#include <cmath>

using namespace gltest;

namespace
{
/** The wall clock the tests move by hand. */
juce::int64 fakeNow = 0;
juce::int64 fakeClock() noexcept
{
    return fakeNow;
}

using D = DelayProcessor;
constexpr int samplesPerBar = 88200; // 120 BPM in 4/4 at 44.1 kHz

class DelayTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        delay = makeDelay();
    }

    /** A prepared delay on the frozen test clock. */
    std::unique_ptr<D> makeDelay()
    {
        auto d = std::make_unique<D>();
        d->clock = &fakeClock;
        // The last block time starts at the current fake time so that the first block sees no gap.
        // Otherwise a fakeNow already moved on by another test could look like a pause and empty
        // the lines.
        d->lastBlockTimeMs = fakeNow;
        prepare (*d);
        return d;
    }

    // Addresses a parameter by line and by position k within the line, with x in plain units such
    // as dB or percent. The two lines are nine indices apart: Gain 1 has index 3 and Gain 2 index
    // 12.
    static void setLine (D& d, int line, int k, float x) { setPlain (d, D::lineParameter (line, k), x); }

    std::unique_ptr<D> delay;
};

/** A 3 kHz burst of burstLength samples at 0.5 from sample 0 on every channel, then silence. */
juce::AudioBuffer<float> burst (int channels, int length, int burstLength = 4096)
{
    auto b = makeSine (channels, length, 3000.0, rate, 0.5f);
    for (int c = 0; c < channels; ++c)
        b.clear (c, burstLength, length - burstLength);
    return b;
}

/** Index of the first sample from start on above half the largest magnitude in the window
    start .. start + window of channel 0, and that magnitude. */
std::pair<int, float> onsetIn (const juce::AudioBuffer<float>& b, int start, int window)
{
    // Tying the threshold to the peak makes the onset fall at the same point of a loud and a quiet
    // echo, so their spacing can be compared. firstNonZero counts from the window's start, hence
    // start is added back.
    const auto* data = b.getReadPointer (0) + start;
    float peak = 0.0f;
    for (int i = 0; i < window; ++i)
        peak = juce::jmax (peak, std::abs (data[i]));
    return {start + firstNonZero (data, window, 0.5f * peak), peak};
}
} // namespace

TEST_F (DelayTest, Parameters)
{
    EXPECT_EQ (delay->getName(), "Delay");
    EXPECT_EQ (delay->pluginType, delayType);
    EXPECT_DOUBLE_EQ (delay->getTailLengthSeconds(), 10.0);
    EXPECT_FALSE (delay->autoLoadDefaultProgram);
    EXPECT_FLOAT_EQ (delay->mixParam.getValue(), 1.0f);
    ASSERT_EQ (delay->getNumParams(), 21);

    // 74/80 is the place of -6 dB in the range of -80 to 0 dB: (-6 + 80) / 80. A new delay starts
    // at -10 dB instead, so the table checks value and default apart.
    const float gainDefault = std::pow (74.0f / 80.0f, ParameterSpec::skewForCentre (-80.0f, 0.0f, -12.0f));
    struct Case
    {
        int index;
        const char* name;
        float value; // NaN: the filter's own, not checked
        const char* units;
        float defaultPosition; // negative: not checked
    };
    const Case cases[] = {{D::wetIndex, "Wet", 0.0f, "dB", 0.7f},
                          {D::dryIndex, "Dry", 0.0f, "dB", 1.0f},
                          {3, "Gain 1", -10.0f, "dB", gainDefault},
                          {4, "Feedback 1", 0.5f, "%", 0.0f},
                          {5, "Time 1", 0.5f, "meas", 0.25f},
                          {6, "Offset 1", 0.0f, "meas", 0.0f},
                          {7, "Pan 1", 0.0f, "%", 0.5f},
                          {8, "Sweep 1", 3000.0f, "Hz", -1.0f},
                          {9, "Res 1", 0.5f, "", -1.0f},
                          {10, "LFO F 1", NAN, "meas", -1.0f},
                          {12, "Gain 2", -10.0f, "dB", gainDefault},
                          {14, "Time 2", 0.25f, "meas", 0.25f},
                          {17, "Sweep 2", 18000.0f, "Hz", -1.0f},
                          {20, "LFO Amt 2", NAN, "%", -1.0f}};
    for (const auto& c : cases)
    {
        auto* p = delay->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        if (!std::isnan (c.value))
        {
            EXPECT_NEAR (p->getPlainValue(), c.value, 1e-3f * juce::jmax (1.0f, std::abs (c.value)))
                << c.name;
        }
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
        if (c.defaultPosition >= 0.0f)
        {
            EXPECT_NEAR (p->getDefaultValue(), c.defaultPosition, 1e-4f) << c.name;
        }
    }
    auto* res2 = delay->getControlParameter (D::lineParameter (1, D::resParameter));
    EXPECT_NEAR (res2->convertTo0to1 (res2->getPlainValue()), 0.2f, 1e-4f);
    // The links share the line filters' values.
    EXPECT_FLOAT_EQ (
        delay->delayLines[0]->filter.getControlParameter (AutoFilterProcessor::freqIndex)->getPlainValue(),
        3000.0f);
}

TEST_F (DelayTest, EchoesArriveAtTimePlusOffsetThenEveryTimeScaledByTheFeedback)
{
    const int quarterBar = samplesPerBar / 4;
    struct Case
    {
        int channels;
        float offsetBars, feedbackPercent;
        double firstEchoDb; // against the burst
        const char* name;
    };
    // Two equal channels summed give +6 dB, and the pan's -3 dB leaves +3 dB. A mono input has no
    // second channel to add, so -3 dB remains.
    const Case cases[] = {{2, 0.0f, 50.0f, 3.0, "stereo: both channels summed, then -3 dB of pan"},
                          {2, 0.125f, 25.0f, 3.0, "an offset of an eighth bar"},
                          {1, 0.0625f, 50.0f, -3.0, "mono: line channel 0 at the left pan gain"}};
    for (const auto& c : cases)
    {
        auto d = makeDelay();
        setLine (*d, 0, D::gainParameter, 0.0f);
        setLine (*d, 0, D::feedbackParameter, c.feedbackPercent);
        setLine (*d, 0, D::timeParameter, 0.25f);
        setLine (*d, 0, D::offsetParameter, c.offsetBars);
        setLine (*d, 0, D::lfoAmpParameter, 0.0f);
        setPlain (*d, D::dryIndex, -80.0f);
        setLine (*d, 1, D::gainParameter, -80.0f);

        const int offset = (int)(c.offsetBars * samplesPerBar);
        const auto out = processInBlocks (*d, burst (c.channels, offset + 4 * quarterBar + 8192));
        const double burstLevel = 0.5;
        int previousOnset = 0;
        float previousPeak = 0.0f;
        for (int echo = 1; echo <= 3; ++echo)
        {
            // With an offset of 0.125 bar, 11025 samples, the echoes are due at 33075, 55125 and
            // 77175: the offset delays all three once and does not widen their spacing.
            const int expected = echo * quarterBar + offset;
            // The window opens 2048 samples early, so an echo that comes too soon is found and
            // fails. The level is taken from samples 1024 to 3071 of the 4096-sample burst, away
            // from its edges.
            const auto [onset, peak] = onsetIn (out, expected - 2048, 8192);
            const double level = toneAmplitude (out.getReadPointer (0, expected + 1024), 2048, 3000.0, rate);
            if (echo == 1)
            {
                EXPECT_GE (onset, expected) << c.name;
                EXPECT_LT (onset, expected + 64) << c.name << ": only the filter's rise";
                EXPECT_NEAR (juce::Decibels::gainToDecibels (level / burstLevel), c.firstEchoDb, 0.2)
                    << c.name;
            }
            else
            {
                // Later echoes are compared with the one before. The filter's rise delays both
                // alike and cancels out, which allows one sample of tolerance where the first echo
                // is given 64.
                EXPECT_NEAR (onset - previousOnset, quarterBar, 1) << c.name << ", echo " << echo;
                EXPECT_NEAR (peak / previousPeak, c.feedbackPercent / 100.0f, 0.01f)
                    << c.name << ", echo " << echo;
            }
            previousOnset = onset;
            previousPeak = peak;
        }
    }
}

TEST_F (DelayTest, TimesFollowTheTempoAndMetreBeforeTheBlock)
{
    struct Case
    {
        double bpm;
        int numerator;
        double expected; // Time 1 (half a bar) in samples
    };
    // Half a bar is numerator / 2 beats of 60 / bpm seconds: at 120 BPM with a numerator of 3, 1.5
    // * 0.5 * 44100 = 33075. A numerator of 0 must give the same result as 4.
    const Case cases[] = {{120.0, 4, 44100.0}, {60.0, 4, 88200.0}, {120.0, 3, 33075.0}, {120.0, 0, 44100.0}};
    auto block = constantBlock();
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        clock.setTransport (c.bpm, c.numerator, 0.0, false);
        delay->processBlock (block, midi);
        EXPECT_NEAR (delay->delayLines[0]->delaySamples.load(), c.expected, 0.01)
            << c.bpm << "/" << c.numerator;
        EXPECT_NEAR (delay->delayLines[1]->delaySamples.load(), c.expected / 2.0, 0.01) << c.bpm;
    }
}

TEST_F (DelayTest, QuietLinesAreSkippedAndDryScalesTheInput)
{
    struct Case
    {
        float wetDb, gain1Db, dryDb;
        bool line1Moves;
        double dryGain;
        const char* name;
    };
    const Case cases[] = {
        {-80.0f, -80.0f, 0.0f, false, 1.0, "wet and gain at -80 dB: 1e-8, skipped"},
        {-80.0f, 0.0f, -80.0f, true, 1e-4, "wet at -80 dB alone still runs; dry -80 dB is 1e-4"},
        {0.0f, -80.0f, -40.0f, true, 1e-2, "gain at -80 dB alone still runs"}};
    for (const auto& c : cases)
    {
        auto d = makeDelay();
        setPlain (*d, D::wetIndex, c.wetDb);
        setPlain (*d, D::dryIndex, c.dryDb);
        setLine (*d, 0, D::gainParameter, c.gain1Db);
        auto block = constantBlock();
        juce::MidiBuffer midi;
        for (int i = 0; i < 3; ++i) // the first block ramps the dry gain up from 0
        {
            block = constantBlock();
            d->processBlock (block, midi);
        }
        EXPECT_EQ (d->delayLines[0]->writePosition, c.line1Moves ? 3 * blockSize : 0) << c.name;
        EXPECT_EQ (d->delayLines[1]->writePosition, 3 * blockSize) << c.name << ": line 2 runs";
        // Both lines are still silent (their echoes are far away): the output is the dry input.
        EXPECT_NEAR (block.getSample (0, 100), 0.5 * c.dryGain, 1e-6 + 1e-4 * c.dryGain) << c.name;
        EXPECT_NEAR (block.getSample (1, 100), -0.25 * c.dryGain, 1e-6 + 1e-4 * c.dryGain) << c.name;
    }
}

TEST_F (DelayTest, AWallClockGapOfOverHalfASecondEmptiesBothLines)
{
    struct Case
    {
        juce::int64 gapMs;
        bool emptied;
    };
    // The limit is strict: 500 ms keeps the lines and 501 ms empties them. fakeNow is not put back
    // afterwards, which does no harm because makeDelay starts from its current value.
    const Case cases[] = {{500, false}, {501, true}};
    for (const auto& c : cases)
    {
        auto d = makeDelay();
        juce::MidiBuffer midi;
        auto block = constantBlock();
        d->processBlock (block, midi);
        fakeNow += c.gapMs;
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        d->processBlock (silence, midi);
        for (int line = 0; line < D::numLines; ++line)
        {
            const auto& ring = d->delayLines[line]->delayBuffer;
            EXPECT_EQ (ring.getMagnitude (0, ring.getNumSamples()) == 0.0f, c.emptied)
                << "gap " << c.gapMs << " ms, line " << line + 1;
        }
    }
}

TEST_F (DelayTest, TimesBeyondTheRingKeepEveryPositionInside)
{
    const double huge = 1e12, nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double time, offset;
        const char* name;
    };
    // In the second case time and offset each fit into the ring but their sum of 800000 does not,
    // so limiting them one by one would not be enough. NaN compares false with any bound, so a
    // plain range check can let it through.
    const Case cases[] = {{huge, huge, "time and offset far beyond the ring"},
                          {400000.0, 400000.0, "each inside, their sum beyond"},
                          {-1e9, -1e9, "negative"},
                          {nan, nan, "not a number"},
                          {10.0, 0.0, "shorter than the block"}};
    for (const auto& c : cases)
    {
        auto d = makeDelay();
        setLine (*d, 0, D::feedbackParameter, 90.0f);
        juce::MidiBuffer midi;
        for (int i = 0; i < 6; ++i)
        {
            for (auto* l : d->delayLines)
            {
                // The values are written straight into the lines. Tempo and parameters stay the
                // same, so the block uses these values instead of working out new ones.
                l->delaySamples = i % 2 == 0 ? c.time : 1000.0; // changes crossfade from the old time
                l->offsetSamples = c.offset;
            }
            auto block = makeNoise (2, blockSize, i, 0.5f);
            d->processBlock (block, midi);
            EXPECT_TRUE (std::isfinite (block.getMagnitude (0, blockSize))) << c.name;
            for (auto* l : d->delayLines)
            {
                EXPECT_GE (l->writePosition, 0) << c.name;
                EXPECT_LT (l->writePosition, l->delayBuffer.getNumSamples()) << c.name;
            }
        }
    }
}

TEST_F (DelayTest, ALegacyMixChildSetsWetUnlessTheSceneHoldsWet)
{
    struct Case
    {
        double mix;
        bool withWetChild;
        float wetPosition;
        const char* name;
    };
    const Case cases[] = {{50.0, false, 0.5f, "Mix 50: half travel (about -16.5 dB)"},
                          {100.0, false, 1.0f, "Mix 100: 0 dB"},
                          {1e9, false, 1.0f, "out of range: limited"},
                          {50.0, true, 0.25f, "a Wet child wins"}};
    for (const auto& c : cases)
    {
        auto d = makeDelay();
        auto* wet = d->getControlParameter (D::wetIndex);
        // The position 0.25 differs from the default and from the converted Mix results, so a kept
        // value can be recognised. leftGain gets 0.5 below so that its return to 0 shows.
        wet->updateValue (0.25f, true, 0.0);
        d->delayLines[0]->leftGain = 0.5;
        juce::ValueTree scene ("state");
        scene.appendChild (juce::ValueTree ("Mix").setProperty ("value", c.mix, nullptr), nullptr);
        // The Wet child carries no value, so its presence alone must stop the Mix conversion.
        if (c.withWetChild)
            scene.appendChild (juce::ValueTree ("Wet"), nullptr);
        d->loadScene (scene);
        EXPECT_NEAR (wet->convertTo0to1 (wet->getPlainValue()), c.wetPosition, 1e-4f) << c.name;
        EXPECT_EQ (d->delayLines[0]->leftGain, 0.0) << c.name << ": the wet signal fades in again";
        EXPECT_FLOAT_EQ (d->mixParam.getValue(), 1.0f) << c.name;
    }
}

TEST_F (DelayTest, StateRoundTripRestoresTheLinesAndTheirFilters)
{
    struct Case
    {
        int index;
        float value;
    };
    const Case cases[] = {{D::wetIndex, -12.0f},
                          {D::lineParameter (0, D::timeParameter), 0.125f},
                          {D::lineParameter (0, D::sweepParameter), 500.0f},
                          {D::lineParameter (1, D::resParameter), 1.5f},
                          {D::lineParameter (1, D::feedbackParameter), 40.0f},
                          {D::lineParameter (1, D::lfoAmpParameter), 20.0f}};
    for (const auto& c : cases)
        setPlain (*delay, c.index, c.value);
    delay->delayLines[1]->filter.lfo.waveGenerator.setWaveType (WaveGenerator::square);

    auto restored = roundTrip (*delay);
    ASSERT_NE (restored, nullptr);
    for (const auto& c : cases)
        EXPECT_NEAR (plain (*restored, c.index), c.value, 1e-3f * juce::jmax (1.0f, c.value)) << c.index;
    EXPECT_EQ (restored->delayLines[1]->filter.lfo.waveGenerator.waveType, WaveGenerator::square);
    EXPECT_EQ (restored->delayLines[0]->filter.lfo.waveGenerator.waveType, WaveGenerator::sine);
    for (int line = 0; line < D::numLines; ++line)
    {
        EXPECT_EQ (restored->getControlParameter (D::lineParameter (line, D::sweepParameter))->getUnits(),
                   "Hz");
        EXPECT_EQ (restored->getControlParameter (D::lineParameter (line, D::lfoFreqParameter))->getUnits(),
                   "meas");
    }
}

TEST_F (DelayTest, BlocksAndTimeChangesOnTheAudioThreadAllocateNothing)
{
    auto block = makeNoise (2, blockSize, 3, 0.5f);
    setLine (*delay, 0, D::feedbackParameter, 60.0f);
    auto* time = delay->getControlParameter (D::lineParameter (0, D::timeParameter));
    runGuardedBlocks (*delay, block, 40,
                      [&] (juce::AudioBuffer<float>&, int i)
                      {
                          // Blocks 4, 12, 20, 28 and 36 get a change. The callback is called
                          // directly while the parameter keeps its value, so the handling of a
                          // change is what gets exercised.
                          if (i % 8 == 4)
                              delay->parameterValueChanged (time->getParameterIndex(), 0.0f);
                      });
    EXPECT_TRUE (std::isfinite (block.getMagnitude (0, blockSize)));
}

TEST_F (DelayTest, ATimeChangeCrossfadesOverOneBlockAndAnOffsetJumps)
{
    // With full feedback and a silent input the block's read lands in the ring, before the filter:
    // at the write position moved back by the offset.
    struct Case
    {
        double previous, time, offset;
        int readTime; // the time the block reads at, before the offset
        bool crossfade;
        const char* name;
    };
    // In the last case 10 is raised to one block of 512, which equals the old time, so there is no
    // crossfade. A read 512 back ends just before the write position; a shorter one would reach
    // samples that this same block is writing.
    const Case cases[] = {{5000.0, 5000.0, 0.0, 5000, false, "steady"},
                          {5000.0, 8000.0, 0.0, 8000, true, "a time change crossfades from the old read"},
                          {5000.0, 5000.0, 3000.0, 5000, false, "an offset alone jumps"},
                          {512.0, 10.0, 0.0, 512, false, "a time shorter than the block plays as one block"}};
    // Far enough from both ends of the ring that no index below wraps: the furthest read begins at
    // 100000 - 8000 = 92000.
    const int start = 100000;
    for (const auto& c : cases)
    {
        auto d = makeDelay();
        setLine (*d, 0, D::feedbackParameter, 100.0f);
        auto& l = *d->delayLines[0];
        const int length = l.delayBuffer.getNumSamples();
        // Noise makes a read from the wrong place show up as an error, and the copy keeps the
        // values that the block overwrites.
        l.delayBuffer = makeNoise (2, length, 7, 0.5f);
        const auto original = l.delayBuffer;
        // Set by hand to its full value, so that the expected sums need no gain ramp.
        l.feedbackGain = 1.0f;
        l.writePosition = start;
        l.previousDelaySamples = c.previous;
        l.delaySamples = c.time;
        l.offsetSamples = c.offset;

        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        d->processBlock (silence, midi);

        const int feedbackAt = start - (int)c.offset;
        float largestError = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < blockSize; ++k)
            {
                const float fade = c.crossfade ? (float)k / blockSize : 1.0f;
                float expected = fade * original.getSample (ch, start - c.readTime - (int)c.offset + k);
                if (c.crossfade)
                    expected += (1.0f - fade) * original.getSample (ch, start - (int)c.previous + k);
                // At offset 0 the block's silent input has replaced what the ring held at the
                // write position, so the feedback stands alone there. Moved back by 3000 samples,
                // more than one block, it lands on old content and adds to it.
                if (c.offset > 0.0)
                    expected += original.getSample (ch, feedbackAt + k);
                largestError = juce::jmax (
                    largestError, std::abs (l.delayBuffer.getSample (ch, feedbackAt + k) - expected));
            }
        EXPECT_LT (largestError, 1e-5f) << c.name;
        EXPECT_EQ (l.writePosition, start + blockSize) << c.name;
    }
}
