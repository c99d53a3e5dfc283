/*
 * Checks the RBJ second-order filters on their descriptions, magnitudes, stability, coefficients
 * and processed samples. Tests that cover several designs build them through plain function
 * pointers and then work on the common Dsp::Filter interface, while tests that need coefficients
 * or a given filter form hold the concrete FilterDesign type. Parameters go in by position: sample
 * rate, frequency, a third value whose meaning depends on the design, and for shelves a fourth.
 * Results are read back either as a response at a fraction of the sample rate, as pole positions,
 * or by running a buffer through the filter in place.
 */
#include "dsp_filters/RBJ.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace RD = Dsp::RBJ::Design;

namespace
{
using Maker = std::unique_ptr<Dsp::Filter> (*)();

// Each instantiation has the same signature whatever the design type, which is what lets different
// designs sit side by side in one table as a Maker. The caller owns the filter, which has one
// channel and runs in direct form II.
template <class D> std::unique_ptr<Dsp::Filter> make()
{
    return std::make_unique<Dsp::FilterDesign<D, 1, Dsp::DirectFormII>>();
}

// One row of expected metadata. The table holds no live filter, so each test makes its own and no
// settings carry over from one row to the next.
struct Design
{
    Maker make;
    const char* name;
    Dsp::DesignKind kind;
    // Counts the sample rate too, so 3 means rate, frequency and one more value.
    int numParams;
    const char* frequencyName;
    // Identity expected at index 2. The fourth parameter has no field here because the metadata
    // test derives it from kind.
    Dsp::ParamIdent third;
};

// The shelves are the rows with four parameters, and tests rely on numParams being 4 to pick a
// parameter list that includes a gain in dB. A new design needs a row here to be covered by the
// metadata and the beyond-half-rate tests.
const Design designs[] = {
    {make<RD::LowPass>, "RBJ Low Pass", Dsp::DesignKind::LowPass, 3, "Cutoff Frequency",
     Dsp::ParamIdent::Resonance},
    {make<RD::HighPass>, "RBJ High Pass", Dsp::DesignKind::HighPass, 3, "Cutoff Frequency",
     Dsp::ParamIdent::Resonance},
    {make<RD::BandPass1>, "RBJ Band Pass 1", Dsp::DesignKind::BandPass, 3, "Center Frequency",
     Dsp::ParamIdent::BandwidthOctaves},
    {make<RD::BandPass2>, "RBJ Band Pass 2", Dsp::DesignKind::BandPass, 3, "Center Frequency",
     Dsp::ParamIdent::BandwidthOctaves},
    {make<RD::BandStop>, "RBJ Band Stop", Dsp::DesignKind::BandStop, 3, "Center Frequency",
     Dsp::ParamIdent::BandwidthOctaves},
    {make<RD::LowShelf>, "RBJ Low Shelf", Dsp::DesignKind::LowShelf, 4, "Cutoff Frequency",
     Dsp::ParamIdent::Gain},
    {make<RD::HighShelf>, "RBJ High Shelf", Dsp::DesignKind::HighShelf, 4, "Cutoff Frequency",
     Dsp::ParamIdent::Gain},
    {make<RD::BandShelf>, "RBJ Band Shelf", Dsp::DesignKind::BandShelf, 4, "Center Frequency",
     Dsp::ParamIdent::Gain},
    {make<RD::AllPass>, "RBJ All Pass", Dsp::DesignKind::Other, 3, "Cutoff Frequency",
     Dsp::ParamIdent::Resonance},
};

// A digital filter is stable when its poles lie inside the unit circle, so callers compare the
// result with 1. Both poles of each pair count, since two real poles can have different moduli.
double maxPoleRadius (const Dsp::Filter& f)
{
    double r = 0.0;
    for (const auto& e : f.getPoleZeros())
        r = std::max ({r, std::abs (e.poles.first), std::abs (e.poles.second)});
    return r;
}

// Compares with == on purpose: setting up the same design from the same values must repeat the
// same arithmetic. A NaN in any coefficient makes the result false, because NaN is unequal even to
// itself. A0 is compared as well, since the five normalised values alone would not show a change
// of common scale.
bool coefficientsEqual (const RD::LowPass& a, const RD::LowPass& b)
{
    return a.getA0() == b.getA0() && a.getNormalisedA1() == b.getNormalisedA1() &&
           a.getNormalisedA2() == b.getNormalisedA2() && a.getNormalisedB0() == b.getNormalisedB0() &&
           a.getNormalisedB1() == b.getNormalisedB1() && a.getNormalisedB2() == b.getNormalisedB2();
}

// Linear factors for 6 dB and 3 dB, about 1.9953 and 1.4125. The second is the square root of the
// first, because a shelf has half its decibels at its corner frequency.
const double gain6 = std::pow (10.0, 6.0 / 20.0);
const double gain3 = std::pow (10.0, 3.0 / 20.0);
} // namespace

