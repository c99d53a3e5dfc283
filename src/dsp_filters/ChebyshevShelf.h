#pragma once

#include "dsp_filters/Layout.h"

namespace Dsp
{
/** Largest ripple, in dB, of the shelf band when the asked ripple is at least the gain's
    magnitude: the shelf then reaches its gain within this in the band it shelves. */
inline constexpr double maxSmallShelfRippleDb = 0.05;

/** Writes the Chebyshev low-shelf prototype of order numPoles into layout: gain gainDb below
    1 rad/s, where the response ripples by rippleDb toward unity, and unity above. When
    |gainDb| <= rippleDb (or exceeds it by less than a rounding of the shelf level) the ripple is
    limited to the smaller of |gainDb| / 2 and maxSmallShelfRippleDb; at 0 dB every zero equals
    its pole. The normal point is left alone; directions keeps the pair angles of the order. */
void designChebyshevShelf (LayoutBase& layout, PairDirections& directions, int numPoles, double gainDb,
                           double rippleDb) noexcept;
} // namespace Dsp
