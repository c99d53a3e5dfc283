/*
 * Compares tree nodes by one property's text or by type name, and reorders a node's children
 * accordingly. sortChildren first sorts a list of indices through compareElements and touches the
 * tree only afterwards, in moves. The property's identifier is cached in mutable members, so even
 * a const sorter writes to itself while comparing.
 */
#include "library_model/ValueTreeSorter.h"

#include <algorithm>
#include <numeric>
#include <vector>

int ValueTreeSorter::compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
{
    if (!first.isValid() || !second.isValid())
        return 0;

    int result = 0;
    if (property.isEmpty())
    {
        result = first.getType().toString().compareNatural (second.getType().toString(), false);
    }
    else
    {
        if (first.getNumProperties() == 0)
            return 0;
        const auto& id = key();
        result = first[id].toString().compareNatural (second[id].toString(), false);
    }
    // Negating leaves 0 as it is, so ties keep their existing sequence in descending order too.
    return forwards ? result : -result;
}

const juce::Identifier& ValueTreeSorter::key() const
{
    if (keyText != property || keyId.isNull())
    {
        keyText = property;
        keyId = juce::Identifier (property);
    }
    return keyId;
}

void ValueTreeSorter::sortChildren (juce::ValueTree& tree) const
{
    const int count = tree.getNumChildren();
    std::vector<juce::ValueTree> rows;
    rows.reserve ((size_t)count);
    for (const auto& child : tree)
        rows.push_back (child);
    std::vector<int> order ((size_t)count);
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) { return compareElements (rows[(size_t)a], rows[(size_t)b]) < 0; });

    // The children not yet placed keep their first order behind the placed ones, so a child's
    // current index is its place plus the unplaced children first before it, counted in a
    // Fenwick tree over the first positions.
    std::vector<int> unplaced ((size_t)count + 1, 0);
    // Built in one pass, each finished sum being added to its parent: four children give 1, 2, 1,
    // 4.
    for (int i = 1; i <= count; ++i)
    {
        unplaced[(size_t)i] += 1;
        if (const int parent = i + (i & -i); parent <= count)
            unplaced[(size_t)parent] += unplaced[(size_t)i];
    }
    const auto unplacedBefore = [&unplaced] (int position)
    {
        int sum = 0;
        for (int i = position; i > 0; i -= i & -i)
            sum += unplaced[(size_t)i];
        return sum;
    };
    for (int place = 0; place < count; ++place)
    {
        const int first = order[(size_t)place];
        // Children C, A, B give order 1, 2, 0: A moves from 1 to 0, B from 2 to 1, and C is then
        // already at 2.
        if (const int current = place + unplacedBefore (first); current != place)
            tree.moveChild (current, place, nullptr);
        // Positions count from 0 but the Fenwick tree's slots from 1, hence first + 1.
        for (int i = first + 1; i <= count; i += i & -i)
            unplaced[(size_t)i] -= 1;
    }
}