TEST (RBJ, DesignsReportTheirConstantsAndParameters)
{
    for (const auto& d : designs)
    {
        const auto f = d.make();
        EXPECT_EQ (f->getName(), d.name);
        EXPECT_EQ (f->getKind(), d.kind) << d.name;
        // Stops the test on a mismatch, because the lookups below index parameters up to numParams
        // - 1.
        ASSERT_EQ (f->getNumParams(), d.numParams) << d.name;
        EXPECT_EQ (f->getParamInfo (0).getId(), Dsp::ParamIdent::SampleRate) << d.name;
        EXPECT_EQ (f->getParamInfo (1).getId(), Dsp::ParamIdent::Frequency) << d.name;
        EXPECT_STREQ (f->getParamInfo (1).getName(), d.frequencyName) << d.name;
        EXPECT_EQ (f->getParamInfo (2).getId(), d.third) << d.name;
        if (d.numParams == 4)
        {
            // Of the four-parameter designs, the band shelf ends with a bandwidth and the low and
            // high shelves with a slope.
            EXPECT_EQ (f->getParamInfo (3).getId(), d.kind == Dsp::DesignKind::BandShelf
                                                        ? Dsp::ParamIdent::BandwidthOctaves
                                                        : Dsp::ParamIdent::Slope)
                << d.name;
        }
    }
}

