/*
 * Checks an oscillator against closed-form waveforms, from single angles up to long runs of mixed
 * block sizes. The tests set its public fields directly, let setFrequency turn a frequency into
 * angle steps, and then advance it by sample, by block, or without output. Rendering writes the
 * plain waveform to values and records a correction for each jump or corner in blepGenerator; the
 * corrections reach the samples only when processBlock runs afterwards. Phase ramps, hard sync and
 * scene loading act on the same angle and ratio state, so their tests look at those fields as well
 * as at the output.
 */
#include "modulation/WaveGenerator.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

const char* const shapeNames[] = {"sine", "saw down", "saw up", "triangle", "square", "random walk"};

// Collects the recorded corrections through the array that getNextBleps fills, so a test can
// inspect their offsets and sizes without mixing them into any samples.
juce::Array<MinBlepGenerator::BlepOffset> takeBleps (WaveGenerator& g)
{
    juce::Array<MinBlepGenerator::BlepOffset> out;
    g.blepGenerator.getNextBleps (out);
    return out;
}

/** Renders n samples as one block (no mixing) and returns the values. */
std::vector<float> renderBlock (WaveGenerator& g, int n)
{
    // The vector is returned by value, so the caller keeps the plain waveform even after
    // processBlock has changed g.values in place.
    g.values.resize ((size_t)n);
    for (int i = 0; i < n; ++i)
        g.renderSample (i);
    return g.values;
}
} // namespace

TEST (WaveGenerator, ShapesAtKeyAngles)
{
    struct Case
    {
        int type;
        double angle;
        double expected;
        const char* name;
    };
    // Each jump belongs to the new level: the square is already -1 at pi, and the falling saw,
    // which goes down as -angle / pi, has jumped up to 1 there. Type numbers outside the known
    // shapes give 0 at each angle tried, and a NaN angle leaves the square at 1.
    const Case cases[] = {
        {0, 0.0, 0.0, "sine at 0"},
        {1, 0.0, 0.0, "saw down at 0"},
        {2, 0.0, 0.0, "saw up at 0"},
        {3, 0.0, 0.0, "triangle at 0"},
        {4, 0.0, 1.0, "square at 0"},
        {0, pi, 0.0, "sine at pi"},
        {1, pi, 1.0, "saw down at pi"},
        {2, pi, -1.0, "saw up at pi"},
        {3, pi, 0.0, "triangle at pi"},
        {4, pi, -1.0, "square at pi"},
        {1, twoPi, 0.0, "saw down at 2 pi"},
        {2, twoPi, 0.0, "saw up at 2 pi"},
        {3, pi / 2, 1.0, "triangle maximum"},
        {3, 1.5 * pi, -1.0, "triangle minimum"},
        {4, std::nan (""), 1.0, "square at NaN"},
        {6, 0.0, 0.0, "type 6 at 0"},
        {6, 1.0, 0.0, "type 6 at 1"},
        {6, pi, 0.0, "type 6 at pi"},
        {-1, 4.0, 0.0, "type -1 at 4"},
    };

    for (const auto& c : cases)
    {
        WaveGenerator g;
        g.setWaveType (c.type);
        // The small tolerance is needed because pi is rounded, so its sine is about 1e-16 rather
        // than 0.
        EXPECT_NEAR (g.getValueAt (c.angle), c.expected, 1e-12) << c.name;
    }
}

TEST (WaveGenerator, ShapesAtPhasesAndWarpsThroughThePerSampleStep)
{
    // With frequency 0 the step evaluates the warped shape at the current angle.
    struct Case
    {
        double angle;
        double skew;
        double expected[5]; // sine, saw down, saw up, triangle, square
        const char* name;
    };
    const double s45 = std::sqrt (0.5);
    // The warped phase is angle + skew * cos (angle), wrapped into one cycle. At angle 0 with skew
    // -1 this is -1, which wraps to 2 pi - 1; the triangle there is -1 / (pi / 2), or -2 / pi. At
    // pi the cosine is -1, so the same positive skew pulls the phase back instead of forward.
    const Case cases[] = {
        {pi / 4, 0.0, {s45, -0.25, 0.25, 0.5, 1.0}, "pi/4, no warp"},
        {1.25 * pi, 0.0, {-s45, 0.75, -0.75, -0.5, -1.0}, "5 pi/4, no warp"},
        {0.0, 0.5, {std::sin (0.5), -0.5 / pi, 0.5 / pi, 1.0 / pi, 1.0}, "0, warp 0.5 (phase 0.5)"},
        {pi,
         0.5,
         {std::sin (0.5), -1.0 + 0.5 / pi, 1.0 - 0.5 / pi, 1.0 / pi, 1.0},
         "pi, warp 0.5 (phase pi - 0.5)"},
        {0.0, -1.0, {-std::sin (1.0), 1.0 / pi, -1.0 / pi, -2.0 / pi, -1.0}, "0, warp -1 (phase 2 pi - 1)"},
        {pi / 2, 0.5, {1.0, -0.5, 0.5, 1.0, 1.0}, "pi/2, warp 0.5 (cos 0: unwarped)"},
    };

    for (const auto& c : cases)
    {
        // The random walk, type 5, is left out because its value does not follow from the phase.
        for (int type = 0; type < 5; ++type)
        {
            WaveGenerator g;
            g.setWaveType (type);
            g.setFrequency (0.0, 44100.0);
            g.angle = c.angle;
            g.skew = c.skew;

            EXPECT_NEAR (g.renderSample (0), c.expected[type], 1e-6) << shapeNames[type] << " at " << c.name;
        }
    }
}

