#pragma once

#include "dsp_filters/ChebyshevDesigns.h"

namespace Dsp::ChebyshevI
{
/** Chebyshev I low-pass prototype: the pass band ripples between 0 and -rippleDb dB and is
    -rippleDb dB at 1 rad/s. */
class AnalogLowPass : public LayoutBase
{
public:
    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs order numPoles with the ripple rippleDb unless both equal the cached ones. */
    void design (int numPoles, double rippleDb) noexcept;

    int cachedOrder = -1;
    double cachedRippleDb = 0.0;
};

/** Chebyshev I low-shelf prototype: gain gainDb below 1 rad/s with a ripple of rippleDb toward
    unity, unity above. */
class AnalogLowShelf : public LayoutBase
{
public:
    AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs unless order, ripple and gain equal the cached ones. */
    void design (int numPoles, double gainDb, double rippleDb) noexcept;

    int cachedOrder = -1;
    double cachedRippleDb = 0.0;
    double cachedGainDb = 0.0;

private:
    PairDirections directions;
};

/** The family description the shared designs read: prototypes, last parameter, names. */
struct Family
{
    using AnalogLowPass = ChebyshevI::AnalogLowPass;
    using AnalogLowShelf = ChebyshevI::AnalogLowShelf;
    static ParamInfo shapeInfo() { return ParamInfo::rippleDb(); }
    static constexpr const char* names[7] = {
        "Chebyshev I Low Pass",  "Chebyshev I High Pass",  "Chebyshev I Band Pass", "Chebyshev I Band Stop",
        "Chebyshev I Low Shelf", "Chebyshev I High Shelf", "Chebyshev I Band Shelf"};
};

/** The seven Chebyshev I designs (see ChebyshevDesigns.h); MaxOrder is the largest order. */
DSP_CHEBYSHEV_DESIGN_CLASSES (Family)
} // namespace Dsp::ChebyshevI

DSP_CHEBYSHEV_DESIGN_FORMS (extern, Dsp::ChebyshevI)
