/*
 * Measures the gain of shelf designs and checks that awkward gains still give stable filters. The
 * first test runs a table of designs through measure and compares the levels at DC, corner and
 * Nyquist with expected decibels. The second sweeps low shelves whose gain does not exceed the
 * ripple, away from their transition. The third takes gains a rounding away from 0 dB or from the
 * ripple, and designAndFilter examines coefficients, pole radius, shelf level and the output on
 * noise. Parameter lists start with rate, order and cutoff or centre, then width for band shelves,
 * then gain and ripple or attenuation.
 */
#include "dsp_filters/Bessel.h"
#include "dsp_filters/Butterworth.h"
#include "dsp_filters/ChebyshevI.h"
#include "dsp_filters/ChebyshevII.h"
#include "dsp_filters/ChebyshevShelf.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double fs = 44100.0;
constexpr double fc = 1000.0;
constexpr double width = 600.0;
// Far outside any real level and assigned unchanged, so the exact comparison with it further down
// is reliable.
constexpr double skip = 1.0e9; // a level the case does not check

// The order of the members matters: the tables below fill them by position, as in {6, 3, 0}.
struct Levels
{
    double dc, corner, nyquist;
};

// Levels in dB at DC, at the corner (the cutoff, or the centre of a band shelf) and at Nyquist.
template <class D> Levels measure (std::initializer_list<double> values, bool bandShelf)
{
    auto d = std::make_unique<D>();
    d->setup (dsptest::params (values));
    // response takes frequency as a fraction of the sample rate.
    double corner = fc / fs;
    if (bandShelf)
    {
        double lower = 0.0, upper = 0.0;
        dsptest::bandEdges (fc / fs, width / fs, lower, upper);
        // The bilinear transform moves the true centre to the geometric mean of the warped edges.
        // For 1000 Hz and a width of 600 Hz that is about 954 Hz, so reading the level at 1000 Hz
        // would miss the exact peak. Dividing by pi rather than 2 pi accounts for the factor 2 of
        // the half angles.
        corner = std::atan (std::sqrt (std::tan (upper / 2) * std::tan (lower / 2))) / Dsp::pi;
    }
    auto db = [&] (double f) { return dsptest::decibels (std::abs (d->response (f))); };
    return {db (0.0), db (corner), db (0.5)};
}

// The design type is a template argument, so each row wraps its own call of measure in a function
// with a common signature, and one loop can run them all.
struct Case
{
    const char* name;
    std::function<Levels()> run;
    Levels expected;
    double tolerance;
};
} // namespace

