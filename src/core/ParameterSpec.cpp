/*
 * Derives the skew placing centre, strictly inside the range, at half travel: 0 to 100 with 25
 * gives 0.5.
 */
#include "core/ParameterSpec.h"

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
