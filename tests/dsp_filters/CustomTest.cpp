/*
 * Tests the designs whose poles and zeros are given directly as parameters rather than derived
 * from a cutoff. Values go in through the wrapper, and the tests read back the section's
 * coefficients, the response at cycles per sample, and the pole-zero list. Passing null to
 * copyParamsFrom() loads the defaults and designs the section, which most cases use as their
 * starting point.
 */
#include "dsp_filters/Custom.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using Dsp::complex_t;
namespace CD = Dsp::Custom::Design;

TEST (Custom, OnePoleDefaultsGiveTheWorkedValues)
{
    Dsp::FilterDesign<CD::OnePole, 1, Dsp::DirectFormII> f;
    f.copyParamsFrom (nullptr);
    EXPECT_EQ (f.getName(), "Custom One-Pole");
    EXPECT_EQ (f.getKind(), Dsp::DesignKind::Other);
    EXPECT_EQ (f.getParams(), dsptest::params ({44100, -6, 0.25, -0.25}));

    const auto& s = f.getDesign();
    // With gain g = 10^(-6/20) = 0.501187, b1 is g, a1 is minus the pole value, and b0 is minus
    // the zero value times g: 0.25 * 0.501187 = 0.125297.
    EXPECT_DOUBLE_EQ (s.getB1(), 0.5011872336272722);
    EXPECT_EQ (s.getA1(), -0.25);
    EXPECT_EQ (s.getA2(), 0.0);
    EXPECT_DOUBLE_EQ (s.getB0(), 0.12529680840681806);
    EXPECT_EQ (s.getB2(), 0.0);
    // At frequency 0 the delay term is 1, giving (0.125297 + 0.501187) / (1 - 0.25) = 0.835312. At
    // 0.5 it is -1, giving (0.125297 - 0.501187) / 1.25 = -0.300712.
    EXPECT_DOUBLE_EQ (f.response (0.0).real(), 0.8353120560454537);
    EXPECT_NEAR (f.response (0.0).imag(), 0.0, 1e-17);
    EXPECT_DOUBLE_EQ (f.response (0.5).real(), -0.30071234017636334);
    EXPECT_DOUBLE_EQ (std::abs (f.response (0.25)), 0.5011872336272722);

    const auto pz = f.getPoleZeros();
    ASSERT_EQ (pz.size(), 1u);
    EXPECT_DOUBLE_EQ (pz[0].poles.first.real(), 0.25);
    EXPECT_DOUBLE_EQ (pz[0].zeros.first.real(), -0.25);
}

TEST (Custom, OnePoleWithZeroAtTheOriginIsADelayedPole)
{
    Dsp::FilterDesign<CD::OnePole, 1, Dsp::DirectFormII> f;
    f.setParams (dsptest::params ({44100, 0, 0.5, 0}));
    EXPECT_EQ (f.getPoleZeros()[0].zeros.first.real(), 0.0);
    // One sample of delay at 0.1 cycles per sample. A zero value of 0 makes b0 vanish and 0 dB
    // makes b1 equal to 1, which leaves z1 / (1 - 0.5 * z1).
    const complex_t z1 = std::polar (1.0, -Dsp::doublePi * 0.1);
    EXPECT_NEAR (std::abs (f.response (0.1) - z1 / (1.0 - 0.5 * z1)), 0.0, 1e-15);
}

TEST (Custom, TwoPoleWorkedValues)
{
    Dsp::FilterDesign<CD::TwoPole, 1, Dsp::DirectFormII> f;
    f.copyParamsFrom (nullptr);
    EXPECT_EQ (f.getName(), "Custom Two-Pole");
    EXPECT_EQ (f.getNumParams(), 6);
    EXPECT_STREQ (f.getParamInfo (4).getLabel(), "Pd");
    EXPECT_STREQ (f.getParamInfo (5).getLabel(), "Pa");

    // Kept as a reference, so the checks after the later setParams() see the new coefficients.
    const auto& s = f.getDesign();
    EXPECT_EQ (s.getA2(), 0.25);
    EXPECT_DOUBLE_EQ (s.getB2(), 0.12529680840681806);
    EXPECT_NEAR (s.getA1(), 0.0, 1e-16);
    EXPECT_NEAR (s.getB1(), 0.0, 1e-16);
    // By default poles and zeros have the same distance 0.5 and angle pi/2, so they cancel and
    // only the -6 dB gain remains.
    for (double freq : {0.0, 0.1, 0.25, 0.4, 0.5})
        EXPECT_NEAR (std::abs (f.response (freq)), 0.5011872336272722, 1e-15) << "flat at " << freq;

    f.setParams (dsptest::params ({44100, 0, 0.9, Dsp::pi / 4, 1.0, Dsp::pi / 2}));
    // a1 = -2 * 0.9 * cos(pi/4) = -1.27279 and a2 = 0.9^2 = 0.81. Zeros at distance 1 and angle
    // pi/2 lie on the unit circle, at a quarter of the rate.
    EXPECT_NEAR (s.getA1(), -1.2727922061357857, 1e-15);
    EXPECT_NEAR (s.getA2(), 0.81, 1e-15);
    EXPECT_LT (std::abs (f.response (0.25)), 1e-15) << "notch at a quarter of the rate";

    const auto pz = f.getPoleZeros();
    EXPECT_LT (pz[0].poles.first.imag(), 0.0) << "negative imaginary part first";
    EXPECT_NEAR (std::abs (pz[0].poles.first - std::polar (0.9, -Dsp::pi / 4)), 0.0, 1e-15);
    EXPECT_NEAR (std::abs (pz[0].zeros.second - complex_t (0, 1)), 0.0, 1e-15);
}

TEST (Custom, SampleRateTakesNoPartInTheCoefficients)
{
    Dsp::FilterDesign<CD::OnePole, 1, Dsp::DirectFormII> one;
    Dsp::FilterDesign<CD::TwoPole, 1, Dsp::DirectFormII> two;
    one.copyParamsFrom (nullptr);
    two.copyParamsFrom (nullptr);
    const auto h1 = one.response (0.1), h2 = two.response (0.1);
    one.setParam (0, 96000);
    two.setParam (0, 11025);
    // Exact equality holds because the response takes its frequency in cycles per sample, so the
    // rate has nowhere to enter.
    EXPECT_EQ (one.response (0.1), h1);
    EXPECT_EQ (two.response (0.1), h2);
}

TEST (Custom, NegativeDistanceKeepsThePreviousSection)
{
    Dsp::FilterDesign<CD::TwoPole, 1, Dsp::DirectFormII> f;
    f.copyParamsFrom (nullptr);
    const auto before = f.response (0.2);
    f.setParam (2, -0.5);
    EXPECT_EQ (f.response (0.2), before);
    // A NaN compares false with everything, so a plain "less than zero" test would let it through;
    // it has to be turned away as well.
    f.setParam (2, std::nan (""));
    EXPECT_EQ (f.response (0.2), before);
}
