/*
 * Checks the automator that swings a parameter around a base position. The wave rate comes from
 * the cycle length in bars together with the shared tempo, numerator and sample rate, and each
 * moveForwardBy call writes one value through the parameter's range. While automation is on, edits
 * and host reads deal with the base, and the stored value changes with the next block. The fixture
 * sets the shared clock before each test and puts it back afterwards, because several tests change
 * it. Longer runs happen on a separate thread with allocations counted.
 */
#include <gtest/gtest.h>

#include "core/ParameterReferencer.h"
#include "support/AllocationGuard.h"
#include "support/ProcessorHarness.h"
#include "support/MessageLoop.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A play head that always answers with a fixed tempo. */
struct FixedPlayHead : juce::AudioPlayHead
{
    explicit FixedPlayHead (double b) : bpm (b) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        // Only the tempo is filled in; the other optional fields of the position stay empty.
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
    double bpm;
};

class ParameterAutomatorTest : public ::testing::Test
{
protected:
    /** The shared sample rate and the shared tempo and numerator, as the device set-up and
        the master play head would publish them. */
    void setSharedClock (double rate, double bpm, int numerator)
    {
        clock.setDeviceRate (rate);
        clock.setTransport (bpm, numerator, 0.0, false);
    }

    void SetUp() override { setSharedClock (sampleRate, 120.0, 4); }
    // Needed because tests leave a rate of 0 or 48000 Hz, or another tempo, behind.
    void TearDown() override { setSharedClock (sampleRate, 120.0, 4); }

    /** Runs blocks of blockSize samples on a thread of its own (as the audio thread would),
        recording the plain value after each; counts the allocations made there. */
    std::vector<float> runBlocks (ParameterAutomator& a, MidiParam& p, int numBlocks, int blockSize,
                                  long& allocations)
    {
        // Sized before the guard starts, so that recording the values adds nothing to the count.
        std::vector<float> values ((size_t)numBlocks);
        std::thread (
            [&]
            {
                FixedPlayHead head (120.0);
                gltest::AllocationGuard guard;
                for (int b = 0; b < numBlocks; ++b)
                {
                    a.moveForwardBy (blockSize, &head);
                    values[(size_t)b] = p.getParamObject()->value.load();
                }
                // Read on the worker thread once the loop is done, so thread start and join are
                // not part of the count.
                allocations = guard.release();
            })
            .join();
        return values;
    }

    gltest::SharedClock clock;
};
} // namespace

TEST_F (ParameterAutomatorTest, RateFollowsBarsTempoAndNumerator)
{
    struct Case
    {
        float bars;
        double bpm;
        int numerator;
        double expectedHz;
        const char* name;
    };
    // The rate is bpm / 60 / numerator / bars: 120 / 60 / 4 / 1 is 0.5 Hz, and 90 / 60 / 3 / 1 is
    // 0.5 Hz again. A cycle shorter than 1/256 bar does not become very fast but falls to 1/256
    // Hz, whatever the tempo.
    const Case cases[] = {
        {1.0f, 120.0, 4, 0.5, "one bar at 120 in 4/4"},
        {2.0f, 120.0, 4, 0.25, "two bars"},
        {0.25f, 120.0, 4, 2.0, "a quarter bar"},
        {1.0f, 90.0, 3, 0.5, "one bar at 90 in 3/4"},
        {1.0f, 0.0, 4, 0.5, "tempo 0 counts as 120"},
        {1.0f, 120.0, 0, 0.5, "numerator 0 counts as 4"},
        {0.001f, 120.0, 4, 1.0 / 256.0, "below 1/256 bar: 1/256 Hz"},
        {0.001f, 300.0, 7, 1.0 / 256.0, "1/256 Hz at any tempo"},
    };

    MidiParam p ("Cutoff", {0.0f, 1.0f});
    auto& a = p.getOrCreateAutomator();
    for (const auto& c : cases)
    {
        // The clock has to be set first: no block runs here, and storing the cycle length is what
        // works out the rate from it.
        setSharedClock (sampleRate, c.bpm, c.numerator);
        a.freqValue->storeValue (c.bars);
        // angleDelta is the phase step per sample, so 0.5 Hz at 44100 Hz is about 7.12e-5 radians.
        EXPECT_NEAR (a.wave.angleDelta, twoPi * c.expectedHz / sampleRate, 1e-12) << c.name;
    }
}

