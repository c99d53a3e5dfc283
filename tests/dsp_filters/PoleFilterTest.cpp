/*
 * Compares the transforms from analog prototype to digital layout with values worked out by hand,
 * then checks the designs built on them. The transform tests fill an analog layout, run a
 * transform into a digital one and read back poles, zeros and the normal frequency. Frequencies
 * passed to the transforms are fractions of the sample rate, while band edges and normal
 * frequencies are in radians per sample. The last test compares a reused design with a fresh one,
 * entry by entry.
 */
#include "dsp_filters/Butterworth.h"
#include "dsp_filters/ChebyshevII.h"
#include "dsp_filters/Elliptic.h"
#include "dsp_filters/PoleFilter.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using C = Dsp::complex_t;

// Pairs each layout with the array it works on. A band transform doubles the number of poles, so a
// prototype of four poles needs room for eight, which is four pairs.
struct Layouts
{
    Dsp::PoleZeroPair analogEntries[4]{};
    Dsp::PoleZeroPair digitalEntries[4]{};
    Dsp::LayoutBase analog{analogEntries, 4};
    Dsp::LayoutBase digital{digitalEntries, 8};
};

TEST (Transforms, LowPassAndHighPassWorkedValues)
{
    Layouts l;
    l.analog.addConjugatePair ({-0.7071067811865475, 0.7071067811865476}, Dsp::infinity());
    l.analog.addSingle (-1.0, Dsp::infinity());
    // The real pole can be checked by hand: with k = tan(0.1 pi) = 0.32492, the pole at -1 goes to
    // (1 - k) / (1 + k) = 0.50953. Zeros at infinity land on z = -1, which is Nyquist.
    Dsp::LowPassTransform (0.1, l.digital, l.analog);
    ASSERT_EQ (l.digital.getPoleCount(), 3);
    EXPECT_NEAR (l.digital[0].poles.first.real(), 0.5714902512699505, 1e-12);
    EXPECT_NEAR (l.digital[0].poles.first.imag(), 0.29359920095190567, 1e-12);
    EXPECT_NEAR (l.digital[1].poles.first.real(), 0.5095254494944288, 1e-12);
    EXPECT_EQ (l.digital[0].zeros.first, C (-1.0));
    EXPECT_TRUE (l.digital[1].isSingle());

    // At a quarter of the rate k is 1, so the real pole goes to 0 apart from rounding in the
    // tangent. The same digital layout is used again, so entry 1 is the real pole only if the
    // transform replaces the earlier contents.
    Dsp::LowPassTransform (0.25, l.digital, l.analog);
    EXPECT_LT (std::abs (l.digital[1].poles.first), 1e-15);
    Dsp::HighPassTransform (0.25, l.digital, l.analog);
    EXPECT_LT (std::abs (l.digital[1].poles.first), 1e-15);
    EXPECT_EQ (l.digital[0].zeros.first, C (1.0));
    // A tolerance of 0.0 asks for exact equality. A high pass takes its normal frequency at
    // Nyquist, the middle of its pass band.
    EXPECT_NEAR (l.digital.getNormalFrequency(), Dsp::pi, 0.0);
}

TEST (Transforms, BandWorkedValues)
{
    Layouts l;
    l.analog.addSingle (-1.0, Dsp::infinity());
    Dsp::BandPassTransform bp (0.1, 0.05, l.digital, l.analog);
    // By hand: a = cos(0.2 pi) / cos(0.05 pi) = 0.8191 and b = tan(0.05 pi) = 0.1584. The pair
    // then has real part a / (1 + b) = 0.7071 and squared radius (1 - b) / (1 + b) = 0.7265.
    const auto p = bp.transform (-1.0);
    EXPECT_NEAR (p.first.real(), 0.7071067811865476, 1e-12);
    EXPECT_NEAR (p.first.imag(), 0.4759648390431387, 1e-12);
    EXPECT_EQ (p.second, std::conj (p.first));
    // A zero at infinity splits into one at Nyquist and one at DC, the two frequencies a band pass
    // must block.
    const auto z = bp.transform (Dsp::infinity());
    EXPECT_EQ (z.first, C (-1.0));
    EXPECT_EQ (z.second, C (1.0));
    EXPECT_EQ (l.digital.getPoleCount(), 2); // a single real pole becomes one two-pole entry
    EXPECT_FALSE (l.digital[0].isSingle());

    Dsp::BandStopTransform bs (0.1, 0.05, l.digital, l.analog);
    // For a band stop, infinity maps to the centre of the notch instead. The zeros lie on the unit
    // circle at the angle whose cosine is 0.8191, about 0.611 radians.
    const auto notch = bs.transform (Dsp::infinity());
    EXPECT_NEAR (notch.first.real(), 0.8191014929744632, 1e-12);
    EXPECT_NEAR (notch.first.imag(), 0.5736486243398526, 1e-12);
    EXPECT_NEAR (std::abs (notch.first), 1.0, 1e-15);
}

