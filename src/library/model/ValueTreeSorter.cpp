/*
 * Orders two value trees by natural, case-insensitive text, taken from one property or, when none
 * is set, from the type name, and negates the result for a backwards sort.
 */
#include "library/model/ValueTreeSorter.h"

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
    return forwards ? result : -result;
}

const juce::Identifier& ValueTreeSorter::key() const
{
    // Converted again only after property changes, since a sort compares many times.
    if (keyText != property || keyId.isNull())
    {
        keyText = property;
        keyId = juce::Identifier (property);
    }
    return keyId;
}
