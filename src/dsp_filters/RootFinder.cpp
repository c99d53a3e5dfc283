/*
 * Finds polynomial roots in two passes over caller-filled coefficients. solve works on a copy,
 * takes one root at a time from it and divides that root out, then refines each estimate against
 * the untouched coefficients and sorts the result. Both passes run laguerre, which stops once the
 * residual is no larger than the rounding error of evaluating the polynomial. Its comparisons use
 * a cheap modulus first and repeat near ties with the exact one.
 */
#include "dsp_filters/RootFinder.h"

#include <cmath>

namespace Dsp
{
namespace
{
constexpr double tolerance = 2.220446049250313e-16;
constexpr double realThreshold = 2e-30;
constexpr int fractionalStepEvery = 10;

// Fractional steps that break limit cycles, by iteration / fractionalStepEvery.
constexpr double frac[] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};

double modulus (const complex_t& c) noexcept
{
    return std::hypot (c.real(), c.imag());
}

// |c| through one square root where both parts lie well inside the double range (within about
// 2 ulp of modulus); modulus otherwise.
inline double quickModulus (const complex_t& c) noexcept
{
    // The squares must stay in range: 1e150 squared is 1e300, still finite, and 1e-140 squared is
    // 1e-280, still a normal double. Only the larger part is tested, because a smaller part whose
    // square underflows no longer affects the sum.
    constexpr double large = 1.0e150;
    constexpr double small = 1.0e-140;
    const double x = std::fabs (c.real()), y = std::fabs (c.imag());
    const double larger = x > y ? x : y;
    if (larger < large && larger > small) [[likely]]
        return std::sqrt (x * x + y * y);
    return modulus (c);
}

// Relative distance within which values formed with quickModulus may order differently than
// those formed with modulus; such cases compare the values modulus gives.
constexpr double boundMargin = 1.0e-12;

// The rounding-error bound of the Horner evaluation of a[0..degree] at x, |x| = ax, formed
// with modulus.
double hornerBound (int degree, const complex_t* a, const complex_t& x, double ax) noexcept
{
    complex_t b = a[degree];
    double err = modulus (b);
    for (int j = degree - 1; j >= 0; --j)
    {
        b = x * b + a[j];
        err = modulus (b) + ax * err;
    }
    return err;
}
} // namespace

bool RootFinderBase::solve (int degree) noexcept
{
    if (degree < 0)
        return true;

    for (int i = 0; i <= degree; ++i)
        workCoef[i] = coefficients[i];

    if (degree < 1)
        return true;

    // j is the degree of what remains in workCoef. Starting each search at zero favours roots of
    // small modulus, which keeps the error added by deflation low.
    for (int j = degree; j >= 1; --j)
    {
        complex_t x = 0.0;
        if (!laguerre (j, workCoef, x))
            return false;

        // With x = 3 + 1e-30i the limit is 6e-30, so the imaginary part is dropped and the
        // deflation continues with a real root.
        if (std::abs (x.imag()) <= realThreshold * std::abs (x.real()))
            x = complex_t (x.real(), 0.0);
        roots[j - 1] = x;

        // Synthetic division in place: {2, -3, 1} with root 1 becomes {-2, 1}, that is x - 2. The
        // remainder is not formed, and the old top entry stays behind unread because the next
        // search has degree j - 1.
        complex_t b = workCoef[j];
        for (int k = j - 1; k >= 0; --k)
        {
            const complex_t c = workCoef[k];
            workCoef[k] = b;
            if (k > 0)
                b = x * b + c;
        }
    }

    // Deflated coefficients carry the errors of earlier roots, so each estimate is iterated again
    // on the full polynomial.
    for (int j = 0; j < degree; ++j)
        if (!laguerre (degree, coefficients, roots[j]))
            return false;

    for (int j = 1; j < degree; ++j)
    {
        const complex_t x = roots[j];
        int i = j - 1;
        while (i >= 0 && roots[i].imag() < x.imag())
        {
            roots[i + 1] = roots[i];
            --i;
        }
        roots[i + 1] = x;
    }
    return true;
}

bool RootFinderBase::laguerre (int degree, const complex_t* a, complex_t& x) noexcept
{
    const double m = degree;
    for (int iteration = 1; iteration <= maxIterations; ++iteration)
    {
        complex_t b = a[degree];
        double err = quickModulus (b);
        complex_t d = 0.0;
        complex_t f = 0.0;
        const double ax = quickModulus (x);
        for (int j = degree - 1; j >= 0; --j)
        {
            // The order matters, since f needs the old d and d the old b. They end as half the
            // second derivative, the first derivative and the value: for {2, -3, 1} at x = 3, f =
            // 1, d = 3 and b = 2.
            f = x * f + d;
            d = x * d + b;
            b = x * b + a[j];
            err = quickModulus (b) + ax * err;
        }

        // The quick residual and bound decide unless they lie too near; then the exact ones.
        const double residual = quickModulus (b);
        const double limit = err * tolerance;
        bool converged = false;
        if (std::isfinite (limit) && residual < limit * (1.0 - boundMargin))
            converged = true;
        else if (!(std::isfinite (limit) && residual > limit * (1.0 + boundMargin)))
            converged = modulus (b) <= hornerBound (degree, a, x, modulus (x)) * tolerance;
        if (converged)
            return true;

        // Continuing at x = 3 with degree 2: g = 1.5, h = 1.25 and sq = 0.5, so the larger
        // denominator is 2, dx = 1 and x1 = 2, which is a root.
        const complex_t g = d / b;
        const complex_t g2 = g * g;
        const complex_t h = g2 - (2.0 * f) / b;
        const complex_t sq = std::sqrt ((m - 1.0) * (m * h - g2));
        const complex_t gp = g + sq;
        const complex_t gm = g - sq;
        double abp = quickModulus (gp);
        double abm = quickModulus (gm);
        if (!(abm > abp * (1.0 + boundMargin) || abp > abm * (1.0 + boundMargin)))
        {
            abp = modulus (gp);
            abm = modulus (gm);
        }
        const complex_t chosen = abm > abp ? gm : gp;
        const double largest = abm > abp ? abm : abp;

        // When both denominators vanish there is no Laguerre step, so x moves by 1 + |x| in a
        // direction that changes with the iteration number.
        const complex_t dx =
            largest > 0.0 ? m / chosen
                          : (1.0 + modulus (x)) * complex_t (std::cos (static_cast<double> (iteration)),
                                                             std::sin (static_cast<double> (iteration)));
        const complex_t x1 = x - dx;
        if (x1 == x)
            return true;

        // Iteration 10 takes half a step and iteration 80 uses frac[8], the last entry, so raising
        // maxIterations to 90 or more needs a longer table.
        if (iteration % fractionalStepEvery == 0)
            x -= frac[iteration / fractionalStepEvery] * dx;
        else
            x = x1;
    }
    return false;
}
} // namespace Dsp
