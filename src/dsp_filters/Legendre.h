#pragma once

#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/ParamInfo.h"
#include "dsp_filters/PoleFilter.h"
#include "dsp_filters/RootFinder.h"

#include <cstddef>

namespace Dsp::Legendre
{
/** Scratch space of a prototype design: polynomial arrays (coefficients indexed by power) and a
    root finder, all owned by the creator. */
struct WorkspaceBase
{
    int maxOrder;
    double* result;    // L_n (y), powers 0..n
    double* weights;   // a_0..a_k
    double* current;   // the Legendre polynomial being built
    double* sum;       // S (x), later the powers of (2y - 1)
    double* integrand; // V (x), then its antiderivative
    double* older;     // P_(i-2)
    double* previous;  // P_(i-1)
    RootFinderBase* roots;
};

/** A workspace for orders up to MaxOrder, built on the stack of a setup; the root finder's
    arrays are zeroed. */
template <int MaxOrder> struct Workspace : WorkspaceBase
{
    Workspace() noexcept
        : WorkspaceBase{MaxOrder,       resultArray, weightArray,   currentArray, sumArray,
                        integrandArray, olderArray,  previousArray, &finder}
    {
    }

    double resultArray[static_cast<std::size_t> (2 * MaxOrder + 1)];
    double weightArray[static_cast<std::size_t> (MaxOrder + 1)];
    double currentArray[static_cast<std::size_t> (2 * MaxOrder + 1)];
    double sumArray[static_cast<std::size_t> (2 * MaxOrder + 1)];
    double integrandArray[static_cast<std::size_t> (2 * MaxOrder + 4)];
    double olderArray[static_cast<std::size_t> (MaxOrder + 1)];
    double previousArray[static_cast<std::size_t> (MaxOrder + 1)];
    RootFinder<2 * MaxOrder> finder;
};

/** Legendre (optimum-L) low-pass prototype: all poles, |H|^2 = 1 / (1 + L_n (w^2)), half power
    at 1 rad/s, unit gain at DC. */
class AnalogLowPass : public LayoutBase
{
public:
    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs order numPoles unless it is the cached order. When the root search fails, or finds
        fewer than numPoles roots in the left half-plane, the layout and the cache stay as they
        were and false is returned. */
    bool design (int numPoles, WorkspaceBase* workspace) noexcept;

    int cachedOrder = -1;
};

/** The four Legendre designs; MaxOrder is the largest order. setup reads the parameter values
    by index; unusable values (not finite, a non-positive rate, frequency or bandwidth, an order
    outside 0 to MaxOrder) and failed root searches keep the previous design. */
namespace Design
{
template <int MaxOrder> class LowPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowPass;
    static constexpr const char* name = "Legendre Low Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class HighPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Legendre High Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band pass; it reports the kind HighPass, as the system's filter menus expect. */
template <int MaxOrder> class BandPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Legendre Band Pass";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band stop; it reports the kind HighPass. */
template <int MaxOrder> class BandStop : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Legendre Band Stop";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

extern template class LowPass<25>;
extern template class HighPass<25>;
extern template class BandPass<25>;
extern template class BandStop<25>;
} // namespace Design
} // namespace Dsp::Legendre

DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Legendre::Design::LowPass<25>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Legendre::Design::HighPass<25>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Legendre::Design::BandPass<25>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Legendre::Design::BandStop<25>)
