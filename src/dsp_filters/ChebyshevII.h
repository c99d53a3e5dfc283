#pragma once

#include "dsp_filters/ChebyshevDesigns.h"

namespace Dsp::ChebyshevII
{
/** Chebyshev II low-pass prototype: monotonic pass band, equiripple stop band whose peaks lie
    stopBandDb dB below the pass band; 1 rad/s is the stop-band edge. */
class AnalogLowPass : public LayoutBase
{
public:
    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs order numPoles with the attenuation stopBandDb unless both equal the cached
        ones. */
    void design (int numPoles, double stopBandDb) noexcept;

    int cachedOrder = -1;
    double cachedStopBandDb = 0.0;
};

/** Chebyshev II low-shelf prototype: gain gainDb below 1 rad/s with a ripple of stopBandDb
    toward unity, unity above. */
class AnalogLowShelf : public LayoutBase
{
public:
    AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs unless order, attenuation and gain equal the cached ones. */
    void design (int numPoles, double gainDb, double stopBandDb) noexcept;

    int cachedOrder = -1;
    double cachedStopBandDb = 0.0;
    double cachedGainDb = 0.0;

private:
    PairDirections directions;
};

/** The family description the shared designs read: prototypes, last parameter, names. */
struct Family
{
    using AnalogLowPass = ChebyshevII::AnalogLowPass;
    using AnalogLowShelf = ChebyshevII::AnalogLowShelf;
    static ParamInfo shapeInfo() { return ParamInfo::stopbandDb(); }
    static constexpr const char* names[7] = {"Chebyshev II Low Pass",  "Chebyshev II High Pass",
                                             "Chebyshev II Band Pass", "Chebyshev II Band Stop",
                                             "Chebyshev II Low Shelf", "Chebyshev II High Shelf",
                                             "Chebyshev II Band Shelf"};
};

/** The seven Chebyshev II designs (see ChebyshevDesigns.h); MaxOrder is the largest order. */
DSP_CHEBYSHEV_DESIGN_CLASSES (Family)
} // namespace Dsp::ChebyshevII

DSP_CHEBYSHEV_DESIGN_FORMS (extern, Dsp::ChebyshevII)