TEST (Transforms, BandEdgeLimitsAndNormalFrequencies)
{
    // fc and fw are fractions of the rate, lower and upper are radians. An upper of 0 marks a case
    // that checks only the normal frequency and the poles.
    struct Case
    {
        double fc, fw;
        double lower, upper, stopNormal;
        const char* name;
    };
    // Unlimited edges are 2 pi (fc -+ fw / 2). For 0.01 and 0.05 the upper one is 0.07 pi, while
    // the lower would be -0.03 pi and is limited. In the third case the edges are centred on
    // 0.0004 pi, so the centre was raised to 0.0002 of the rate. The normal frequency is Nyquist
    // for centres below a quarter and DC from a quarter on, which keeps it away from the notch.
    const Case cases[] = {
        {0.01, 0.05, Dsp::minBandEdge, 0.07 * Dsp::pi, Dsp::pi, "lower edge limited"},
        {0.45, 0.2, 0.45 * Dsp::doublePi - 0.2 * Dsp::pi, Dsp::maxBandEdge, 0.0, "upper edge limited"},
        {0.00001, 0.00001, 0.00039 * Dsp::pi, 0.00041 * Dsp::pi, Dsp::pi, "centre raised clear of DC"},
        {0.5, 0.01, 0.9896 * Dsp::pi, Dsp::maxBandEdge, 0.0, "centre at Nyquist"},
        {0.2499, 0.01, 0, 0, Dsp::pi, "below a quarter"},
        {0.25, 0.01, 0, 0, 0.0, "a quarter"}};
    for (const auto& c : cases)
    {
        Layouts l;
        l.analog.addConjugatePair ({-0.7071067811865475, 0.7071067811865476}, Dsp::infinity());
        double lower = 0.0, upper = 0.0;
        dsptest::bandEdges (c.fc, c.fw, lower, upper);
        if (c.upper != 0.0)
        {
            EXPECT_NEAR (lower, c.lower, 1e-15) << c.name;
            EXPECT_NEAR (upper, c.upper, 1e-12) << c.name;
        }
        Dsp::BandStopTransform (c.fc, c.fw, l.digital, l.analog);
        EXPECT_EQ (l.digital.getNormalFrequency(), c.stopNormal) << c.name;
        // The conjugate pair becomes four poles, held in two entries.
        for (int i = 0; i < 2; ++i)
            EXPECT_LT (std::abs (l.digital[i].poles.first), 1.0) << c.name;
    }
}

TEST (Transforms, ButterworthBandPassIsHalfPowerAtTheEdges)
{
    Dsp::Butterworth::Design::BandPass<50> bp;
    // A rate of 1.0 lets the centre and width be given directly as fractions of the rate.
    bp.setup (dsptest::params ({1.0, 2, 0.1, 0.05}));
    double lower = 0.0, upper = 0.0;
    dsptest::bandEdges (0.1, 0.05, lower, upper);
    // Half power is 10 log10(0.5) = -3.0103 dB. The division by 2 pi turns radians into the
    // fraction of the rate that response takes.
    EXPECT_NEAR (dsptest::decibels (std::abs (bp.response (lower / Dsp::doublePi))), -3.0103, 1e-4);
    EXPECT_NEAR (dsptest::decibels (std::abs (bp.response (upper / Dsp::doublePi))), -3.0103, 1e-4);
    // The peak lies at the geometric mean of the edges after the tangent warping, not halfway
    // between them: 0.61095 radians here against a midpoint of 0.2 pi = 0.62832.
    const double centre = 2 * std::atan (std::sqrt (std::tan (upper / 2) * std::tan (lower / 2)));
    EXPECT_NEAR (centre, 0.61095, 1e-5);
    EXPECT_NEAR (std::abs (bp.response (centre / Dsp::doublePi)), 1.0, 1e-12);
}

