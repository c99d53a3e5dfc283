/*
 * Designs Bessel filters from the roots of the reverse Bessel polynomial. A setup checks its
 * parameters, lets the analogue prototype rebuild its layout if the order (or the shelf's gain)
 * has changed, and transforms that layout into the digital cascade. Both prototypes get their
 * poles from one checked root search in the caller's workspace. Each cache key is written only
 * after its search has succeeded, so a failed design leaves the previous filter in place.
 */
#include "dsp_filters/Bessel.h"

#include <cmath>

namespace Dsp::Bessel
{
namespace
{
// A root whose imaginary part is at most this fraction of its modulus counts as real. The
// power-basis coefficients are so badly conditioned at high orders (their rounding alone moves
// the roots of order 25 by about 5e-4 of their modulus) that the real root of an odd order can
// come back with an imaginary part near 1e-3 of its modulus; the Bessel pairs nearest the
// axis lie ten times farther out than this tolerance.
constexpr double realRootTolerance = 1.0e-2;

// Works in double because order 25 needs 50!, about 3e64, beyond the integer types. For 0 and 1
// the loop is skipped and gives 1.
double factorial (int n) noexcept
{
    double result = 1.0;
    for (int i = n; i > 1; --i)
        result *= i;
    return result;
}

// The test is relative: -9 + 0.05i passes (0.05 against about 0.09), while -1 + 0.05i does not.
bool isRealRoot (const complex_t& c) noexcept
{
    return std::abs (c.imag()) <= realRootTolerance * std::abs (c);
}

// Solves and checks that the first n / 2 roots have positive imaginary parts,
// the middle one of an odd order is real, and every root is finite with a negative real part.
bool searchPoles (int n, RootFinderBase& finder) noexcept
{
    besselCoefficients (n, finder.coef());
    if (!finder.solve (n))
        return false;
    const complex_t* roots = finder.root();
    for (int i = 0; i < n; ++i)
        if (!std::isfinite (roots[i].real()) || !std::isfinite (roots[i].imag()) || !(roots[i].real() < 0.0))
            return false;
    // The design methods take entries 0 to n / 2 - 1 as one half of each conjugate pair and entry
    // n / 2 as the single real pole, so any other order of roots must be refused here.
    for (int i = 0; i < n / 2; ++i)
        if (!(roots[i].imag() > 0.0) || isRealRoot (roots[i]))
            return false;
    return (n & 1) == 0 || isRealRoot (roots[n / 2]);
}
} // namespace

// Evaluates (2n - k)! / (2^(n - k) k! (n - k)!) for each k, so coef needs numPoles + 1 entries.
// Order 2 gives 3, 3 and 1, that is s^2 + 3s + 3.
void besselCoefficients (int numPoles, complex_t* coef) noexcept
{
    for (int k = 0; k <= numPoles; ++k)
    {
        const double numerator = factorial (2 * numPoles - k);
        const double denominator =
            std::ldexp (1.0, numPoles - k) * (factorial (k) * factorial (numPoles - k));
        coef[k] = numerator / denominator;
    }
}

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (0.0, 1.0);
}

bool AnalogLowPass::design (int numPoles, WorkspaceBase* workspace) noexcept
{
    if (numPoles == cachedOrder)
        return true;
    if (numPoles < 0 || numPoles > workspace->roots->getMaxDegree() || numPoles > getCapacity())
        return false;

    RootFinderBase& finder = *workspace->roots;
    if (!searchPoles (numPoles, finder))
        return false;

    // The old layout is cleared only now that the search has passed; clearing it earlier would
    // lose it on a failure.
    cachedOrder = numPoles;
    clear();
    const complex_t* roots = finder.root();
    for (int m = 0; m < numPoles / 2; ++m)
        addConjugatePair (roots[m], infinity());
    // Taking the real part drops the small imaginary part that the tolerance let through. Order 3
    // gives one pair and this single pole.
    if ((numPoles & 1) == 1)
        addSingle (roots[numPoles / 2].real(), infinity());
    return true;
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (pi, 1.0);
}

