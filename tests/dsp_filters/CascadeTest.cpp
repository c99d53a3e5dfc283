/*
 * Checks how a cascade turns a pole-zero layout into second-order stages, and how it runs samples
 * through them. A layout is filled with entries and a normal point, setLayout converts it to
 * coefficients, and the process calls then filter buffers in place. The cascade holds the
 * coefficients while the histories and the denormal guard live in separate state objects, so one
 * cascade can serve several channels. The later tests use this to compare different processing
 * routes on equal input, each route starting from its own fresh state.
 */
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
    // Members are built in declaration order, so stages must stay declared before cascade, which
    // is handed its storage here.
    TestCascade() : cascade (stages.getStages(), MaxStages) {}

    Dsp::CascadeStages<MaxStages> stages;
    Dsp::Cascade cascade;
};

// Hand-built digital layout: a conjugate pair, two independent real roots and a single entry.
struct MixedLayout
{
    MixedLayout()
    {
        // The calls fill the entries in order, and the stage tests rely on it: stage 0 is this
        // pair, stage 1 the real roots and stage 2 the single.
        layout.addConjugatePair (std::polar (0.9, Dsp::pi / 4), std::polar (1.0, 2.0 * Dsp::pi / 3));
        layout.addPair ({0.5, -0.3}, {1.0, -0.7});
        layout.addSingle (0.2, -1.0);
        // The normal point is an angle in radians per sample with the magnitude wanted there: 2 at
        // 0.3.
        layout.setNormalPoint (0.3, 2.0);
    }
    std::array<Dsp::PoleZeroPair, 3> storage{};
    // The capacity counts poles, not entries: 2 + 2 + 1 = 5 poles fill the three slots of storage.
    Dsp::LayoutBase layout{storage.data(), 5};
};

// Filters a copy of input from a fresh state, in buffers of type Sample, and returns the result
// widened to double. N sizes the state and must cover the stages of the cascade.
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
    // The filter is linear and both runs start from equal states, so the guard adds the same
    // signal to each and the subtraction removes it.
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

    // The gain that meets the normal point is multiplied into the numerator of stage 0 only.
    // Dividing by its b0 recovers the plain b1 and b2, while stages 1 and 2 can be compared
    // directly.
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

    // The response takes cycles per sample, so the angle 0.3 is divided by a full turn.
    EXPECT_NEAR (std::abs (t.cascade.response (0.3 / Dsp::doublePi)), 2.0, 1e-14)
        << "scaled to the normal gain";
}

TEST (Cascade, FirstOrderZeroAtPlusOneGivesAnInvertedNyquist)
{
    TestCascade<1> t;
    std::array<Dsp::PoleZeroPair, 1> storage{};
    Dsp::LayoutBase layout (storage.data(), 1);
    // A single entry has b0 = -zero and b1 = 1, so a zero at +1 gives the numerator -1 + z^-1,
    // which is negative at Nyquist.
    layout.addSingle (0.5, 1.0);
    layout.setNormalPoint (Dsp::pi, 1.0);
    t.cascade.setLayout (layout);
    EXPECT_NEAR (t.cascade[0].getNormalisedB1() / t.cascade[0].getNormalisedB0(), -1.0, 1e-15);
    // At z = -1 the unscaled stage gives (-1 - 1) / (1 + 0.5) = -4/3. Scaling fixes the magnitude
    // only, by 0.75, so the sign survives and the response is -1 rather than +1.
    const complex_t h = t.cascade.response (0.5);
    EXPECT_NEAR (h.real(), -1.0, 1e-12);
    EXPECT_NEAR (h.imag(), 0.0, 1e-12);
}

