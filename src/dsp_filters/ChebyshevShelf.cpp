#include "dsp_filters/ChebyshevShelf.h"

#include <cmath>

namespace Dsp
{
void designChebyshevShelf (LayoutBase& layout, PairDirections& directions, int numPoles, double gainDb,
                           double rippleDb) noexcept
{
    layout.clear();

    const double magnitude = std::abs (gainDb);
    double ripple = rippleDb;
    if (magnitude <= rippleDb)
        ripple = std::fmin (magnitude * 0.5, maxSmallShelfRippleDb);
    const double rho = gainDb > 0.0 ? -ripple : ripple;

    const double g = std::pow (10.0, gainDb / -20.0);
    const double s = std::pow (10.0, (-gainDb - rho) / 20.0);
    // At 0 dB the limit of the small-gain branch: poles and zeros coincide.
    const double eps = gainDb == 0.0 ? 1.0 : std::sqrt ((g * g - s * s) / (s * s - 1.0));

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
