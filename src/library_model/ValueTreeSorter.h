#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The comparator handed to juce::ValueTree::sort: rows in natural order (digit runs by value,
    case ignored) of one property's text, or of their type names when property is empty.
    A plain value; used by one thread at a time (it keeps the property's identifier), the
    thread that owns the tree being sorted.
*/
class ValueTreeSorter
{
public:
    ValueTreeSorter() = default;
    ValueTreeSorter (juce::String propertyToCompare, bool ascending)
        : property (std::move (propertyToCompare)), forwards (ascending)
    {
    }

    /** Negative when first goes before second, 0 when equal (or either is invalid, or first has
        no properties), positive otherwise. */
    int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const;

    /** Puts tree's children in this order, keeping equal ones in their order: the result of
        tree.sort (*this, nullptr, true), with one move per displaced child and no look-up of
        a child's place by a scan. */
    void sortChildren (juce::ValueTree& tree) const;

    /** The compared property; empty compares the trees' types. */
    juce::String property;
    /** True for ascending order. */
    bool forwards = true;

private:
    /** property as an identifier, made again only when property changed (an identifier is
        looked up in the global string pool, which would dominate a sort). */
    const juce::Identifier& key() const;

    mutable juce::String keyText;
    mutable juce::Identifier keyId;
};
