/*
 * Drives the envelope generator through attack, decay, sustain and release and checks levels,
 * times, curve tables, tempo-based times and scene storage. Time passes in two ways: applyToBlock
 * shapes audio sample by sample, while getValueAfter moves ahead by a sample count and returns the
 * level. Parameter changes reach the cached times through change messages, so setUpTimes runs the
 * message loop before a note starts. Blocks of ones turn the output into the envelope itself,
 * which lets runUntil find the sample where a level is reached.
 */
#include "modulation_envelope/ADSR_Generator.h"

#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int rate = 44100;

/** Attack 10 ms, decay 100 ms, sustain -6 dB, release 50 ms, with the change messages
    delivered. */
void setUpTimes (ADSR_Generator& e)
{
    e.setSampleRate (rate);
    gltest::setPlain (e.attack, 10.0f);
    gltest::setPlain (e.decay, 100.0f);
    gltest::setPlain (e.sustain, -6.0f);
    gltest::setPlain (e.release, 50.0f);
    // The times in milliseconds are refreshed by messages; without this run a note could start on
    // the constructed values, such as the 0.1 ms attack.
    gltest::runMessageLoop (20);
}

double msOf (int samples)
{
    // At 44100 Hz, 441 samples are 10 ms.
    return samples * 1000.0 / rate;
}

/** Runs applyToBlock on blocks of ones until done (returns the sample count) or limit. */
template <typename Done> int runUntil (ADSR_Generator& e, int blockSize, int limit, Done done)
{
    // The result is an index counted from this call, taken from channel 0. The block holding the
    // match has been processed to its end by then, so the envelope stands later than the index
    // returned. The limit is rounded up to whole blocks: 22050 in blocks of 512 runs 44 blocks, or
    // 22528 samples.
    juce::AudioBuffer<float> b (2, blockSize);
    for (int pos = 0; pos < limit; pos += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, blockSize);
        e.applyToBlock (b);
        for (int i = 0; i < blockSize; ++i)
            if (done (b.getSample (0, i)))
                return pos + i;
    }
    return -1;
}
} // namespace

TEST (ADSR_Generator, ParametersAfterConstruction)
{
    ADSR_Generator e;
    struct Case
    {
        MidiParam* p;
        const char* units;
        float lo, hi, value, defaultPosition;
        const char* name;
    };
    // The start value and the default position are separate: attack starts at 0.1 ms, the very
    // bottom of its range, while its default position is 0.05.
    const Case cases[] = {
        {&e.attack, "ms", 0.1f, 6000.0f, 0.1f, 0.05f, "Attack"},
        {&e.decay, "ms", 0.1f, 5000.0f, 0.2f, 0.1f, "Decay"},
        {&e.sustain, "dB", -80.0f, 0.0f, 0.0f, 1.0f, "Sustain"},
        {&e.release, "ms", 1.0f, 5000.0f, 50.0f, 0.3f, "Release"},
        {&e.attackSlope, "%", -100.0f, 100.0f, 0.0f, 0.3f, "Attack Slope"},
        {&e.decaySlope, "%", -100.0f, 100.0f, 0.0f, 0.7f, "Decay Slope"},
        {&e.releaseSlope, "%", -100.0f, 100.0f, 0.0f, 0.7f, "Release Slope"},
    };
    for (const auto& c : cases)
    {
        auto* o = c.p->getParamObject();
        ASSERT_NE (o, nullptr) << c.name;
        EXPECT_EQ (o->getActiveSet().units, juce::String (c.units)) << c.name;
        EXPECT_FLOAT_EQ (c.p->getNormalisableRange().start, c.lo) << c.name;
        EXPECT_FLOAT_EQ (c.p->getNormalisableRange().end, c.hi) << c.name;
        EXPECT_NEAR (o->value.load(), c.value, 1.0e-4f) << c.name;
        EXPECT_FLOAT_EQ (c.p->getDefaultValue(), c.defaultPosition) << c.name;
    }
    // An even scale from -80 to 0 would have -40 dB in the middle, so this check pins the skew of
    // the range.
    EXPECT_NEAR (e.sustain.getNormalisableRange().convertFrom0to1 (0.5f), -36.0f, 0.01f)
        << "-36 dB at mid travel";
    EXPECT_EQ (e.state.load(), ADSR_Generator::stateIdle);
    EXPECT_DOUBLE_EQ (e.sustainLevel.load(), 1.0) << "0 dB";
    EXPECT_NEAR (e.releaseMs.load(), 50.0, 1.0e-3);
}