TEST (PoleShelves, GainAtDcCornerAndNyquist)
{
    namespace B = Dsp::Butterworth::Design;
    namespace C1 = Dsp::ChebyshevI::Design;
    namespace C2 = Dsp::ChebyshevII::Design;
    namespace Be = Dsp::Bessel::Design;
    // Butterworth shelves reach half of their decibel gain at the cutoff, so +6 gives 3 and -24
    // gives -12. A band shelf has its full gain at the centre and none at DC or Nyquist. Rows with
    // a gain of 0 dB must be flat, with a tighter tolerance.
    const Case cases[] = {
        {"Butterworth low shelf 3, +6",
         [] {
             return measure<B::LowShelf<50>> ({fs, 3, fc, 6}, false);
         },
         {6, 3, 0},
         1e-6},
        {"Butterworth low shelf 50, -24",
         [] {
             return measure<B::LowShelf<50>> ({fs, 50, fc, -24}, false);
         },
         {-24, -12, 0},
         1e-6},
        {"Butterworth high shelf 4, +6",
         [] {
             return measure<B::HighShelf<50>> ({fs, 4, fc, 6}, false);
         },
         {0, 3, 6},
         1e-6},
        {"Butterworth band shelf 2, +6",
         [] {
             return measure<B::BandShelf<50>> ({fs, 2, fc, width, 6}, true);
         },
         {0, 6, 0},
         1e-6},
        {"Butterworth low shelf<2> 2, -12",
         [] {
             return measure<B::LowShelf<2>> ({fs, 2, fc, -12}, false);
         },
         {-12, -6, 0},
         1e-6},
        {"Butterworth low shelf 0 dB",
         [] {
             return measure<B::LowShelf<50>> ({fs, 5, fc, 0}, false);
         },
         {0, 0, 0},
         1e-9},
        {"Chebyshev I low shelf 3, +6, 1 dB",
         [] {
             return measure<C1::LowShelf<50>> ({fs, 3, fc, 6, 1}, false);
         },
         {6, 5, 0},
         1e-6},
        {"Chebyshev I low shelf 2, -6, 0.01 dB",
         [] {
             // With an even order DC sits at the bottom of a ripple, so it too falls short by the
             // ripple: 6 - 0.01 = 5.99 dB of cut.
             return measure<C1::LowShelf<50>> ({fs, 2, fc, -6, 0.01}, false);
         },
         {-5.99, -5.99, 0},
         1e-6},
        {"Chebyshev I high shelf 3, -12, 1 dB",
         [] {
             return measure<C1::HighShelf<50>> ({fs, 3, fc, -12, 1}, false);
         },
         {0, -11, -12},
         1e-6},
        {"Chebyshev I band shelf 3, +12, 1 dB",
         [] {
             // The centre of a band shelf corresponds to DC of the prototype. The order is odd, so
             // the full 12 dB is reached there.
             return measure<C1::BandShelf<50>> ({fs, 3, fc, width, 12, 1}, true);
         },
         {0, 12, 0},
         1e-6},
        {"Chebyshev I low shelf 4, +0.5, 1 dB (gain within ripple)",
         [] {
             // With a gain smaller than the ripple the corner rule above would give a level on the
             // far side of 0 dB, so the corner is skipped and the other levels get a wider
             // tolerance.
             return measure<C1::LowShelf<50>> ({fs, 4, fc, 0.5, 1}, false);
         },
         {0.5, skip, 0},
         0.1},
        {"Chebyshev I low shelf 3, -6, 12 dB (gain within ripple)",
         [] {
             return measure<C1::LowShelf<50>> ({fs, 3, fc, -6, 12}, false);
         },
         {-6, skip, 0},
         0.1},
        {"Chebyshev I high shelf 2, +6, 12 dB (gain within ripple)",
         [] {
             return measure<C1::HighShelf<50>> ({fs, 2, fc, 6, 12}, false);
         },
         {0, skip, 6},
         0.1},
        {"Chebyshev I low shelf 0 dB",
         [] {
             return measure<C1::LowShelf<50>> ({fs, 7, fc, 0, 1}, false);
         },
         {0, 0, 0},
         1e-9},
        {"Chebyshev II low shelf 3, -24, 3 dB",
         [] {
             // For Chebyshev II the last value takes the place of the ripple at the cutoff: 24 - 3
             // = 21 dB of cut there, while DC has the full 24 because the order is odd.
             return measure<C2::LowShelf<50>> ({fs, 3, fc, -24, 3}, false);
         },
         {-24, -21, 0},
         1e-6},
        {"Chebyshev II low shelf 2, -24, 3 dB",
         [] {
             // The even order leaves DC short by the same 3 dB, so both levels are -21.
             return measure<C2::LowShelf<50>> ({fs, 2, fc, -24, 3}, false);
         },
         {-21, -21, 0},
         1e-6},
        {"Chebyshev II low shelf 2, -6, 48 dB (default)",
         [] {
             return measure<C2::LowShelf<50>> ({fs, 2, fc, -6, 48}, false);
         },
         {-6, skip, 0},
         0.1},
        {"Chebyshev II low shelf 3, +6, 48 dB",
         [] {
             return measure<C2::LowShelf<50>> ({fs, 3, fc, 6, 48}, false);
         },
         {6, skip, 0},
         0.1},
        {"Chebyshev II high shelf 8, +24, 60 dB",
         [] {
             return measure<C2::HighShelf<50>> ({fs, 8, fc, 24, 60}, false);
         },
         {0, skip, 24},
         0.1},
        {"Chebyshev II band shelf 4, -12, 48 dB",
         [] {
             // The corner can be checked here although the gain is below the attenuation, because
             // for a band shelf it is the centre of the shelf and not its edge.
             return measure<C2::BandShelf<50>> ({fs, 4, fc, width, -12, 48}, true);
         },
         {0, -12, 0},
         0.1},
        {"Chebyshev II low shelf 0 dB",
         [] {
             return measure<C2::LowShelf<50>> ({fs, 2, fc, 0, 48}, false);
         },
         {0, 0, 0},
         1e-9},
        {"Bessel low shelf 3, -6",
         [] {
             // The Bessel rows with a gain other than 0 dB fix only DC and Nyquist and make no
             // statement about the level at the cutoff.
             return measure<Be::LowShelf<25>> ({fs, 3, fc, -6}, false);
         },
         {-6, skip, 0},
         1e-6},
        {"Bessel low shelf 2, +6",
         [] {
             return measure<Be::LowShelf<25>> ({fs, 2, fc, 6}, false);
         },
         {6, skip, 0},
         1e-6},
        {"Bessel low shelf 2, -6 (even order cut)",
         [] {
             return measure<Be::LowShelf<25>> ({fs, 2, fc, -6}, false);
         },
         {-6, skip, 0},
         1e-6},
        {"Bessel low shelf 10, -24 (even order cut)",
         [] {
             return measure<Be::LowShelf<25>> ({fs, 10, fc, -24}, false);
         },
         {-24, skip, 0},
         1e-6},
        // The poles and zeros of order 25 carry the relative error of about 1e-3 that the
        // conditioning of the power-basis polynomials allows (see BesselTest), so the DC level,
        // a product of 25 zero and pole moduli, is good to a few hundredths of a dB only.
        {"Bessel low shelf 25, +24",
         [] {
             return measure<Be::LowShelf<25>> ({fs, 25, fc, 24}, false);
         },
         {24, skip, 0},
         0.03},
        {"Bessel low shelf 12, +24",
         [] {
             // At order 12 the tight tolerance still holds, unlike at order 25 above.
             return measure<Be::LowShelf<25>> ({fs, 12, fc, 24}, false);
         },
         {24, skip, 0},
         1e-6},
        {"Bessel low shelf 0 dB",
         [] {
             return measure<Be::LowShelf<25>> ({fs, 6, fc, 0}, false);
         },
         {0, 0, 0},
         1e-9},
    };
    for (const auto& c : cases)
    {
        const Levels got = c.run();
        EXPECT_NEAR (got.dc, c.expected.dc, c.tolerance) << c.name << " at DC";
        // Only the corner can be skipped. DC and Nyquist are checked in every row.
        if (c.expected.corner != skip)
        {
            EXPECT_NEAR (got.corner, c.expected.corner, c.tolerance) << c.name << " at the corner";
        }
        EXPECT_NEAR (got.nyquist, c.expected.nyquist, c.tolerance) << c.name << " at Nyquist";
    }
}