TEST (Cascade, EmptyCascadeRespondsWithOne)
{
    TestCascade<2> t;
    // With no layout set there are no stages, and the empty product is exactly 1.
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
        // The grid covers DC to Nyquist with both ends included; k = 32 gives 0.25.
        const double f = 0.5 * k / 64.0;
        const complex_t expected = t.cascade.response (f);
        // The layout has zeros at z = 1 and z = -1, so the response vanishes at both ends of the
        // grid. A purely relative bound would leave no room for rounding there.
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
    // Equality is exact because only the output is narrowed. Histories kept in float would round
    // on every sample and drift away from the double run.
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
    // The two pairs differ, so the stages have distinct coefficients; four poles fill both slots.
    layout.addConjugatePair ({0.0, 0.5}, {0.0, 1.0});
    layout.addConjugatePair ({0.3, 0.3}, {-1.0, 0.0});
    layout.setNormalPoint (0.0, 1.0);
    t.cascade.setLayout (layout);

    const auto out = run<Dsp::DirectFormI, double, 2> (t.cascade, std::vector<double> (3, 0.0));
    // first sample: the negated guard leaves stage 0 and passes stage 1 with its b0
    EXPECT_NEAR (out[0], -Dsp::denormalGuard * t.cascade[1].getNormalisedB0(), 1e-4 * Dsp::denormalGuard);
}

TEST (Cascade, ResetClearsEveryRecordAndKeepsTheGuard)
{
    Dsp::CascadeStages<4>::State<Dsp::DirectFormI> state;
    // Nonzero histories give reset something to clear.
    for (auto& r : state.records)
        r.x1 = r.y1 = 1.0;
    state.guard = -Dsp::denormalGuard;
    state.reset();
    for (const auto& r : state.records)
        EXPECT_EQ (r.x1 + r.y1 + r.x2 + r.y2, 0.0);
    EXPECT_EQ (state.guard, -Dsp::denormalGuard);
}