TEST (ADSR_Generator, ApplyToBlockFollowsTheSegmentTimes)
{
    ADSR_Generator e;
    setUpTimes (e);
    e.startAttack();

    // The curve table has one entry per millisecond, 0 to 10 for this attack, and reads 1 once the
    // time is past the second-last entry. The level therefore jumps to full at about 9 ms instead
    // of 10.
    const int peak = runUntil (e, 512, rate, [] (float v) { return v >= 0.995f; });
    EXPECT_NEAR (msOf (peak), 9.0, 1.0) << "a fresh 10 ms table ends the attack at about 9 ms";

    // The condition is never met, so this simply lets half a second pass, well beyond the 110 ms
    // of attack and decay. The level is then 10^(-6/20) = 0.501.
    runUntil (e, 512, rate / 2, [] (float) { return false; });
    EXPECT_EQ (e.state.load(), ADSR_Generator::stateSustain);
    EXPECT_NEAR (e.currentValue.load(), 0.501, 0.001);

    e.startRelease();
    // Counting starts again at the release, so the index is the release time. Blocks of 64 also
    // make the release cross many block borders.
    const int idle = runUntil (e, 64, rate, [] (float v) { return v == 0.0f; });
    EXPECT_NEAR (msOf (idle), 50.0, 1.5);
    EXPECT_EQ (e.state.load(), ADSR_Generator::stateIdle);
    EXPECT_FALSE (e.active.load());
}

TEST (ADSR_Generator, GetValueAfterFollowsTheSameTimes)
{
    struct Case
    {
        int block;
        const char* name;
    };
    for (const auto& c : {Case{64, "64"}, Case{441, "441"}, Case{1, "1"}})
    {
        ADSR_Generator e;
        setUpTimes (e);
        e.startAttack();
        int t = 0, peak = -1, decayStart = -1, sustainStart = -1;
        // The bound of one second ends the loop if sustain is never reached; sustainStart then
        // stays -1 and the checks below fail.
        while (t < rate && sustainStart < 0)
        {
            const float v = e.getValueAfter (c.block);
            t += c.block;
            if (peak < 0 && v >= 0.995f)
                peak = t;
            if (decayStart < 0 && e.state.load() == ADSR_Generator::stateDecay)
                decayStart = t;
            if (sustainStart < 0 && e.state.load() == ADSR_Generator::stateSustain)
                sustainStart = t;
        }
        // An event is noticed at the end of the step it falls in, up to one block late: 10 ms for
        // 441 samples, about 1.45 ms for 64. The extra 0.1 ms covers rounding.
        const double slack = msOf (c.block) + 0.1;
        EXPECT_NEAR (msOf (peak), 9.0, 1.0 + slack) << c.name;
        EXPECT_NEAR (msOf (decayStart), 10.0, slack) << c.name;
        EXPECT_NEAR (msOf (sustainStart), 110.0, 2.0 + slack) << c.name;
        EXPECT_NEAR (e.currentValue.load(), 0.501, 0.001) << c.name;

        e.startRelease();
        t = 0;
        while (e.state.load() != ADSR_Generator::stateIdle && t < rate)
        {
            e.getValueAfter (c.block);
            t += c.block;
        }
        EXPECT_NEAR (msOf (t), 50.0, slack) << c.name;
        EXPECT_EQ (e.currentValue.load(), 0.0) << c.name;
    }
}

TEST (ADSR_Generator, TimesInMeasuresFollowTheTempo)
{
    struct Case
    {
        double bpm;
        int numerator;
        double expectedMs;
        const char* name;
    };
    // The time is the bar fraction times the numerator times 60000 / bpm. For 0.25 at 120 bpm in
    // 4/4 that is 0.25 * 4 * 500 = 500 ms; at 1 bpm it would be 60000 ms and is cut to 10000. Zero
    // tempo and numerator give the same result as 120 and 4.
    const Case cases[] = {
        {120.0, 4, 500.0, "quarter bar at 120"},
        {0.0, 0, 500.0, "unset tempo and numerator"},
        {60.0, 4, 1000.0, "60 bpm"},
        {120.0, 3, 375.0, "3/4"},
        {1.0, 4, 10000.0, "limited to 10 s"},
    };
    ADSR_Generator e;
    auto* o = e.attack.getParamObject();
    e.attack.setQProps (QuantizeType::Beat, juce::NormalisableRange<float> (0.015625f, 2.0f), 0, false);
    o->quantizeType = QuantizeType::Beat;
    o->storeValue (0.25f);
    juce::AudioBuffer<float> b (2, 16);
    int entries = e.attackCurve->getNumEntries();
    gltest::SharedClock clock;
    for (const auto& c : cases)
    {
        clock.setTransport (c.bpm, c.numerator, 0.0, false);
        b.clear();
        // No note has been started, so the tempo must be picked up by an idle envelope too.
        e.applyToBlock (b);
        EXPECT_NEAR (e.attackMs.load(), c.expectedMs, 1.0e-6) << c.name;
        // Tracks the largest table so far, one entry per millisecond plus one: 501 for 500 ms,
        // 1001 for 1000 ms, still 1001 for the 375 ms case, and 10001 at the end.
        entries = juce::jmax (entries, (int)std::ceil (c.expectedMs) + 1);
        EXPECT_EQ (e.attackCurve->getNumEntries(), entries) << c.name << ": grown, never shrunk";
    }
}

