#pragma once

#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/ParamInfo.h"
#include "dsp_filters/PoleFilter.h"
#include "dsp_filters/RootFinder.h"

namespace Dsp::Bessel
{
/** Scratch space of a prototype design: a root finder whose storage belongs to the creator. */
struct WorkspaceBase
{
    explicit WorkspaceBase (RootFinderBase& finder) noexcept : roots (&finder) {}

    RootFinderBase* roots;
};

/** A workspace with a root finder for order MaxOrder, built on the stack of a setup. */
template <int MaxOrder> struct Workspace : WorkspaceBase
{
    Workspace() noexcept : WorkspaceBase (finder) {}

    RootFinder<MaxOrder> finder;
};

/** Writes the coefficients (lowest power first) of the reverse Bessel polynomial of order
    numPoles into coef. */
void besselCoefficients (int numPoles, complex_t* coef) noexcept;

/** Bessel low-pass prototype: the roots of the reverse Bessel polynomial, group delay 1 s at DC,
    unit gain at DC. */
class AnalogLowPass : public LayoutBase
{
public:
    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs order numPoles unless it is the cached order. When the root search fails the
        layout and the cache stay as they were and false is returned. */
    bool design (int numPoles, WorkspaceBase* workspace) noexcept;

    int cachedOrder = -1;
};

/** Bessel low-shelf prototype: the Bessel poles, and as zeros the roots of
    theta_n(s) + (G - 1) theta_n(0), so the gain is G at DC and 1 at high frequencies. */
class AnalogLowShelf : public LayoutBase
{
public:
    static constexpr int maxOrder = 25;

    AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs order numPoles (0 to maxOrder) with gain gainDb unless both equal the cached ones.
        The poles are searched again only when the order changes. When a root search fails the
        layout and the cache stay as they were and false is returned. */
    bool design (int numPoles, double gainDb, WorkspaceBase* workspace) noexcept;

    int cachedOrder = -1;
    double cachedGainDb = 0.0;

private:
    int poleOrder = -1;
    complex_t poles[maxOrder]{};
};

/** The low shelf's cascade, digital layout and prototype. */
template <int MaxOrder> class LowShelfBase : public PoleZeroDesign<AnalogLowShelf, MaxOrder, MaxOrder * 2>
{
public:
    /** Designs the prototype unless order and gain are unchanged, then the low-pass
        transformation with cutoffFrequency / sampleRate and the cascade. A failed prototype
        keeps the previous design. */
    void setup (int order, double sampleRate, double cutoffFrequency, double gainDb,
                WorkspaceBase* workspace) noexcept
    {
        if (!this->prototype.design (order, gainDb, workspace))
            return;
        LowPassTransform (cutoffFrequency / sampleRate, this->digital, this->prototype);
        this->setLayoutBalanced (this->digital);
    }
};

/** The five Bessel designs; MaxOrder is the largest order. setup reads the parameter values
    by index; unusable values (not finite, a non-positive rate, frequency or bandwidth, an order
    outside 0 to MaxOrder) and failed root searches keep the previous design. */
namespace Design
{
template <int MaxOrder> class LowPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowPass;
    static constexpr const char* name = "Bessel Low Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class HighPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Bessel High Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band pass; it reports the kind HighPass, as the system's filter menus expect. */
template <int MaxOrder> class BandPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Bessel Band Pass";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band stop; it reports the kind HighPass. */
template <int MaxOrder> class BandStop : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Bessel Band Stop";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class LowShelf : public LowShelfBase<MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowShelf;
    static constexpr const char* name = "Bessel Low Shelf";
    static constexpr int numParams = 4;
    /** Its gain changes cost two root searches, so a glide moves the gain (index 3) in steps. */
    static constexpr unsigned steppedGlideParams = 1u << 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

extern template class LowPass<25>;
extern template class HighPass<25>;
extern template class BandPass<25>;
extern template class BandStop<25>;
extern template class LowShelf<25>;
} // namespace Design
} // namespace Dsp::Bessel

DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Bessel::Design::LowPass<25>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Bessel::Design::HighPass<25>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Bessel::Design::BandPass<25>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Bessel::Design::BandStop<25>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Bessel::Design::LowShelf<25>)