TEST (WaveGenerator, RandomWalkStaysWithinItsBoundsAndItsStep)
{
    {
        WaveGenerator g;
        g.setWaveType (WaveGenerator::randomWalk);
        // The size of a random step scales with angleDelta, so a stopped oscillator holds its
        // value instead of drifting.
        g.angleDelta = 0.0;
        g.lastValue = 0.3;
        for (int k = 0; k < 100; ++k)
            ASSERT_EQ (g.getValueAt (k), 0.3) << "angleDelta 0 repeats the last value, call " << k;
    }

    struct Case
    {
        double angleDelta;
        const char* name;
    };
    const Case cases[] = {{0.001, "slow"}, {0.05, "medium"}, {0.5, "steps up to 5, limited by the bounds"}};

    for (const auto& c : cases)
    {
        WaveGenerator g;
        g.setWaveType (WaveGenerator::randomWalk);
        g.angleDelta = c.angleDelta;
        // The extremes start at the opposite bounds, so the first value drawn replaces both of
        // them unless it sits on a bound itself.
        double previous = g.lastValue, lowest = 1.0, highest = -1.0;
        int moves = 0;

        for (int k = 0; k < 20000; ++k)
        {
            // The angle passed in stays 0, so all movement comes from the walk's own stored value.
            // One call may move it by at most 10 * angleDelta, which is 0.01 for the slow case.
            const double v = g.getValueAt (0.0);
            ASSERT_LE (std::abs (v - previous), 10.0 * c.angleDelta + 1e-12) << c.name << ", call " << k;
            ASSERT_LE (std::abs (v), 1.0) << c.name << ", call " << k;
            moves += v != previous ? 1 : 0;
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
            previous = v;
        }

        // A walk resting on a bound repeats its value whenever the next step points outward, so
        // only more than half of the 20000 calls are required to move it.
        EXPECT_GT (moves, 10000) << c.name;
        // With steps of up to 5 across a range only 2 wide, the walk is cut off at both ends, and
        // the limits must then be met exactly. The slower cases need not reach them.
        if (c.angleDelta >= 0.5)
        {
            EXPECT_EQ (lowest, -1.0) << c.name;
            EXPECT_EQ (highest, 1.0) << c.name;
        }
    }
}