TEST_F (ParameterAutomatorTest, WithoutSampleRateTheRateIsKept)
{
    MidiParam p ("Cutoff", {0.0f, 1.0f});
    auto& a = p.getOrCreateAutomator();
    const double before = a.wave.angleDelta;
    ASSERT_NEAR (before, twoPi * 0.5 / sampleRate, 1e-12);

    setSharedClock (0.0, 120.0, 4);
    // Four bars would mean 0.125 Hz, but without a sample rate no step can be worked out, so the
    // earlier one stays.
    a.freqValue->storeValue (4.0f);
    EXPECT_EQ (a.wave.angleDelta, before);
}

TEST_F (ParameterAutomatorTest, ABlockAfterTheDeviceRateChangesFollowsIt)
{
    setSharedClock (0.0, 120.0, 4);
    MidiParam p ("Cutoff", {0.0f, 1.0f});
    auto& a = p.getOrCreateAutomator();
    a.setAutomating (true);
    EXPECT_EQ (a.wave.angleDelta, 0.0) << "no device, no rate";

    // The first pass is a device starting up and the second a change of rate. In both the block
    // itself must notice, as no setting is touched.
    for (const double rate : {44100.0, 48000.0})
    {
        setSharedClock (rate, 120.0, 4);
        a.moveForwardBy (64, nullptr);
        EXPECT_NEAR (a.wave.angleDelta, twoPi * 0.5 / rate, 1e-12) << rate;
    }
}

TEST_F (ParameterAutomatorTest, OneBarAt120InFourFourSwingsWithHalfHertzWithoutAllocating)
{
    MidiParam p ("Cutoff", {0.0f, 1.0f});
    // The parameter is placed before its automator is created, and the base is expected to start
    // from that position.
    p.updateValue (0.5f, true, 0.0);
    auto& a = p.getOrCreateAutomator();
    a.rangeValue->storeValue (100.0f);
    a.setAutomating (true);
    ASSERT_FLOAT_EQ (a.getBaseValue(), 0.5f);

    constexpr int blockSize = 441; // 100 blocks per second
    long allocations = -1;
    // 0.5 Hz is a period of 2 s, or 200 blocks of 441 samples. 700 blocks last 7 s and so hold
    // three and a half swings.
    const auto values = runBlocks (a, p, 700, blockSize, allocations);
    EXPECT_EQ (allocations, 0) << "the per-block work allocates";

    std::vector<int> upward;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i - 1] < 0.5f && values[i] >= 0.5f)
            upward.push_back ((int)i);

    ASSERT_GE (upward.size(), 3u);
    // One block of play is allowed, because a crossing is seen only at block ends.
    for (size_t i = 1; i < upward.size(); ++i)
        EXPECT_NEAR (upward[i] - upward[i - 1], 200, 1) << "period between crossings " << i;

    const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
    // Depth 100 around the base 0.5 reaches both ends of the range.
    EXPECT_NEAR (*lo, 0.0f, 0.01f);
    EXPECT_NEAR (*hi, 1.0f, 0.01f);
}