// Both channels through the stages in one loop give each channel its own cascade output.
TEST (Cascade, BothChannelsInOneLoopEqualChannelByChannel)
{
    MixedLayout m;
    TestCascade<3> t;
    t.cascade.setLayout (m.layout);
    // Different seeds make the channels differ, so swapped or mixed channels would show.
    const auto left = dsptest::noise (300, 3u);
    const auto right = dsptest::noise (300, 4u);

    // The state form comes in as an empty object, and only its type is used. A failed ASSERT
    // leaves just this lambda, so the other form is still checked.
    const auto check = [&] (auto form, const char* name)
    {
        using Form = decltype (form);
        typename Dsp::CascadeStages<3>::template State<Form> sl1, sr1, sl2, sr2;
        auto l1 = left, r1 = right, l2 = left, r2 = right;
        t.cascade.process (300, l1.data(), sl1);
        t.cascade.process (300, r1.data(), sr1);
        // The split at 299 leaves a block of one sample, which comes out right only if the
        // histories carry over between the calls.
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

// Runs chain in series in one pass over blocks of the given lengths and expects, bit for bit,
// the samples and histories of each cascade over the whole signal in turn.
void expectSeriesEqualsInTurn (const std::vector<const Dsp::Cascade*>& chain, const std::vector<int>& blocks,
                               const char* name)
{
    const int count = (int)chain.size();
    int n = 0;
    for (int b : blocks)
        n += b;
    using State = Dsp::CascadeStages<20>::State<Dsp::DirectFormI>;
    // Each position in the chain has its own state, even where the same cascade appears twice. All
    // states have 20 records, enough for the longest cascade used here.
    std::vector<State> inTurnLeft ((size_t)count), inTurnRight ((size_t)count), seriesLeft ((size_t)count),
        seriesRight ((size_t)count);
    // The runs point into the series states, so those vectors must not be resized from here on.
    std::vector<Dsp::StereoCascadeRun> runs ((size_t)count);
    for (size_t k = 0; k < (size_t)count; ++k)
        runs[k] = {chain[k],
                   {&seriesLeft[k].guard, &seriesRight[k].guard},
                   {seriesLeft[k].getRecords(), seriesRight[k].getRecords()}};

    const auto toFloats = [] (const std::vector<double>& v)
    { return std::vector<float> (v.begin(), v.end()); };
    const auto left = toFloats (dsptest::noise ((size_t)n, 5u)),
               right = toFloats (dsptest::noise ((size_t)n, 6u));
    auto l1 = left, r1 = right, l2 = left, r2 = right;
    // The reference: each cascade filters the complete signal before the next one sees it.
    for (size_t k = 0; k < (size_t)count; ++k)
        chain[k]->processStereo (n, l1.data(), r1.data(), inTurnLeft[k], inTurnRight[k]);
    // The same signal in pieces, with all cascades advancing together. The runs are reused from
    // block to block, so the histories must be written back after each call.
    for (int start = 0; int b : blocks)
    {
        Dsp::Cascade::processSeriesStereo (runs.data(), count, b, l2.data() + start, r2.data() + start);
        start += b;
    }

    for (size_t i = 0; i < (size_t)n; ++i)
    {
        ASSERT_EQ (l2[i], l1[i]) << name << ", left sample " << i;
        ASSERT_EQ (r2[i], r1[i]) << name << ", right sample " << i;
    }
    for (size_t k = 0; k < (size_t)count; ++k)
        for (const auto& [series, inTurn] :
             {std::pair{&seriesLeft[k], &inTurnLeft[k]}, std::pair{&seriesRight[k], &inTurnRight[k]}})
        {
            EXPECT_EQ (series->guard, inTurn->guard) << name << ", cascade " << k;
            // Records beyond a cascade's last stage are compared too, which reveals a pass that
            // writes past its own stages.
            for (int s = 0; s < 20; ++s)
            {
                const auto& a = series->records[s];
                const auto& b = inTurn->records[s];
                EXPECT_TRUE (a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2)
                    << name << ", cascade " << k << " stage " << s;
            }
        }
}

// Cascades in series in one pass give, bit for bit, the samples and histories of each cascade
// over the block in turn: with an empty cascade between, one too long for a shared pass, and the
// shelves' shape of one, two, two and one stages (in blocks shorter than its skew, too).
TEST (Cascade, SeriesInOnePassEqualsEachCascadeInTurn)
{
    MixedLayout m;
    TestCascade<3> mixed, empty;
    mixed.cascade.setLayout (m.layout);
    std::array<Dsp::PoleZeroPair, 20> longStorage{};
    Dsp::LayoutBase longLayout{longStorage.data(), 40};
    // The last pole angle is 0.1 + 0.15 * 19 = 2.95, still below pi, so the 20 pairs stay
    // distinct.
    for (int k = 0; k < 20; ++k)
        longLayout.addConjugatePair (std::polar (0.6, 0.1 + 0.15 * k), std::polar (1.0, 0.2 + 0.1 * k));
    longLayout.setNormalPoint (0.0, 1.0);
    TestCascade<20> longOne;
    longOne.cascade.setLayout (longLayout);
    ASSERT_EQ (longOne.cascade.getNumStages(), 20);
    // The mixed cascade sits on both sides of the empty and the long one, so samples must be
    // handed on correctly into and out of each.
    expectSeriesEqualsInTurn (
        {&mixed.cascade, &empty.cascade, &mixed.cascade, &longOne.cascade, &mixed.cascade}, {123, 177},
        "mixed");

    std::array<Dsp::PoleZeroPair, 2> oneStorage{}, twoStorage{};
    Dsp::LayoutBase oneLayout{oneStorage.data(), 2}, twoLayout{twoStorage.data(), 4};
    oneLayout.addConjugatePair (std::polar (0.95, 0.05), std::polar (0.9, 0.04));
    oneLayout.setNormalPoint (0.0, 1.0);
    twoLayout.addConjugatePair (std::polar (0.97, 0.02), std::polar (0.96, 0.021));
    twoLayout.addConjugatePair (std::polar (0.8, 0.3), std::polar (0.85, 0.28));
    twoLayout.setNormalPoint (0.0, 1.0);
    TestCascade<1> one;
    TestCascade<2> two;
    one.cascade.setLayout (oneLayout);
    two.cascade.setLayout (twoLayout);
    ASSERT_EQ (two.cascade.getNumStages(), 2);
    // The chain has 1 + 2 + 2 + 1 = 6 stages, so the blocks of 3, 1 and 4 samples are shorter than
    // the chain is deep. The long block between them tests the change from one situation to the
    // other.
    expectSeriesEqualsInTurn ({&one.cascade, &two.cascade, &two.cascade, &one.cascade}, {3, 1, 296, 4},
                              "shelf shape");
}
