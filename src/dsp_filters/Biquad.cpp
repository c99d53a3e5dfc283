#include "dsp_filters/Biquad.h"

#include <cmath>
#include <limits>

namespace Dsp
{
namespace
{
bool allFinite (double a, double b, double c, double d, double e, double f) noexcept
{
    return std::isfinite (a) && std::isfinite (b) && std::isfinite (c) && std::isfinite (d) &&
           std::isfinite (e) && std::isfinite (f);
}
} // namespace

bool BiquadBase::setCoefficients (double newA0, double newA1, double newA2, double newB0, double newB1,
                                  double newB2) noexcept
{
    const double na1 = newA1 / newA0;
    const double na2 = newA2 / newA0;
    const double nb1 = newB1 / newA0;
    const double nb2 = newB2 / newA0;
    const double nb0 = newB0 / newA0;

    if (!allFinite (newA0, na1, na2, nb0, nb1, nb2) || newA0 == 0.0)
        return false;

    a0 = newA0;
    a1 = na1;
    a2 = na2;
    b1 = nb1;
    b2 = nb2;
    b0 = nb0;
    return true;
}

bool BiquadBase::setNormalisedCoefficients (double newA1, double newA2, double newB0, double newB1,
                                            double newB2) noexcept
{
    if (!allFinite (1.0, newA1, newA2, newB0, newB1, newB2))
        return false;

    a0 = 1.0;
    a1 = newA1;
    a2 = newA2;
    b1 = newB1;
    b2 = newB2;
    b0 = newB0;
    return true;
}

void BiquadBase::unitDelays (double f, complex_t& z1, complex_t& z2) noexcept
{
    const double w = doublePi * f;
    if (!std::isfinite (w))
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        z1 = z2 = {nan, nan};
        return;
    }
    z1 = {std::cos (w), -std::sin (w)};
    z2 = {std::cos (2.0 * w), -std::sin (2.0 * w)};
}

void BiquadBase::evaluate (const complex_t& z1, const complex_t& z2, complex_t& numerator,
                           complex_t& denominator) const noexcept
{
    const double scale = getA0();
    const double ct0 = getB0() / scale;
    const double ct1 = getB1() / scale;
    const double ct2 = getB2() / scale;
    const double cb1 = getA1() / scale;
    const double cb2 = getA2() / scale;
    numerator = ct0 + ct1 * z1 + ct2 * z2;
    denominator = 1.0 + cb1 * z1 + cb2 * z2;
}

complex_t BiquadBase::response (double f) const noexcept
{
    complex_t z1, z2, numerator, denominator;
    unitDelays (f, z1, z2);
    evaluate (z1, z2, numerator, denominator);
    return numerator / denominator;
}

std::vector<PoleZeroPair> BiquadBase::getPoleZeros() const
{
    const double A0 = getA0(), A1 = getA1(), A2 = getA2();
    const double B0 = getB0(), B1 = getB1(), B2 = getB2();

    PoleZeroPair entry;
    if (A2 != 0.0 || B2 != 0.0) // a NaN counts as non-zero
    {
        const complex_t r = std::sqrt (complex_t (A1 * A1 - 4.0 * A0 * A2));
        const complex_t t = std::sqrt (complex_t (B1 * B1 - 4.0 * B0 * B2));
        entry.poles.first = -(A1 + r) / (2.0 * A0);
        entry.poles.second = (r - A1) / (2.0 * A0);
        entry.zeros.first = -(B1 + t) / (2.0 * B0);
        entry.zeros.second = (t - B1) / (2.0 * B0);
    }
    else
    {
        entry.poles = {-A1, 0.0};
        entry.zeros = {-B0 / B1, 0.0};
    }
    return {entry};
}
} // namespace Dsp