// Uses frequencies where the magnitude has a simple exact value, so the expected numbers need no
// second filter implementation: DC, half the sample rate and f0 itself.
TEST (RBJ, MagnitudesAtTheCharacteristicFrequencies)
{
    constexpr double fs = 44100.0, f0 = 2000.0;
    struct Point
    {
        double hz, magnitude;
    };
    // A case may list just f0 when its companion with another width or Q already covers the two
    // ends of the spectrum.
    struct Case
    {
        Maker make;
        Dsp::Params params;
        std::vector<Point> points;
        const char* name;
    };
    const double nyq = fs / 2;
    // At f0 the low and high pass have a magnitude equal to Q, so Q 2 expects 2. Band pass 1
    // likewise peaks at its third value (2.5 or 0.25), while band pass 2 stays at 1 whatever that
    // value is. A cut expects the reciprocal of the boost: -6 dB gives 1 / 1.9953, about 0.501, on
    // the shelf and 1 / 1.4125, about 0.708, at the corner.
    const Case cases[] = {
        {make<RD::LowPass>, dsptest::params ({fs, f0, 1}), {{f0, 1}, {0, 1}, {nyq, 0}}, "low pass Q 1"},
        {make<RD::LowPass>, dsptest::params ({fs, f0, 2}), {{f0, 2}}, "low pass Q 2"},
        {make<RD::HighPass>, dsptest::params ({fs, f0, 1}), {{f0, 1}, {0, 0}, {nyq, 1}}, "high pass Q 1"},
        {make<RD::HighPass>, dsptest::params ({fs, f0, 2}), {{f0, 2}}, "high pass Q 2"},
        {make<RD::BandPass1>,
         dsptest::params ({fs, f0, 2.5}),
         {{f0, 2.5}, {0, 0}, {nyq, 0}},
         "band pass 1 BW 2.5"},
        {make<RD::BandPass1>, dsptest::params ({fs, f0, 0.25}), {{f0, 0.25}}, "band pass 1 BW 0.25"},
        {make<RD::BandPass2>,
         dsptest::params ({fs, f0, 2.5}),
         {{f0, 1}, {0, 0}, {nyq, 0}},
         "band pass 2 BW 2.5"},
        {make<RD::BandPass2>, dsptest::params ({fs, f0, 0.25}), {{f0, 1}}, "band pass 2 BW 0.25"},
        {make<RD::BandStop>, dsptest::params ({fs, f0, 1}), {{f0, 0}, {0, 1}, {nyq, 1}}, "band stop"},
        {make<RD::AllPass>,
         dsptest::params ({fs, f0, 4}),
         {{0, 1}, {100, 1}, {f0, 1}, {9000, 1}, {20000, 1}, {nyq, 1}},
         "all pass"},
        {make<RD::LowShelf>,
         dsptest::params ({fs, f0, 6, 1}),
         {{0, gain6}, {f0, gain3}, {nyq, 1}},
         "low shelf +6"},
        {make<RD::LowShelf>,
         dsptest::params ({fs, f0, -6, 0.5}),
         {{0, 1 / gain6}, {f0, 1 / gain3}, {nyq, 1}},
         "low shelf -6 slope 0.5"},
        {make<RD::HighShelf>,
         dsptest::params ({fs, f0, 6, 1}),
         {{0, 1}, {f0, gain3}, {nyq, gain6}},
         "high shelf +6"},
        {make<RD::HighShelf>,
         dsptest::params ({fs, f0, -6, 2}),
         {{0, 1}, {f0, 1 / gain3}, {nyq, 1 / gain6}},
         "high shelf -6 slope 2"},
        {make<RD::BandShelf>,
         dsptest::params ({fs, f0, 6, 1}),
         {{f0, gain6}, {0, 1}, {nyq, 1}},
         "band shelf +6"},
        {make<RD::BandShelf>,
         dsptest::params ({fs, f0, -6, 3}),
         {{f0, 1 / gain6}, {0, 1}, {nyq, 1}},
         "band shelf -6 BW 3"},
    };
    for (const auto& c : cases)
    {
        const auto f = c.make();
        f->setParams (c.params);
        for (const auto& p : c.points)
            EXPECT_NEAR (dsptest::magnitudeAt (*f, p.hz, fs), p.magnitude, 1e-9)
                << c.name << " at " << p.hz << " Hz";
    }
}

// At 0 dB the numerator and denominator of a shelf coincide. The complex response is compared with
// 1, so a phase shift would fail as well as a gain error.
TEST (RBJ, ZeroDecibelsMakesEveryShelfTransparent)
{
    // The last parameter is a slope for the first two designs and a bandwidth in octaves for the
    // third; neither may matter when the gain is zero.
    for (Maker m : {make<RD::LowShelf>, make<RD::HighShelf>, make<RD::BandShelf>})
        for (double width : {0.25, 1.0, 4.0})
        {
            const auto f = m();
            f->setParams (dsptest::params ({48000, 700, 0, width}));
            // Steps from DC to exactly half of the 48000 Hz rate, 17 points with both ends
            // included.
            for (double hz = 0; hz <= 24000; hz += 1500)
                EXPECT_NEAR (std::abs (f->response (hz / 48000) - 1.0), 0.0, 1e-12)
                    << f->getName() << " width " << width << " at " << hz << " Hz";
        }
}

