#pragma once

#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/ParamInfo.h"
#include "dsp_filters/PoleFilter.h"

namespace Dsp::Butterworth
{
/** Butterworth low-pass prototype: poles equally spaced on the left half of the unit circle,
    zeros at infinity, unit gain at DC. */
class AnalogLowPass : public LayoutBase
{
public:
    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs order numPoles unless it is the cached order. */
    void design (int numPoles) noexcept;

    int cachedOrder = -1;
};

/** Butterworth low-shelf prototype with gain gainDb below 1 rad/s and unity above. */
class AnalogLowShelf : public LayoutBase
{
public:
    AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs order numPoles and gain gainDb unless both equal the cached ones. */
    void design (int numPoles, double gainDb) noexcept;

    int cachedOrder = -1;
    double cachedGainDb = 0.0;

private:
    PairDirections directions;
};

/** The seven Butterworth designs; MaxOrder is the largest order. setup reads the parameter
    values by index; unusable values (not finite, a non-positive rate, frequency or bandwidth,
    an order outside 0 to MaxOrder) keep the previous design. */
namespace Design
{
template <int MaxOrder> class LowPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowPass;
    static constexpr const char* name = "Butterworth Low Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class HighPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Butterworth High Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band pass; it reports the kind HighPass, as the system's filter menus expect. */
template <int MaxOrder> class BandPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Butterworth Band Pass";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band stop; it reports the kind HighPass. */
template <int MaxOrder> class BandStop : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Butterworth Band Stop";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class LowShelf : public PoleZeroDesign<AnalogLowShelf, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowShelf;
    static constexpr const char* name = "Butterworth Low Shelf";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class HighShelf : public PoleZeroDesign<AnalogLowShelf, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighShelf;
    static constexpr const char* name = "Butterworth High Shelf";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class BandShelf : public PoleZeroDesign<AnalogLowShelf, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::BandShelf;
    static constexpr const char* name = "Butterworth Band Shelf";
    static constexpr int numParams = 5;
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
extern template class LowShelf<2>;
extern template class HighShelf<2>;
extern template class BandShelf<2>;
} // namespace Design
} // namespace Dsp::Butterworth

DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::LowPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::HighPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::BandPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::BandStop<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::LowShelf<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::HighShelf<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::BandShelf<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::LowShelf<2>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::HighShelf<2>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Butterworth::Design::BandShelf<2>)
