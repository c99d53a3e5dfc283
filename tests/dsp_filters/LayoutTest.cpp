/*
 * Tests the pole-zero layout, which writes into storage owned by the caller and counts poles
 * rather than entries. A pair adds two poles and a single adds one, and both take one entry, so
 * five poles fill three entries. The tests cover the order of writing, refusal at the capacity,
 * the meaning of an infinite root, and the bulk add against repeated single adds.
 */
#include "dsp_filters/Layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using Dsp::complex_t;

TEST (Layout, AddOperationsWriteTheirEntriesInOrder)
{
    std::array<Dsp::PoleZeroPair, 3> storage{};
    // The capacity is given in poles: 5 poles need (5 + 1) / 2 = 3 entries, the size of the
    // storage.
    Dsp::LayoutBase layout (storage.data(), 5);
    const double inf = std::numeric_limits<double>::infinity();

    layout.addConjugatePair ({-0.5, 0.5}, Dsp::infinity());
    EXPECT_EQ (layout.getPoleCount(), 2);
    EXPECT_EQ (layout[0].poles.first, complex_t (-0.5, 0.5));
    EXPECT_EQ (layout[0].poles.second, complex_t (-0.5, -0.5));
    EXPECT_EQ (layout[0].zeros.first.real(), inf);
    EXPECT_EQ (layout[0].zeros.second.real(), inf);
    EXPECT_TRUE (std::signbit (layout[0].zeros.second.imag())) << "the conjugate of (+inf, 0) is (+inf, -0)";

    // Two separate real poles share one entry, and so do their zeros; nothing is conjugated here.
    layout.addPair ({0.1, 0.2}, {-1.0, 1.0});
    layout.addSingle (-0.3, 0.7);
    EXPECT_EQ (layout.getPoleCount(), 5);
    EXPECT_EQ (layout.getNumEntries(), 3);
    EXPECT_EQ (layout[1].poles.second, complex_t (0.2));
    EXPECT_EQ (layout[2].poles.first, complex_t (-0.3));
    EXPECT_EQ (layout[2].zeros.first, complex_t (0.7));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (layout[i].isSingle(), i == 2) << "entry " << i;

    layout.clear();
    EXPECT_EQ (layout.getPoleCount(), 0);
    // Only the count goes back to 0. Code that reads the storage directly after clear() still
    // finds the old roots.
    EXPECT_EQ (storage[2].poles.first, complex_t (-0.3)) << "clear leaves the entries";

    layout.setNormalPoint (1.25, 0.5);
    EXPECT_EQ (layout.getNormalFrequency(), 1.25);
    EXPECT_EQ (layout.getNormalGain(), 0.5);
}

TEST (Layout, AnAddBeyondTheCapacityIsRefused)
{
#ifdef NDEBUG
    // Runs only where assertions are compiled out, because in debug builds the refused add would
    // stop the program.
    std::array<Dsp::PoleZeroPair, 2> storage{};
    Dsp::LayoutBase layout (storage.data(), 3);
    layout.addConjugatePair (0.5, -1.0);
    // Would need 2 + 2 = 4 poles with room for 3. It is refused as a whole, not halved, so the
    // count stays at 2 and a single still fits afterwards.
    layout.addConjugatePair (0.25, -1.0);
    EXPECT_EQ (layout.getPoleCount(), 2);
    layout.addSingle (0.25, -1.0);
    EXPECT_EQ (layout.getPoleCount(), 3);
    layout.addSingle (0.125, -1.0);
    EXPECT_EQ (layout.getPoleCount(), 3);
#else
    GTEST_SKIP() << "asserts in debug builds";
#endif
}

TEST (Layout, OnlyPositiveInfinityOnTheRealAxisIsInfinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        complex_t root;
        bool expected;
        const char* name;
    };
    // The real part must be +inf and the imaginary part must equal zero. Negative zero compares
    // equal to zero and passes; NaN compares equal to nothing and fails.
    const Case cases[] = {
        {{inf, 0.0}, true, "(+inf, 0)"},       {{inf, -0.0}, true, "(+inf, -0)"},
        {{inf, 1.0}, false, "(+inf, 1)"},      {{-inf, 0.0}, false, "(-inf, 0)"},
        {{nan, 0.0}, false, "(NaN, 0)"},       {{inf, nan}, false, "(+inf, NaN)"},
        {{1e308, 0.0}, false, "large finite"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Dsp::isInfinite (c.root), c.expected) << c.name;
}

TEST (Layout, AddConjugatePairsEqualsOneAddPerPair)
{
    struct Case
    {
        int capacity;
        bool startWithSingle;
        int count;
        const char* name;
    };
    // Poles used: 4 * 2 = 8 of 8, then 1 + 3 * 2 = 7 of 9. In the last case two pairs fit into 5,
    // and the third would need 6, so both ways must stop at 4 poles.
    const Case cases[] = {
        {8, false, 4, "fills the layout"},
        {9, true, 3, "after an odd pole count"},
#ifdef NDEBUG
        {5, false, 4, "beyond the capacity"},
#endif
    };
    const auto rootsOf = [] (int k, complex_t& pole, complex_t& zero)
    {
        // Each k gives different roots, so a skipped or swapped pair shows. For k = 2 the pole is
        // (-0.3, 0.4) and the zero (0.3, -0.8).
        pole = {-0.1 * (k + 1), 0.2 * k};
        zero = {0.3, -0.4 * k};
    };
    for (const auto& c : cases)
    {
        std::array<Dsp::PoleZeroPair, 5> bulkStorage{}, singleStorage{};
        Dsp::LayoutBase bulk (bulkStorage.data(), c.capacity);
        Dsp::LayoutBase single (singleStorage.data(), c.capacity);
        if (c.startWithSingle)
        {
            bulk.addSingle (-0.5, 0.5);
            single.addSingle (-0.5, 0.5);
        }
        bulk.addConjugatePairs (c.count, rootsOf);
        for (int k = 0; k < c.count; ++k)
        {
            complex_t pole, zero;
            rootsOf (k, pole, zero);
            single.addConjugatePair (pole, zero);
        }
        // Must hold before the loop, which takes its length from one layout and indexes both.
        ASSERT_EQ (bulk.getPoleCount(), single.getPoleCount()) << c.name;
        for (int i = 0; i < bulk.getNumEntries(); ++i)
        {
            EXPECT_EQ (bulk[i].poles.first, single[i].poles.first) << c.name << ", entry " << i;
            EXPECT_EQ (bulk[i].poles.second, single[i].poles.second) << c.name << ", entry " << i;
            EXPECT_EQ (bulk[i].zeros.first, single[i].zeros.first) << c.name << ", entry " << i;
            EXPECT_EQ (bulk[i].zeros.second, single[i].zeros.second) << c.name << ", entry " << i;
        }
    }
}