// In an all-pass, b2 equals a0 before normalising, so the quotient is 1. The comparison is exact
// because multiplying by a rounded reciprocal of a0 could miss 1 by a rounding error.
TEST (RBJ, AllPassStoresAnExactUnitB2)
{
    Dsp::FilterDesign<RD::AllPass, 1, Dsp::DirectFormII> f;
    for (double q : {0.0625, 0.7, 16.0})
    {
        f.setParams (dsptest::params ({44100, 3000, q}));
        EXPECT_EQ (f.getDesign().getNormalisedB2(), 1.0) << "Q " << q;
    }
}

// Records which way the third or fourth parameter acts: a larger value narrows the band pass and
// band stop designs but widens the band shelf. Code that passes a width to these designs depends
// on that direction.
TEST (RBJ, WidthParameterNarrowsTheBandFiltersAndWidensTheBandShelf)
{
    // The probe lies well off the centre, at three times its frequency, where a change of width
    // shows clearly.
    const double fs = 44100, centre = 1000, probe = 3000;
    struct Case
    {
        Maker make;
        bool largerWidens;
        const char* name;
    };
    const Case cases[] = {
        {make<RD::BandPass1>, false, "band pass 1"},
        {make<RD::BandPass2>, false, "band pass 2"},
        {make<RD::BandStop>, false, "band stop"},
        {make<RD::BandShelf>, true, "band shelf"},
    };
    for (const auto& c : cases)
    {
        // how much of the filter's effect at the centre still reaches the probe frequency
        const auto reach = [&] (double width)
        {
            const auto f = c.make();
            const Dsp::DesignKind kind = f->getKind();
            // The band shelf needs a gain before its width, here 12 dB, which the decibel ratio
            // below divides out again.
            f->setParams (kind == Dsp::DesignKind::BandShelf ? dsptest::params ({fs, centre, 12, width})
                                                             : dsptest::params ({fs, centre, width}));
            const double beside = dsptest::magnitudeAt (*f, probe, fs);
            // A band stop works by removing signal, so its effect is the part missing from unity:
            // a magnitude of 0.9 at the probe gives a reach of 0.1.
            if (kind == Dsp::DesignKind::BandStop)
                return 1.0 - beside;
            // Share of the 12 dB boost still present at the probe, so 3 dB there gives 0.25.
            if (kind == Dsp::DesignKind::BandShelf)
                return dsptest::decibels (beside) / 12.0;
            // Dividing by the centre magnitude is needed for band pass 1, whose peak itself
            // follows the parameter: 0.5 at one setting and 4 at the other. Without it the
            // comparison would mix height with width.
            return beside / dsptest::magnitudeAt (*f, centre, fs);
        };
        if (c.largerWidens)
            EXPECT_GT (reach (4.0), reach (0.5)) << c.name;
        else
            EXPECT_LT (reach (4.0), reach (0.5)) << c.name;
    }
}

TEST (RBJ, FrequenciesBeyondHalfTheRateStayStable)
{
    // Half of 11025 Hz is 5512.5 Hz, so the three frequencies lie just below it, just above it and
    // about four times as high.
    for (const auto& d : designs)
        for (double hz : {5512.0, 5600.0, 22040.0})
        {
            const auto f = d.make();
            const auto p =
                d.numParams == 4 ? dsptest::params ({11025, hz, 12, 1}) : dsptest::params ({11025, hz, 16});
            f->setParams (p);
            // The parameter reads back as given, so any limiting has to happen while the
            // coefficients are computed and not in the stored values.
            EXPECT_EQ (f->getParams()[1], hz) << "the stored value is not limited";
            EXPECT_LT (maxPoleRadius (*f), 1.0) << d.name << " at " << hz << " Hz";

            // Long noise run through the filter itself, since pole positions alone do not show
            // what the processing loop does. The bound of 1e4 leaves room for the resonance of 16
            // and the 12 dB boost.
            auto block = dsptest::noise (20000);
            double* channels[] = {block.data()};
            f->process (static_cast<int> (block.size()), channels);
            double peak = 0;
            for (double v : block)
                peak = std::max (peak, std::abs (v));
            EXPECT_TRUE (std::isfinite (peak) && peak < 1e4)
                << d.name << " at " << hz << " Hz peaks at " << peak;
        }
}