TEST (WaveGenerator, SquareEdgesAreBandLimitedForAboutFortySamples)
{
    constexpr int n = 512;
    WaveGenerator g;
    g.prepare (44100.0, n);
    g.setWaveType (WaveGenerator::square);
    g.blepMode = WaveGenerator::mixHere;
    g.blepGenerator.blepScale = 0.5;
    g.setFrequency (100.0, 44100.0);

    float previousNaive = 1.0f; // the square at the starting angle
    // Placing the previous edge far in the past makes the exact comparison below apply from sample
    // 0, before any edge has occurred.
    long lastEdge = -1000;      // first sample showing the new level
    long lastDifference = 0;
    int edges = 0;

    for (int b = 0; b < 20; ++b)
    {
        // Corrections run over block borders, so earlier ones may still be listed here; the
        // difference in counts gives those added by this block alone.
        const int listedBefore = g.blepGenerator.getNumBleps();
        const auto naive = renderBlock (g, n);
        const int added = g.blepGenerator.getNumBleps() - listedBefore;

        int edgesHere = 0;
        for (int s = 0; s < n; ++s)
            edgesHere += (s == 0 ? previousNaive : naive[(size_t)s - 1]) != naive[(size_t)s] ? 1 : 0;
        EXPECT_EQ (added, edgesHere) << "block " << b;

        // Mixing comes after the whole block is rendered and works in place on g.values, while
        // naive keeps the uncorrected samples for comparison.
        g.blepGenerator.processBlock (g.values.data(), n);

        for (int s = 0; s < n; ++s)
        {
            const long t = (long)b * n + s;
            const float before = s == 0 ? previousNaive : naive[(size_t)s - 1];

            if (before != naive[(size_t)s])
            {
                // The length of a correction is known only once the next edge arrives, so the
                // first edge has nothing to check.
                if (edges > 0)
                {
                    EXPECT_GE (lastDifference - lastEdge, 35)
                        << "correction of edge " << edges << " ends too early";
                }
                lastEdge = t;
                ++edges;
                // The correction must already act on the sample that shows the new level, pulling
                // it by more than a quarter of the 2.0 step.
                EXPECT_GT (std::abs (g.values[(size_t)s] - naive[(size_t)s]), 0.5f)
                    << "first sample of edge at " << t;
            }

            const float out = g.values[(size_t)s];
            EXPECT_LT (std::abs (out), 1.35f) << "sample " << t; // the step residual overshoots by up to 0.15

            if (out != naive[(size_t)s])
                lastDifference = t;

            // A correction may touch samples 0 to 40 after its edge. Edges are about 220 samples
            // apart, so corrections do not overlap, and between them the output must equal the
            // plain square bit for bit.
            if (t - lastEdge >= 41)
            {
                EXPECT_EQ (out, naive[(size_t)s])
                    << "sample " << t << ", " << t - lastEdge << " after the edge";
            }
        }

        previousNaive = naive[(size_t)n - 1];
    }

    EXPECT_EQ (edges, 46); // 100 Hz over 10240 samples, an edge every 220.5 samples
}

TEST (WaveGenerator, EdgeCorrectionsAreRecordedAtEachEdge)
{
    // 50 samples per cycle from angle 0.01; an event at angle c lies at time (c - 0.01) / d - 1.
    struct Case
    {
        int type;
        double firstAngle, spacing;
        double magnitudes[2]; // alternating from the first event
        int rampSigns[2];
        double timeShift; // corners are recorded one sample late
        const char* name;
    };
    // A jump is recorded as the level before it minus the level after it: the rising saw falls
    // from 1 to -1 at pi, which gives +2. Corners use the opposite order, new slope minus old, so
    // the triangle's maximum gives a negative sign. Only the sign of a corner is compared, not its
    // size.
    const Case cases[] = {
        {2, pi, twoPi, {2.0, 2.0}, {0, 0}, 0.0, "saw up: +2 at pi, nothing at its wrap"},
        {1, pi, twoPi, {-2.0, -2.0}, {0, 0}, 0.0, "saw down: -2 at pi"},
        {4, pi, pi, {2.0, -2.0}, {0, 0}, 0.0, "square: +2 at pi, -2 at 2 pi"},
        {3, pi / 2, pi, {0.0, 0.0}, {-1, 1}, 1.0, "triangle: bends at its corners"},
        {0, 0.0, 0.0, {0.0, 0.0}, {0, 0}, 0.0, "sine: none"},
        {5, 0.0, 0.0, {0.0, 0.0}, {0, 0}, 0.0, "random walk: none"},
    };
    constexpr int n = 200;
    const double d = twoPi / 50.0;

    for (const auto& c : cases)
    {
        for (int mode : {0, 1, 2})
        {
            WaveGenerator g;
            g.prepare (44100.0, n);
            g.setWaveType (c.type);
            g.blepMode = mode;
            g.setFrequency (44100.0 / 50.0, 44100.0);
            renderBlock (g, n);
            const auto records = takeBleps (g);

            std::vector<double> times;
            // A spacing of 0 stands for a shape without events, and mode 2 records no edges for
            // any shape. For the rising saw, the first time is 25 - 0.08 - 1 = 23.92, and the 200
            // samples hold four events, 50 samples apart.
            if (c.spacing > 0.0 && mode != 2)
                for (double a = c.firstAngle; (a - 0.01) / d - 1.0 <= n - 1; a += c.spacing)
                    times.push_back ((a - 0.01) / d - 1.0 + c.timeShift);

            // The counts must match before the loop below, which uses the record number as an
            // index into times.
            ASSERT_EQ ((size_t)records.size(), times.size()) << c.name << ", blepMode " << mode;

            for (int k = 0; k < records.size(); ++k)
            {
                const auto& r = records.getReference (k);
                // An offset is the negated event time, counted in samples from the block start and
                // keeping its fraction, so an event at 23.92 is recorded as -23.92.
                EXPECT_NEAR (-r.offset, times[(size_t)k], 1e-6) << c.name << ", event " << k;
                EXPECT_EQ (r.magnitude, c.magnitudes[k % 2]) << c.name << ", event " << k;
                const int sign = r.derivMagnitude > 0.0 ? 1 : (r.derivMagnitude < 0.0 ? -1 : 0);
                EXPECT_EQ (sign, c.rampSigns[k % 2]) << c.name << ", event " << k;
            }
        }
    }
}

