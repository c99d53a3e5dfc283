#include "dsp_filters/ChebyshevShelf.h"

#include <cmath>

namespace Dsp
{
void designChebyshevShelf (LayoutBase& layout, PairDirections& directions, int numPoles, double gainDb,
                           double rippleDb) noexcept
{
    layout.clear();

    const double magnitude = std::abs (gainDb);
    const double rippleSign = gainDb > 0.0 ? -1.0 : 1.0;
    // The level 10^((-gain - rho) / 20) the ripple rho leaves of the gain.
    const auto levelBeyond = [gainDb, rippleSign] (double ripple)
    { return std::pow (10.0, (-gainDb - rippleSign * ripple) / 20.0); };

    double s = levelBeyond (rippleDb);
    // A gain so near the ripple that s rounds to 1 leaves no shelf beyond the ripple (eps would
    // be infinite or NaN, the poles on the axis): it is taken as within the ripple.
    const bool withinRipple = magnitude <= rippleDb || s == 1.0;
    const bool halfGainRipple = withinRipple && magnitude * 0.5 <= maxSmallShelfRippleDb;
    if (withinRipple)
        s = levelBeyond (std::fmin (magnitude * 0.5, maxSmallShelfRippleDb));

    const double g = std::pow (10.0, gainDb / -20.0);
    // With the ripple half the gain, g = s^2 and the quotient is s^2: both its differences
    // cancel as the gain nears 0 dB (to NaN or infinity near 1e-15 dB), so eps is s itself
    // there, 1 at 0 dB where poles and zeros coincide.
    const double eps = halfGainRipple ? s : std::sqrt ((g * g - s * s) / (s * s - 1.0));

    const double q = std::sqrt (1.0 / (eps * eps) + 1.0);
    const double inverseOrder = 1.0 / numPoles;
    const double alpha = std::log (std::pow (s * q + g / eps, inverseOrder));
    const double beta = std::log (std::pow (1.0 / eps + q, inverseOrder));
    const double sinhAlpha = std::sinh (alpha);
    const double coshAlpha = std::cosh (alpha);
    const double sinhBeta = std::sinh (beta);
    const double coshBeta = std::cosh (beta);

    const double n2 = 2.0 * numPoles;
    const auto angle = [n2] (int k) { return (2 * (k + 1) - 1) * pi / n2; };
    directions.prepare (numPoles, angle);
    const int pairs = numPoles / 2;
    layout.addConjugatePairs (pairs,
                              [&] (int k, complex_t& pole, complex_t& zero)
                              {
                                  double cs = 0.0, sn = 0.0;
                                  directions.get (k, angle, cs, sn);
                                  pole = {-sn * sinhAlpha, cs * coshAlpha};
                                  zero = {-sn * sinhBeta, cs * coshBeta};
                              });
    if ((numPoles & 1) == 1)
        layout.addSingle (-sinhAlpha, -sinhBeta);
}
} // namespace Dsp