// Large gains with steep slopes leave the cookbook's shelf formula without a real solution: it
// takes the root of (A + 1/A)(1/S - 1) + 2, with A = 10^(gain/40). For 24 dB and slope 4, A is
// 3.981 and the term is 4.232 * -0.75 + 2 = -1.17.
TEST (RBJ, ExtremeShelvesStayFiniteAndStable)
{
    struct Case
    {
        Maker make;
        Dsp::Params params;
        const char* name;
    };
    // The 23.5 dB and 14 dB rows sit just past the edge, where the term is about -0.06 and -0.01.
    // The band shelf rows push the width and the frequency to extremes instead, the last one with
    // a frequency above its own sample rate.
    const Case cases[] = {
        {make<RD::LowShelf>, dsptest::params ({44100, 2000, 24, 4}), "low shelf +24 dB slope 4"},
        {make<RD::LowShelf>, dsptest::params ({44100, 2000, -24, 4}), "low shelf -24 dB slope 4"},
        {make<RD::HighShelf>, dsptest::params ({44100, 2000, 23.5, 2}), "high shelf +23.5 dB slope 2"},
        {make<RD::HighShelf>, dsptest::params ({44100, 15000, 14, 4}), "high shelf +14 dB slope 4"},
        {make<RD::BandShelf>, dsptest::params ({44100, 22040, 24, 16}), "band shelf 16 octaves near Nyquist"},
        {make<RD::BandShelf>, dsptest::params ({44100, 22040, -24, 16}), "band shelf cut 16 octaves"},
        {make<RD::BandShelf>, dsptest::params ({11025, 22040, 6, 16}), "band shelf above Nyquist"},
    };
    for (const auto& c : cases)
    {
        const auto f = c.make();
        f->setParams (c.params);
        const double r = maxPoleRadius (*f);
        EXPECT_TRUE (std::isfinite (r) && r < 1.0) << c.name << ": pole radius " << r;
        // The first parameter is the sample rate, which turns hz into the fraction that response
        // takes.
        for (double hz : {0.0, 1000.0, 2000.0, 10000.0})
            EXPECT_TRUE (std::isfinite (std::abs (f->response (hz / c.params[0])))) << c.name << " at " << hz;
    }

    // where a real solution exists the slope is used unchanged
    const auto steep = make<RD::LowShelf>();
    // Here A is 1.995, so the term is 2.496 * -0.75 + 2, about 0.13, and still has a real root.
    steep->setParams (dsptest::params ({44100, 2000, 12, 4})); // term (A + 1/A)(1/4 - 1) + 2 > 0
    // Works out a2 / a0 of the low shelf straight from the formula, independently of the design
    // class. The two coefficients differ just in the sign of the alpha term.
    const auto direct = [] (double fs, double f, double g, double s)
    {
        const double w0 = f * Dsp::doublePi / fs, sn = std::sin (w0), cs = std::cos (w0);
        const double a = std::pow (10.0, g / 40.0);
        const double alpha = (sn * 0.5) * std::sqrt ((a + 1 / a) * (1 / s - 1) + 2);
        return ((a + 1) + (a - 1) * cs - 2 * std::sqrt (a) * alpha) /
               ((a + 1) + (a - 1) * cs + 2 * std::sqrt (a) * alpha);
    };
    // The maker returns the base type, which gives no access to coefficients. The template
    // arguments must match those in make exactly, or the cast yields null.
    auto* design = dynamic_cast<Dsp::FilterDesign<RD::LowShelf, 1, Dsp::DirectFormII>*> (steep.get());
    ASSERT_NE (design, nullptr);
    EXPECT_NEAR (design->getDesign().getNormalisedA2(), direct (44100, 2000, 12, 4), 1e-15);
}

