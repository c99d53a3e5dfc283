#include "dsp_filters/ChebyshevI.h"

#include "dsp_filters/ChebyshevShelf.h"

#include <cmath>

namespace Dsp::ChebyshevI
{
namespace
{
constexpr double ln10 = 2.302585092994046;
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (0.0, 1.0);
}

void AnalogLowPass::design (int numPoles, double rippleDb) noexcept
{
    if (numPoles == cachedOrder && rippleDb == cachedRippleDb)
        return;

    cachedOrder = numPoles;
    cachedRippleDb = rippleDb;
    clear();

    // The ripple must be above 0, or eps is 0 and 1 / eps has no finite value. For 1 dB, eps is
    // about 0.509; at order 4, mu is then about 0.357.
    const double eps = std::sqrt (1.0 / std::exp (-0.1 * rippleDb * ln10) - 1.0);
    const double mu = std::log (1.0 / eps + std::sqrt (1.0 / (eps * eps) + 1.0)) / numPoles;
    const double sinhMu = std::sinh (mu);
    const double coshMu = std::cosh (mu);

    const double n2 = 2.0 * numPoles;
    const int pairs = numPoles / 2;
    for (int i = 0; i < pairs; ++i)
    {
        // For order 4, k is -3 and -1; odd orders leave out k = 0, the real pole added below.
        const int k = 2 * i + 1 - numPoles;
        const double theta = k * pi / n2;
        addConjugatePair ({-sinhMu * std::cos (theta), coshMu * std::sin (theta)}, infinity());
    }

    if ((numPoles & 1) == 1)
    {
        addSingle (-sinhMu, infinity());
        // Restores unity, since an earlier even order may have left a lower gain, such as 0.891
        // for 1 dB.
        setNormalPoint (0.0, 1.0);
    }
    else
    {
        setNormalPoint (0.0, std::pow (10.0, rippleDb / -20.0));
    }
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (pi, 1.0);
}

void AnalogLowShelf::design (int numPoles, double gainDb, double rippleDb) noexcept
{
    if (numPoles == cachedOrder && rippleDb == cachedRippleDb && gainDb == cachedGainDb)
        return;

    cachedOrder = numPoles;
    cachedRippleDb = rippleDb;
    cachedGainDb = gainDb;
    designChebyshevShelf (*this, directions, numPoles, gainDb, rippleDb);
}

} // namespace Dsp::ChebyshevI

DSP_CHEBYSHEV_DESIGN_FORMS (, Dsp::ChebyshevI)
