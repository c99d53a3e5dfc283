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
        const juce::Identifier key (property);
        result = first[key].toString().compareNatural (second[key].toString(), false);
    }
    return forwards ? result : -result;
}