// Unusable input must leave the coefficients as they were, although the value is still stored as a
// parameter. Zero for the rate or Q is refused in the same way as NaN and infinity.
TEST (RBJ, NonFiniteValuesKeepThePreviousDesign)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Dsp::FilterDesign<RD::LowPass, 1, Dsp::DirectFormII> f;
    f.setParams (dsptest::params ({44100, 1000, 0.7}));
    // Reference coefficients taken from the valid parameters before anything is spoilt.
    RD::LowPass before;
    before.setup (f.getParams());

    struct Case
    {
        int index;
        double value;
        const char* name;
    };
    const Case cases[] = {
        {0, nan, "NaN sample rate"}, {1, inf, "infinite frequency"},
        {2, nan, "NaN Q"},           {0, 0.0, "zero sample rate"},
        {2, 0.0, "zero Q"},
    };
    for (const auto& c : cases)
    {
        // Restores the valid set first, so each case has exactly one bad value and not those left
        // by earlier cases.
        f.setParams (dsptest::params ({44100, 1000, 0.7}));
        f.setParam (c.index, c.value);
        EXPECT_TRUE (coefficientsEqual (f.getDesign(), before)) << c.name;
        // NaN never equals itself, so the NaN cases are carried by the second half of the
        // condition.
        EXPECT_TRUE (f.getParams()[c.index] == c.value || std::isnan (c.value)) << c.name << " is stored";
    }
}

// Without smoothing, a change applies from the next processed sample and keeps the filter's
// memory.
TEST (RBJ, ChangingTheDesignIsImmediateOnThePlainForm)
{
    Dsp::FilterDesign<RD::LowPass, 1, Dsp::DirectFormII> f;
    f.setParams (dsptest::params ({44100, 1000, 0.7}));
    std::vector<double> a (64, 0.5), b (64, 0.5);
    double* ca[] = {a.data()};
    f.process (32, ca);
    f.setParam (1, 5000);
    double* rest[] = {a.data() + 32};
    f.process (32, rest);

    // a reference with the second design from sample 32
    RD::LowPass first, second;
    first.setup (dsptest::params ({44100, 1000, 0.7}));
    second.setup (dsptest::params ({44100, 5000, 0.7}));
    // One state serves both sections, so the reference carries its history across the switch at
    // sample 32. Clearing the state on a parameter change would make the two outputs part from
    // there.
    Dsp::BiquadBase::State<Dsp::DirectFormII> state;
    first.process (32, b.data(), state);
    second.process (32, b.data() + 32, state);
    // Exact equality holds because both paths do the same arithmetic in the same order.
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
}

// The denormal guard alone (silence in) stays far below hearing through a band pass centred just
// below Nyquist, where it alternates (the Dynamic Filter's top frequency): direct form I feeds it
// through the poles alone.
TEST (RBJ, TheGuardStaysInaudibleThroughABandPassJustBelowNyquist)
{
    for (const double octaves : {0.01, 0.1, 1.0, 4.0})
    {
        Dsp::FilterDesign<RD::BandPass2, 1, Dsp::DirectFormI> bp;
        bp.setParams (dsptest::params ({44100, 22040, octaves}));
        std::vector<double> silence (44100, 0.0);
        double* channels[] = {silence.data()};
        double peak = 0.0;
        // Two runs of one second on the same filter, so slow build-up in its state has time to
        // show.
        for (int second = 0; second < 2; ++second)
        {
            // Processing is in place, so the buffer now holds the last output and must be silenced
            // again before it serves as input.
            std::fill (silence.begin(), silence.end(), 0.0);
            bp.process (static_cast<int> (silence.size()), channels);
            for (const double x : silence)
                peak = std::max (peak, std::abs (x));
        }
        EXPECT_LT (peak, 1e-5) << "bandwidth " << octaves << " octaves (-100 dBFS)";
    }
}
