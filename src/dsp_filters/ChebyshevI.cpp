#include "dsp_filters/ChebyshevI.h"

#include "dsp_filters/ChebyshevShelf.h"

#include <cmath>

namespace Dsp::ChebyshevI
{
namespace
{
constexpr double ln10 = 2.302585092994046;
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (0.0, 1.0);
}

void AnalogLowPass::design (int numPoles, double rippleDb) noexcept
{
    if (numPoles == cachedOrder && rippleDb == cachedRippleDb)
        return;

    cachedOrder = numPoles;
    cachedRippleDb = rippleDb;
    clear();

    const double eps = std::sqrt (1.0 / std::exp (-0.1 * rippleDb * ln10) - 1.0);
    const double mu = std::log (1.0 / eps + std::sqrt (1.0 / (eps * eps) + 1.0)) / numPoles;
    const double sinhMu = std::sinh (mu);
    const double coshMu = std::cosh (mu);

    const double n2 = 2.0 * numPoles;
    const int pairs = numPoles / 2;
    for (int i = 0; i < pairs; ++i)
    {
        const int k = 2 * i + 1 - numPoles;
        const double theta = k * pi / n2;
        addConjugatePair ({-sinhMu * std::cos (theta), coshMu * std::sin (theta)}, infinity());
    }

    if ((numPoles & 1) == 1)
    {
        addSingle (-sinhMu, infinity());
        setNormalPoint (0.0, 1.0);
    }
    else
    {
        setNormalPoint (0.0, std::pow (10.0, rippleDb / -20.0));
    }
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (pi, 1.0);
}

void AnalogLowShelf::design (int numPoles, double gainDb, double rippleDb) noexcept
{
    if (numPoles == cachedOrder && rippleDb == cachedRippleDb && gainDb == cachedGainDb)
        return;

    cachedOrder = numPoles;
    cachedRippleDb = rippleDb;
    cachedGainDb = gainDb;
    designChebyshevShelf (*this, numPoles, gainDb, rippleDb);
}

namespace Design
{
namespace
{
// The ripple is the last parameter of every design and must be positive.
template <int MaxOrder> bool usable (const Params& params, int count, bool withBandwidth, int& order) noexcept
{
    order = PoleDesign::orderOf (params[1]);
    return PoleDesign::inputsUsable (params, count, withBandwidth) && order >= 0 && order <= MaxOrder &&
           params[count - 1] > 0.0;
}

template <int MaxOrder> ParamInfo commonInfo (int index, bool band)
{
    switch (index)
    {
    case 0:
        return ParamInfo::sampleRate();
    case 1:
        return ParamInfo::order (MaxOrder);
    case 2:
        return band ? ParamInfo::centerFrequency() : ParamInfo::cutoffFrequency();
    default:
        return ParamInfo();
    }
}
} // namespace

template <int MaxOrder> ParamInfo LowPass<MaxOrder>::getParamInfo (int index)
{
    return index == 3 ? ParamInfo::rippleDb() : commonInfo<MaxOrder> (index, false);
}

template <int MaxOrder> ParamInfo HighPass<MaxOrder>::getParamInfo (int index)
{
    return LowPass<MaxOrder>::getParamInfo (index);
}

template <int MaxOrder> ParamInfo BandPass<MaxOrder>::getParamInfo (int index)
{
    if (index == 3)
        return ParamInfo::bandwidthHz();
    return index == 4 ? ParamInfo::rippleDb() : commonInfo<MaxOrder> (index, true);
}

template <int MaxOrder> ParamInfo BandStop<MaxOrder>::getParamInfo (int index)
{
    return BandPass<MaxOrder>::getParamInfo (index);
}

template <int MaxOrder> ParamInfo LowShelf<MaxOrder>::getParamInfo (int index)
{
    if (index == 3)
        return ParamInfo::gain();
    return index == 4 ? ParamInfo::rippleDb() : commonInfo<MaxOrder> (index, false);
}

template <int MaxOrder> ParamInfo HighShelf<MaxOrder>::getParamInfo (int index)
{
    return LowShelf<MaxOrder>::getParamInfo (index);
}

template <int MaxOrder> ParamInfo BandShelf<MaxOrder>::getParamInfo (int index)
{
    switch (index)
    {
    case 3:
        return ParamInfo::bandwidthHz();
    case 4:
        return ParamInfo::gain();
    case 5:
        return ParamInfo::rippleDb();
    default:
        return commonInfo<MaxOrder> (index, true);
    }
}

template <int MaxOrder> void LowPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!usable<MaxOrder> (params, numParams, false, order))
        return;
    this->prototype.design (order, params[3]);
    this->finishLowPass (params);
}

template <int MaxOrder> void HighPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!usable<MaxOrder> (params, numParams, false, order))
        return;
    this->prototype.design (order, params[3]);
    this->finishHighPass (params);
}

template <int MaxOrder> void BandPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!usable<MaxOrder> (params, numParams, true, order))
        return;
    this->prototype.design (order, params[4]);
    this->finishBandPass (params);
}

template <int MaxOrder> void BandStop<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!usable<MaxOrder> (params, numParams, true, order))
        return;
    this->prototype.design (order, params[4]);
    this->finishBandStop (params);
}

template <int MaxOrder> void LowShelf<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!usable<MaxOrder> (params, numParams, false, order))
        return;
    this->prototype.design (order, params[3], params[4]);
    this->finishLowPass (params);
}

template <int MaxOrder> void HighShelf<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!usable<MaxOrder> (params, numParams, false, order))
        return;
    this->prototype.design (order, params[3], params[4]);
    this->finishHighPass (params);
}

template <int MaxOrder> void BandShelf<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!usable<MaxOrder> (params, numParams, true, order))
        return;
    this->prototype.design (order, params[4], params[5]);
    this->finishBandShelf (params);
}

template class LowPass<50>;
template class HighPass<50>;
template class BandPass<50>;
template class BandStop<50>;
template class LowShelf<50>;
template class HighShelf<50>;
template class BandShelf<50>;
} // namespace Design
} // namespace Dsp::ChebyshevI

DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevI::Design::LowPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevI::Design::HighPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevI::Design::BandPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevI::Design::BandStop<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevI::Design::LowShelf<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevI::Design::HighShelf<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevI::Design::BandShelf<50>)
