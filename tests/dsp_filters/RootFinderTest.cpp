/*
 * Tests the polynomial root finder on known roots, on scaled and non-finite coefficients and on a
 * high degree. The finder is used in a fixed order: fill coef() from the lowest power up, call
 * solve with the degree, then read root(). Expected roots are listed by descending imaginary part,
 * so the tests pin the order as well as the values.
 */
#include "dsp_filters/RootFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using C = Dsp::complex_t;

TEST (RootFinder, FindsSortedRootsOfSmallPolynomials)
{
    struct Case
    {
        std::vector<double> coefficients; // lowest power first
        std::vector<C> roots;             // in the order solve leaves them
        const char* name;
    };
    // For x^2 + 3x + 3 the discriminant is 9 - 12 = -3, giving -1.5 +/- 0.866i with the positive
    // imaginary part first. In the last case both imaginary parts are zero and -2 is expected
    // ahead of -1.
    const Case cases[] = {
        {{1, 1}, {{-1, 0}}, "x + 1"},
        {{3, 3, 1}, {{-1.5, 0.8660254037844386}, {-1.5, -0.8660254037844386}}, "x^2 + 3x + 3"},
        {{15, 15, 6, 1},
         {{-1.838907322687, 1.754380959784}, {-2.322185354626, 0}, {-1.838907322687, -1.754380959784}},
         "Bessel 3"},
        {{2, 3, 1}, {{-2, 0}, {-1, 0}}, "x^2 + 3x + 2"},
    };
    for (const auto& c : cases)
    {
        Dsp::RootFinder<8> finder;
        // A polynomial of degree n has n + 1 coefficients, so the loop below runs up to and
        // including degree.
        const int degree = static_cast<int> (c.coefficients.size()) - 1;
        for (int i = 0; i <= degree; ++i)
            finder.coef()[i] = c.coefficients[static_cast<std::size_t> (i)];
        ASSERT_TRUE (finder.solve (degree)) << c.name;
        for (int i = 0; i < degree; ++i)
        {
            EXPECT_NEAR (finder.root()[i].real(), c.roots[static_cast<std::size_t> (i)].real(), 1e-12)
                << c.name << " root " << i;
            EXPECT_NEAR (finder.root()[i].imag(), c.roots[static_cast<std::size_t> (i)].imag(), 1e-12)
                << c.name << " root " << i;
        }
    }
}

// Scaling every coefficient by a power of two scales every Horner value and error bound
// exactly, so the search takes the same steps: the roots must come out bit for bit the same,
// whether the moduli lie in the range of the one-square-root form or beyond it on either side.
TEST (RootFinder, CoefficientsScaledByAPowerOfTwoGiveTheSameRoots)
{
    struct Case
    {
        int exponent;
        const char* name;
    };
    // At 2^600 a squared modulus would overflow a double, and at 2^-600 it would underflow to
    // zero, so a plain square root of the sum of squares fails at both ends.
    const Case cases[] = {{-600, "below the quick range"}, {600, "above the quick range"}, {40, "inside it"}};
    const std::vector<double> coefficients = {945, 945, 420, 105, 15, 1, 0.5, 0.25}; // lowest first
    const int degree = static_cast<int> (coefficients.size()) - 1;
    Dsp::RootFinder<8> reference;
    for (int i = 0; i <= degree; ++i)
        reference.coef()[i] = coefficients[static_cast<std::size_t> (i)];
    ASSERT_TRUE (reference.solve (degree));
    for (const auto& c : cases)
    {
        Dsp::RootFinder<8> finder;
        // ldexp changes just the exponent, and these values stay in the normal range, so scaling
        // adds no rounding.
        for (int i = 0; i <= degree; ++i)
            finder.coef()[i] = std::ldexp (coefficients[static_cast<std::size_t> (i)], c.exponent);
        ASSERT_TRUE (finder.solve (degree)) << c.name;
        for (int i = 0; i < degree; ++i)
            EXPECT_EQ (finder.root()[i], reference.root()[i]) << c.name << ", root " << i;
    }
}

// A constant has no roots to find, so solve reports success and the root array keeps its initial
// zeros.
TEST (RootFinder, DegreeZeroAndNegativeLeaveRootsAlone)
{
    Dsp::RootFinder<4> finder;
    finder.coef()[0] = 5.0;
    EXPECT_TRUE (finder.solve (0));
    EXPECT_TRUE (finder.solve (-1));
    EXPECT_EQ (finder.root()[0], C (0.0));
}

TEST (RootFinder, StartAtARootReturnsWithoutMoving)
{
    // This is 2 + 3x + x^2, which at -1 gives 2 - 3 + 1 = 0, so the start is already an exact
    // root.
    const C a[] = {{2, 0}, {3, 0}, {1, 0}};
    C x (-1.0, 0.0);
    EXPECT_TRUE (Dsp::RootFinderBase::laguerre (2, a, x));
    EXPECT_EQ (x, C (-1.0, 0.0));
}

// A single NaN in the constant term must come back as a false result.
TEST (RootFinder, NonFiniteCoefficientsFailWithoutThrowing)
{
    Dsp::RootFinder<4> finder;
    finder.coef()[0] = NAN;
    finder.coef()[1] = 1.0;
    finder.coef()[2] = 1.0;
    EXPECT_FALSE (finder.solve (2));
}

TEST (RootFinder, HighDegreeRootsSatisfyThePolynomial)
{
    // (x^50 - 1): the 50th roots of unity.
    Dsp::RootFinder<50> finder;
    // Just the two end coefficients are set; the 49 between them must be zero from construction.
    finder.coef()[0] = -1.0;
    finder.coef()[50] = 1.0;
    ASSERT_TRUE (finder.solve (50));
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR (std::abs (finder.root()[i]), 1.0, 1e-12) << i;
    // Equal imaginary parts are allowed, since roots mirrored across the imaginary axis share one.
    for (int i = 1; i < 50; ++i)
        EXPECT_GE (finder.root()[i - 1].imag(), finder.root()[i].imag()) << i;
}
} // namespace
