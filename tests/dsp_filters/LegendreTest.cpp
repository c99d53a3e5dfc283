/*
 * Checks the Legendre designs against a table of reference poles up to order 14, and then the
 * finished digital filters at their cutoff. The prototype test isolates the pole calculation,
 * while the cutoff test also covers the transform to low pass and high pass. The last test covers
 * the wrapper's description and the two ends of the order range.
 */
#include "dsp_filters/Legendre.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"
#include "reference/PrototypeReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace LD = Dsp::Legendre::Design;

namespace
{
TEST (Legendre, PrototypePolesMatchReference)
{
    for (int order = 1; order <= 14; ++order)
    {
        LD::LowPass<25> lp;
        lp.setup (dsptest::params ({44100, double (order), 1000}));
        const auto& proto = lp.getPrototype();
        ASSERT_EQ (proto.getPoleCount(), order);
        // One entry per conjugate pair plus one for the real pole of an odd order: order 5 gives
        // (5 + 1) / 2 = 3.
        for (int i = 0; i < (order + 1) / 2; ++i)
        {
            const auto expected = reference::legendrePoles[order - 1][i];
            EXPECT_NEAR (proto[i].poles.first.real(), expected.real(), 1e-7)
                << "order " << order << " pole " << i;
            EXPECT_NEAR (proto[i].poles.first.imag(), expected.imag(), 1e-7)
                << "order " << order << " pole " << i;
        }
    }
}

TEST (Legendre, HalfPowerAtTheCutoff)
{
    for (int order = 1; order <= 14; ++order)
        for (double fc : {50.0, 1000.0, 10000.0, 20000.0})
        {
            LD::LowPass<25> lp;
            lp.setup (dsptest::params ({44100, double (order), fc}));
            // Half power is 10 * log10(0.5) = -3.0103 dB. It must hold even at 20000 Hz, close to
            // the 22050 Hz limit, where the bilinear mapping bends frequencies strongly.
            EXPECT_NEAR (dsptest::decibels (std::abs (lp.response (fc / 44100))), -3.0103, 0.001)
                << "order " << order << " fc " << fc;
            EXPECT_NEAR (std::abs (lp.response (0.0)), 1.0, 1e-12) << "order " << order;
            LD::HighPass<25> hp;
            hp.setup (dsptest::params ({44100, double (order), fc}));
            EXPECT_NEAR (dsptest::decibels (std::abs (hp.response (fc / 44100))), -3.0103, 0.001)
                << "high pass order " << order << " fc " << fc;
        }
}

TEST (Legendre, IdentityAndStages)
{
    Dsp::FilterDesign<LD::BandStop<25>, 1, Dsp::DirectFormII> bs;
    EXPECT_EQ (bs.getName(), "Legendre Band Stop");
    EXPECT_EQ (bs.getKind(), Dsp::DesignKind::HighPass);
    EXPECT_EQ (bs.getNumParams(), 4);
    EXPECT_THROW (bs.getParamInfo (4), std::logic_error);
    LD::LowPass<25> lp;
    lp.setup (dsptest::params ({44100, 25, 1000}));
    // 25 poles make 12 pairs and one single, hence 13 stages.
    EXPECT_EQ (lp.getNumStages(), 13);
    // Order 0 lies below the described minimum of 1 but is still accepted: no stages remain, and
    // the empty product gives a response of exactly 1.
    lp.setup (dsptest::params ({44100, 0, 1000}));
    EXPECT_EQ (lp.getNumStages(), 0);
    EXPECT_EQ (lp.response (0.2), Dsp::complex_t (1.0));
}
} // namespace