TEST (PoleShelves, GainWithinRippleStaysNearUnityAwayFromTheShelf)
{
    // Low shelves whose gain is at most the ripple: above twice the cutoff the level lies within
    // the ripple of 0 dB, below a tenth of it within 0.1 dB of the gain.
    struct Shelf
    {
        // The order is a double because it goes into a braced list of doubles, where an int
        // variable would be a narrowing error.
        double order, gain, ripple;
    };
    // Each row keeps the size of the gain at or below the ripple. The last one, 12 against 12, is
    // the limiting case.
    const Shelf shelves[] = {{2, -6, 48}, {5, 6, 48}, {8, -24, 60}, {3, 1, 12}, {4, -0.5, 1}, {50, 12, 12}};
    for (const auto& s : shelves)
    {
        Dsp::ChebyshevII::Design::LowShelf<50> c2;
        // Both designs get the same numbers. The last one acts as attenuation for Chebyshev II and
        // as pass band ripple for Chebyshev I.
        c2.setup (dsptest::params ({fs, s.order, fc, s.gain, s.ripple}));
        Dsp::ChebyshevI::Design::LowShelf<50> c1;
        c1.setup (dsptest::params ({fs, s.order, fc, s.gain, s.ripple}));
        // The casts give both pointers one type, without which the element type of the braced list
        // could not be deduced.
        for (const Dsp::PoleFilterBase2* d :
             {static_cast<const Dsp::PoleFilterBase2*> (&c1), static_cast<const Dsp::PoleFilterBase2*> (&c2)})
        {
            // Ten frequencies from 2000 Hz to about 21209 Hz. The absolute value limits the level
            // on both sides of 0 dB.
            for (double hz = 2 * fc; hz < fs / 2; hz *= 1.3)
                EXPECT_LE (std::abs (dsptest::decibels (std::abs (d->response (hz / fs)))), s.ripple)
                    << "order " << s.order << " gain " << s.gain << " at " << hz;
            // Twelve frequencies from 1 Hz to about 86 Hz, well inside the shelf.
            for (double hz = 1; hz < fc / 10; hz *= 1.5)
                EXPECT_NEAR (dsptest::decibels (std::abs (d->response (hz / fs))), s.gain, 0.1)
                    << "order " << s.order << " gain " << s.gain << " at " << hz;
        }
    }
}