TEST (ADSR_Generator, SegmentShapes)
{
    struct Case
    {
        float slope;
        bool inverted;
        float u;
        float expected;
        const char* name;
    };
    // The expected values fit u + k * u * (1 - u), where k is the slope over 100 and inverted
    // flips its sign. At u = 0.3 the bend is 0.21, giving 0.51 or 0.09; at u = 1 it vanishes, so
    // the segment ends at 1 for any slope.
    const Case cases[] = {
        {0.0f, false, 0.3f, 0.3f, "0 % is a line"},
        {100.0f, false, 0.3f, 2 * 0.3f - 0.09f, "+100 %: 2u - u^2"},
        {-100.0f, false, 0.3f, 0.09f, "-100 %: u^2"},
        {100.0f, true, 0.3f, 0.09f, "inverted +100 % acts like -100 %"},
        {-100.0f, true, 0.3f, 2 * 0.3f - 0.09f, "inverted -100 %"},
        {50.0f, false, 1.0f, 1.0f, "ends at 1"},
    };
    ADSR_Generator e;
    for (const auto& c : cases)
    {
        gltest::setPlain (e.decaySlope, c.slope);
        BezierCacher curve (&e.decaySlope);
        curve.inverted = c.inverted;
        curve.setEndPoint (100.0f);
        EXPECT_NEAR (curve.calculateValueAt (100.0f * c.u), c.expected, 1.0e-5f) << c.name;
        // 100 * 0.3 falls on the entry for 30 ms, so the table can be held to the same tolerance
        // as the direct calculation.
        EXPECT_NEAR (curve.getCachedValueAt (100.0f * c.u), c.expected, 1.0e-5f) << c.name << " (table)";
    }
}

TEST (ADSR_Generator, TableEndAndGrowth)
{
    ADSR_Generator e;
    BezierCacher curve (&e.attackSlope);
    curve.setEndPoint (0.1f);
    EXPECT_EQ (curve.getNumEntries(), 2);
    EXPECT_EQ (curve.getCachedValueAt (0.0f), 0.0f);
    EXPECT_EQ (curve.getCachedValueAt (0.0227f), 1.0f)
        << "a fresh 0.1 ms segment reads 1 from the first sample";
    EXPECT_EQ (curve.getCachedValueAt (5000.0f), 1.0f);
    EXPECT_EQ (curve.getCachedValueAt (-3.0f), 0.0f);

    // Growing the table here prepares the checks below: a later short segment keeps the large
    // table and reads differently from a fresh one.
    curve.setEndPoint (10000.0f);
    EXPECT_EQ (curve.getNumEntries(), WaveformCacher::capacity);
    EXPECT_EQ (curve.getCachedValueAt (9999.5f), 1.0f) << "the last entry cannot be interpolated to";
    curve.setEndPoint (0.1f);
    EXPECT_EQ (curve.getNumEntries(), WaveformCacher::capacity) << "never shrinks";
    // Entry 0 holds 0 and entry 1 holds 1, so halfway between them the read gives 0.5. In the
    // two-entry table the same 0.1 ms segment already read 1 at 0.0227 ms.
    EXPECT_NEAR (curve.getCachedValueAt (0.5f), 0.5f, 1.0e-6f) << "now rises over the first millisecond";
    EXPECT_EQ (curve.getCachedValueAt (1.0f), 1.0f);
}