TEST (WaveGenerator, HardSyncRestartsTheWaveAtEachMasterCycle)
{
    struct Case
    {
        double masterPitchOffset, toneRatio;
        int expectedSyncs;
        const char* name;
    };
    // A 100 Hz master cycle lasts 441 samples, so 20000 samples contain 45 full cycles. The octave
    // case counts 45 as well, although the wave completes a cycle of its own at each master wrap.
    // With equal ratios both run at the same speed and no sync is recorded.
    const Case cases[] = {
        {2.0, 2.0, 0, "tone ratio equal to the master pitch offset"},
        {1.0, std::pow (2.0, 7.0 / 12.0), 45, "a fifth above a 100 Hz master"},
        {1.0, 2.0, 45, "an octave above a 100 Hz master"},
    };

    for (const auto& c : cases)
    {
        WaveGenerator g;
        g.prepare (44100.0, 500);
        g.setWaveType (WaveGenerator::square);
        g.blepMode = WaveGenerator::noEdgeBleps; // only sync corrections are recorded
        g.masterPitchOffset = c.masterPitchOffset;
        g.toneRatio = c.toneRatio;
        g.setFrequency (100.0, 44100.0);

        int syncs = 0;
        for (int b = 0; b < 40; ++b) // 20000 samples
        {
            g.values.resize (500);
            for (int i = 0; i < 500; ++i)
            {
                // With edge corrections switched off, a rise in the count during one sample can
                // only mean a sync.
                const int before = g.blepGenerator.getNumBleps();
                g.renderSample (i);
                if (g.blepGenerator.getNumBleps() > before)
                {
                    ++syncs;
                    // After a restart the wave has moved at most the part of one step that
                    // remained after the master wrapped, so its angle cannot exceed a full step.
                    EXPECT_LE (g.angle, g.effectiveDelta + 1e-12) << c.name << ": the wave restarts";
                }
            }

            for (const auto& r : takeBleps (g))
                EXPECT_TRUE (r.offset <= 1.0 && r.offset > -500.0) << c.name << ": offset " << r.offset;
        }

        EXPECT_EQ (syncs, c.expectedSyncs) << c.name;
    }
}

TEST (WaveGenerator, BackwardPhaseRampIsNotASyncWrap)
{
    WaveGenerator g;
    g.prepare (44100.0, 512);
    g.setWaveType (WaveGenerator::square);
    g.blepMode = WaveGenerator::noEdgeBleps;
    g.toneRatio = 2.0;
    g.setFrequency (1.0, 44100.0);
    // The ramp moves the phase by -2 / 2205, about -0.0009 per sample, while the wave advances by
    // only 0.0003. Starting from 0.01, the angle therefore passes backward through 0 within the
    // first block, and that jump in the wrapped phase must not be taken for a finished master
    // cycle.
    g.setPhaseAngleTarget (-2.0f);

    renderBlock (g, 512);
    renderBlock (g, 512);

    EXPECT_EQ (g.blepGenerator.getNumBleps(), 0);
}