TEST (Transforms, PoleZeroReadBack)
{
    Dsp::Butterworth::Design::LowPass<50> lp;
    EXPECT_TRUE (lp.getPoleZeros().empty());
    lp.setup (dsptest::params ({44100, 5, 1000}));
    // Five poles make two conjugate pairs and one single real pole, so three entries. The band
    // pass below doubles them to ten poles, which fill five entries.
    EXPECT_EQ (lp.getPoleZeros().size(), 3u);
    Dsp::Butterworth::Design::BandPass<50> bp;
    bp.setup (dsptest::params ({44100, 5, 1000, 300}));
    EXPECT_EQ (bp.getPoleZeros().size(), 5u);
    EXPECT_EQ (bp.getDigitalLayout().getPoleCount(), 10);
}
} // namespace

namespace
{
// Digital layout of design after setting each parameter set in turn.
template <class D> std::vector<Dsp::PoleZeroPair> layoutAfter (std::initializer_list<Dsp::Params> sets)
{
    // One object takes all the sets in turn, so whatever it keeps between setups can affect the
    // layout returned.
    auto design = std::make_unique<D>();
    for (const auto& p : sets)
        design->setup (p);
    return design->getPoleZeros();
}

template <class D>::testing::AssertionResult sameLayouts (const Dsp::Params& from, const Dsp::Params& to)
{
    const auto gliding = layoutAfter<D> ({from, to});
    const auto fresh = layoutAfter<D> ({to});
    // The sizes are compared first, since the loop indexes both lists by the length of the fresh
    // one.
    if (gliding.size() != fresh.size())
        return ::testing::AssertionFailure() << gliding.size() << " entries against " << fresh.size();
    // The comparison is exact on purpose: kept values must equal recomputed ones to the last bit,
    // and a tolerance would hide a stale root that is only slightly off.
    for (std::size_t i = 0; i < fresh.size(); ++i)
        if (gliding[i].poles.first != fresh[i].poles.first ||
            gliding[i].poles.second != fresh[i].poles.second ||
            gliding[i].zeros.first != fresh[i].zeros.first ||
            gliding[i].zeros.second != fresh[i].zeros.second)
            return ::testing::AssertionFailure() << "entry " << i << " differs";
    return ::testing::AssertionSuccess();
}
} // namespace

// Band designs keep the bilinear images of their prototype's roots between setups: a design
// that moves from one parameter set to another has exactly the layout of one designed fresh,
// whether the prototype stays (only the band moves) or changes (order, gain, ripple).
TEST (Transforms, BandDesignsAfterAChangeEqualFreshDesigns)
{
    namespace B = Dsp::Butterworth::Design;
    namespace C2 = Dsp::ChebyshevII::Design;
    namespace E = Dsp::Elliptic::Design;
    using dsptest::params;
    // A plain function pointer is enough, because each instantiation of sameLayouts has the same
    // signature whatever its design type.
    struct Case
    {
        ::testing::AssertionResult (*check) (const Dsp::Params&, const Dsp::Params&);
        Dsp::Params from;
        Dsp::Params to;
        const char* name;
    };
    // When the order falls from 7 to 6 the band pass must shrink from seven entries to six, so
    // entries left over from the first setup would show up as a size difference.
    const Case cases[] = {
        {sameLayouts<B::BandPass<50>>, params ({44100, 50, 500, 200}), params ({44100, 50, 4000, 900}),
         "band pass, band moves"},
        {sameLayouts<B::BandPass<50>>, params ({44100, 7, 1000, 300}), params ({44100, 6, 1000, 300}),
         "band pass, order falls"},
        {sameLayouts<B::BandPass<50>>, params ({44100, 6, 1000, 300}), params ({44100, 9, 1000, 300}),
         "band pass, order rises"},
        {sameLayouts<B::BandShelf<50>>, params ({44100, 50, 1000, 300, -12}),
         params ({44100, 50, 1000, 300, 9}), "band shelf, gain moves"},
        {sameLayouts<B::BandStop<50>>, params ({44100, 50, 900, 400}), params ({44100, 50, 3000, 100}),
         "band stop, band moves"},
        {sameLayouts<C2::BandStop<50>>, params ({44100, 20, 1000, 300, 30}),
         params ({44100, 20, 1000, 300, 60}), "Chebyshev II band stop, stop band moves"},
        {sameLayouts<E::BandStop<50>>, params ({44100, 12, 1000, 300, 1, 0}),
         params ({44100, 12, 2000, 300, 3, -4}), "elliptic band stop, ripple and band move"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE (c.check (c.from, c.to)) << c.name;
}
