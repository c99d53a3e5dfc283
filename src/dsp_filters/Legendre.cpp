/*
 * Designs filters from an analog low-pass prototype whose squared magnitude is 1 / (1 + L (w^2)),
 * L being a polynomial built from a weighted sum of Legendre polynomials. buildPolynomial leaves L
 * in the workspace; AnalogLowPass::design rewrites it in s, has the root finder factor it and
 * stores the left half-plane roots as poles. Workspace arrays and finder coefficients are scratch,
 * while the layout and cachedOrder last between calls.
 */
#include "dsp_filters/Legendre.h"

#include <cmath>

namespace Dsp::Legendre
{
namespace
{
// Largest order the prototype's pole list holds.
constexpr int maxPrototypeOrder = 25;

void zero (double* v, int from, int to) noexcept
{
    for (int i = from; i <= to; ++i)
        v[i] = 0.0;
}

// L_n (y) into w.result, powers 0..n.
void buildPolynomial (int n, WorkspaceBase& w) noexcept
{
    // Degree of the Legendre sum S. Squaring, multiplying by x + 1 for even n, then integrating
    // reaches degree n: 2, 4, 5 for n = 5 and 2, 4, 5, 6 for n = 6.
    const int k = (n - 1) / 2;
    double* a = w.weights;

    if ((n & 1) == 1)
    {
        const double divisor = (k + 1) * 1.4142135623730951;
        for (int i = 0; i <= k; ++i)
            a[i] = (2 * i + 1) / divisor;
    }
    else
    {
        // For even n only every second weight, counted down from k, is set; the rest must be 0.
        zero (a, 0, k);
        const double c = std::sqrt (static_cast<double> ((k + 1) * (k + 2)));
        for (int i = k; i >= 0; i -= 2)
            a[i] = (2 * i + 1) / c;
    }

    double* s = w.sum;
    zero (s, 0, n);
    zero (w.result, 0, n);
    s[0] = a[0];
    if (k >= 1)
        s[1] = a[1];

    // Legendre polynomials by the three-term recurrence, accumulated into S.
    double* older = w.older;
    double* previous = w.previous;
    double* current = w.current;
    zero (older, 0, k);
    zero (previous, 0, k);
    older[0] = 1.0;
    previous[1] = 1.0;
    for (int j = 2; j <= k; ++j)
    {
        zero (current, 0, j);
        if (j == 2)
        {
            current[0] = -0.5;
            current[2] = 1.5;
        }
        else
        {
            // P_j holds only powers of j's parity, hence the step of 2. For j = 3, m = 1 gives
            // -0.5 * 5 / 3 - 1 * 2 / 3 = -1.5 and m = 3 gives 2.5.
            for (int m = j & 1; m <= j; m += 2)
            {
                const double up = m > 0 ? (previous[m - 1] * (2 * j - 1)) / j : 0.0;
                const double down = m <= j - 2 ? (older[m] * (j - 1)) / j : 0.0;
                current[m] = up - down;
            }
        }
        for (int m = 0; m <= j; ++m)
            s[m] = a[j] * current[m] + s[m];
        for (int m = 0; m <= j; ++m)
        {
            older[m] = previous[m];
            previous[m] = current[m];
        }
    }

    double* v = w.integrand;
    zero (v, 0, 2 * k + 2);
    for (int j = 0; j <= k; ++j)
        for (int m = 0; m <= k; ++m)
            v[j + m] = s[j] * s[m] + v[j + m];
    // Multiplies by x + 1 in place, from the top so that v[j] is still the old value when added.
    if ((n & 1) == 0)
        for (int j = 2 * k; j >= 0; --j)
            v[j + 1] = v[j] + v[j + 1];

    // Integrates in place, again from the top. For n = 3, (1 + 6x + 9x^2) / 8 becomes (x + 3x^2 +
    // 3x^3) / 8.
    for (int j = n - 1; j >= 0; --j)
        v[j + 1] = v[j] / (j + 1);
    v[0] = 0.0;

    // L (y) = I (2y - 1) - I (-1): the constant terms of the powers are left out.
    double* q = w.sum;
    // S is finished with, so its array now takes the powers of 2y - 1; it needs n + 2 entries.
    zero (q, 0, n + 1);
    q[0] = -1.0;
    q[1] = 2.0;
    double* l = w.result;
    for (int i = 1; i <= n; ++i)
    {
        if (i > 1)
        {
            for (int m = i; m >= 1; --m)
                q[m] = (q[m - 1] + q[m - 1]) - q[m];
            q[0] = -q[0];
        }
        for (int m = i; m >= 1; --m)
            l[m] = v[i] * q[m] + l[m];
    }
    // The slope of L at 0 is zero for even n, so this only removes rounding residue. For n = 2 the
    // terms are 1 - 1, leaving L = y^2.
    if ((n & 1) == 0)
        l[1] = 0.0;
}
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    // L (0) = 0, so the gain at frequency 0 is 1 for every order.
    setNormalPoint (0.0, 1.0);
}

bool AnalogLowPass::design (int numPoles, WorkspaceBase* workspace) noexcept
{
    if (numPoles == cachedOrder)
        return true;
    // The finder needs twice the order, since the polynomial has the roots of both half-planes.
    if (numPoles < 0 || numPoles > maxPrototypeOrder || numPoles > workspace->maxOrder ||
        numPoles > getCapacity() || 2 * numPoles > workspace->roots->getMaxDegree())
        return false;

    RootFinderBase& finder = *workspace->roots;
    complex_t* coef = finder.coef();
    const int degree = 2 * numPoles;
    if (numPoles > 0)
    {
        buildPolynomial (numPoles, *workspace);
        const double* l = workspace->result;
        for (int i = 0; i <= degree; ++i)
            coef[i] = 0.0;
        // Substituting w^2 = -s^2 flips the sign of odd j. For n = 3, L = 3y^3 - 3y^2 + y gives 1
        // - s^2 - 3s^4 - 3s^6.
        coef[0] = l[0] + 1.0;
        for (int j = 1; j <= numPoles; ++j)
            coef[2 * j] = (j & 1) == 0 ? l[j] : -l[j];
    }
    else
    {
        coef[0] = 1.0;
    }
    if (!finder.solve (degree))
        return false;

    // The left half-plane roots, in the order found; none may lie on the imaginary axis.
    complex_t poles[2 * maxPrototypeOrder + 1];
    int kept = 0;
    const complex_t* roots = finder.root();
    for (int i = 0; i < degree && kept < numPoles; ++i)
        if (roots[i].real() <= 0.0)
            poles[kept++] = roots[i];
    if (kept < numPoles)
        return false;
    // A root with real part 0 was kept above so that it fails the design here. The layout is still
    // untouched, so returning false leaves the earlier prototype and cachedOrder matching.
    for (int i = 0; i < numPoles; ++i)
        if (!(poles[i].real() < 0.0) || !std::isfinite (poles[i].imag()) || !std::isfinite (poles[i].real()))
            return false;

    cachedOrder = numPoles;
    clear();
    // Conjugates are added here, so the finder must list one root of each pair first, with the
    // real root at numPoles / 2 for odd orders.
    for (int m = 0; m < numPoles / 2; ++m)
        addConjugatePair (poles[m], infinity());
    if ((numPoles & 1) == 1)
        addSingle (poles[numPoles / 2].real(), infinity());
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

template <int MaxOrder> void LowPass<MaxOrder>::setup (const Params& params) noexcept
{
    // The order is read only after the values pass, and the finish step runs only once the
    // prototype holds that order.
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

// The member templates are defined in this source file, so another MaxOrder needs its own
// instantiation here, and maxPrototypeOrder still caps the order.
template class LowPass<25>;
template class HighPass<25>;
template class BandPass<25>;
template class BandStop<25>;
} // namespace Design
} // namespace Dsp::Legendre

DSP_FILTER_WRAPPER_FORMS (, Dsp::Legendre::Design::LowPass<25>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Legendre::Design::HighPass<25>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Legendre::Design::BandPass<25>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Legendre::Design::BandStop<25>)