TEST (WaveGenerator, FrequencySetsMasterAndWaveSteps)
{
    struct Case
    {
        double hz, rate, masterPitchOffset, toneRatio;
        const char* name;
    };
    // The two ratios are applied independently to the same base step. In the second case the base
    // is about 0.000393, so the master moves by twice that and the wave by three times, not six:
    // toneRatio already has to include any pitch offset.
    const Case cases[] = {
        {1.0, 44100.0, 1.0, 1.0, "1 Hz at 44100"},
        {3.0, 48000.0, 2.0, 3.0, "pitch and tone ratios"},
    };

    for (const auto& c : cases)
    {
        WaveGenerator g;
        g.masterPitchOffset = c.masterPitchOffset;
        g.toneRatio = c.toneRatio;
        g.setFrequency (c.hz, c.rate);
        const double base = twoPi * c.hz / c.rate;
        EXPECT_DOUBLE_EQ (g.masterDelta, base * c.masterPitchOffset) << c.name;
        EXPECT_DOUBLE_EQ (g.angleDelta, base * c.toneRatio) << c.name;
        EXPECT_DOUBLE_EQ (g.effectiveDelta, base * c.toneRatio) << c.name;
    }

    WaveGenerator g;
    g.setFrequency (1.0, 44100.0);
    // A rate of 0 cannot be divided by, so the call is ignored and the steps of the previous one
    // stay in force.
    g.setFrequency (1.0, 0.0);
    EXPECT_DOUBLE_EQ (g.angleDelta, twoPi / 44100.0) << "a rate of 0 leaves the steps";
}

TEST (WaveGenerator, PhaseRampMovesEvenlyAndEndsOnTheTarget)
{
    WaveGenerator g;
    g.prepare (44100.0, 16);
    // The ramp lasts a twentieth of a second, which is 2205 samples at 44100.
    ASSERT_EQ (g.rampLength, 2205);
    g.setWaveType (WaveGenerator::sine);
    // At frequency 0 the ramp alone moves the angle, so each difference below is purely one ramp
    // step.
    g.setFrequency (0.0, 44100.0);
    g.setPhaseAngleTarget (1.0f);

    double previous = g.angle;
    for (int k = 0; k < 2205; ++k)
    {
        g.renderSample (0);
        // The last step also takes up the single-precision rounding of the steps before it.
        ASSERT_NEAR (g.angle - previous, 1.0 / 2205.0, k < 2204 ? 1e-6 : 1e-4) << "sample " << k;
        previous = g.angle;
    }

    // The final step lands on the target itself rather than adding one more rounded increment,
    // which is why exact equality can be asked for here.
    EXPECT_EQ (g.phaseOffsetCurrent, 1.0f);
    EXPECT_EQ (g.rampRemaining, 0);
    EXPECT_NEAR (g.angle, 0.01 + 1.0, 1e-5);
    // Once the ramp has run out, a further sample leaves the angle where it is.
    g.renderSample (0);
    EXPECT_EQ (g.angle, previous);
}

TEST (WaveGenerator, MoveAngleForwardFollowsTheRampAndEndsOnTheTarget)
{
    WaveGenerator g;
    g.prepare (44100.0);
    g.setFrequency (1.0, 44100.0);
    const double d = g.angleDelta;
    g.setPhaseAngleTarget (1.0f);

    // Skipping ahead adds both movements: 1000 wave steps come to about 0.142 and 1000 ramp steps
    // to about 0.454, which puts the angle near 0.606.
    g.moveAngleForward (1000);
    EXPECT_NEAR (g.phaseOffsetCurrent, 1000.0 / 2205.0, 1e-5);
    EXPECT_NEAR (g.angle, 0.01 + 1000.0 * d + 1000.0 / 2205.0, 1e-5);

    // Only 1205 ramp samples are left, so this call has to stop the ramp at the target partway
    // while the wave still moves on by all 2000 steps.
    g.moveAngleForward (2000);
    EXPECT_EQ (g.phaseOffsetCurrent, 1.0f);
    EXPECT_EQ (g.rampRemaining, 0);
    EXPECT_NEAR (g.angle, 0.01 + 3000.0 * d + 1.0, 1e-5);
}

TEST (WaveGenerator, PhaseTargetWithoutARampOrAfterPrepareIsImmediate)
{
    {
        WaveGenerator g;
        // A twentieth of a second at this rate is half a sample, which truncates to 0. Without a
        // ramp to spread it over, the target is taken over at once.
        g.prepare (10.0); // rampLength 0
        ASSERT_EQ (g.rampLength, 0);
        g.setPhaseAngleTarget (0.5f);
        EXPECT_EQ (g.phaseOffsetCurrent, 0.5f);
        EXPECT_EQ (g.rampRemaining, 0);
    }
    {
        WaveGenerator g;
        g.setPhaseAngleTarget (0.5f);
        ASSERT_GT (g.rampRemaining, 0);
        // A ramp still running when prepare is called is finished immediately, since its remaining
        // length was counted at the old rate.
        g.prepare (48000.0);
        EXPECT_EQ (g.phaseOffsetCurrent, 0.5f);
        EXPECT_EQ (g.rampRemaining, 0);
        EXPECT_EQ (g.rampLength, 2400);
        EXPECT_EQ (g.sampleRate, 48000.0f);
    }
}

