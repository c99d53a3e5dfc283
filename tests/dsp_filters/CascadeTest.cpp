#include "dsp_filters/Cascade.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using Dsp::complex_t;

namespace
{
// A cascade with its own storage, as a design object holds it.
template <int MaxStages> struct TestCascade
{
    TestCascade() : cascade (stages.getStages(), MaxStages) {}

    Dsp::CascadeStages<MaxStages> stages;
    Dsp::Cascade cascade;
};

// Hand-built digital layout: a conjugate pair, two independent real roots and a single entry.
struct MixedLayout
{
    MixedLayout()
    {
        layout.addConjugatePair (std::polar (0.9, Dsp::pi / 4), std::polar (1.0, 2.0 * Dsp::pi / 3));
        layout.addPair ({0.5, -0.3}, {1.0, -0.7});
        layout.addSingle (0.2, -1.0);
        layout.setNormalPoint (0.3, 2.0);
    }
    std::array<Dsp::PoleZeroPair, 3> storage{};
    Dsp::LayoutBase layout{storage.data(), 5};
};

template <class Form, typename Sample, int N>
std::vector<double> run (const Dsp::Cascade& cascade, std::vector<double> input)
{
    typename Dsp::CascadeStages<N>::template State<Form> state;
    std::vector<Sample> buffer (input.begin(), input.end());
    cascade.process (static_cast<int> (buffer.size()), buffer.data(), state);
    return {buffer.begin(), buffer.end()};
}

// Impulse response without the output the guard alone produces.
template <class Form, int N>
std::vector<double> impulseResponse (const Dsp::Cascade& cascade, std::size_t length)
{
    auto h = run<Form, double, N> (cascade, dsptest::impulse (length));
    const auto silence = run<Form, double, N> (cascade, std::vector<double> (length, 0.0));
    for (std::size_t i = 0; i < length; ++i)
        h[i] -= silence[i];
    return h;
}
} // namespace

