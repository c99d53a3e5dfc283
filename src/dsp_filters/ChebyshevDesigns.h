/*
 * Turns a row of parameter values into a finished digital filter, once per response type, for
 * whatever family description F supplies. Each design class runs the same sequence in setup:
 * usable checks the values and yields the integer order, the analog prototype is designed from the
 * order and shape (plus a gain for shelves), and a finish step of the base class maps it to the
 * digital layout. The prototype must be designed before the finish call, which works from its
 * poles and zeros. The parameter index is the contract between getParamInfo and setup, so both
 * must change together. The macros at the end give a family its named classes and its order-50
 * instantiations.
 */
#pragma once

#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/ParamInfo.h"
#include "dsp_filters/PoleFilter.h"

/** The seven designs the Chebyshev I and II families share, over a family description F:
    - F::AnalogLowPass, designed by design (order, shape), and F::AnalogLowShelf, designed by
      design (order, gainDb, shape);
    - static ParamInfo shapeInfo(): the family's last parameter (ripple or attenuation), which
      must be positive;
    - static constexpr const char* names[7]: low pass, high pass, band pass, band stop, low
      shelf, high shelf, band shelf.
    setup reads the parameter values by index; unusable values (not finite, a non-positive rate,
    frequency, bandwidth or last parameter, an order outside 0 to MaxOrder) keep the previous
    design. Each family derives its named design classes from these. */
namespace Dsp::ChebyshevDesigns
{
/** True when the parameters are usable (see above); the order is written to order. */
template <int MaxOrder> bool usable (const Params& params, int count, bool withBandwidth, int& order) noexcept
{
    // The shape value is the last of the count values, so a low pass with count 4 tests params[3]
    // and a low shelf with count 5 tests params[4]. The && order matters: the shape is looked at
    // only after the common checks pass. A shelf's gain sits before the shape and gets no sign
    // test here, so negative gains, which cut, are accepted.
    return PoleDesign::usableWithOrder<MaxOrder> (params, count, withBandwidth, order) &&
           params[count - 1] > 0.0;
}

// Takes three leading parameters and then the shape at index 3. The other designs without a
// bandwidth build on this numbering.
template <class F, int MaxOrder>
class LowPass : public PoleZeroDesign<typename F::AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowPass;
    static constexpr const char* name = F::names[0];
    // Also passed to usable as the count, so it must stay one more than the index of the shape
    // parameter.
    static constexpr int numParams = 4;

    static ParamInfo getParamInfo (int index)
    {
        // Without a bandwidth the common parameters fill indices 0 to 2, which leaves 3 for the
        // family's shape.
        return index == 3 ? F::shapeInfo() : PoleDesign::leadingInfo<MaxOrder> (index, false);
    }

    void setup (const Params& params) noexcept
    {
        int order = 0;
        // Returning before the prototype is touched is what keeps the previous design whole:
        // analog and digital layouts still belong together after a rejected call.
        if (!usable<MaxOrder> (params, numParams, false, order))
            return;
        this->prototype.design (order, params[3]);
        this->finishLowPass (params);
    }
};

// Uses the same low-pass prototype as LowPass; only the finish step differs, as the frequency
// transform is what turns the pass band round. The digital order equals the prototype's, hence the
// equal capacities.
template <class F, int MaxOrder>
class HighPass : public PoleZeroDesign<typename F::AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = F::names[1];
    static constexpr int numParams = 4;

    // Forwarded so that the numbering stays that of LowPass, which setup relies on when it reads
    // params[3].
    static ParamInfo getParamInfo (int index) { return LowPass<F, MaxOrder>::getParamInfo (index); }

    void setup (const Params& params) noexcept
    {
        int order = 0;
        if (!usable<MaxOrder> (params, numParams, false, order))
            return;
        this->prototype.design (order, params[3]);
        this->finishHighPass (params);
    }
};

/** Band pass; it reports the kind HighPass, as the system's filter menus expect. */
template <class F, int MaxOrder>
class BandPass : public PoleZeroDesign<typename F::AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = F::names[2];
    // One more than for a low pass, because the bandwidth takes index 3 and moves the shape to 4.
    static constexpr int numParams = 5;

    static ParamInfo getParamInfo (int index)
    {
        // Passing true makes the common parameters include the bandwidth, so they cover indices 0
        // to 3.
        return index == 4 ? F::shapeInfo() : PoleDesign::leadingInfo<MaxOrder> (index, true);
    }

    void setup (const Params& params) noexcept
    {
        int order = 0;
        if (!usable<MaxOrder> (params, numParams, true, order))
            return;
        // The order is the prototype's, not the digital filter's. A band transform makes two poles
        // of each prototype pole, so order 4 gives 8 digital poles, and MaxOrder 50 needs the room
        // for 100 that the last base class argument reserves.
        this->prototype.design (order, params[4]);
        this->finishBandPass (params);
    }
};

/** Band stop; it reports the kind HighPass. */
template <class F, int MaxOrder>
class BandStop : public PoleZeroDesign<typename F::AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = F::names[3];
    static constexpr int numParams = 5;

    // Shares the band pass numbering, so params[4] is the shape in both setups.
    static ParamInfo getParamInfo (int index) { return BandPass<F, MaxOrder>::getParamInfo (index); }

    void setup (const Params& params) noexcept
    {
        int order = 0;
        if (!usable<MaxOrder> (params, numParams, true, order))
            return;
        this->prototype.design (order, params[4]);
        this->finishBandStop (params);
    }
};

