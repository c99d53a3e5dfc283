/*
 * Designs elliptic low-pass prototypes numerically and builds the low-pass, high-pass, band-pass
 * and band-stop designs on them. compute finds the zeros from an elliptic function series, forms
 * the polynomial whose roots give the poles, has factor split it into quadratics and converts
 * these to poles. design then pairs poles with zeros and fills the layout. Each setup goes on to
 * its finishing step only when the parameters are usable and design returns true. A failed compute
 * may have overwritten the work arrays, but the layout and the cached arguments still belong to
 * the last good design.
 */
#include "dsp_filters/Elliptic.h"

#include <cmath>

namespace Dsp::Elliptic
{
namespace
{
constexpr double inverseTwoPiSquared = 0.025330295910584447;
constexpr double inverseTwoPi = 0.15915494309189535;
constexpr double seriesThreshold = 1.0e-7;
constexpr int maxMeanSteps = 64;
constexpr int maxSeriesTerms = 1000;
constexpr double bairstowTolerance = 1.0e-6;

// Complete elliptic integral of the first kind by the arithmetic-geometric mean, from
// b = sqrt (1 - modulus^2).
double completeIntegral (double b) noexcept
{
    // The integral is pi / 2 divided by the mean of 1 and b, so b = 1 gives pi / 2 at once. The
    // loop ends when the half difference stops shrinking, which also ends it for NaN. With b = 0
    // the mean just keeps halving, and maxMeanSteps ends the loop.
    double a = 1.0;
    double delta = 1.0 - b;
    for (int step = 0; step < maxMeanSteps; ++step)
    {
        const double nextDelta = (a - b) * 0.5;
        const double nextA = (b + a) * 0.5;
        b = std::sqrt (b * a);
        a = nextA;
        if (!(nextDelta < delta))
            break;
        delta = nextDelta;
    }
    return pi / (2.0 * a);
}

// Coefficients (constant first) of the product of (x + roots[i]) over count > 0 roots.
void multiplyOut (const double* roots, int count, double* out) noexcept
{
    out[0] = roots[0];
    out[1] = 1.0;
    for (int index = 1; index < count; ++index)
    {
        const double l = roots[index];
        out[index + 1] = 1.0;
        // Runs downwards because out[i - 1] must still hold the coefficient from before this root.
        // Roots 2 and 3 go from {2, 1} to {6, 5, 1}, that is 6 + 5x + x^2.
        for (int i = index; i >= 1; --i)
            out[i] = l * out[i] + out[i - 1];
        out[0] = out[0] * l;
    }
}

bool finite (const complex_t& c) noexcept
{
    return std::isfinite (c.real()) && std::isfinite (c.imag());
}

// Quality factor of an analog pole in the left half plane.
double qOf (const complex_t& pole) noexcept
{
    return std::abs (pole) / (-2.0 * pole.real());
}
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (0.0, 1.0);
}

bool AnalogLowPass::design (int numPoles, double rippleDb, double transitionWidth) noexcept
{
    if (numPoles == cachedOrder && rippleDb == cachedRippleDb && transitionWidth == cachedTransitionWidth)
        return true;

    // The order is checked before compute runs, because the work arrays have fixed sizes. The
    // cached arguments are stored only after success, so a failed request is tried again the next
    // time.
    if (numPoles < 0 || numPoles > maxOrder || !compute (numPoles, rippleDb, transitionWidth))
        return false;

    cachedOrder = numPoles;
    cachedRippleDb = rippleDb;
    cachedTransitionWidth = transitionWidth;

    clear();
    // Each pole pair, highest Q first, takes the nearest zero pair still free; the stages then
    // run from the lowest Q to the highest. Stage levels stay near the output's, and the
    // pairing, fixed per prototype, holds while frequencies glide.
    int byQ[pairCapacity]{};
    int zeroOf[pairCapacity]{};
    // taken and zeroFrequency are indexed from 1, byQ and zeroOf from 0.
    bool taken[pairCapacity + 1]{};
    for (int i = 0; i < numPairs; ++i)
    {
        // Insertion sort by falling Q; the strict comparison keeps pairs of equal Q in their
        // order.
        int k = i;
        while (k > 0 && qOf (poles[byQ[k - 1]]) < qOf (poles[i]))
        {
            byQ[k] = byQ[k - 1];
            --k;
        }
        byQ[k] = i;
    }
    for (int i = 0; i < numPairs; ++i)
    {
        const complex_t pole = poles[byQ[i]];
        int nearest = -1;
        for (int z = 1; z <= numPairs; ++z)
            if (!taken[z] && (nearest < 0 || std::abs (complex_t (0.0, zeroFrequency[z]) - pole) <
                                                 std::abs (complex_t (0.0, zeroFrequency[nearest]) - pole)))
                nearest = z;
        // There are as many zero pairs as pole pairs and each pole pair takes one, so a free one
        // is left at every turn and nearest is not -1 here.
        taken[nearest] = true;
        zeroOf[i] = nearest;
    }
    for (int i = numPairs - 1; i >= 0; --i)
        addConjugatePair (poles[byQ[i]], {0.0, zeroFrequency[zeroOf[i]]});
    // An odd order leaves one real pole, stored after the pairs; it has no finite zero to go with.
    if (hasRealRoot && realRoot != 0.0)
        addSingle (poles[numPairs], infinity());
    // At zero frequency an odd order is at the top of the ripple and an even one at the bottom: 1
    // dB of ripple gives 0.891 for even orders.
    setNormalPoint (0.0, oddPart != 0 ? 1.0 : std::pow (10.0, rippleDb / -20.0));
    return true;
}

bool AnalogLowPass::compute (int n, double rippleDb, double transitionWidth) noexcept
{
    oddPart = n % 2;
    numPairs = n / 2;
    evenPart = 2 * numPairs;
    order = oddPart + evenPart;
    hasRealRoot = false;
    realRoot = 0.0;

    // xi stays above 1 for finite widths, and a width of 1 gives 6. The elliptic modulus is 1 /
    // xi, so a smaller width brings it nearer 1, raises the nome and slows the series below.
    const double xi = 5.0 * std::exp (transitionWidth - 1.0) + 1.0;
    K = completeIntegral (std::sqrt (1.0 - (1.0 / xi) * (1.0 / xi)));
    const double kp = std::sqrt (1.0 - 1.0 / (xi * xi));
    Kprime = completeIntegral (std::sqrt (1.0 - kp * kp));
    const double nome = std::exp (-pi * Kprime / K);

    // A ripple of 1 dB gives eps = 0.509. A negative ripple makes the root NaN, which the next
    // test refuses.
    eps = std::sqrt (std::pow (10.0, rippleDb / 10.0) - 1.0);
    if (!std::isfinite (eps) || !std::isfinite (nome))
        return false;
    // Order 0 succeeds without poles. It has to leave here, since the code below divides by n and
    // multiplyOut needs at least one root.
    if (n == 0)
        return true;

    for (int i = 1; i <= numPairs; ++i)
    {
        const int j = 2 * i - 1 + oddPart;
        // K cancels, leaving x = j pi / (2n): pi / 8 and 3 pi / 8 for order 4, pi / 5 and 2 pi / 5
        // for order 5.
        const double x = (j * K / n) * (pi * 0.5) / K;
        double sum = 0.0;
        bool converged = false;
        for (int t = 0; t < maxSeriesTerms; ++t)
        {
            const double g = std::pow (nome, t + 0.5);
            sum += g * std::sin ((2 * t + 1) * x) / (1.0 - g * g);
            // g bounds the size of the terms still to come. With a nome above about 0.984 it does
            // not fall below the threshold within maxSeriesTerms, and the design is refused.
            if (g < seriesThreshold)
            {
                converged = true;
                break;
            }
        }
        if (!converged)
            return false;
        // The sum times 2 pi / K is sn / xi, so the zero lies at xi / sn, at or above xi. That
        // keeps the root for gamma real.
        zeroFrequency[i] = 1.0 / (sum * (doublePi / K));
        gamma[i] = std::sqrt (1.0 - 1.0 / (zeroFrequency[i] * zeroFrequency[i]));
    }

    // First product: (x + 1) for odd orders, then every gamma twice.
    int count = 0;
    if (oddPart != 0)
        rootList[count++] = 1.0;
    for (int run = 0; run < 2; ++run)
        for (int i = numPairs; i >= 1; --i)
            rootList[count++] = gamma[i];
    multiplyOut (rootList, count, product1);

    // Scaled square of the even part.
    const int lastEven = 4 * numPairs;
    for (int j = 0; j <= lastEven; j += 2)
    {
        // Both polynomials are written in u = 10 x^2 and multiplied by 10^n, hence this power of
        // ten here and the factor -10 in the second product.
        const double scale = std::pow (10.0, n - j / 2);
        // The limits keep both k and j - k within 0 to evenPart: for order 4 and j = 6, k takes 2
        // and 4.
        const int low = j - evenPart > 0 ? j - evenPart : 0;
        const int high = j < evenPart ? j : evenPart;
        double sum = 0.0;
        for (int k = low; k <= high; k += 2)
            sum += (eps * product1[j - k]) * scale * (eps * product1[k]);
        evenSquare[j] = sum;
    }

    // Second product: (u - 10) for odd orders, then every -10 gamma^2 twice.
    count = 0;
    if (oddPart != 0)
        rootList[count++] = -10.0;
    for (int run = 0; run < 2; ++run)
        for (int i = numPairs; i >= 1; --i)
            rootList[count++] = gamma[i] * -10.0 * gamma[i];
    multiplyOut (rootList, count, product2);

    const double sign = oddPart != 0 ? -1.0 : 1.0;
    for (int t = 0; t <= n; ++t)
    {
        // For odd orders the square of the even part ends one power of u below n, so the top term
        // comes from the second product alone.
        const double a = 2 * t <= lastEven ? evenSquare[2 * t] : 0.0;
        // Stored with the highest power first, as factor expects. The leading value is -1 for odd
        // orders and 1 + eps^2 for even ones, so the division below has a nonzero divisor.
        combined[n - t] = a + sign * product2[t];
    }
    for (int i = 1; i <= n; ++i)
        combined[i] /= combined[0];
    combined[0] = 1.0;

    if (!factor())
        return false;

    for (int i = 0; i < numPairs; ++i)
    {
        // Undoes the factor 10 in u: u^2 + p u + q becomes v^2 + (p / 10) v + q / 100 with v =
        // x^2.
        const double alpha = factorP[i] / 10.0;
        const double beta = factorQ[i] / 100.0;
        // With v = 1 + 1 / s^2 the quadratic becomes one in s^2, whose left-half-plane roots have
        // w0 = (1 + alpha + beta)^(-1/4) and 1 / q^2 = 2 (1 - h / f0^2).
        const double h = (alpha * 0.5 + 1.0) * inverseTwoPiSquared / ((alpha + 1.0) + beta);
        const double f0 = inverseTwoPi / std::pow ((alpha + 1.0) + beta, 0.25);
        double q = 1.0 / std::sqrt (std::abs (2.0 * (1.0 - h / (f0 * f0))));
        // Written as a negation so that NaN as well as an infinite or too large q becomes
        // maxPoleQ.
        if (!(q <= maxPoleQ))
            q = maxPoleQ;
        const double w0 = doublePi * f0;
        poles[i] = {w0 * -0.5 / q, 0.5 * std::sqrt (std::abs (w0 * w0 / (q * q) - 4.0 * w0 * w0))};
        if (!finite (poles[i]) || !(poles[i].real() < 0.0))
            return false;
    }

    if (hasRealRoot && realRoot != 0.0)
    {
        // The same substitution for the single root: s = -1 / sqrt (v - 1) with v = realRoot / 10,
        // so a root of 20 gives a pole at -1. With v at or below 1 the result is not finite and is
        // refused.
        poles[numPairs] = -doublePi * std::sqrt (inverseTwoPiSquared / (realRoot * 0.1 - 1.0));
        if (!finite (poles[numPairs]) || !(poles[numPairs].real() < 0.0))
            return false;
    }
    return true;
}

// Splits the monic polynomial in combined into factors x^2 + p x + q by Bairstow's method,
// overwriting it on the way. Order 5 takes two rounds and leaves a real root; order 4 takes one
// and leaves a quadratic.
bool AnalogLowPass::factor() noexcept
{
    double* a = combined;
    int d = order;
    int found = 0;

    while (d >= 3)
    {
        double p = 0.0, q = 0.0;
        double b[maxOrder + 1];
        double c[maxOrder + 1];
        bool converged = false;
        for (int iteration = 0; iteration < maxBairstowIterations; ++iteration)
        {
            // b is the polynomial divided by the trial quadratic, with the remainder in its last
            // two entries; c divides b again to give the derivatives for the Newton step on p and
            // q.
            b[0] = 1.0;
            b[1] = a[1] - p;
            for (int i = 2; i <= d; ++i)
                b[i] = a[i] - p * b[i - 1] - q * b[i - 2];
            c[0] = 1.0;
            c[1] = b[1] - p;
            for (int i = 2; i <= d - 1; ++i)
                c[i] = b[i] - p * c[i - 1] - q * c[i - 2];

            double det = (b[d - 1] - c[d - 1]) * c[d - 3] + c[d - 2] * c[d - 2];
            // Keeps the step finite when the system is singular, so that the iteration can move on
            // from that point.
            if (det == 0.0)
                det = 0.001;
            const double dp = (b[d - 1] * c[d - 2] - b[d] * c[d - 3]) / det;
            const double dq = (b[d] * c[d - 2] - (c[d - 1] - b[d - 1]) * b[d - 1]) / det;
            p += dp;
            q += dq;
            if (std::abs (dp + dq) < bairstowTolerance)
            {
                converged = true;
                break;
            }
        }
        if (!converged || !std::isfinite (p) || !std::isfinite (q))
            return false;

        factorP[found] = p;
        factorQ[found] = q;
        ++found;

        // Replaces the polynomial by its quotient in place, in rising order because each entry
        // uses the two already updated. Dividing x^3 + 7x^2 + 14x + 8 by x^2 + 3x + 2 leaves a[1]
        // = 4, hence the real root -4.
        a[1] = a[1] - p;
        for (int i = 2; i <= d - 2; ++i)
            a[i] = a[i] - (p * a[i - 1] + q * a[i - 2]);
        d -= 2;
    }

    if (d == 2)
    {
        factorP[found] = a[1];
        factorQ[found] = a[2];
        if (!std::isfinite (a[1]) || !std::isfinite (a[2]))
            return false;
    }
    else if (d == 1)
    {
        hasRealRoot = true;
        realRoot = -a[1];
        if (!std::isfinite (realRoot))
            return false;
    }
    return true;
}

namespace Design
{
namespace
{
template <int MaxOrder> bool usable (const Params& params, int count, bool withBandwidth, int& order) noexcept
{
    // The ripple is the last parameter but one, with or without a bandwidth. It must be above 0,
    // which also turns away NaN.
    return PoleDesign::usableWithOrder<MaxOrder> (params, count, withBandwidth, order) &&
           params[count - 2] > 0.0;
}

template <int MaxOrder> ParamInfo info (int index, bool band)
{
    if (band)
    {
        if (index == 3)
            return ParamInfo::bandwidthHz();
        // Past the bandwidth, band designs have the same parameters one place later, so index 4
        // becomes 3, the ripple.
        if (index > 3)
            --index;
    }
    switch (index)
    {
    case 3:
        return ParamInfo::rippleDb();
    case 4:
        return ParamInfo::transitionWidth();
    default:
        return PoleDesign::leadingInfo<MaxOrder> (index < 3 ? index : -1, band);
    }
}
} // namespace

template <int MaxOrder> ParamInfo LowPass<MaxOrder>::getParamInfo (int index)
{
    return info<MaxOrder> (index, false);
}

template <int MaxOrder> ParamInfo HighPass<MaxOrder>::getParamInfo (int index)
{
    return info<MaxOrder> (index, false);
}

template <int MaxOrder> ParamInfo BandPass<MaxOrder>::getParamInfo (int index)
{
    return info<MaxOrder> (index, true);
}

template <int MaxOrder> ParamInfo BandStop<MaxOrder>::getParamInfo (int index)
{
    return info<MaxOrder> (index, true);
}

template <int MaxOrder> void LowPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    // usable has to run first, as it sets the order that design reads.
    if (usable<MaxOrder> (params, numParams, false, order) &&
        this->prototype.design (order, params[3], params[4]))
        this->finishLowPass (params);
}

template <int MaxOrder> void HighPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (usable<MaxOrder> (params, numParams, false, order) &&
        this->prototype.design (order, params[3], params[4]))
        this->finishHighPass (params);
}

template <int MaxOrder> void BandPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (usable<MaxOrder> (params, numParams, true, order) &&
        this->prototype.design (order, params[4], params[5]))
        this->finishBandPass (params);
}

template <int MaxOrder> void BandStop<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (usable<MaxOrder> (params, numParams, true, order) &&
        this->prototype.design (order, params[4], params[5]))
        this->finishBandStop (params);
}

// The member templates are defined in this source file, so a design with another MaxOrder needs
// its own instantiation here to link.
template class LowPass<50>;
template class HighPass<50>;
template class BandPass<50>;
template class BandStop<50>;
} // namespace Design
} // namespace Dsp::Elliptic

DSP_FILTER_WRAPPER_FORMS (, Dsp::Elliptic::Design::LowPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Elliptic::Design::HighPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Elliptic::Design::BandPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Elliptic::Design::BandStop<50>)
