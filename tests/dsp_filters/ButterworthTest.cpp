/*
 * Checks the Butterworth designs against their closed-form magnitude, against worked poles and
 * zeros, and for the way they treat repeated, extreme and unusable parameters. Parameter lists run
 * in a fixed order: sample rate, design order, frequency, then width and gain where a design takes
 * them. A design reads such a list through setup, or through setParams when a FilterDesign wraps
 * it. Two tests call setup repeatedly on one object, so the sequence of those calls is part of
 * what they check.
 */
#include "dsp_filters/Butterworth.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace BD = Dsp::Butterworth::Design;

namespace
{
// Squared magnitude at a frequency relative to the cutoff: 0.5 at omega 1 whatever the order, and
// 1 / (1 + 2^4) = 1/17 for order 2 at omega 2.
double butterworth (int order, double omega)
{
    return 1.0 / (1.0 + std::pow (omega, 2.0 * order));
}

// The unnamed third argument is a width that low and high pass do not take; it gives passParams
// the same signature as bandParams, so either fits expectClosedForm.
Dsp::Params passParams (int order, double hz, double)
{
    return dsptest::params ({44100, static_cast<double> (order), hz});
}

Dsp::Params bandParams (int order, double hz, double width)
{
    return dsptest::params ({44100, static_cast<double> (order), hz, width});
}
} // namespace

TEST (Butterworth, MagnitudeMatchesClosedFormForEveryOrder)
{
    using dsptest::Band;
    dsptest::expectClosedForm<BD::LowPass<50>> (Band::lowPass, 50, butterworth, passParams);
    dsptest::expectClosedForm<BD::HighPass<50>> (Band::highPass, 50, butterworth, passParams);
    dsptest::expectClosedForm<BD::BandPass<50>> (Band::bandPass, 50, butterworth, bandParams);
    dsptest::expectClosedForm<BD::BandStop<50>> (Band::bandStop, 50, butterworth, bandParams);
}

TEST (Butterworth, PrototypePolesAndShelfWorkedValues)
{
    BD::LowPass<50> lp;
    lp.setup (dsptest::params ({44100, 2, 1000}));
    const auto& pair = lp.getPrototype()[0];
    // The order 2 poles lie on the unit circle at 135 degrees and its mirror image, hence cos =
    // -0.7071 and sin = 0.7071.
    EXPECT_NEAR (pair.poles.first.real(), -0.7071067811865475, 1e-15);
    EXPECT_NEAR (pair.poles.first.imag(), 0.7071067811865476, 1e-15);
    EXPECT_TRUE (Dsp::isInfinite (pair.zeros.first));

    BD::LowShelf<50> shelf;
    shelf.setup (dsptest::params ({44100, 2, 1000, 6}));
    const auto& s = shelf.getPrototype()[0];
    // 6 dB is a gain of 1.99526, whose fourth root is 1.1885. The zeros have that radius and the
    // poles its reciprocal, 0.8414, so |z|^2 / |p|^2 gives back 1.99526 at DC.
    EXPECT_NEAR (s.poles.first.real(), -0.5949562103147332, 1e-14);
    EXPECT_NEAR (s.poles.first.imag(), -0.594956210314733, 1e-14);
    EXPECT_NEAR (s.zeros.first.real(), -0.8403979844760324, 1e-14);
    EXPECT_NEAR (s.zeros.first.imag(), -0.8403979844760321, 1e-14);
}

TEST (Butterworth, IdentityStagesAndTruncatedOrder)
{
    struct Case
    {
        double order;
        int lowPassStages, bandStages;
        const char* name;
    };
    // The fraction of an order is dropped: 2.9 acts as 2 and gives 1 and 2 stages, where rounding
    // to 3 would give 2 and 3. Low pass needs (n + 1) / 2 stages, band shelf n.
    const Case cases[] = {
        {1, 1, 1, "order 1"}, {2.9, 1, 2, "order 2.9"}, {3, 2, 3, "order 3"}, {50, 25, 50, "order 50"}};
    for (const auto& c : cases)
    {
        Dsp::FilterDesign<BD::LowPass<50>, 1, Dsp::DirectFormII> lp;
        lp.setParams (dsptest::params ({44100, c.order, 1000}));
        Dsp::FilterDesign<BD::BandShelf<50>, 1, Dsp::DirectFormII> band;
        band.setParams (dsptest::params ({44100, c.order, 1000, 500, 6}));
        EXPECT_EQ (lp.getDesign().getNumStages(), c.lowPassStages) << c.name;
        EXPECT_EQ (band.getDesign().getNumStages(), c.bandStages) << c.name;
    }

    Dsp::FilterDesign<BD::LowPass<50>, 1, Dsp::DirectFormII> lp;
    EXPECT_EQ (lp.getName(), "Butterworth Low Pass");
    EXPECT_EQ (lp.getNumParams(), 3);
    Dsp::FilterDesign<BD::BandStop<50>, 1, Dsp::DirectFormII> bs;
    EXPECT_EQ (bs.getKind(), Dsp::DesignKind::HighPass);
    EXPECT_STREQ (bs.getParamInfo (2).getName(), "Center Frequency");
    // Band stop takes four parameters, so 3 is the last valid index.
    EXPECT_THROW (bs.getParamInfo (4), std::logic_error);
    Dsp::FilterDesign<BD::LowShelf<2>, 1, Dsp::DirectFormII> small;
    EXPECT_EQ (small.getParamInfo (1).getMax(), 2.0);
}