TEST (ADSR_Generator, SustainLevels)
{
    struct Case
    {
        const char* units;
        float lo, hi, value;
        double expected;
        const char* name;
    };
    // Decibels go through 10^(dB / 20), so the bottom of the range is 0.0001 and not silence.
    // Percent is divided by 100, and a value without units is taken as the level itself, capped at
    // 1.
    const Case cases[] = {
        {"dB", -80.0f, 0.0f, -80.0f, 1.0e-4, "-80 dB"},
        {"dB", -80.0f, 0.0f, -6.0f, 0.501187, "-6 dB"},
        {"%", 0.0f, 100.0f, 50.0f, 0.5, "50 %"},
        {"", 0.0f, 2.0f, 1.5f, 1.0, "plain, limited to 1"},
    };
    for (const auto& c : cases)
    {
        ADSR_Generator e;
        auto* o = e.sustain.getParamObject();
        o->label = c.units;
        o->getActiveSet().units = c.units;
        e.sustain.setRange (c.lo, c.hi);
        o->storeValue (c.value);
        EXPECT_NEAR (e.sustainLevelFromParameter(), c.expected, 1.0e-6) << c.name;
    }
}

TEST (ADSR_Generator, SustainScalesEverySampleByTheLevelInAnyBlockSize)
{
    struct Case
    {
        float decibels;
        const char* name;
    };
    for (const auto& c : {Case{-6.0f, "-6 dB"}, Case{0.0f, "0 dB leaves the block as it is"}})
        for (int blockSize : {1, 7, 512})
        {
            ADSR_Generator e;
            setUpTimes (e);
            gltest::setPlain (e.sustain, c.decibels);
            e.startAttack();
            // The exact comparison below holds only in sustain, where the gain stands still, so
            // attack and decay are run out first.
            runUntil (e, 512, rate / 2, [] (float) { return false; });
            ASSERT_EQ (e.state.load(), ADSR_Generator::stateSustain) << c.name;

            juce::AudioBuffer<float> b (2, blockSize);
            for (int pos = 0; pos < 1024; pos += blockSize)
            {
                // The ramp differs from sample to sample and is shifted by 0.3 on channel 1, so a
                // skipped sample, a swapped channel or a wrong offset would show.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        b.setSample (ch, i, 0.001f * (float)(pos + i) - 0.3f * (float)ch);
                e.applyToBlock (b);
                // Read back from the generator instead of worked out from the decibels, which
                // allows an exact comparison with the gain in force. The product is formed in
                // double and rounded once.
                const double level = e.sustainLevel.load();
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float in = 0.001f * (float)(pos + i) - 0.3f * (float)ch;
                        ASSERT_EQ (b.getSample (ch, i), (float)(in * level))
                            << c.name << ", blocks of " << blockSize << ", sample " << pos + i;
                    }
                EXPECT_EQ (e.currentValue.load(), level) << c.name;
            }
        }
}

TEST (ADSR_Generator, NoteOperations)
{
    ADSR_Generator e;
    setUpTimes (e);

    e.startRelease();
    EXPECT_EQ (e.state.load(), ADSR_Generator::stateIdle) << "release without a note";
    EXPECT_EQ (e.currentValue.load(), 0.0);

    e.startAttack();
    // 60 steps of 441 samples are 600 ms, enough to reach sustain. The single step after
    // startRelease then lands 10 ms into the 50 ms release, at a level between 0 and 0.501.
    for (int i = 0; i < 60; ++i)
        e.getValueAfter (441);
    e.startRelease();
    e.getValueAfter (441);
    const double reached = e.currentValue.load();
    ASSERT_GT (reached, 0.0);
    ASSERT_LT (reached, 0.501);
    e.startAttack();
    EXPECT_DOUBLE_EQ (e.segmentStartLevel.load(), reached) << "retrigger from the level reached";
    EXPECT_NEAR (e.getValueAfter (0), reached, 1.0e-6) << "getValueAfter (0) reads the current time";
    EXPECT_EQ (e.state.load(), ADSR_Generator::stateAttack);

    ADSR_Generator noDecay;
    setUpTimes (noDecay);
    noDecay.useDecay = false;
    noDecay.startAttack();
    // 8820 samples are 200 ms, so the 10 ms attack is long over and the generator must have gone
    // on to sustain without a decay.
    runUntil (noDecay, 441, 4410 * 2, [] (float) { return false; });
    EXPECT_EQ (noDecay.state.load(), ADSR_Generator::stateSustain);
    EXPECT_NEAR (noDecay.currentValue.load(), 0.501, 0.001) << "sustain straight after the attack";
}

