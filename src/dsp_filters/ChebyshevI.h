#pragma once

#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/ParamInfo.h"
#include "dsp_filters/PoleFilter.h"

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
};

/** The seven Chebyshev I designs; MaxOrder is the largest order. setup reads the parameter
    values by index; unusable values (not finite, a non-positive rate, frequency or bandwidth,
    an order outside 0 to MaxOrder) keep the previous design. */
namespace Design
{
template <int MaxOrder> class LowPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowPass;
    static constexpr const char* name = "Chebyshev I Low Pass";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class HighPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Chebyshev I High Pass";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band pass; it reports the kind HighPass, as the system's filter menus expect. */
template <int MaxOrder> class BandPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Chebyshev I Band Pass";
    static constexpr int numParams = 5;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band stop; it reports the kind HighPass. */
template <int MaxOrder> class BandStop : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Chebyshev I Band Stop";
    static constexpr int numParams = 5;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class LowShelf : public PoleZeroDesign<AnalogLowShelf, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowShelf;
    static constexpr const char* name = "Chebyshev I Low Shelf";
    static constexpr int numParams = 5;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class HighShelf : public PoleZeroDesign<AnalogLowShelf, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighShelf;
    static constexpr const char* name = "Chebyshev I High Shelf";
    static constexpr int numParams = 5;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class BandShelf : public PoleZeroDesign<AnalogLowShelf, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::BandShelf;
    static constexpr const char* name = "Chebyshev I Band Shelf";
    static constexpr int numParams = 6;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

extern template class LowPass<50>;
extern template class HighPass<50>;
extern template class BandPass<50>;
extern template class BandStop<50>;
extern template class LowShelf<50>;
extern template class HighShelf<50>;
extern template class BandShelf<50>;
} // namespace Design
} // namespace Dsp::ChebyshevI

DSP_FILTER_WRAPPER_FORMS (extern, Dsp::ChebyshevI::Design::LowPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::ChebyshevI::Design::HighPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::ChebyshevI::Design::BandPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::ChebyshevI::Design::BandStop<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::ChebyshevI::Design::LowShelf<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::ChebyshevI::Design::HighShelf<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::ChebyshevI::Design::BandShelf<50>)
