/*
 * Turns directly given poles, zeros and a gain into the coefficients of a single first- or
 * second-order section. The Design classes take a parameter array, convert its gain from decibels
 * and call the setup of their base class. That setup forms the coefficients and passes them to
 * setNormalisedCoefficients in the order a1, a2, b0, b1, b2.
 */
#include "dsp_filters/Custom.h"

#include <cmath>
#include <limits>

namespace Dsp::Custom
{
namespace
{
// rho e^(i theta); a negative or NaN modulus gives NaN in both parts.
complex_t polarOf (double rho, double theta) noexcept
{
    if (!(rho >= 0.0))
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    return {rho * std::cos (theta), rho * std::sin (theta)};
}

// An infinite part gives infinity even when the other part is NaN, as happens when polarOf
// multiplies an infinite modulus by sin (0).
double squaredModulus (const complex_t& c) noexcept
{
    if (std::isinf (c.real()) || std::isinf (c.imag()))
        return std::numeric_limits<double>::infinity();
    return c.real() * c.real() + c.imag() * c.imag();
}

// Gives c1 and c2 of 1 + c1 z^-1 + c2 z^-2 for the root and its conjugate: 0.5 + 0.5i gives -1 and
// 0.5. A real root counts twice, so 0.5 gives -1 and 0.25.
void quadraticOf (const complex_t& root, double& c1, double& c2) noexcept
{
    if (root.imag() != 0.0)
    {
        c1 = -2.0 * root.real();
        c2 = squaredModulus (root);
    }
    else
    {
        c1 = -(root.real() + root.real());
        c2 = root.real() * root.real();
    }
}

double gainFactor (double decibels) noexcept
{
    return std::pow (10.0, decibels / 20.0);
}
} // namespace

void OnePole::setup (double scale, double pole, double zero) noexcept
{
    setNormalisedCoefficients (-pole, 0.0, -zero * scale, scale, 0.0);
}

void TwoPole::setup (double scale, double poleDistance, double poleAngle, double zeroDistance,
                     double zeroAngle) noexcept
{
    double a1, a2, b1, b2;
    quadraticOf (polarOf (poleDistance, poleAngle), a1, a2);
    quadraticOf (polarOf (zeroDistance, zeroAngle), b1, b2);
    // The scale goes into the numerator alone; applied to a1 or a2 it would move the poles.
    setNormalisedCoefficients (a1, a2, scale, b1 * scale, b2 * scale);
}

namespace Design
{
ParamInfo OnePole::getParamInfo (int index)
{
    switch (index)
    {
    case 0:
        return ParamInfo::sampleRate();
    case 1:
        return ParamInfo::gain();
    case 2:
        return ParamInfo::poleReal();
    case 3:
        return ParamInfo::zeroReal();
    default:
        return ParamInfo();
    }
}

// The indices read here must follow the order in getParamInfo; params[0], the sample rate, is
// passed over.
void OnePole::setup (const Params& params) noexcept
{
    Custom::OnePole::setup (gainFactor (params[1]), params[2], params[3]);
}

ParamInfo TwoPole::getParamInfo (int index)
{
    switch (index)
    {
    case 0:
        return ParamInfo::sampleRate();
    case 1:
        return ParamInfo::gain();
    case 2:
        return ParamInfo::poleDistance();
    case 3:
        return ParamInfo::poleAngle();
    case 4:
        return ParamInfo::zeroDistance();
    case 5:
        return ParamInfo::zeroAngle();
    default:
        return ParamInfo();
    }
}

void TwoPole::setup (const Params& params) noexcept
{
    Custom::TwoPole::setup (gainFactor (params[1]), params[2], params[3], params[4], params[5]);
}
} // namespace Design
} // namespace Dsp::Custom

DSP_FILTER_WRAPPER_FORMS (, Dsp::Custom::Design::OnePole)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Custom::Design::TwoPole)
