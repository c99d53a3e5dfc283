/*
 * Follows filter designs and parameter targets through the hand-over, which has an audio side,
 * reached by beginBlock, and a message side, reached by shadow. Each side applies pending targets
 * through its own recorder, so the tests can count what arrived where. A stamp taken before a
 * design is built decides which targets are already part of it and which must be applied after the
 * install.
 */
#include <gtest/gtest.h>

#include "effects/FilterDesignHandOver.h"

#include <vector>

namespace
{
/** Records the targets given to a design. */
struct Recorder
{
    void operator() (Dsp::Filter& design, int slot, double value) noexcept
    {
        calls.push_back ({slot, value});
        // The slot is recorded, but the value always goes to the frequency, so the design's
        // frequency shows the last target applied, whichever slot it came from.
        FilterDesignHandOver::setParam (design, design.findParamIndex (Dsp::ParamIdent::Frequency), value);
    }
    std::vector<std::pair<int, double>> calls;
};

FilterDesignTable::DesignPair lowPassAt (double frequency)
{
    auto pair = FilterDesignTable::create (1, 1, 64);
    // Only the shadow gets the frequency; the installed form has to take it over during the
    // install.
    pair.shadow->setParamByIdent (Dsp::ParamIdent::Frequency, frequency);
    return pair;
}

double frequencyOf (const Dsp::Filter* d)
{
    return d->getParams()[d->findParamIndex (Dsp::ParamIdent::Frequency)];
}
} // namespace

TEST (FilterDesignHandOver, TargetsChangedAfterTheStampReachBothSides)
{
    FilterDesignHandOver handOver;
    Recorder audio, message;
    EXPECT_EQ (handOver.beginBlock (audio), nullptr) << "nothing before the first install";

    handOver.setTarget (1, 500.0); // before the stamp: the design was built from it
    handOver.install (lowPassAt (500.0), handOver.stamp());
    auto* d = handOver.beginBlock (audio);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getNumChannels(), 2);
    EXPECT_EQ (frequencyOf (d), 500.0) << "the installed form takes the shadow's values";
    EXPECT_TRUE (audio.calls.empty());

    struct Case
    {
        int slot;
        double value;
        std::size_t callsAfter;
        const char* name;
    };
    // The counts add up over the rows and must match on both sides: 1 after the first change,
    // still 1 after the repeat, 2 after slot 3, still 2 after slot 4.
    const Case cases[] = {{1, 800.0, 1, "a new value reaches the design"},
                          {1, 800.0, 1, "the same value again is no change"},
                          {3, 1200.0, 2, "another slot"},
                          {4, 5.0, 2, "a slot beyond the last is ignored"}};
    for (const auto& c : cases)
    {
        handOver.setTarget (c.slot, c.value);
        handOver.beginBlock (audio);
        handOver.shadow (message);
        EXPECT_EQ (audio.calls.size(), c.callsAfter) << c.name;
        EXPECT_EQ (message.calls.size(), c.callsAfter) << c.name;
    }
    EXPECT_EQ (frequencyOf (handOver.beginBlock (audio)), 1200.0);

    // The order of stamp, target and install is the point here. Slots 1 and 3 changed before the
    // stamp and are not applied again; slot 2 changed after it, so exactly one call brings the new
    // design from 1200 to 300.
    const auto built = handOver.stamp();
    handOver.setTarget (2, 300.0); // after the stamp: the new design must still get it
    handOver.install (lowPassAt (1200.0), built);
    audio.calls.clear();
    EXPECT_EQ (frequencyOf (handOver.beginBlock (audio)), 300.0);
    ASSERT_EQ (audio.calls.size(), 1u);
    EXPECT_EQ (audio.calls[0].first, 2);
    EXPECT_EQ (frequencyOf (handOver.shadow (message)), 300.0);
}

TEST (FilterDesignHandOver, AResetRequestClearsTheStateOnce)
{
    FilterDesignHandOver handOver;
    Recorder audio;
    handOver.install (lowPassAt (100.0), handOver.stamp());
    auto* d = handOver.beginBlock (audio);
    // A block of ones fills the filter's memory, so that the next output depends on the past.
    float left[64], right[64];
    std::fill (std::begin (left), std::end (left), 1.0f);
    std::fill (std::begin (right), std::end (right), 1.0f);
    float* channels[2] = {left, right};
    d->process (64, channels);

    // Calls beginBlock first, which is where a requested reset takes effect, then returns the
    // first output sample of an impulse. The impulse itself leaves history behind, so a second
    // call without a reset gives another value.
    auto impulseResponseStart = [&]
    {
        float l[2] = {1.0f, 0.0f}, r[2] = {1.0f, 0.0f};
        float* ch[2] = {l, r};
        handOver.beginBlock (audio)->process (2, ch);
        return l[0];
    };
    const float withHistory = impulseResponseStart();
    handOver.requestReset();
    const float fromRest = impulseResponseStart();
    const float fromRestAgain = impulseResponseStart();
    EXPECT_NE (withHistory, fromRest);
    EXPECT_NE (fromRest, fromRestAgain) << "the reset ran once, not at every block";
}