TEST (Cascade, StagesFollowTheLayoutEntries)
{
    TestCascade<3> t;
    MixedLayout m;
    t.cascade.setLayout (m.layout);
    ASSERT_EQ (t.cascade.getNumStages(), 3);

    const double k = t.cascade[0].getNormalisedB0();
    struct Case
    {
        double actual, expected;
        const char* name;
    };
    const Case cases[] = {
        {t.cascade[0].getNormalisedA1(), -1.2727922061357857, "pair a1 = -2 * 0.9 cos(pi/4)"},
        {t.cascade[0].getNormalisedA2(), 0.81, "pair a2 = |p|^2"},
        {t.cascade[0].getNormalisedB1() / k, 1.0, "pair b1 = -2 cos(2pi/3)"},
        {t.cascade[0].getNormalisedB2() / k, 1.0, "pair b2 = |z|^2"},
        {t.cascade[1].getNormalisedA1(), -0.2, "real roots a1 = -(0.5 - 0.3)"},
        {t.cascade[1].getNormalisedA2(), -0.15, "real roots a2 = 0.5 * -0.3"},
        {t.cascade[1].getNormalisedB0(), 1.0, "stage 1 unscaled b0"},
        {t.cascade[1].getNormalisedB1(), -0.3, "real roots b1"},
        {t.cascade[1].getNormalisedB2(), -0.7, "real roots b2"},
        {t.cascade[2].getNormalisedA1(), -0.2, "single a1 = -pole"},
        {t.cascade[2].getNormalisedA2(), 0.0, "single a2"},
        {t.cascade[2].getNormalisedB0(), 1.0, "single b0 = -zero"},
        {t.cascade[2].getNormalisedB1(), 1.0, "single b1 = 1"},
        {t.cascade[2].getNormalisedB2(), 0.0, "single b2"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, 1e-15) << c.name;

    EXPECT_NEAR (std::abs (t.cascade.response (0.3 / Dsp::doublePi)), 2.0, 1e-14)
        << "scaled to the normal gain";
}

TEST (Cascade, FirstOrderZeroAtPlusOneGivesAnInvertedNyquist)
{
    TestCascade<1> t;
    std::array<Dsp::PoleZeroPair, 1> storage{};
    Dsp::LayoutBase layout (storage.data(), 1);
    layout.addSingle (0.5, 1.0);
    layout.setNormalPoint (Dsp::pi, 1.0);
    t.cascade.setLayout (layout);
    EXPECT_NEAR (t.cascade[0].getNormalisedB1() / t.cascade[0].getNormalisedB0(), -1.0, 1e-15);
    const complex_t h = t.cascade.response (0.5);
    EXPECT_NEAR (h.real(), -1.0, 1e-12);
    EXPECT_NEAR (h.imag(), 0.0, 1e-12);
}

TEST (Cascade, EmptyCascadeRespondsWithOne)
{
    TestCascade<2> t;
    EXPECT_EQ (t.cascade.response (0.1), complex_t (1.0));
}

TEST (Cascade, ImpulseResponseSpectrumEqualsTheResponse)
{
    TestCascade<3> t;
    MixedLayout m;
    t.cascade.setLayout (m.layout);

    constexpr std::size_t length = 4096; // 0.9^4096 is far below double resolution
    const auto h1 = impulseResponse<Dsp::DirectFormI, 3> (t.cascade, length);
    const auto h2 = impulseResponse<Dsp::DirectFormII, 3> (t.cascade, length);

    for (int k = 0; k <= 64; ++k)
    {
        const double f = 0.5 * k / 64.0;
        const complex_t expected = t.cascade.response (f);
        const double tolerance = 1e-10 * std::max (1.0, std::abs (expected));
        EXPECT_NEAR (std::abs (dsptest::dft (h1, f) - expected), 0.0, tolerance) << "direct form I, f " << f;
        EXPECT_NEAR (std::abs (dsptest::dft (h2, f) - expected), 0.0, tolerance) << "direct form II, f " << f;
    }

    // the two state forms agree sample by sample within rounding
    double peak = 0.0;
    for (std::size_t i = 0; i < length; ++i)
        peak = std::max (peak, std::abs (h1[i]));
    for (std::size_t i = 0; i < length; ++i)
        ASSERT_NEAR (h1[i], h2[i], 1e-12 * peak) << "sample " << i;
}

TEST (Cascade, FloatOutputIsTheNarrowedDoubleOutput)
{
    TestCascade<3> t;
    MixedLayout m;
    t.cascade.setLayout (m.layout);

    auto input = dsptest::noise (512);
    for (auto& v : input)
        v = static_cast<float> (v); // the same values in both buffers

    const auto asDouble = run<Dsp::DirectFormI, double, 3> (t.cascade, input);
    const auto asFloat = run<Dsp::DirectFormI, float, 3> (t.cascade, input);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (asFloat[i], static_cast<double> (static_cast<float> (asDouble[i]))) << "sample " << i;

    const auto asDouble2 = run<Dsp::DirectFormII, double, 3> (t.cascade, input);
    const auto asFloat2 = run<Dsp::DirectFormII, float, 3> (t.cascade, input);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (asFloat2[i], static_cast<double> (static_cast<float> (asDouble2[i])))
            << "DF-II sample " << i;
}

TEST (Cascade, GuardEntersOnlyTheFirstStage)
{
    TestCascade<2> t;
    std::array<Dsp::PoleZeroPair, 2> storage{};
    Dsp::LayoutBase layout (storage.data(), 4);
    layout.addConjugatePair ({0.0, 0.5}, {0.0, 1.0});
    layout.addConjugatePair ({0.3, 0.3}, {-1.0, 0.0});
    layout.setNormalPoint (0.0, 1.0);
    t.cascade.setLayout (layout);

    const auto out = run<Dsp::DirectFormI, double, 2> (t.cascade, std::vector<double> (3, 0.0));
    // first sample: -1e-8 leaves stage 0 and passes stage 1 with its b0
    EXPECT_NEAR (out[0], -1e-8 * t.cascade[1].getNormalisedB0(), 1e-24);
}

TEST (Cascade, ResetClearsEveryRecordAndKeepsTheGuard)
{
    Dsp::CascadeStages<4>::State<Dsp::DirectFormI> state;
    for (auto& r : state.records)
        r.x1 = r.y1 = 1.0;
    state.guard = -1e-8;
    state.reset();
    for (const auto& r : state.records)
        EXPECT_EQ (r.x1 + r.y1 + r.x2 + r.y2, 0.0);
    EXPECT_EQ (state.guard, -1e-8);
}

// Both channels through the stages in one loop give each channel its own cascade output.
TEST (Cascade, BothChannelsInOneLoopEqualChannelByChannel)
{
    MixedLayout m;
    TestCascade<3> t;
    t.cascade.setLayout (m.layout);
    const auto left = dsptest::noise (300, 3u);
    const auto right = dsptest::noise (300, 4u);

    const auto check = [&] (auto form, const char* name)
    {
        using Form = decltype (form);
        typename Dsp::CascadeStages<3>::template State<Form> sl1, sr1, sl2, sr2;
        auto l1 = left, r1 = right, l2 = left, r2 = right;
        t.cascade.process (300, l1.data(), sl1);
        t.cascade.process (300, r1.data(), sr1);
        t.cascade.processStereo (299, l2.data(), r2.data(), sl2, sr2);
        t.cascade.processStereo (1, l2.data() + 299, r2.data() + 299, sl2, sr2);
        for (std::size_t i = 0; i < l1.size(); ++i)
        {
            ASSERT_NEAR (l2[i], l1[i], 1e-7) << name << ", left sample " << i;
            ASSERT_NEAR (r2[i], r1[i], 1e-7) << name << ", right sample " << i;
        }
    };
    check (Dsp::DirectFormI{}, "direct form I");
    check (Dsp::DirectFormII{}, "direct form II");
}

// Cascades in series in one pass give, bit for bit, the samples and histories of each cascade
// over the block in turn: with an empty cascade between, and one too long for a shared pass.
TEST (Cascade, SeriesInOnePassEqualsEachCascadeInTurn)
{
    MixedLayout m;
    TestCascade<3> mixed, empty;
    mixed.cascade.setLayout (m.layout);
    std::array<Dsp::PoleZeroPair, 20> longStorage{};
    Dsp::LayoutBase longLayout{longStorage.data(), 40};
    for (int k = 0; k < 20; ++k)
        longLayout.addConjugatePair (std::polar (0.6, 0.1 + 0.15 * k), std::polar (1.0, 0.2 + 0.1 * k));
    longLayout.setNormalPoint (0.0, 1.0);
    TestCascade<20> longOne;
    longOne.cascade.setLayout (longLayout);
    ASSERT_EQ (longOne.cascade.getNumStages(), 20);

    const Dsp::Cascade* chain[] = {&mixed.cascade, &empty.cascade, &mixed.cascade, &longOne.cascade,
                                   &mixed.cascade};
    constexpr int count = 5, n = 300;
    using State = Dsp::CascadeStages<20>::State<Dsp::DirectFormI>;
    std::array<State, count> inTurnLeft, inTurnRight, seriesLeft, seriesRight;
    std::array<Dsp::StereoCascadeRun, count> runs;
    for (int k = 0; k < count; ++k)
        runs[(size_t)k] = {chain[k],
                           {&seriesLeft[(size_t)k].guard, &seriesRight[(size_t)k].guard},
                           {seriesLeft[(size_t)k].getRecords(), seriesRight[(size_t)k].getRecords()}};

    const auto toFloats = [] (const std::vector<double>& v)
    { return std::vector<float> (v.begin(), v.end()); };
    const auto left = toFloats (dsptest::noise (n, 5u)), right = toFloats (dsptest::noise (n, 6u));
    auto l1 = left, r1 = right, l2 = left, r2 = right;
    for (int k = 0; k < count; ++k)
        chain[k]->processStereo (n, l1.data(), r1.data(), inTurnLeft[(size_t)k], inTurnRight[(size_t)k]);
    Dsp::Cascade::processSeriesStereo (runs.data(), count, 123, l2.data(), r2.data());
    Dsp::Cascade::processSeriesStereo (runs.data(), count, n - 123, l2.data() + 123, r2.data() + 123);

    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (l2[(size_t)i], l1[(size_t)i]) << "left sample " << i;
        ASSERT_EQ (r2[(size_t)i], r1[(size_t)i]) << "right sample " << i;
    }
    for (int k = 0; k < count; ++k)
        for (const auto& [series, inTurn] : {std::pair{&seriesLeft[(size_t)k], &inTurnLeft[(size_t)k]},
                                             std::pair{&seriesRight[(size_t)k], &inTurnRight[(size_t)k]}})
        {
            EXPECT_EQ (series->guard, inTurn->guard) << "cascade " << k;
            for (int s = 0; s < 20; ++s)
            {
                const auto& a = series->records[s];
                const auto& b = inTurn->records[s];
                EXPECT_TRUE (a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2)
                    << "cascade " << k << " stage " << s;
            }
        }
}
