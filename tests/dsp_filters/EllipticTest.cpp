/*
 * Checks the elliptic designs at prototype level and after the move to digital. Low orders are
 * compared with worked poles and zeros, further cases with a table of reference magnitudes, and a
 * sweep over order, ripple and transition width checks the pass band of the finished low pass. The
 * value list is sample rate, order, cutoff, ripple and transition width. The last test shows which
 * of these values the prototype depends on.
 */
#include "dsp_filters/Elliptic.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"
#include "reference/PrototypeReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ED = Dsp::Elliptic::Design;

namespace
{
TEST (Elliptic, PrototypeWorkedValues)
{
    ED::LowPass<50> lp;
    lp.setup (dsptest::params ({44100, 1, 1000, 1, 0}));
    // For order 1 the pole is -1 / eps with eps = sqrt(10^0.1 - 1) = 0.50885, hence -1.96523.
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.real(), -1.96523, 1e-5);
    EXPECT_EQ (lp.getPrototype().getNormalGain(), 1.0);

    lp.setup (dsptest::params ({44100, 2, 1000, 1, 0}));
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.real(), -0.52748, 1e-5);
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.imag(), 0.92648, 1e-5);
    // The zeros are finite and purely imaginary, beyond the pass band edge at 1. They are what
    // sets this prototype apart from an all-pole one.
    EXPECT_NEAR (lp.getPrototype()[0].zeros.first.imag(), 3.95067, 1e-5);
    // An even order has its reference gain at the bottom of the ripple, 10^(-1/20) = 0.891251; the
    // odd order above has 1.
    EXPECT_NEAR (lp.getPrototype().getNormalGain(), 0.891251, 1e-6);

    lp.setup (dsptest::params ({44100, 3, 1000, 1, 0}));
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.real(), -0.23304, 1e-5);
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.imag(), 0.97361, 1e-5);
    EXPECT_NEAR (lp.getPrototype()[0].zeros.first.imag(), 3.25218, 1e-5);
    // Order 3 stores the conjugate pair first and the real pole in the second entry.
    EXPECT_NEAR (lp.getPrototype()[1].poles.first.real(), -0.51486, 1e-5);
}

TEST (Elliptic, PrototypeMatchesReferenceMagnitudes)
{
    for (const auto& c : reference::ellipticCases)
    {
        ED::LowPass<50> lp;
        lp.setup (dsptest::params ({44100, double (c.order), 1000, c.rippleDb, c.width}));
        // Each reference case holds seven frequencies with their levels in dB, evaluated on the
        // analog prototype, so the digital transform has no influence here.
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR (
                dsptest::decibels (std::abs (dsptest::analogResponse (lp.getPrototype(), c.omega[i]))),
                c.db[i], 1e-4)
                << "order " << c.order << " ripple " << c.rippleDb << " W " << c.width << " at "
                << c.omega[i];
    }
}

TEST (Elliptic, PassBandEdgeIsMinusTheRipple)
{
    for (int order : {1, 2, 3, 4, 7, 10, 20, 35, 50})
        for (double ripple : {0.01, 0.5, 3.0, 12.0})
            for (double width : {-8.0, 0.0, 4.0})
            {
                ED::LowPass<50> lp;
                lp.setup (dsptest::params ({44100, double (order), 2000, ripple, width}));
                // The cutoff is where the response leaves the ripple band, not a -3 dB point: with
                // 12 dB of ripple it lies at -12 dB.
                EXPECT_NEAR (dsptest::decibels (std::abs (lp.response (2000.0 / 44100))), -ripple, 1e-3)
                    << "order " << order << " ripple " << ripple << " W " << width;
                // The pass band stays within the ripple.
                for (double hz = 50; hz < 2000; hz *= 1.37)
                {
                    // The factor 1.37 gives twelve points from 50 Hz to about 1595 Hz. The upper
                    // bound is tighter than the lower one: the gain may hardly exceed 0 dB.
                    const double db = dsptest::decibels (std::abs (lp.response (hz / 44100)));
                    EXPECT_LE (db, 1e-6) << "order " << order << " at " << hz;
                    EXPECT_GE (db, -ripple - 1e-3) << "order " << order << " at " << hz;
                }
            }
}

TEST (Elliptic, CacheAndIdentity)
{
    Dsp::FilterDesign<ED::BandStop<50>, 1, Dsp::DirectFormII> f;
    EXPECT_EQ (f.getName(), "Elliptic Band Stop");
    EXPECT_EQ (f.getNumParams(), 6);
    EXPECT_EQ (f.getParamInfo (5).getId(), Dsp::ParamIdent::TransitionWidth);
    EXPECT_EQ (f.getParamInfo (3).getId(), Dsp::ParamIdent::BandwidthHz);
    EXPECT_THROW (f.getParamInfo (6), std::logic_error);

    ED::LowPass<50> lp;
    lp.setup (dsptest::params ({44100, 6, 1000, 1, 0}));
    const auto pole = lp.getPrototype()[0].poles.first;
    lp.setup (dsptest::params ({44100, 6, 3000, 1, 0}));
    EXPECT_EQ (lp.getPrototype()[0].poles.first, pole);
    // Only the width changes here, from 0 to 1, so it must count as a prototype input next to
    // order and ripple. Leaving it out of the comparison would keep stale poles.
    lp.setup (dsptest::params ({44100, 6, 3000, 1, 1}));
    EXPECT_NE (lp.getPrototype()[0].poles.first, pole);
}
} // namespace
