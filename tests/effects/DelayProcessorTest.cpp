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
        d->lastBlockTimeMs = fakeNow;
        prepare (*d);
        return d;
    }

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
            EXPECT_NEAR (p->getPlainValue(), c.value, 1e-3f * juce::jmax (1.0f, std::abs (c.value)))
                << c.name;
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
        if (c.defaultPosition >= 0.0f)
            EXPECT_NEAR (p->getDefaultValue(), c.defaultPosition, 1e-4f) << c.name;
    }
    auto* res2 = delay->getControlParameter (D::lineParameter (1, D::resParameter));
    EXPECT_NEAR (res2->convertTo0to1 (res2->getPlainValue()), 0.2f, 1e-4f);
    // The links share the line filters' values.
    EXPECT_FLOAT_EQ (
        delay->delayLines[0]->filter.getControlParameter (AutoFilterProcessor::freqIndex)->getPlainValue(),
        3000.0f);
}
