/*
 * Checks the filter design table from two sides: what the menus offer for each family, and what
 * create builds for a family and type. The first test compares the menus with hasDesign, the
 * second builds selected pairs and inspects both of their forms.
 */
#include <gtest/gtest.h>

#include "effects/FilterDesignTable.h"

#include <set>
#include <vector>

TEST (FilterDesignTable, MenusOfferExactlyThePairsWithDesigns)
{
    struct Case
    {
        int family;
        std::vector<int> ids;
        const char* name;
    };
    const Case cases[] = {
        {0, {}, "no family selected"},
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "RBJ Biquad"},
        {2, {1, 2, 4, 5, 6, 7, 8}, "Butterworth"},
        {4, {1, 2, 4, 5, 6, 7, 8}, "Chebyshev II"},
        {5, {1, 2, 4, 5}, "Elliptic"},
        {6, {1, 2, 4, 5}, "Bessel"},
        {8, {1, 2}, "Custom"},
        {9, {}, "beyond the last family"},
    };
    for (const auto& c : cases)
    {
        std::vector<int> ids;
        // The menu order is kept, so the comparison below covers the order as well as the
        // contents.
        for (const auto& item : FilterDesignTable::typeMenu (c.family))
            ids.push_back (item.type);
        EXPECT_EQ (ids, c.ids) << c.name;
        // For rows outside 1 to 8 the name is only a description for failure messages, not a
        // family name.
        if (c.family >= 1 && c.family <= 8)
        {
            EXPECT_STREQ (FilterDesignTable::familyName (c.family), c.name);
        }
        // Runs one past the offered types at each end, so 0 and 10 must be refused for every
        // family listed.
        for (int type = 0; type <= 10; ++type)
        {
            const bool offered = std::find (ids.begin(), ids.end(), type) != ids.end();
            // The one exception: Bessel type 6 has a design but is missing from the menu. The next
            // test builds it as a low shelf.
            const bool besselShelf = c.family == 6 && type == 6;
            EXPECT_EQ (FilterDesignTable::hasDesign (c.family, type), offered || besselShelf)
                << c.name << " type " << type;
        }
    }
    EXPECT_EQ (FilterDesignTable::familyName (0), nullptr);
}

TEST (FilterDesignTable, EveryPairBuildsItsDesignBothWays)
{
    struct Case
    {
        int family, type;
        const char* design;
    };
    const Case cases[] = {{1, 1, "RBJ Low Pass"},       {1, 4, "RBJ Band Pass 2"},  {1, 9, "RBJ All Pass"},
                          {5, 2, "Elliptic High Pass"}, {6, 6, "Bessel Low Shelf"}, {8, 1, "Custom Two-Pole"},
                          {8, 2, "Custom One-Pole"}};
    for (const auto& c : cases)
    {
        auto pair = FilterDesignTable::create (c.family, c.type, 1024);
        ASSERT_TRUE (pair) << c.design;
        EXPECT_EQ (pair.shadow->getName(), c.design);
        EXPECT_EQ (pair.installed->getName(), c.design);
        // The shadow has one channel and the installed form two, though both are the same design.
        EXPECT_EQ (pair.shadow->getNumChannels(), 1) << c.design;
        EXPECT_EQ (pair.installed->getNumChannels(), 2) << c.design;
        EXPECT_EQ (pair.shadow->getParams(), pair.shadow->defaultParams()) << c.design;
    }
    // Family 2 has no type 3, so create returns an empty pair instead of failing. The shelf
    // builder likewise refuses a low pass.
    EXPECT_FALSE (FilterDesignTable::create (2, 3, 1024));
    EXPECT_FALSE (FilterDesignTable::createOrderTwoShelf (Dsp::DesignKind::LowPass, 50));
    EXPECT_EQ (FilterDesignTable::createOrderTwoShelf (Dsp::DesignKind::BandShelf, 50).shadow->getNumParams(),
               5);
}
