/*
 * Checks the Chebyshev II designs against their closed-form magnitude at several stop-band
 * attenuations, and against worked prototype poles and zeros. The attenuation is the last value in
 * each parameter list, after any width or gain. The remaining tests cover parameter lookup and
 * which parameter changes alter the prototype.
 */
#include "dsp_filters/ChebyshevII.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CD = Dsp::ChebyshevII::Design;

namespace
{
constexpr double attenuations[] = {3.0, 48.0, 60.0};

TEST (ChebyshevII, MagnitudeMatchesClosedFormForEveryOrder)
{
    using dsptest::Band;
    for (double a : attenuations)
    {
        SCOPED_TRACE (a);
        // Chosen so that the squared magnitude at omega 1, where T is 1, is 10^(-a / 10): for 48
        // dB, eps2 is 1 / 63094.7.
        const double eps2 = 1.0 / (std::pow (10.0, a / 10.0) - 1.0);
        auto closedForm = [eps2] (int n, double omega)
        {
            // 1 / omega is infinite at zero, so the limit is returned directly.
            if (omega == 0.0)
                return 1.0;
            const double t = dsptest::chebyshevT (n, 1.0 / omega);
            // At a zero of T the inner quotient is infinite and the result is 0, as for order 2 at
            // omega 1.4142.
            return 1.0 / (1.0 + 1.0 / (eps2 * t * t));
        };
        auto pass = [a] (int n, double hz, double) { return dsptest::params ({44100, double (n), hz, a}); };
        auto band = [a] (int n, double hz, double w) {
            return dsptest::params ({44100, double (n), hz, w, a});
        };
        dsptest::expectClosedForm<CD::LowPass<50>> (Band::lowPass, 50, closedForm, pass);
        dsptest::expectClosedForm<CD::HighPass<50>> (Band::highPass, 50, closedForm, pass);
        dsptest::expectClosedForm<CD::BandPass<50>> (Band::bandPass, 50, closedForm, band);
        dsptest::expectClosedForm<CD::BandStop<50>> (Band::bandStop, 50, closedForm, band);
    }
}

TEST (ChebyshevII, PrototypeWorkedValues)
{
    CD::LowPass<50> lp;
    lp.setup (dsptest::params ({44100, 1, 1000, 48}));
    // A single real pole at -1 / sqrt (10^4.8 - 1).
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.real(), -0.003981103, 1e-9);
    EXPECT_TRUE (Dsp::isInfinite (lp.getPrototype()[0].zeros.first));

    lp.setup (dsptest::params ({44100, 2, 1000, 48}));
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.real(), -0.062970015, 1e-9);
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.imag(), -0.063221204, 1e-9);
    // The zeros lie on the imaginary axis at 1 / cos (pi / 4); order 3 has 1 / cos (pi / 6) =
    // 1.1547.
    EXPECT_NEAR (lp.getPrototype()[0].zeros.first.imag(), 1.414213562, 1e-9);

    lp.setup (dsptest::params ({44100, 3, 1000, 48}));
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.real(), -0.121844116, 1e-9);
    EXPECT_NEAR (lp.getPrototype()[0].poles.first.imag(), -0.217826559, 1e-9);
    EXPECT_NEAR (lp.getPrototype()[0].zeros.first.imag(), 1.154700538, 1e-9);
    // An odd order leaves one real pole, stored after the pairs.
    EXPECT_NEAR (lp.getPrototype()[1].poles.first.real(), -0.255631541, 1e-9);

    // -48 dB at the stop-band edge for several orders and cutoffs.
    for (int order : {1, 2, 5, 8})
        for (double fc : {0.05, 0.2, 0.4})
        {
            // The cutoff is the stop-band edge, not the -3 dB point.
            lp.setup (dsptest::params ({44100, double (order), fc * 44100, 48}));
            EXPECT_NEAR (dsptest::decibels (std::abs (lp.response (fc))), -48.0, 1e-6)
                << "order " << order << " fc " << fc;
        }
}

TEST (ChebyshevII, IdentityAndCache)
{
    Dsp::FilterDesign<CD::LowShelf<50>, 1, Dsp::DirectFormII> f;
    EXPECT_EQ (f.getName(), "Chebyshev II Low Shelf");
    EXPECT_EQ (f.getNumParams(), 5);
    EXPECT_EQ (f.getParamInfo (4).getId(), Dsp::ParamIdent::StopbandDb);
    EXPECT_THROW (f.getParamInfo (-1), std::logic_error);

    CD::LowShelf<50> shelf;
    shelf.setup (dsptest::params ({44100, 4, 1000, -6, 48}));
    const auto pole = shelf.getPrototype()[0].poles.first;
    shelf.setup (dsptest::params ({44100, 4, 2000, -6, 48}));
    // Moving the cutoff keeps the prototype; the gain change below must rebuild it.
    EXPECT_EQ (shelf.getPrototype()[0].poles.first, pole);
    shelf.setup (dsptest::params ({44100, 4, 2000, -7, 48}));
    EXPECT_NE (shelf.getPrototype()[0].poles.first, pole);
}
} // namespace
