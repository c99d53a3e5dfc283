#include "dsp_filters/ChebyshevII.h"

#include "dsp_filters/ChebyshevShelf.h"

#include <cmath>

namespace Dsp::ChebyshevII
{
namespace
{
constexpr double ln10 = 2.302585092994046;
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (0.0, 1.0);
}

void AnalogLowPass::design (int numPoles, double stopBandDb) noexcept
{
    if (numPoles == cachedOrder && stopBandDb == cachedStopBandDb)
        return;

    cachedOrder = numPoles;
    cachedStopBandDb = stopBandDb;
    clear();

    const double eps = std::sqrt (1.0 / (std::exp (stopBandDb * 0.1 * ln10) - 1.0));
    const double beta = std::log (1.0 / eps + std::sqrt (1.0 / (eps * eps) + 1.0)) / numPoles;
    const double sinhBeta = std::sinh (beta);

    if (numPoles >= 2)
    {
        const double coshBeta = std::cosh (beta);
        const double h = pi / (2.0 * numPoles);
        const int pairs = numPoles / 2;
        for (int m = 0; m < pairs; ++m)
        {
            const int k = 2 * m + 1 - numPoles;
            const int i = 2 * m + 1;
            const double a = k * h;
            const complex_t c (-sinhBeta * std::cos (a), coshBeta * std::sin (a));
            const double d = c.real() * c.real() + c.imag() * c.imag();
            addConjugatePair ({c.real() / d, c.imag() / d}, {0.0, 1.0 / std::cos (i * h)});
        }
    }

    if ((numPoles & 1) == 1)
        addSingle (-1.0 / sinhBeta, infinity());
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (pi, 1.0);
}

void AnalogLowShelf::design (int numPoles, double gainDb, double stopBandDb) noexcept
{
    if (numPoles == cachedOrder && stopBandDb == cachedStopBandDb && gainDb == cachedGainDb)
        return;

    cachedOrder = numPoles;
    cachedStopBandDb = stopBandDb;
    cachedGainDb = gainDb;
    designChebyshevShelf (*this, numPoles, gainDb, stopBandDb);
}

namespace Design
{
namespace
{
// The attenuation is the last parameter of every design and must be positive.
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
    return index == 3 ? ParamInfo::stopbandDb() : commonInfo<MaxOrder> (index, false);
}

template <int MaxOrder> ParamInfo HighPass<MaxOrder>::getParamInfo (int index)
{
    return LowPass<MaxOrder>::getParamInfo (index);
}

template <int MaxOrder> ParamInfo BandPass<MaxOrder>::getParamInfo (int index)
{
    if (index == 3)
        return ParamInfo::bandwidthHz();
    return index == 4 ? ParamInfo::stopbandDb() : commonInfo<MaxOrder> (index, true);
}

template <int MaxOrder> ParamInfo BandStop<MaxOrder>::getParamInfo (int index)
{
    return BandPass<MaxOrder>::getParamInfo (index);
}

template <int MaxOrder> ParamInfo LowShelf<MaxOrder>::getParamInfo (int index)
{
    if (index == 3)
        return ParamInfo::gain();
    return index == 4 ? ParamInfo::stopbandDb() : commonInfo<MaxOrder> (index, false);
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
        return ParamInfo::stopbandDb();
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
} // namespace Dsp::ChebyshevII

DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevII::Design::LowPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevII::Design::HighPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevII::Design::BandPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevII::Design::BandStop<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevII::Design::LowShelf<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevII::Design::HighShelf<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::ChebyshevII::Design::BandShelf<50>)