TEST (Butterworth, OrderOneAtQuarterRateHasPoleAtZero)
{
    BD::LowPass<50> lp;
    lp.setup (dsptest::params ({44100, 1, 11025}));
    const auto entries = lp.getPoleZeros();
    ASSERT_EQ (entries.size(), 1u);
    // 11025 / 44100 is a quarter of the rate, where the bilinear transform's tan (pi / 4) is 1;
    // the analog pole at -1 then maps to (1 - 1) / (1 + 1) = 0.
    EXPECT_NEAR (std::abs (entries[0].poles.first), 0.0, 1e-15);
    EXPECT_EQ (entries[0].zeros.first, Dsp::complex_t (-1.0));
}

TEST (Butterworth, SameInputsKeepThePrototypeAndRebuildIdentically)
{
    BD::LowShelf<50> shelf;
    shelf.setup (dsptest::params ({44100, 4, 1000, 6}));
    const auto before = shelf.getPrototype()[0].poles.first;
    const double b0 = shelf[0].getB0();
    shelf.setup (dsptest::params ({44100, 4, 3000, 6}));
    // Only the cutoff changed, and the prototype depends on order and gain alone, so its pole must
    // match exactly.
    EXPECT_EQ (shelf.getPrototype()[0].poles.first, before);
    shelf.setup (dsptest::params ({44100, 4, 1000, 6}));
    // Compared without tolerance: a detour through 3000 Hz must leave no trace in the
    // coefficients.
    EXPECT_EQ (shelf[0].getB0(), b0);
    shelf.setup (dsptest::params ({44100, 4, 1000, -6}));
    EXPECT_NE (shelf.getPrototype()[0].poles.first, before);
}

TEST (Butterworth, FrequenciesAboveHalfTheRateStayStable)
{
    // 22040 Hz is in range and lies above half of an 11025 Hz rate.
    BD::LowPass<50> lp;
    lp.setup (dsptest::params ({11025, 8, 22040}));
    BD::BandPass<50> bp;
    bp.setup (dsptest::params ({11025, 8, 22040, 22040}));
    BD::HighPass<50> hp;
    hp.setup (dsptest::params ({11025, 8, 22040}));
    for (const Dsp::PoleFilterBase2* d :
         {static_cast<const Dsp::PoleFilterBase2*> (&lp), static_cast<const Dsp::PoleFilterBase2*> (&bp),
          static_cast<const Dsp::PoleFilterBase2*> (&hp)})
        for (const auto& e : d->getPoleZeros())
        {
            // Strictly inside the unit circle, since a pole on it would already ring forever.
            EXPECT_LT (std::abs (e.poles.first), 1.0);
            EXPECT_LT (std::abs (e.poles.second), 1.0);
        }
}

TEST (Butterworth, UnusableValuesKeepThePreviousDesign)
{
    BD::LowPass<50> lp;
    lp.setup (dsptest::params ({44100, 4, 1000}));
    const double b0 = lp[0].getB0();
    struct Case
    {
        Dsp::Params p;
        const char* name;
    };
    // The cases run in turn on the same object, so a design damaged by one case would also fail
    // the later ones.
    const Case cases[] = {{dsptest::params ({44100, 4, NAN}), "NaN frequency"},
                          {dsptest::params ({44100, 51, 1000}), "order above maximum"},
                          {dsptest::params ({44100, -1, 1000}), "negative order"},
                          {dsptest::params ({0, 4, 1000}), "zero rate"},
                          {dsptest::params ({44100, 4, 0}), "zero frequency"}};
    for (const auto& c : cases)
    {
        lp.setup (c.p);
        // Order 4 has two stages; clamping 51 to 50 would show up here as 25.
        EXPECT_EQ (lp.getNumStages(), 2) << c.name;
        EXPECT_EQ (lp[0].getB0(), b0) << c.name;
    }
}