TEST_F (ParameterAutomatorTest, DepthZeroLeavesTheParameterStill)
{
    struct Case
    {
        float start, end, skew, position;
        const char* name;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 0.3f, "linear 0..1"},
        {20.0f, 20000.0f, 0.3f, 0.4f, "skewed frequency range"},
        {-24.0f, 24.0f, 1.0f, 0.75f, "bipolar range"},
    };

    for (const auto& c : cases)
    {
        // The interval is 0, so no snapping can hide a small drift.
        MidiParam p ("Cutoff", {c.start, c.end, 0.0f, c.skew});
        p.updateValue (c.position, true, 0.0);
        const float before = p.getParamObject()->value.load();

        auto& a = p.getOrCreateAutomator();
        a.rangeValue->storeValue (0.0f);
        a.setAutomating (true);

        long allocations = -1;
        const auto values = runBlocks (a, p, 300, 512, allocations);
        for (const float v : values)
            ASSERT_NEAR (v, before, std::abs (before) * 1e-5f + 1e-6f) << c.name;
        // Exact equality rules out a slow drift that the tolerance above would let through.
        EXPECT_EQ (values.front(), values.back()) << c.name;
        EXPECT_NEAR (p.getValue(), c.position, 1e-6f) << c.name << ": the host sees the base";
    }
}

TEST_F (ParameterAutomatorTest, PositionMapping)
{
    struct Case
    {
        float skew, base, depth, angle, expected;
        const char* name;
    };
    // The position is base + depth / 200 * wave, limited to 0..1 and then mapped through the skew.
    // Base 0.9 with depth 50 peaks at 1.15 and gives 1, and base 0.1 with depth 100 dips to -0.4
    // and gives 0. In the first case the position 0.25 with skew 0.5 becomes 0.25 squared, 0.0625.
    const Case cases[] = {
        {0.5f, 0.25f, 0.0f, 0.0f, 0.0625f, "skew 0.5, position 0.25"},
        {1.0f, 0.9f, 50.0f, (float)(twoPi / 4), 1.0f, "base 0.9 + 0.25 at the peak is limited to 1"},
        {1.0f, 0.5f, 50.0f, (float)(twoPi * 0.75), 0.25f, "trough: 0.5 - 0.25"},
        {1.0f, 0.1f, 100.0f, (float)(twoPi * 0.75), 0.0f, "below 0 is limited to 0"},
    };

    for (const auto& c : cases)
    {
        MidiParam p ("Amount", {0.0f, 1.0f, 0.0f, c.skew});
        auto& a = p.getOrCreateAutomator();
        a.rangeValue->storeValue (c.depth);
        a.setBaseValue (c.base);
        a.setAutomating (true);
        // The phase is placed by hand at a quarter turn for the peak or three quarters for the
        // trough.
        a.wave.angle = c.angle;
        // A block of no samples still writes the value, so the angle just set is used as it
        // stands.
        a.moveForwardBy (0, nullptr);
        EXPECT_NEAR (p.getParamObject()->value.load(), c.expected, 1e-6f) << c.name;
    }
}

TEST_F (ParameterAutomatorTest, EditsWhileAutomatingMoveOnlyTheBase)
{
    struct Case
    {
        float end, skew;
        const char* name;
    };
    // The skewed case catches a base stored as a linear share of the plain range, which for a
    // linear range would be the same number.
    for (const auto& c : {Case{100.0f, 1.0f, "linear"}, Case{20000.0f, 0.3f, "skewed"}})
    {
        const juce::NormalisableRange<float> range (0.0f, c.end, 0.0f, c.skew);
        MidiParam p ("Cutoff", range);
        p.updateValue (0.2f, true, 0.0);
        const float startValue = p.getParamObject()->value.load();
        auto& a = p.getOrCreateAutomator();
        a.setAutomating (true);
        ASSERT_NEAR (a.getBaseValue(), 0.2f, 1e-6f) << c.name;

        // While automating, an edit must not write the value itself, or it would jump and then be
        // overwritten by the next block.
        p.updateValue (0.6f, true, 0.0);
        EXPECT_NEAR (a.getBaseValue(), 0.6f, 1e-6f) << c.name << ": the base is the host position";
        EXPECT_EQ (p.getParamObject()->value.load(), startValue) << c.name << ": the value waits for a block";
        EXPECT_NEAR (p.getValue(), 0.6f, 1e-6f) << c.name;

        // With no depth the block writes the value the edit asked for.
        a.rangeValue->storeValue (0.0f);
        a.moveForwardBy (64, nullptr);
        // On the skewed range position 0.6 is a plain value of roughly 3640. The tolerance grows
        // with the range, from 0.001 at 100 to 0.2 at 20000.
        EXPECT_NEAR (p.getParamObject()->value.load(), range.convertFrom0to1 (0.6f), c.end * 1e-5f) << c.name;

        p.MidiLearner::inverted = true;
        // The base stays 0.6 and only the reading is turned round, 1 - 0.6.
        EXPECT_NEAR (p.getValue(), 0.4f, 1e-6f) << c.name << ": inversion applies to the base";
    }
}