TEST (ADSR_Generator, IdleDisabledMonoAndShortBlocks)
{
    ADSR_Generator e;
    setUpTimes (e);

    juce::AudioBuffer<float> b (2, 32);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, 32);
    e.applyToBlock (b);
    // Taking write pointers marks a JUCE buffer as not cleared, so the flag can be true here only
    // if applyToBlock cleared it.
    EXPECT_TRUE (b.hasBeenCleared()) << "idle clears";
    EXPECT_EQ (b.getSample (1, 31), 0.0f);

    e.enabled = false;
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, 32);
    e.applyToBlock (b);
    EXPECT_EQ (b.getSample (0, 0), 1.0f) << "disabled leaves the block";
    e.enabled = true;

    // The cases below share this one attack. Together they advance it by fewer than 100 of its 441
    // samples, so the level still rises and must be higher after each block that has samples and
    // channels.
    e.startAttack();
    struct Case
    {
        int channels, samples;
        const char* name;
    };
    const Case cases[] = {{1, 64, "mono"},
                          {1, 1, "one sample"},
                          {2, 0, "empty"},
                          {0, 8, "no channels"},
                          {3, 16, "three channels"}};
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> x (c.channels, c.samples);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (x.getWritePointer (ch), 1.0f, c.samples);
        const double before = e.currentValue.load();
        gltest::AllocationGuard guard;
        e.applyToBlock (x);
        if (c.samples > 0 && c.channels > 0)
        {
            // The input is 1, so the last output sample equals the level the generator stores for
            // the next block.
            EXPECT_NEAR (x.getSample (0, c.samples - 1), e.currentValue.load(), 1.0e-6) << c.name;
            EXPECT_GT (e.currentValue.load(), before) << c.name;
        }
        if (c.channels == 3)
        {
            EXPECT_EQ (x.getSample (2, c.samples - 1), 1.0f) << "only channels 0 and 1 are shaped";
        }
    }
}

TEST (ADSR_Generator, BlockWorkAllocatesNothing)
{
    ADSR_Generator e;
    setUpTimes (e);
    juce::AudioBuffer<float> b (2, 512);
    // The guard starts after setUpTimes, whose messages size the curve tables; the note itself has
    // to manage with what is there.
    gltest::AllocationGuard guard;
    e.startAttack();
    // Twenty rounds of 512 + 512 samples come to about 464 ms, so attack, decay and sustain are
    // all passed under the guard before the release.
    for (int i = 0; i < 20; ++i)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, 512);
        e.applyToBlock (b);
        e.getValueAfter (512);
    }
    e.startRelease();
    e.applyToBlock (b);
}

TEST (ADSR_Generator, SceneRoundTripForcesTheTimeRanges)
{
    juce::ValueTree scene ("player");
    {
        // The source generator is gone before the scene is loaded, so the values can come from the
        // tree alone.
        ADSR_Generator a;
        gltest::setPlain (a.attack, 250.0f);
        gltest::setPlain (a.decay, 1200.0f);
        gltest::setPlain (a.sustain, -12.0f);
        gltest::setPlain (a.release, 3000.0f);
        gltest::setPlain (a.decaySlope, 40.0f);
        a.saveScene (scene);
    }
    ADSR_Generator b;
    b.loadScene (scene);
    // Loading sets the parameters; the cached times and level checked at the end follow with the
    // messages.
    gltest::runMessageLoop (20);

    struct Case
    {
        MidiParam* p;
        float value, lo, hi;
        const char* name;
    };
    // A constructed generator limits decay and release to 5000 ms, so an upper end of 6000 shows
    // that loading replaced the range. Decay slope was 40 when saved but stays at its starting 0.
    const Case cases[] = {
        {&b.attack, 250.0f, 0.1f, 6000.0f, "Attack"},
        {&b.decay, 1200.0f, 0.1f, 6000.0f, "Decay"},
        {&b.sustain, -12.0f, -80.0f, 0.0f, "Sustain"},
        {&b.release, 3000.0f, 1.0f, 6000.0f, "Release"},
        {&b.decaySlope, 0.0f, -100.0f, 100.0f, "Decay Slope is not in the scene"},
    };
    for (const auto& c : cases)
    {
        // The tolerance grows with the value, 0.3 ms for a release of 3000 ms, and the constant
        // part keeps it above zero for the slope's expected 0.
        EXPECT_NEAR (c.p->getParamObject()->value.load(), c.value, std::abs (c.value) * 1.0e-4f + 1.0e-4f)
            << c.name;
        EXPECT_FLOAT_EQ (c.p->getNormalisableRange().start, c.lo) << c.name;
        EXPECT_FLOAT_EQ (c.p->getNormalisableRange().end, c.hi) << c.name;
    }
    EXPECT_NEAR (b.decayMs.load(), 1200.0, 0.2);
    EXPECT_NEAR (b.attackMs.load(), 250.0, 0.05) << "through the change messages";
    EXPECT_NEAR (b.sustainLevel.load(), std::pow (10.0, -12.0 / 20.0), 1.0e-4);
}
