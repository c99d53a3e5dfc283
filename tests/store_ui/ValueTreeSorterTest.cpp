/*
 * Checks the order ValueTreeSorter gives to rows, either by the text of one property or, with an
 * empty key, by the type of the tree. compareElements is tested pair by pair and then through
 * ValueTree::sort. sortChildren is compared with JUCE's own stable sort, run on a copy of the same
 * rows.
 */
#include "library_model/ValueTreeSorter.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree rowWith (const char* key, const juce::var& value, const char* type = "object")
{
    juce::ValueTree row (type);
    row.setProperty (key, value, nullptr);
    return row;
}

int sign (int n)
{
    // Only the sign of a comparison matters, so any size is reduced to -1, 0 or 1: for -7 this is
    // 0 - 1 = -1.
    return (n > 0) - (n < 0);
}
} // namespace

TEST (ValueTreeSorter, ComparesNaturallyByPropertyOrType)
{
    struct Case
    {
        ValueTreeSorter sorter;
        juce::ValueTree first, second;
        int expected;
        const char* name;
    };
    // "Kick 9" precedes "Kick 10" because 9 is less than 10, although the character 1 sorts before
    // 9. A first row that merely lacks the key counts as empty text and precedes "a", but one
    // without any properties, like an invalid tree on either side, compares as equal.
    const Case cases[] = {
        {{"name", true}, rowWith ("name", "Kick 9"), rowWith ("name", "Kick 10"), -1, "digits by value"},
        {{"name", false}, rowWith ("name", "Kick 9"), rowWith ("name", "Kick 10"), 1, "backwards"},
        {{"name", true}, rowWith ("name", "kick"), rowWith ("name", "KICK"), 0, "case ignored"},
        {{"name", true}, rowWith ("name", 12), rowWith ("name", "3"), 1, "numbers as text"},
        {{"name", true}, rowWith ("title", "b"), rowWith ("name", "a"), -1, "missing reads as empty"},
        {{"name", true}, juce::ValueTree ("object"), rowWith ("name", "a"), 0, "first without properties"},
        {{"name", true}, juce::ValueTree(), rowWith ("name", "a"), 0, "invalid first"},
        {{"name", true}, rowWith ("name", "a"), juce::ValueTree(), 0, "invalid second"},
        {{"", true}, rowWith ("x", 1, "Sample2"), rowWith ("x", 1, "sample10"), -1, "types when empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (sign (c.sorter.compareElements (c.first, c.second)), c.expected) << c.name;
}

TEST (ValueTreeSorter, SortsATreeInNaturalOrder)
{
    juce::ValueTree rows ("results");
    for (const auto* name : {"Kick 10", "snare", "Kick 9", "Kick 1", "Hat"})
        rows.appendChild (rowWith ("name", name), nullptr);
    ValueTreeSorter byName ("name", true);
    rows.sort (byName, nullptr, false);

    juce::StringArray order;
    for (const auto& row : rows)
        order.add (row["name"].toString());
    EXPECT_EQ (order.joinIntoString (","), "Hat,Kick 1,Kick 9,Kick 10,snare");
}

TEST (ValueTreeSorter, SortChildrenGivesTheStableOrderWithMovesInPlace)
{
    struct Case
    {
        ValueTreeSorter sorter;
        std::vector<const char*> names; // nullptr: a row without "name"
        const char* name;
    };
    const Case cases[] = {
        {{"name", true},
         {"Kick 10", "snare", "Kick 9", "kick 9", "Hat", "KICK 9"},
         "equal texts keep their order"},
        {{"name", false}, {"a", "c", "b", "C", "a"}, "backwards"},
        {{"name", true}, {"b", nullptr, "a", nullptr, "c"}, "rows without the property"},
        {{"name", true}, {"a", "b", "c"}, "already in order"},
        {{"name", true}, {}, "no rows"},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree rows ("results");
        for (size_t i = 0; i < c.names.size(); ++i)
        {
            juce::ValueTree row ("object");
            // The id records the starting position, which makes the order of equal names visible.
            // The first case must end as 4,2,3,5,0,1: Hat, the three spellings of Kick 9 in their
            // old order, Kick 10, snare.
            row.setProperty ("id", (int)i, nullptr);
            if (c.names[i] != nullptr)
                row.setProperty ("name", c.names[i], nullptr);
            // Rows without a name still have an id, so they are compared as empty text and come
            // first when ascending.
            rows.appendChild (row, nullptr);
        }
        // A deep copy lets both sorts start from the same order; the last argument of sort asks
        // for the stable one.
        auto expected = rows.createCopy();
        expected.sort (c.sorter, nullptr, true);
        c.sorter.sortChildren (rows);
        juce::StringArray got, wanted;
        for (int i = 0; i < rows.getNumChildren(); ++i)
        {
            got.add (rows.getChild (i)["id"].toString());
            wanted.add (expected.getChild (i)["id"].toString());
        }
        EXPECT_EQ (got.joinIntoString (","), wanted.joinIntoString (",")) << c.name;
    }
}