TEST_F (ParameterAutomatorTest, SkewAndPhaseControls)
{
    MidiParam p ("Cutoff", {0.0f, 1.0f});
    auto& a = p.getOrCreateAutomator();

    // The setting is in percent and the wave works with a fraction.
    a.skewValue->storeValue (40.0f);
    EXPECT_DOUBLE_EQ (a.wave.skew, 0.4);

    // The rate changes without a block in between, so storing the phase must prepare the wave
    // itself. At the old 44100 Hz, 50 ms would be 2205 samples and not 2400.
    setSharedClock (48000.0, 120.0, 4);
    a.phaseValue->storeValue (90.0f);
    EXPECT_FLOAT_EQ (a.wave.sampleRate, 48000.0f) << "prepared for the shared rate first";
    EXPECT_FLOAT_EQ (a.wave.phaseAngleTarget, juce::MathConstants<float>::halfPi);
    EXPECT_EQ (a.wave.rampRemaining, 2400) << "reached over 50 ms";

    a.setAutomating (true);
    // Exactly the length of the ramp, so the offset must arrive on target at the end of this one
    // block.
    a.moveForwardBy (2400, nullptr);
    EXPECT_EQ (a.wave.rampRemaining, 0);
    EXPECT_FLOAT_EQ (a.wave.phaseOffsetCurrent, juce::MathConstants<float>::halfPi);
}

TEST_F (ParameterAutomatorTest, SceneChildDefaultsAndRoundTrip)
{
    MidiParam p ("Cutoff", {0.0f, 1.0f});
    auto& a = p.getOrCreateAutomator();

    // A node without properties stands for a scene that says nothing about automation, and loading
    // it must give the defaults.
    juce::ValueTree bare ("Automator");
    a.loadScene (bare);
    EXPECT_FLOAT_EQ (a.getBaseValue(), 0.5f) << "no baseValue starts the swing at 0.5";
    EXPECT_FALSE (a.isAutomating()) << "no enabled leaves automation off";

    juce::ValueTree outside ("Automator");
    // Values that are not finite fall back to the same defaults, since one of them in the phase or
    // base would spread into the values written later.
    outside.setProperty ("baseValue", std::nan (""), nullptr);
    outside.setProperty ("phase", std::numeric_limits<double>::infinity(), nullptr);
    a.loadScene (outside);
    EXPECT_FLOAT_EQ (a.getBaseValue(), 0.5f) << "a base that is not a number";
    EXPECT_EQ (a.phaseValue->value.load(), 0.0f) << "a phase that is not finite";

    a.skewValue->storeValue (30.0f);
    a.phaseValue->storeValue (45.0f);
    a.setBaseValue (0.7f);
    a.wave.setWaveType (WaveGenerator::triangle);
    a.setAutomating (true);

    juce::ValueTree tree ("Automator");
    // Percent and fraction are easily mixed up between saving and loading. One factor of 100 too
    // many or too few would grow with each round, so several rounds must still give 30 and 0.3.
    for (int round = 0; round < 4; ++round)
    {
        a.saveScene (tree);
        a.loadScene (tree);
        EXPECT_FLOAT_EQ (a.skewValue->value.load(), 30.0f) << "round " << round;
        EXPECT_DOUBLE_EQ (a.wave.skew, 0.3) << "round " << round;
    }
    // The node holds the percentage of the setting and not the fraction of the wave.
    EXPECT_EQ ((double)tree["skew"], 30.0);
    EXPECT_FLOAT_EQ (a.getBaseValue(), 0.7f);
    EXPECT_FLOAT_EQ (a.phaseValue->value.load(), 45.0f);
    EXPECT_EQ (a.wave.waveType, (int)WaveGenerator::triangle);
    EXPECT_TRUE (a.isAutomating());
    EXPECT_FALSE (tree.hasProperty ("rangeValue"));
}

