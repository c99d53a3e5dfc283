/*
 * Turns filter parameters into Butterworth pole and zero layouts. Two analog prototypes, one
 * low-pass and one shelf, serve all seven designs: setup validates the values, has the prototype
 * place its roots for the order (and gain), then calls the finish step that maps them to the
 * wanted response. The prototypes remember their last inputs, so a change of frequency alone skips
 * the root computation but still runs the finish step. That order matters, because the finish step
 * works from the prototype's current roots.
 */
#include "dsp_filters/Butterworth.h"

#include <cmath>

namespace Dsp::Butterworth
{
AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    setNormalPoint (0.0, 1.0);
}

void AnalogLowPass::design (int numPoles) noexcept
{
    // cachedOrder starts at -1, so the first call designs even for order 0, which leaves the
    // layout empty.
    if (numPoles == cachedOrder)
        return;

    cachedOrder = numPoles;
    clear();

    const double n2 = 2.0 * numPoles;
    const int pairs = numPoles / 2;
    for (int k = 0; k < pairs; ++k)
    {
        // Angles start just past the positive imaginary axis and stay left of it, so the real
        // parts are negative. Order 3 has one pair, at pi / 6 + pi / 2 = 120 degrees, or -0.5 ±
        // 0.866i; the single pole at -1 completes it.
        const double theta = (2 * k + 1) * pi / n2 + pi * 0.5;
        addConjugatePair ({std::cos (theta), std::sin (theta)}, infinity());
    }
    if ((numPoles & 1) == 1)
        addSingle (-1.0, infinity());
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept : LayoutBase (storage, maxPoles)
{
    // The shelf is normalised at pi, half the sample rate, because its gain acts at low
    // frequencies and the top must stay at unity.
    setNormalPoint (pi, 1.0);
}

void AnalogLowShelf::design (int numPoles, double gainDb) noexcept
{
    if (numPoles == cachedOrder && gainDb == cachedGainDb)
        return;

    cachedOrder = numPoles;
    cachedGainDb = gainDb;
    clear();

    const double n2 = 2.0 * numPoles;
    // Poles lie at radius 1 / g and zeros at g, so the gain at DC is g to the power 2 * numPoles,
    // the requested linear gain. For 20 dB at order 1, g = sqrt (10) = 3.162, the pole is -0.316,
    // the zero -3.162 and their ratio 10. For order 0 the exponent is infinite, but no root uses
    // g.
    const double g = std::pow (std::pow (10.0, gainDb / 20.0), 1.0 / n2);
    const double gp = -1.0 / g;
    const double gz = -g;

    const auto angle = [n2] (int k) { return std::fmod (pi * (0.5 - (2 * k + 1) / n2) + pi, doublePi); };
    directions.prepare (numPoles, angle);
    const int pairs = numPoles / 2;
    addConjugatePairs (pairs,
                       [&] (int k, complex_t& pole, complex_t& zero)
                       {
                           double c = 0.0, s = 0.0;
                           directions.get (k, angle, c, s);
                           // gp and gz are negative, so -gp and -gz are plain radii and the angle,
                           // between pi and 1.5 pi, puts the roots in the left half-plane.
                           pole = {-gp * c, -gp * s};
                           zero = {-gz * c, -gz * s};
                       });
    if ((numPoles & 1) == 1)
        addSingle (gp, gz);
}

namespace Design
{
template <int MaxOrder> ParamInfo LowPass<MaxOrder>::getParamInfo (int index)
{
    return index < 3 ? PoleDesign::leadingInfo<MaxOrder> (index, false) : ParamInfo();
}

template <int MaxOrder> ParamInfo HighPass<MaxOrder>::getParamInfo (int index)
{
    return LowPass<MaxOrder>::getParamInfo (index);
}

template <int MaxOrder> ParamInfo BandPass<MaxOrder>::getParamInfo (int index)
{
    return PoleDesign::leadingInfo<MaxOrder> (index, true);
}

template <int MaxOrder> ParamInfo BandStop<MaxOrder>::getParamInfo (int index)
{
    return BandPass<MaxOrder>::getParamInfo (index);
}

template <int MaxOrder> ParamInfo LowShelf<MaxOrder>::getParamInfo (int index)
{
    // Gain follows the three leading parameters here; in the band shelf the extra band parameter
    // moves it to index 4. These indices must match those setup reads.
    return index == 3 ? ParamInfo::gain() : PoleDesign::leadingInfo<MaxOrder> (index, false);
}

template <int MaxOrder> ParamInfo HighShelf<MaxOrder>::getParamInfo (int index)
{
    return LowShelf<MaxOrder>::getParamInfo (index);
}

template <int MaxOrder> ParamInfo BandShelf<MaxOrder>::getParamInfo (int index)
{
    return index == 4 ? ParamInfo::gain() : PoleDesign::leadingInfo<MaxOrder> (index, true);
}

template <int MaxOrder> void LowPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    // Returning before design leaves both the prototype and its cache untouched.
    if (!PoleDesign::usableWithOrder<MaxOrder> (params, numParams, false, order))
        return;
    this->prototype.design (order);
    this->finishLowPass (params);
}

template <int MaxOrder> void HighPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!PoleDesign::usableWithOrder<MaxOrder> (params, numParams, false, order))
        return;
    this->prototype.design (order);
    this->finishHighPass (params);
}

// The band transform yields two poles per prototype pole, which is why the band classes reserve
// MaxOrder * 2.
template <int MaxOrder> void BandPass<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!PoleDesign::usableWithOrder<MaxOrder> (params, numParams, true, order))
        return;
    this->prototype.design (order);
    this->finishBandPass (params);
}

template <int MaxOrder> void BandStop<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!PoleDesign::usableWithOrder<MaxOrder> (params, numParams, true, order))
        return;
    this->prototype.design (order);
    this->finishBandStop (params);
}

template <int MaxOrder> void LowShelf<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!PoleDesign::usableWithOrder<MaxOrder> (params, numParams, false, order))
        return;
    this->prototype.design (order, params[3]);
    this->finishLowPass (params);
}

template <int MaxOrder> void HighShelf<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!PoleDesign::usableWithOrder<MaxOrder> (params, numParams, false, order))
        return;
    this->prototype.design (order, params[3]);
    // The same low-shelf prototype goes through the high-pass mapping, which moves its boosted or
    // cut end to the top of the spectrum.
    this->finishHighPass (params);
}

template <int MaxOrder> void BandShelf<MaxOrder>::setup (const Params& params) noexcept
{
    int order = 0;
    if (!PoleDesign::usableWithOrder<MaxOrder> (params, numParams, true, order))
        return;
    this->prototype.design (order, params[4]);
    this->finishBandShelf (params);
}

// The member templates are defined only in this source file, so other sources can link just the
// orders listed here. A new order needs a line here and a matching extern line in the header.
template class LowPass<50>;
template class HighPass<50>;
template class BandPass<50>;
template class BandStop<50>;
template class LowShelf<50>;
template class HighShelf<50>;
template class BandShelf<50>;
template class LowShelf<2>;
template class HighShelf<2>;
template class BandShelf<2>;
} // namespace Design
} // namespace Dsp::Butterworth

// The header repeats this list with extern as the first argument; keep the two in step.
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::LowPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::HighPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::BandPass<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::BandStop<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::LowShelf<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::HighShelf<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::BandShelf<50>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::LowShelf<2>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::HighShelf<2>)
DSP_FILTER_WRAPPER_FORMS (, Dsp::Butterworth::Design::BandShelf<2>)
