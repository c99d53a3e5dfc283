/*
 * Places the poles and zeros of the Chebyshev II low-pass and low-shelf prototypes. The low-pass
 * works out its own roots, while the shelf leaves them to designChebyshevShelf. Both store their
 * arguments and return at once when called again with equal ones, so the layout has to stay as the
 * last design left it.
 */
#include "dsp_filters/ChebyshevII.h"

#include "dsp_filters/ChebyshevShelf.h"

#include <cmath>

namespace Dsp::ChebyshevII
{
namespace
{
constexpr double ln10 = 2.302585092994046;
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (0.0, 1.0);
}

void AnalogLowPass::design (int numPoles, double stopBandDb) noexcept
{
    if (numPoles == cachedOrder && stopBandDb == cachedStopBandDb)
        return;

    cachedOrder = numPoles;
    cachedStopBandDb = stopBandDb;
    clear();

    // For 20 dB eps is 1 / sqrt (99), about 0.1005. The logarithm below is asinh (1 / eps), so
    // beta is about 2.99 / numPoles.
    const double eps = std::sqrt (1.0 / (std::exp (stopBandDb * 0.1 * ln10) - 1.0));
    const double beta = std::log (1.0 / eps + std::sqrt (1.0 / (eps * eps) + 1.0)) / numPoles;
    const double sinhBeta = std::sinh (beta);

    if (numPoles >= 2)
    {
        const double coshBeta = std::cosh (beta);
        const double h = pi / (2.0 * numPoles);
        const int pairs = numPoles / 2;
        for (int m = 0; m < pairs; ++m)
        {
            const int k = 2 * m + 1 - numPoles;
            const int i = 2 * m + 1;
            const double a = k * h;
            const complex_t c (-sinhBeta * std::cos (a), coshBeta * std::sin (a));
            const double d = c.real() * c.real() + c.imag() * c.imag();
            addConjugatePair ({c.real() / d, c.imag() / d}, {0.0, 1.0 / std::cos (i * h)});
        }
    }

    if ((numPoles & 1) == 1)
        addSingle (-1.0 / sinhBeta, infinity());
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (pi, 1.0);
}

void AnalogLowShelf::design (int numPoles, double gainDb, double stopBandDb) noexcept
{
    if (numPoles == cachedOrder && stopBandDb == cachedStopBandDb && gainDb == cachedGainDb)
        return;

    cachedOrder = numPoles;
    cachedStopBandDb = stopBandDb;
    cachedGainDb = gainDb;
    designChebyshevShelf (*this, directions, numPoles, gainDb, stopBandDb);
}

} // namespace Dsp::ChebyshevII

DSP_CHEBYSHEV_DESIGN_FORMS (, Dsp::ChebyshevII)