namespace
{
struct Outcome
{
    bool finite;    // every stage coefficient and output sample
    double radius;  // the largest pole radius of the stages
    double shelfDb; // the level where the shelf lies
    double peak;    // the largest output magnitude on noise
};

// Designs D from values, checks its coefficients, and filters noise through it; the shelf
// level is read at shelfAt (divided by the rate).
template <class D> Outcome designAndFilter (std::initializer_list<double> values, double shelfAt)
{
    auto filter = std::make_unique<Dsp::FilterDesign<D, 1, Dsp::DirectFormI>>();
    filter->setParams (dsptest::params (values));
    // Taken after setParams, so the reference shows the design that was just set up.
    const D& design = filter->getDesign();
    // finite starts as false when there are no stages, otherwise the loop below would pass without
    // having checked a single coefficient.
    Outcome o{design.getNumStages() > 0, dsptest::largestStagePoleRadius (design),
              dsptest::decibels (std::abs (filter->response (shelfAt))), 0.0};
    for (int k = 0; k < design.getNumStages(); ++k)
        for (double c :
             {design[k].getNormalisedA1(), design[k].getNormalisedA2(), design[k].getNormalisedB0(),
              design[k].getNormalisedB1(), design[k].getNormalisedB2()})
            o.finite = o.finite && std::isfinite (c);
    // The samples are filtered in place, so after process x holds the output that the next loop
    // examines.
    auto x = dsptest::noise (8192);
    double* channels[] = {x.data()};
    filter->process (static_cast<int> (x.size()), channels);
    for (double y : x)
    {
        o.finite = o.finite && std::isfinite (y);
        // fmax ignores a NaN operand, so the peak says nothing about NaN samples and finite has to
        // be tracked beside it.
        o.peak = std::fmax (o.peak, std::abs (y));
    }
    return o;
}
} // namespace