bool AnalogLowShelf::design (int numPoles, double gainDb, WorkspaceBase* workspace) noexcept
{
    if (numPoles == cachedOrder && gainDb == cachedGainDb)
        return true;
    if (numPoles < 0 || numPoles > maxOrder || numPoles > getCapacity() ||
        numPoles > workspace->roots->getMaxDegree())
        return false;

    // The poles depend on the order alone, so a gain change reuses them. They are copied because
    // the finder belongs to the caller. If the zero search below fails, poleOrder is already new
    // while cachedOrder still describes the untouched layout.
    if (numPoles != poleOrder)
    {
        RootFinderBase& finder = *workspace->roots;
        if (!searchPoles (numPoles, finder))
            return false;
        for (int i = 0; i < numPoles; ++i)
            poles[i] = finder.root()[i];
        poleOrder = numPoles;
    }

    // Zeros: theta_n (s) + (G - 1) theta_n (0).
    RootFinder<2 * maxOrder> zeroFinder;
    complex_t* coef = zeroFinder.coef();
    besselCoefficients (numPoles, coef);
    const double g = std::pow (10.0, gainDb / 20.0);
    // Changing only the constant term multiplies the DC value by G and leaves the high powers
    // alone. Order 1 at 20 dB: g = 10 and shift = 9, so s + 1 becomes s + 10, a zero at -10 over
    // the pole at -1.
    const double shift = (g - 1.0) * coef[0].real();
    coef[0] += shift;
    if (!zeroFinder.solve (numPoles))
        return false;
    const complex_t* roots = zeroFinder.root();

    // Conjugate zeros first (positive imaginary part, as sorted), then the real ones in order.
    complex_t complexZeros[maxOrder / 2 + 1];
    double realZeros[maxOrder];
    int numComplex = 0;
    int numReal = 0;
    for (int i = 0; i < numPoles; ++i)
    {
        const complex_t z = roots[i];
        if (!std::isfinite (z.real()) || !std::isfinite (z.imag()))
            return false;
        // Roots with a negative imaginary part are not stored, since their partner stands for
        // both; the count below must then still add up to numPoles.
        if (isRealRoot (z))
            realZeros[numReal++] = z.real();
        else if (z.imag() > 0.0 && numComplex <= maxOrder / 2)
            complexZeros[numComplex++] = z;
    }
    if (2 * numComplex + numReal != numPoles)
        return false;

    cachedOrder = numPoles;
    cachedGainDb = gainDb;
    clear();
    int nextReal = 0;
    for (int m = 0; m < numPoles / 2; ++m)
    {
        if (m < numComplex)
        {
            addConjugatePair (poles[m], complexZeros[m]);
        }
        else
        {
            // A cut can make zeros real while the poles stay complex: order 2 at -20 dB solves s^2
            // + 3s + 0.3, giving about -0.10 and -2.90. The count check ensures that enough real
            // zeros remain for these pairs and the single pole.
            addPair ({poles[m], std::conj (poles[m])}, {realZeros[nextReal], realZeros[nextReal + 1]});
            nextReal += 2;
        }
    }
    if ((numPoles & 1) == 1)
        addSingle (poles[numPoles / 2].real(), realZeros[nextReal]);
    return true;
}

namespace Design
{
template <int MaxOrder> ParamInfo LowPass<MaxOrder>::getParamInfo (int index)
{
    return PoleDesign::leadingInfo<MaxOrder> (index, false);
}

template <int MaxOrder> ParamInfo HighPass<MaxOrder>::getParamInfo (int index)
{
    return PoleDesign::leadingInfo<MaxOrder> (index, false);
}

template <int MaxOrder> ParamInfo BandPass<MaxOrder>::getParamInfo (int index)
{
    return PoleDesign::leadingInfo<MaxOrder> (index, true);
}

template <int MaxOrder> ParamInfo BandStop<MaxOrder>::getParamInfo (int index)
{
    return PoleDesign::leadingInfo<MaxOrder> (index, true);
}

template <int MaxOrder> ParamInfo LowShelf<MaxOrder>::getParamInfo (int index)
{
    return index == 3 ? ParamInfo::gain() : PoleDesign::leadingInfo<MaxOrder> (index, false);
}

// The finishing step also runs when the order is unchanged, because the rate or cutoff may have
// moved.
template <int MaxOrder> void LowPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (PoleDesign::usableWithOrder<MaxOrder> (params, numParams, false, order) &&
        PoleDesign::designWithWorkspace<Workspace<MaxOrder>> (this->prototype, order))
        this->finishLowPass (params);
}

template <int MaxOrder> void HighPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (PoleDesign::usableWithOrder<MaxOrder> (params, numParams, false, order) &&
        PoleDesign::designWithWorkspace<Workspace<MaxOrder>> (this->prototype, order))
        this->finishHighPass (params);
}

template <int MaxOrder> void BandPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (PoleDesign::usableWithOrder<MaxOrder> (params, numParams, true, order) &&
        PoleDesign::designWithWorkspace<Workspace<MaxOrder>> (this->prototype, order))
        this->finishBandPass (params);
}

template <int MaxOrder> void BandStop<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (PoleDesign::usableWithOrder<MaxOrder> (params, numParams, true, order) &&
        PoleDesign::designWithWorkspace<Workspace<MaxOrder>> (this->prototype, order))
        this->finishBandStop (params);
}

template <int MaxOrder> void LowShelf<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!PoleDesign::usableWithOrder<MaxOrder> (params, numParams, false, order))
        return;
    // With order and gain unchanged only the transformation has to be repeated, so no workspace is
    // built on the stack. These two steps must stay the same as the end of LowShelfBase::setup.
    if (order == this->prototype.cachedOrder && params[3] == this->prototype.cachedGainDb)
    {
        LowPassTransform (params[2] / params[0], this->digital, this->prototype);
        this->setLayoutBalanced (this->digital);
        return;
    }
    Workspace<MaxOrder> workspace;
    LowShelfBase<MaxOrder>::setup (order, params[0], params[2], params[3], &workspace);
}

// The member bodies are visible only here and the header declares these instantiations extern, so
// another MaxOrder needs a line in both places.
template class LowPass<25>;
template class HighPass<25>;
template class BandPass<25>;
template class BandStop<25>;
template class LowShelf<25>;
} // namespace Design
} // namespace Dsp::Bessel

DSP_FILTER_WRAPPER_FORMS (, Dsp::Bessel::Design::LowPass<25>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Bessel::Design::HighPass<25>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Bessel::Design::BandPass<25>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Bessel::Design::BandStop<25>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Bessel::Design::LowShelf<25>)
