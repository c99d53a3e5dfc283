#include "dsp_filters/ChebyshevI.h"

#include "FilterTestHelpers.h"
#include "PoleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CD = Dsp::ChebyshevI::Design;

namespace
{
constexpr double ripples[] = {0.01, 1.0, 12.0};

TEST (ChebyshevI, MagnitudeMatchesClosedFormForEveryOrder)
{
    using dsptest::Band;
    for (double r : ripples)
    {
        SCOPED_TRACE (r);
        // Turns the ripple in dB into the squared ripple factor. For 1 dB this is 10^0.1 - 1 =
        // 0.2589, so where the polynomial is 1 or -1 the power is 1 / 1.2589 = 0.794, which is -1
        // dB.
        const double eps2 = std::pow (10.0, r / 10.0) - 1.0;
        auto closedForm = [eps2] (int n, double omega)
        {
            // The result is power, not amplitude, because the polynomial enters squared.
            const double t = dsptest::chebyshevT (n, omega);
            return 1.0 / (1.0 + eps2 * t * t);
        };
        auto pass = [r] (int n, double hz, double) { return dsptest::params ({44100, double (n), hz, r}); };
        // The width goes before the ripple; swapping them would still compile, as all values are
        // doubles.
        auto band = [r] (int n, double hz, double w) {
            return dsptest::params ({44100, double (n), hz, w, r});
        };
        dsptest::expectClosedForm<CD::LowPass<50>> (Band::lowPass, 50, closedForm, pass);
        dsptest::expectClosedForm<CD::HighPass<50>> (Band::highPass, 50, closedForm, pass);
        dsptest::expectClosedForm<CD::BandPass<50>> (Band::bandPass, 50, closedForm, band);
        dsptest::expectClosedForm<CD::BandStop<50>> (Band::bandStop, 50, closedForm, band);
    }
}

TEST (ChebyshevI, PrototypeWorkedValues)
{
    struct Case
    {
        int order;
        double ripple;
        Dsp::complex_t firstPole;
        double normalGain;
        const char* name;
    };
    // Normal gain is 1 for odd orders and minus the ripple for even ones: 10^(-3/20) = 0.707946
    // and 10^(-1/20) = 0.891251.
    const Case cases[] = {{3, 0.5, {-0.31323, -1.02193}, 1.0, "order 3, 0.5 dB"},
                          {2, 3.0, {-0.32245, -0.77716}, 0.707946, "order 2, 3 dB"},
                          {4, 1.0, {-0.13954, -0.98338}, 0.891251, "order 4, 1 dB"}};
    for (const auto& c : cases)
    {
        CD::LowPass<50> lp;
        lp.setup (dsptest::params ({44100, double (c.order), 1000, c.ripple}));
        const auto& proto = lp.getPrototype();
        EXPECT_NEAR (proto[0].poles.first.real(), c.firstPole.real(), 1e-5) << c.name;
        // Compares absolute values, so either member of the conjugate pair may be stored first.
        EXPECT_NEAR (std::abs (proto[0].poles.first.imag()), std::abs (c.firstPole.imag()), 1e-5) << c.name;
        EXPECT_NEAR (proto.getNormalGain(), c.normalGain, 1e-6) << c.name;
    }
    CD::LowPass<50> three;
    three.setup (dsptest::params ({44100, 3, 1000, 0.5}));
    // The odd order's real pole sits in the second entry, at twice the real part of the pair: 2 *
    // -0.31323 = -0.62646.
    EXPECT_NEAR (three.getPrototype()[1].poles.first.real(), -0.62646, 1e-5);

    CD::LowShelf<50> shelf;
    shelf.setup (dsptest::params ({44100, 2, 1000, -6, 0.01}));
    // Shelves have finite zeros. Here the squared moduli are about 9.022 for the zero and 17.980
    // for the pole; their ratio 0.5018 is -5.99 dB, the -6 dB gain less the 0.01 dB ripple.
    EXPECT_NEAR (shelf.getPrototype()[0].poles.first.real(), -2.95638, 1e-5);
    EXPECT_NEAR (shelf.getPrototype()[0].poles.first.imag(), 3.03977, 1e-5);
    EXPECT_NEAR (shelf.getPrototype()[0].zeros.first.real(), -2.06421, 1e-5);
    EXPECT_NEAR (shelf.getPrototype()[0].zeros.first.imag(), 2.18196, 1e-5);
    shelf.setup (dsptest::params ({44100, 3, 1000, 6, 1}));
    EXPECT_NEAR (shelf.getPrototype()[0].poles.first.real(), -0.21663, 1e-5);
    EXPECT_NEAR (shelf.getPrototype()[1].zeros.first.real(), -0.67349, 1e-5);
}

TEST (ChebyshevI, IdentityAndCache)
{
    Dsp::FilterDesign<CD::BandShelf<50>, 1, Dsp::DirectFormII> f;
    EXPECT_EQ (f.getName(), "Chebyshev I Band Shelf");
    EXPECT_EQ (f.getNumParams(), 6);
    EXPECT_EQ (f.getParamInfo (5).getId(), Dsp::ParamIdent::RippleDb);
    EXPECT_THROW (f.getParamInfo (6), std::logic_error);
    Dsp::FilterDesign<CD::BandPass<50>, 1, Dsp::DirectFormII> bp;
    EXPECT_EQ (bp.getKind(), Dsp::DesignKind::HighPass);

    CD::LowPass<50> lp;
    lp.setup (dsptest::params ({44100, 6, 1000, 1}));
    const auto pole = lp.getPrototype()[0].poles.first;
    lp.setup (dsptest::params ({44100, 6, 5000, 1}));
    // Exact equality: the cutoff plays no part in the prototype, while a new ripple must change
    // it.
    EXPECT_EQ (lp.getPrototype()[0].poles.first, pole);
    lp.setup (dsptest::params ({44100, 6, 5000, 2}));
    EXPECT_NE (lp.getPrototype()[0].poles.first, pole);
}
} // namespace