TEST (PoleShelves, GainsWithinARoundingOfUnityOrOfTheRippleGiveStableShelves)
{
    // Chebyshev shelves at gains a few 1e-15 dB from 0 dB, or above the ripple (the attenuation
    // for Chebyshev II) by one rounding: the values where the shelf constant came out infinite
    // or NaN. A glide between a cut and a boost reaches such gains.
    namespace C1 = Dsp::ChebyshevI::Design;
    namespace C2 = Dsp::ChebyshevII::Design;
    // Places to read the shelf level, as fractions of the rate. The band shelf designed for 48000
    // Hz is read at the same fraction, which is about 1088 Hz there and still inside its band of
    // 700 to 1300 Hz.
    const double low = 0.0, high = 0.5, centre = fc / fs;
    struct Case
    {
        const char* name;
        std::function<Outcome()> run;
        double gainDb;
    };
    const Case cases[] = {
        {"Chebyshev II band shelf 50, -2.66e-15 dB, 48 dB",
         [=] {
             // As a factor this gain is about 3e-16 below 1, only a few steps of a double, so a
             // difference between gain and unity has hardly any correct digits left.
             return designAndFilter<C2::BandShelf<50>> ({fs, 50, fc, width, -2.6575963651964685e-15, 48},
                                                        centre);
         },
         0.0},
        {"Chebyshev II high shelf 50, 1e-300 dB, 60 dB",
         [=] {
             // This gain is not zero, yet as a factor it rounds to exactly 1. A test for a gain of
             // 0 dB alone would not catch it.
             return designAndFilter<C2::HighShelf<50>> ({48000, 50, fc, 1e-300, 60}, high);
         },
         0.0},
        {"Chebyshev I low shelf 50, 1e-15 dB, 0.01 dB",
         [=] {
             return designAndFilter<C1::LowShelf<50>> ({fs, 50, fc, 1e-15, 0.01}, low);
         },
         0.0},
        {"Chebyshev I band shelf 1, -2e-15 dB, 1 dB",
         [=] {
             return designAndFilter<C1::BandShelf<50>> ({48000, 1, fc, width, -2e-15, 1}, centre);
         },
         0.0},
        {"Chebyshev I low shelf 50, 0.01 dB + 1 ulp, 0.01 dB",
         [=] {
             // nextafter gives the neighbouring double in the direction of its second argument, so
             // the gain exceeds the ripple by the smallest possible amount.
             return designAndFilter<C1::LowShelf<50>> ({fs, 50, fc, std::nextafter (0.01, 1.0), 0.01}, low);
         },
         0.01},
        {"Chebyshev I high shelf 3, -(6 dB + 1 ulp), 6 dB",
         [=] {
             // Stepping from -6 towards -7 makes the cut one rounding larger than the ripple of 6.
             return designAndFilter<C1::HighShelf<50>> ({fs, 3, fc, std::nextafter (-6.0, -7.0), 6}, high);
         },
         -6.0},
        {"Chebyshev II low shelf 50, -(3 dB + 1 ulp), 3 dB",
         [=] {
             return designAndFilter<C2::LowShelf<50>> ({48000, 50, fc, std::nextafter (-3.0, -4.0), 3}, low);
         },
         -3.0},
        {"Chebyshev II band shelf 2, -(6 dB + 1 ulp), 6 dB",
         [=] {
             return designAndFilter<C2::BandShelf<50>> ({fs, 2, fc, width, std::nextafter (-6.0, -7.0), 6},
                                                        centre);
         },
         -6.0},
    };
    for (const auto& c : cases)
    {
        const Outcome o = c.run();
        EXPECT_TRUE (o.finite) << c.name;
        // Stricter than bare stability: the poles must keep a margin of 1e-6 from the unit circle.
        EXPECT_LT (o.radius, 1.0 - 1.0e-6) << c.name;
        // The level may miss the requested gain by the small ripple that the shelf code allows
        // itself, plus 1e-9 for rounding.
        EXPECT_NEAR (o.shelfDb, c.gainDb, Dsp::maxSmallShelfRippleDb + 1.0e-9) << c.name;
        EXPECT_LT (o.peak, 8.0) << c.name;
    }
}