// The shelf is already formed in the analog prototype, which has gain on one side of its corner
// and unity on the other. That is why the plain low-pass finish step is enough to place it at the
// wanted frequency.
template <class F, int MaxOrder>
class LowShelf : public PoleZeroDesign<typename F::AnalogLowShelf, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowShelf;
    static constexpr const char* name = F::names[4];
    static constexpr int numParams = 5;

    static ParamInfo getParamInfo (int index)
    {
        // The gain has to be picked out before the fallback, since the common parameters without a
        // bandwidth end at index 2.
        if (index == 3)
            return ParamInfo::gain();
        return index == 4 ? F::shapeInfo() : PoleDesign::leadingInfo<MaxOrder> (index, false);
    }

    void setup (const Params& params) noexcept
    {
        int order = 0;
        if (!usable<MaxOrder> (params, numParams, false, order))
            return;
        // Gain comes before shape, both in the parameter list and in the prototype's argument
        // list. Both are doubles, so swapping them would compile silently and design a different
        // filter.
        this->prototype.design (order, params[3], params[4]);
        this->finishLowPass (params);
    }
};

// Starts from the low-shelf prototype; the high-pass finish step mirrors the frequency axis, which
// moves the gain to the upper side of the corner.
template <class F, int MaxOrder>
class HighShelf : public PoleZeroDesign<typename F::AnalogLowShelf, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighShelf;
    static constexpr const char* name = F::names[5];
    static constexpr int numParams = 5;

    static ParamInfo getParamInfo (int index) { return LowShelf<F, MaxOrder>::getParamInfo (index); }

    void setup (const Params& params) noexcept
    {
        int order = 0;
        if (!usable<MaxOrder> (params, numParams, false, order))
            return;
        this->prototype.design (order, params[3], params[4]);
        this->finishHighPass (params);
    }
};

// Combines the shelf prototype with a bandwidth, so it has the longest parameter list: common
// values at 0 to 3, gain at 4 and shape at 5. As with the other band designs, the digital layout
// needs twice the prototype's order.
template <class F, int MaxOrder>
class BandShelf : public PoleZeroDesign<typename F::AnalogLowShelf, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::BandShelf;
    static constexpr const char* name = F::names[6];
    static constexpr int numParams = 6;

    static ParamInfo getParamInfo (int index)
    {
        // The gain moves from index 3, where the other shelves have it, to 4, because the
        // bandwidth comes first.
        if (index == 4)
            return ParamInfo::gain();
        return index == 5 ? F::shapeInfo() : PoleDesign::leadingInfo<MaxOrder> (index, true);
    }

    void setup (const Params& params) noexcept
    {
        int order = 0;
        if (!usable<MaxOrder> (params, numParams, true, order))
            return;
        this->prototype.design (order, params[4], params[5]);
        // Uses a finish step of its own, not the band pass one, although the prototype is designed
        // just as for the other shelves.
        this->finishBandShelf (params);
    }
};
} // namespace Dsp::ChebyshevDesigns

/** Declares the seven design classes of a Chebyshev family in namespace Design of the current
    namespace, over the family description Family. */
#define DSP_CHEBYSHEV_DESIGN_CLASSES(Family)                                                                 \
    namespace Design                                                                                         \
    {                                                                                                        \
    template <int MaxOrder> class LowPass : public ChebyshevDesigns::LowPass<Family, MaxOrder>               \
    {                                                                                                        \
    };                                                                                                       \
    template <int MaxOrder> class HighPass : public ChebyshevDesigns::HighPass<Family, MaxOrder>             \
    {                                                                                                        \
    };                                                                                                       \
    template <int MaxOrder> class BandPass : public ChebyshevDesigns::BandPass<Family, MaxOrder>             \
    {                                                                                                        \
    };                                                                                                       \
    template <int MaxOrder> class BandStop : public ChebyshevDesigns::BandStop<Family, MaxOrder>             \
    {                                                                                                        \
    };                                                                                                       \
    template <int MaxOrder> class LowShelf : public ChebyshevDesigns::LowShelf<Family, MaxOrder>             \
    {                                                                                                        \
    };                                                                                                       \
    template <int MaxOrder> class HighShelf : public ChebyshevDesigns::HighShelf<Family, MaxOrder>           \
    {                                                                                                        \
    };                                                                                                       \
    template <int MaxOrder> class BandShelf : public ChebyshevDesigns::BandShelf<Family, MaxOrder>           \
    {                                                                                                        \
    };                                                                                                       \
    }

/** Declares (prefix extern) or instantiates (empty prefix) the order-50 designs of the Chebyshev
    family in namespace ns and their wrapper forms. */
#define DSP_CHEBYSHEV_DESIGN_FORMS(prefix, ns)                                                               \
    prefix template class ns::Design::LowPass<50>;                                                           \
    prefix template class ns::Design::HighPass<50>;                                                          \
    prefix template class ns::Design::BandPass<50>;                                                          \
    prefix template class ns::Design::BandStop<50>;                                                          \
    prefix template class ns::Design::LowShelf<50>;                                                          \
    prefix template class ns::Design::HighShelf<50>;                                                         \
    prefix template class ns::Design::BandShelf<50>;                                                         \
    DSP_FILTER_WRAPPER_FORMS (prefix, ns::Design::LowPass<50>)                                               \
    DSP_FILTER_WRAPPER_FORMS (prefix, ns::Design::HighPass<50>)                                              \
    DSP_FILTER_WRAPPER_FORMS (prefix, ns::Design::BandPass<50>)                                              \
    DSP_FILTER_WRAPPER_FORMS (prefix, ns::Design::BandStop<50>)                                              \
    DSP_FILTER_WRAPPER_FORMS (prefix, ns::Design::LowShelf<50>)                                              \
    DSP_FILTER_WRAPPER_FORMS (prefix, ns::Design::HighShelf<50>)                                             \
    DSP_FILTER_WRAPPER_FORMS (prefix, ns::Design::BandShelf<50>)