TEST_F (ParameterAutomatorTest, SwitchingSendsOneChangeMessagePerChange)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } counter;

    MidiParam p ("Cutoff", {0.0f, 1.0f});
    auto& a = p.getOrCreateAutomator();
    a.addChangeListener (&counter);

    a.setAutomating (true);
    // JUCE merges change messages that are still pending, so the loop must run between the calls.
    // Otherwise an unwanted second message would be hidden in the first.
    gltest::runMessageLoop (30);
    // Switching on what is already on is no change and must stay silent, so the count remains 1.
    a.setAutomating (true);
    gltest::runMessageLoop (30);
    EXPECT_EQ (counter.calls, 1);

    a.setAutomating (false);
    gltest::runMessageLoop (30);
    EXPECT_EQ (counter.calls, 2);
    a.removeChangeListener (&counter);
}

TEST_F (ParameterAutomatorTest, SettingsAreDeclaredFromTheirTable)
{
    struct Case
    {
        ParameterAutomator::Setting setting;
        float value, start, end;
        juce::String units;
        int quantizeType;
        const char* name;
    };
    const Case cases[] = {
        {ParameterAutomator::depthSetting, 50.0f, 0.0f, 100.0f, "", UnQ, "depth"},
        {ParameterAutomator::cycleSetting, 1.0f, 1.0f / 64.0f, 4.0f, "meas", Beat, "cycle"},
        {ParameterAutomator::warpSetting, 0.0f, -100.0f, 100.0f, "%", UnQ, "warp"},
        {ParameterAutomator::phaseSetting, 0.0f, -180.0f, 180.0f, juce::CharPointer_UTF8 ("\xc2\xb0"), UnQ,
         "phase"},
    };
    MidiParam p ("Cutoff", {0.0f, 1.0f});
    auto& a = p.getOrCreateAutomator();
    // The order must follow the Setting enumerators, because c.setting is used as the index below.
    const ParameterValueObject* values[] = {a.rangeValue.get(), a.freqValue.get(), a.skewValue.get(),
                                            a.phaseValue.get()};
    for (const auto& c : cases)
    {
        const auto& v = *values[c.setting];
        const auto& set = v.getActiveSet();
        EXPECT_EQ (v.value.load(), c.value) << c.name;
        EXPECT_EQ (set.currentRange.start, c.start) << c.name;
        EXPECT_EQ (set.currentRange.end, c.end) << c.name;
        EXPECT_EQ (set.units, c.units) << c.name;
        EXPECT_EQ (v.label, c.units) << c.name;
        EXPECT_EQ (v.quantizeType.load(), c.quantizeType) << c.name;
    }
    // The cycle range runs from 1/64 to 4, and its skew is chosen so that the middle is 0.5. That
    // is ln 0.5 / ln ((0.5 - 1/64) / (4 - 1/64)), or 0.6931 / 2.1073, about 0.32893.
    const auto& beat = a.freqValue->beatSet.fullRange;
    EXPECT_NEAR (beat.convertFrom0to1 (0.5f), 0.5f, 1e-4f) << "half a bar at mid travel";
    EXPECT_NEAR (beat.skew, 0.32893f, 1e-4f);
    // The same setting carries a second, unquantised set in Hz beside the active one in bars.
    EXPECT_EQ (a.freqValue->unqSet.fullRange.start, 0.1f);
    EXPECT_EQ (a.freqValue->unqSet.units, "Hz");
    // The default is a normalised position, so 0.5 on -100..100 is the plain value 0.
    EXPECT_EQ (a.skewValue->getActiveSet().defaultValue, 0.5f) << "warp resets to 0 %";
}
