#pragma once

#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/ParamInfo.h"
#include "dsp_filters/PoleFilter.h"

namespace Dsp::Elliptic
{
/** Elliptic low-pass prototype: equiripple pass band between 0 and -rippleDb dB up to 1 rad/s,
    equiripple stop band from the selectivity 5 e^(W - 1) + 1 on. The transmission zeros come
    from a series for the Jacobi elliptic sine, the poles from Bairstow's factoring of the
    characteristic polynomial. Every loop is bounded; a design that does not converge, or whose
    poles would not lie in the left half-plane, keeps the previous layout and cache. */
class AnalogLowPass : public LayoutBase
{
public:
    static constexpr int maxOrder = 50;

    /** Iterations allowed for one quadratic factor. */
    static constexpr int maxBairstowIterations = 400;

    /** Largest quality factor of a pole pair; keeps poles off the imaginary axis. */
    static constexpr double maxPoleQ = 1.0e6;

    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** Designs order numPoles (0 to maxOrder) unless the three inputs equal the cached ones.
        Returns false, leaving the layout as it was, when the design fails. */
    bool design (int numPoles, double rippleDb, double transitionWidth) noexcept;

    double K = 0.0;
    double Kprime = 0.0;
    double eps = 0.0;
    int oddPart = 0;
    int order = 0;
    int numPairs = 0;
    int evenPart = 0;

    int cachedOrder = -1;
    double cachedRippleDb = 0.0;
    double cachedTransitionWidth = 0.0;

private:
    bool compute (int numPoles, double rippleDb, double transitionWidth) noexcept;
    bool factor() noexcept;

    static constexpr int pairCapacity = maxOrder / 2;

    double zeroFrequency[pairCapacity + 1]{};
    double gamma[pairCapacity + 1]{};
    double rootList[maxOrder]{};
    double product1[maxOrder + 1]{};
    double product2[maxOrder + 1]{};
    double evenSquare[2 * maxOrder + 1]{};
    double combined[maxOrder + 1]{};
    double factorP[pairCapacity]{};
    double factorQ[pairCapacity]{};
    double realRoot = 0.0;
    bool hasRealRoot = false;
    complex_t poles[pairCapacity + 1]{};
};

/** The four elliptic designs; MaxOrder is the largest order. setup reads the parameter values
    by index; unusable values (not finite, a non-positive rate, frequency, bandwidth or ripple,
    an order outside 0 to MaxOrder) keep the previous design, and so does a prototype that fails
    to converge. */
namespace Design
{
template <int MaxOrder> class LowPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::LowPass;
    static constexpr const char* name = "Elliptic Low Pass";
    static constexpr int numParams = 5;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

template <int MaxOrder> class HighPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Elliptic High Pass";
    static constexpr int numParams = 5;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band pass; it reports the kind HighPass, as the system's filter menus expect. */
template <int MaxOrder> class BandPass : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Elliptic Band Pass";
    static constexpr int numParams = 6;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band stop; it reports the kind HighPass. */
template <int MaxOrder> class BandStop : public PoleZeroDesign<AnalogLowPass, MaxOrder, MaxOrder * 2>
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "Elliptic Band Stop";
    static constexpr int numParams = 6;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

extern template class LowPass<50>;
extern template class HighPass<50>;
extern template class BandPass<50>;
extern template class BandStop<50>;
} // namespace Design
} // namespace Dsp::Elliptic

DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Elliptic::Design::LowPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Elliptic::Design::HighPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Elliptic::Design::BandPass<50>)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Elliptic::Design::BandStop<50>)
