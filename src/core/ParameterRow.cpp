/*
 * Turns a parameter row into a range with its skew and writes that into a quantisation set, where
 * the range has to be in place before a default position can be derived.
 */
#include "core/ParameterRow.h"

#include <cmath>

float ParameterSpec::skewForCentre (float minimum, float maximum, float centre) noexcept
{
    const float proportion = (centre - minimum) / (maximum - minimum);
    return (float)(std::log (0.5) / std::log ((double)proportion));
}

float ParameterSpec::rangeSkew() const noexcept
{
    return centre.has_value() ? skewForCentre (minimum, maximum, *centre) : skew;
}

juce::NormalisableRange<float> ParameterSpec::range() const noexcept
{
    juce::NormalisableRange<float> r (minimum, maximum);
    r.skew = rangeSkew();
    r.symmetricSkew = false;
    return r;
}

void ParameterSpec::applyTo (ParameterValueObject::QuantProperties& set) const
{
    set.fullRange = range();
    set.currentRange = set.fullRange;
    set.units = juce::CharPointer_UTF8 (units);
    // With range 0 to 10, skew 1 and initial 5, atInitialValue gives 0.5; a missing initial counts
    // as 0.
    if (defaultPosition.has_value())
        set.defaultValue = *defaultPosition == atInitialValue
                               ? set.fullRange.convertTo0to1 (initial.value_or (0.0f))
                               : *defaultPosition;
}
