#pragma once

#include "dsp_filters/Filter.h"
#include "dsp_filters/Layout.h"
#include "dsp_filters/PoleFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace dsptest
{
/** Response of an analog layout at j omega, scaled so that its magnitude at the layout's normal
    point (0 for DC, anything else for infinity) is its normal gain. */
inline Dsp::complex_t analogResponse (const Dsp::LayoutBase& layout, double omega)
{
    const Dsp::complex_t s (0.0, omega);
    Dsp::complex_t h = 1.0, atNormal = 1.0;
    const bool atDc = layout.getNormalFrequency() == 0.0;
    auto factor = [&] (const Dsp::complex_t& pole, const Dsp::complex_t& zero)
    {
        if (Dsp::isInfinite (zero))
        {
            h /= (s - pole);
            atNormal /= atDc ? -pole : Dsp::complex_t (0.0);
        }
        else
        {
            h *= (s - zero) / (s - pole);
            atNormal *= atDc ? zero / pole : Dsp::complex_t (1.0);
        }
    };
    const int count = layout.getPoleCount();
    for (int i = 0; i < count / 2; ++i)
    {
        const auto& e = layout[i];
        factor (e.poles.first, e.zeros.first);
        factor (e.poles.second, e.zeros.second);
    }
    if (count & 1)
        factor (layout[count / 2].poles.first, layout[count / 2].zeros.first);
    return h * (layout.getNormalGain() / std::abs (atNormal));
}

/** Largest pole modulus of a design's digital layout. */
inline double largestPoleRadius (const Dsp::Filter& filter)
{
    double radius = 0.0;
    for (const auto& e : filter.getPoleZeros())
        radius = std::fmax (radius, std::fmax (std::abs (e.poles.first), std::abs (e.poles.second)));
    return radius;
}

/** The largest pole radius the cascade's stages realise: the roots of z^2 + a1 z + a2 from
    their normalised coefficients. */
inline double largestStagePoleRadius (const Dsp::Cascade& cascade)
{
    double radius = 0.0;
    for (int i = 0; i < cascade.getNumStages(); ++i)
    {
        const double a1 = cascade[i].getNormalisedA1(), a2 = cascade[i].getNormalisedA2();
        const auto root = std::sqrt (Dsp::complex_t (a1 * a1 - 4.0 * a2));
        radius = std::fmax (radius, std::fmax (std::abs (0.5 * (-a1 + root)), std::abs (0.5 * (-a1 - root))));
    }
    return radius;
}

/** Chebyshev polynomial T_n (x) for real x. */
inline double chebyshevT (int n, double x)
{
    const double ax = std::abs (x);
    if (ax <= 1.0)
        return std::cos (n * std::acos (x));
    const double v = std::cosh (n * std::acosh (ax));
    return x < 0.0 && (n & 1) ? -v : v;
}

/** The analog low-pass frequency that a digital frequency f (divided by the rate) corresponds
    to under each transformation; lower and upper are the band edges in radians per sample. */
inline double lowPassOmega (double f, double fc)
{
    return std::tan (Dsp::pi * f) / std::tan (Dsp::pi * fc);
}
inline double highPassOmega (double f, double fc)
{
    return std::tan (Dsp::pi * fc) / std::tan (Dsp::pi * f);
}
inline double bandPassOmega (double f, double lower, double upper)
{
    const double t = std::tan (Dsp::pi * f), t1 = std::tan (lower / 2), t2 = std::tan (upper / 2);
    return std::abs ((t * t - t1 * t2) / (t * (t2 - t1)));
}
inline double bandStopOmega (double f, double lower, double upper)
{
    const double t = std::tan (Dsp::pi * f), t1 = std::tan (lower / 2), t2 = std::tan (upper / 2);
    return std::abs ((t * (t2 - t1)) / (t * t - t1 * t2));
}

/** Band edges (radians per sample) as the band transformations compute them. */
inline void bandEdges (double fc, double fw, double& lower, double& upper)
{
    Dsp::bandEdges (fc, fw, lower, upper);
}
} // namespace dsptest

namespace dsptest
{
enum class Band
{
    lowPass,
    highPass,
    bandPass,
    bandStop
};

/** Compares a design's magnitude with a closed form |H|^2 (order, analog frequency) on a grid of
    frequencies, for orders 1 to maxOrder and several cutoffs (and widths for band designs): in dB
    to 1e-6 (1e-4 for cutoffs or lower band edges below 1e-3 of the rate) where the closed form is above -120
   dB, in absolute magnitude to 1e-9 below. makeParams builds the design's values from order, the frequency
   and the width in hertz at 44100 Hz. Reports the first failing cases. */
template <class Design>
void expectClosedForm (Band band, int maxOrder, const std::function<double (int, double)>& squaredMagnitude,
                       const std::function<Dsp::Params (int, double, double)>& makeParams)
{
    constexpr double fs = 44100.0;
    const double cutoffs[] = {0.0005, 0.01, 0.1, 0.3, 0.45};
    const bool isBand = band == Band::bandPass || band == Band::bandStop;
    const double widths[] = {0.02, 0.1};
    int failures = 0;
    double worstDb = 0.0;
    for (int order = 1; order <= maxOrder; ++order)
        for (double fc : cutoffs)
            for (double fw : widths)
            {
                if (!isBand && fw != widths[0])
                    continue;
                auto design = std::make_unique<Design>();
                design->setup (makeParams (order, fc * fs, fw * fs));
                double lower = 0.0, upper = 0.0;
                bandEdges (fc, fw, lower, upper);
                // Looser below 1e-3 of the rate (for band designs: the lower band edge).
                const double lowest = isBand ? lower / Dsp::doublePi : fc;
                const double dbTolerance = lowest < 1.0e-3 ? 1.0e-4 : 1.0e-6;
                for (int i = 1; i < 100; ++i)
                {
                    const double f = 0.5 * i / 100.0;
                    double omega = 0.0;
                    switch (band)
                    {
                    case Band::lowPass:
                        omega = lowPassOmega (f, fc);
                        break;
                    case Band::highPass:
                        omega = highPassOmega (f, fc);
                        break;
                    case Band::bandPass:
                        omega = bandPassOmega (f, lower, upper);
                        break;
                    case Band::bandStop:
                        omega = bandStopOmega (f, lower, upper);
                        break;
                    }
                    const double expected = std::sqrt (squaredMagnitude (order, omega));
                    const double actual = std::abs (design->response (f));
                    const double expectedDb = 20.0 * std::log10 (expected);
                    bool ok = true;
                    if (expectedDb > -120.0)
                    {
                        const double error = std::abs (20.0 * std::log10 (actual) - expectedDb);
                        worstDb = std::fmax (worstDb, error);
                        ok = error <= dbTolerance;
                    }
                    else
                    {
                        ok = std::abs (actual - expected) <= 1.0e-9;
                    }
                    if (!ok && ++failures <= 5)
                        ADD_FAILURE() << "order " << order << " fc " << fc << " fw " << fw << " f " << f
                                      << ": expected " << expectedDb << " dB, got "
                                      << 20.0 * std::log10 (actual) << " dB";
                }
            }
    EXPECT_EQ (failures, 0) << "worst dB error " << worstDb;
}
} // namespace dsptest