TEST (WaveGenerator, MoveAngleForwardPushesEveryTwentiethValue)
{
    struct Case
    {
        int n;
        int pushes;
        const char* name;
    };
    // The first value is pushed at the starting angle and the next ones 20 samples apart, so 40
    // samples give values 0 and 20. A run of 10 pushes nothing and leaves the counter at 0.
    const Case cases[] = {
        {0, 0, "zero samples"}, {10, 0, "fewer than 20"}, {40, 2, "40 samples"}, {100, 5, "100 samples"}};

    for (const auto& c : cases)
    {
        WaveGenerator g;
        g.setWaveType (WaveGenerator::sine);
        g.setFrequency (441.0, 44100.0); // 100 samples per cycle
        const double start = g.angle, d = g.angleDelta;

        g.moveAngleForward (c.n);

        ASSERT_EQ (g.displayQueue.getNumReady(), c.pushes) << c.name;
        // The extra element keeps the buffer non-empty when no values are expected.
        std::vector<float> shown ((size_t)c.pushes + 1, 0.0f);
        g.displayQueue.readFrom (shown.data(), c.pushes);
        for (int k = 0; k < c.pushes; ++k)
            EXPECT_NEAR (shown[(size_t)k], std::sin (start + 20.0 * d * k), 1e-6)
                << c.name << ", value " << k;

        // The angle is kept within one cycle: 100 samples are exactly one turn here and bring it
        // back to its starting 0.01.
        EXPECT_NEAR (g.angle, std::fmod (start + c.n * d, twoPi), 1e-12) << c.name;
        EXPECT_EQ (g.displayCounter, 0) << c.name;
    }

    WaveGenerator still;
    still.setFrequency (0.0, 44100.0);
    still.moveAngleForward (100);
    EXPECT_EQ (still.displayQueue.getNumReady(), 0) << "frequency 0";
    EXPECT_EQ (still.angle, 0.01) << "frequency 0";
}

TEST (WaveGenerator, DisplayQueueSizeFollowsTheSampleRate)
{
    struct Case
    {
        double rate;
        int size;
        const char* name;
    };
    // The queue holds a quarter of a second, 44100 / 4 = 11025, but at least 512 entries: a rate
    // of 1000 would otherwise give only 250.
    const Case cases[] = {
        {1000.0, 512, "low rate keeps 512"}, {44100.0, 11025, "44100"}, {48000.0, 12000, "48000"}};

    for (const auto& c : cases)
    {
        WaveGenerator g;
        g.prepare (c.rate);
        EXPECT_EQ (g.displayQueue.getTotalSize(), c.size) << c.name;

        for (int k = 0; k < c.size + 10; ++k)
            g.displayQueue.push ((float)k);
        // One slot stays free to tell a full queue from an empty one, so 11025 entries hold 11024
        // values.
        EXPECT_EQ (g.displayQueue.getNumReady(), c.size - 1) << c.name << ": a full queue drops values";
    }
}

TEST (WaveGenerator, EmptySceneSetsDefaultsAndKeepsTheRest)
{
    WaveGenerator g;
    g.setWaveType (WaveGenerator::square);
    g.volume = 0.3;
    g.pan = 0.2;
    g.skew = 0.4;
    g.rampLength = 0;
    g.setPhaseAngleTarget (0.7f);
    g.masterPitchOffset = 2.0;
    g.toneRatio = 3.0;
    g.stereo = true;
    g.hardSync = false;

    // A scene without keys resets the shape, the ratios, the overtone depth and the two switches,
    // but leaves the level, pan, warp and phase target alone. Every field was moved off its
    // default beforehand so that both outcomes can be told apart.
    g.loadScene (juce::ValueTree ("Scene"));

    EXPECT_EQ (g.waveType, 0);
    EXPECT_EQ (g.blepOvertoneDepth, 64.0);
    EXPECT_EQ (g.masterPitchOffset, 1.0);
    EXPECT_EQ (g.toneRatio, 1.0);
    EXPECT_FALSE (g.stereo);
    EXPECT_TRUE (g.hardSync);
    EXPECT_EQ (g.volume, 0.3);
    EXPECT_EQ (g.pan, 0.2);
    EXPECT_EQ (g.skew, 0.4);
    EXPECT_EQ (g.phaseAngleTarget, 0.7f);
}

