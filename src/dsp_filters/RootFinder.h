#pragma once

#include "dsp_filters/Common.h"

#include <cstddef>

namespace Dsp
{
/** Finds all roots of a polynomial with complex coefficients by Laguerre's method: one root at
    a time from the deflated polynomial, each then polished against the full polynomial, all
    sorted by imaginary part, largest first. The storage belongs to the derived RootFinder;
    nothing allocates and nothing throws. Used by one design run at a time. */
class RootFinderBase
{
public:
    /** Finds the degree roots of coef[0..degree] (coef[i] multiplies x^i, coef[degree] not zero)
        into roots[0..degree - 1]. Returns false when a root search did not converge; the roots
        are then incomplete. A negative degree does nothing; degree 0 finds no roots. */
    bool solve (int degree) noexcept;

    /** Improves x in place until it is a root of a[0..degree] to working precision; false after
        maxIterations iterations without convergence. */
    static bool laguerre (int degree, const complex_t* a, complex_t& x) noexcept;

    complex_t* coef() noexcept { return coefficients; }
    const complex_t* root() const noexcept { return roots; }
    int getMaxDegree() const noexcept { return maxDegree; }

    static constexpr int maxIterations = 80;

protected:
    RootFinderBase (int capacity, complex_t* coefficientStorage, complex_t* workStorage,
                    complex_t* rootStorage) noexcept
        : maxDegree (capacity), coefficients (coefficientStorage), workCoef (workStorage), roots (rootStorage)
    {
    }

    RootFinderBase (const RootFinderBase&) = delete;
    RootFinderBase& operator= (const RootFinderBase&) = delete;

private:
    int maxDegree;
    complex_t* coefficients;
    complex_t* workCoef;
    complex_t* roots;
};

/** A root finder for polynomials up to degree N, its arrays zeroed. */
template <int N> class RootFinder : public RootFinderBase
{
public:
    RootFinder() noexcept : RootFinderBase (N, coefStorage, workStorage, rootStorage) {}

private:
    complex_t coefStorage[static_cast<std::size_t> (N + 1)]{};
    complex_t workStorage[static_cast<std::size_t> (N + 1)]{};
    complex_t rootStorage[static_cast<std::size_t> (N)]{};
};
} // namespace Dsp