TEST (WaveGenerator, SceneRoundTrip)
{
    WaveGenerator g;
    g.setWaveType (WaveGenerator::triangle);
    g.masterPitchOffset = std::pow (2.0, 3.0 / 12.0);
    // The tone ratio is absolute: 3 semitones of pitch plus 7.3 of tone give 10.3 in total, a
    // ratio of about 1.813. The scene stores only the distance between the two, as toneOffset in
    // semitones.
    g.toneRatio = g.masterPitchOffset * std::pow (2.0, 7.3 / 12.0);
    g.volume = 0.8;
    g.pan = 0.25;
    g.skew = -0.6;
    g.blepOvertoneDepth = 32.0;
    g.rampLength = 0;
    g.setPhaseAngleTarget (1.25f);
    g.stereo = true;
    g.hardSync = false;

    juce::ValueTree tree ("WaveGenProcessor");
    g.saveScene (tree);

    const char* const keys[] = {"waveType",          "masterPitchOffset", "volume", "pan",      "skew",
                                "blepOvertoneDepth", "phaseAngleTarget",  "stereo", "hardSync", "toneOffset"};
    // The count is settled first so that each index below refers to an existing property; the loop
    // then also fixes the order in which the keys are written.
    ASSERT_EQ (tree.getNumProperties(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (tree.getPropertyName (k).toString(), juce::String (keys[k])) << "key " << k;

    WaveGenerator h;
    h.loadScene (tree);

    EXPECT_EQ (h.waveType, WaveGenerator::triangle);
    EXPECT_DOUBLE_EQ (h.masterPitchOffset, g.masterPitchOffset);
    // The offset passes through single precision on its way, so the expected value is 7.3f widened
    // to double, which differs from 7.3 by more than the tolerance.
    EXPECT_NEAR (12.0 * std::log2 (h.toneRatio) - 12.0 * std::log2 (h.masterPitchOffset), (double)7.3f, 1e-9);
    EXPECT_EQ (h.volume, 0.8);
    EXPECT_EQ (h.pan, 0.25);
    EXPECT_EQ (h.skew, -0.6);
    EXPECT_EQ (h.blepOvertoneDepth, 32.0);
    EXPECT_EQ (h.phaseAngleTarget, 1.25f);
    EXPECT_TRUE (h.stereo);
    EXPECT_TRUE (h.hardSync) << "hardSync is not read; loading sets it";
}

TEST (WaveGenerator, SceneNumbersThatAreNotUsableTakeTheirDefaults)
{
    struct Case
    {
        const char* key;
        juce::var value;
        const char* name;
    };
    // A pitch ratio has to be finite and above 0, because the tone offset is measured from it on a
    // logarithmic scale. Each tree carries a single bad key, so the remaining checks confirm that
    // it does not disturb the other values.
    const Case cases[] = {
        {"masterPitchOffset", std::nan (""), "NaN pitch offset"},
        {"masterPitchOffset", -2.0, "negative pitch offset"},
        {"masterPitchOffset", 0.0, "zero pitch offset"},
        {"toneOffset", INFINITY, "infinite tone offset"},
        {"volume", std::nan (""), "NaN volume"},
        {"blepOvertoneDepth", -INFINITY, "infinite depth"},
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("WaveGenProcessor");
        tree.setProperty (c.key, c.value, nullptr);

        WaveGenerator g;
        // The fallback for volume is the value already held, not a fixed number, so 0.5 has to
        // survive the NaN.
        g.volume = 0.5;
        g.loadScene (tree);

        EXPECT_EQ (g.masterPitchOffset, 1.0) << c.name;
        EXPECT_EQ (g.toneRatio, 1.0) << c.name;
        EXPECT_EQ (g.volume, 0.5) << c.name;
        EXPECT_EQ (g.blepOvertoneDepth, 64.0) << c.name;
    }
}

TEST (WaveGenerator, BlockWorkAllocatesNothing)
{
    constexpr int n = 512;
    WaveGenerator g;
    g.prepare (44100.0, n);
    g.blepMode = WaveGenerator::mixHere;
    g.toneRatio = 1.5;
    g.skew = 0.3;
    g.setFrequency (300.0, 44100.0);
    g.setPhaseAngleTarget (1.0f);
    juce::Random::getSystemRandom().nextFloat(); // the shared generator is made at first use

    // Counting starts only after prepare and the other setup, which are free to allocate.
    gltest::AllocationGuard guard;

    for (int type = 0; type < 6; ++type)
    {
        g.setWaveType (type);
        for (int b = 0; b < 8; ++b)
        {
            // Full and half blocks alternate within the prepared size; shrinking a vector keeps
            // its capacity, so growing back needs no new memory.
            g.values.resize ((size_t)(b % 2 == 0 ? n : n / 2));
            const int len = (int)g.values.size();
            for (int i = 0; i < len; ++i)
                g.renderSample (i);
            g.blepGenerator.processBlock (g.values.data(), len);
            for (int s = 0; s < len; s += WaveGenerator::displayDecimation)
                g.displayQueue.push (g.values[(size_t)s]);
            g.moveAngleForward (300);
        }
    }

    EXPECT_EQ (guard.allocations(), 0);
}

TEST (WaveGenerator, BlockRenderMatchesThePerSampleStepOverLongRuns)
{
    struct Case
    {
        int type;
        double hz, toneRatio, skew;
        float phaseTarget;
        const char* name;
    };
    const Case cases[] = {
        {WaveGenerator::sine, 0.1, 1.0, 0.0, 0.0f, "slow sine"},
        {WaveGenerator::sine, 7.3, 1.0, 0.0, 0.0f, "LFO-rate sine"},
        {WaveGenerator::sine, 15000.0, 1.0, 0.0, 0.0f, "sine near Nyquist"},
        {WaveGenerator::sine, -3.0, 1.0, 0.0, 0.0f, "backward sine"},
        {WaveGenerator::sine, 5.0, 1.0, 0.4, 0.0f, "warped sine"},
        {WaveGenerator::sine, 5.0, 1.5, 0.0, 0.0f, "hard-synced sine"},
        {WaveGenerator::sine, 5.0, 1.0, 0.0, 2.0f, "sine under a phase ramp"},
        {WaveGenerator::triangle, 5.0, 1.0, 0.0, 0.0f, "triangle"},
    };
    // Three blocks cover 520 samples, so 3000 of them run for 520000 samples, long enough for
    // accumulated drift to show. The mixed sizes also let ramps and wraps fall at different places
    // within a block.
    const int blockSizes[] = {1, 7, 512};

    for (const auto& c : cases)
    {
        // advanced moves on as perBlock does without writing values.
        WaveGenerator perSample, perBlock, advanced;
        for (auto* g : {&perSample, &perBlock, &advanced})
        {
            g->prepare (44100.0, 512);
            g->setWaveType (c.type);
            g->toneRatio = c.toneRatio;
            g->skew = c.skew;
            g->setFrequency (c.hz, 44100.0);
        }

        double worst = 0.0;
        for (int b = 0; b < 3000; ++b)
        {
            // The target changes halfway, so a ramp starts from a long-running state. Where
            // phaseTarget is 0 this changes nothing.
            if (b == 1500)
                for (auto* g : {&perSample, &perBlock, &advanced})
                    g->setPhaseAngleTarget (c.phaseTarget);
            const int n = blockSizes[b % 3];
            // This is the helper above, which steps sample by sample; the member function of the
            // same name, called below, is the one under test.
            const auto expected = renderBlock (perSample, n);
            perBlock.values.resize ((size_t)n);
            perBlock.renderBlock (n);
            for (int i = 0; i < n; ++i)
                worst = std::max (worst, (double)std::abs (perBlock.values[(size_t)i] - expected[(size_t)i]));
            // When advanceBlock returns false, the block is still to be done and is rendered
            // normally. A refusal must leave the state untouched, or the exact comparisons below
            // would see the block applied twice.
            if (!advanced.advanceBlock (n))
            {
                advanced.values.resize ((size_t)n);
                advanced.renderBlock (n);
            }
            ASSERT_EQ (advanced.angle, perBlock.angle) << c.name << ", block " << b;
            ASSERT_EQ (advanced.phase, perBlock.phase) << c.name << ", block " << b;
            ASSERT_EQ (advanced.previousPhase, perBlock.previousPhase) << c.name << ", block " << b;
            ASSERT_NEAR (advanced.lastValue, perBlock.lastValue, 1e-6) << c.name << ", block " << b;
        }
        EXPECT_LT (worst, 1e-6) << c.name;
        // Rounding may differ between stepping by sample and by block, so the angles are compared
        // with a tolerance, whereas the two block paths above must agree exactly.
        EXPECT_NEAR (perBlock.angle, perSample.angle, 1e-9) << c.name;
        EXPECT_NEAR (perBlock.phase, perSample.phase, 1e-9) << c.name;
        EXPECT_NEAR (perBlock.previousPhase, perSample.previousPhase, 1e-9) << c.name;
        EXPECT_EQ (perBlock.lastValue, perSample.lastValue) << c.name;
    }
}
