#include "dsp_filters/PoleFilter.h"

namespace Dsp
{
namespace
{
double limitNormalised (double fc) noexcept
{
    return fc > maxNormalisedFrequency ? maxNormalisedFrequency : fc;
}

// True when an entry's zeros are not a conjugate pair (two independent real zeros).
bool hasIndependentZeros (const PoleZeroPair& entry) noexcept
{
    return entry.zeros.second != std::conj (entry.zeros.first);
}

// Band edges in radians per sample for the centre fc and width fw: the lower edge at least
// minBandEdge, the upper at most maxBandEdge.
void bandEdges (double fc, double fw, double& lower, double& upper) noexcept
{
    const double centre = limitNormalised (fc);
    lower = -0.5 * (doublePi * fw) + doublePi * centre;
    upper = doublePi * fw + lower;
    if (lower < minBandEdge)
        lower = minBandEdge;
    if (upper > maxBandEdge)
        upper = maxBandEdge;
}

// Low-pass and high-pass transformations share the walk over the analog entries.
template <class Map> void mapEntries (LayoutBase& digital, const LayoutBase& analog, const Map& map) noexcept
{
    digital.clear();
    const int numPoles = analog.getPoleCount();
    const int pairs = numPoles / 2;
    for (int i = 0; i < pairs; ++i)
    {
        const PoleZeroPair& entry = analog[i];
        const complex_t pole = map (entry.poles.first);
        if (hasIndependentZeros (entry))
            digital.addPair ({pole, std::conj (pole)}, {map (entry.zeros.first), map (entry.zeros.second)});
        else
            digital.addConjugatePair (pole, map (entry.zeros.first));
    }
    if ((numPoles & 1) == 1)
    {
        const PoleZeroPair& entry = analog[pairs];
        digital.addSingle (map (entry.poles.first), map (entry.zeros.first));
    }
}
} // namespace

LowPassTransform::LowPassTransform (double fc, LayoutBase& digital, const LayoutBase& analog) noexcept
{
    f = std::tan (pi * limitNormalised (fc));
    mapEntries (digital, analog, [this] (const complex_t& c) { return map (c); });
    digital.setNormalPoint (analog.getNormalFrequency(), analog.getNormalGain());
}

complex_t LowPassTransform::map (const complex_t& c) const noexcept
{
    if (isInfinite (c))
        return -1.0;
    return (1.0 + f * c) / (1.0 - f * c);
}

HighPassTransform::HighPassTransform (double fc, LayoutBase& digital, const LayoutBase& analog) noexcept
{
    f = 1.0 / std::tan (pi * limitNormalised (fc));
    mapEntries (digital, analog, [this] (const complex_t& c) { return map (c); });
    digital.setNormalPoint (pi - analog.getNormalFrequency(), analog.getNormalGain());
}

complex_t HighPassTransform::map (const complex_t& c) const noexcept
{
    if (isInfinite (c))
        return 1.0;
    return -(1.0 + f * c) / (1.0 - f * c);
}

BandPassTransform::BandPassTransform (double fc, double fw, LayoutBase& digital,
                                      const LayoutBase& analog) noexcept
{
    digital.clear();
    bandEdges (fc, fw, wc, wc2);

    a = std::cos ((wc2 + wc) * 0.5) / std::cos ((wc2 - wc) * 0.5);
    b = 1.0 / std::tan ((wc2 - wc) * 0.5);
    a2 = a * a;
    b2 = b * b;
    ab = a * b;
    ab_2 = 2.0 * ab;

    const int numPoles = analog.getPoleCount();
    const int pairs = numPoles / 2;
    for (int i = 0; i < pairs; ++i)
    {
        const PoleZeroPair& entry = analog[i];
        const RootPair p = transform (entry.poles.first);
        const RootPair z = transform (entry.zeros.first);
        digital.addConjugatePair (p.first, z.first);
        digital.addConjugatePair (p.second, z.second);
    }
    if ((numPoles & 1) == 1)
    {
        const PoleZeroPair& entry = analog[pairs];
        digital.addPair (transform (entry.poles.first), transform (entry.zeros.first));
    }

    const double w = analog.getNormalFrequency();
    digital.setNormalPoint (
        2.0 * std::atan (std::sqrt (std::tan ((wc2 + w) * 0.5) * std::tan ((wc + w) * 0.5))),
        analog.getNormalGain());
}

RootPair BandPassTransform::transform (const complex_t& c) const noexcept
{
    if (isInfinite (c))
        return {-1.0, 1.0};

    const complex_t cp = (1.0 + c) / (1.0 - c);
    const double e = 4.0 * ((a2 - 1.0) * b2 + 1.0);
    const complex_t v = e * cp + 8.0 * ((a2 - 1.0) * b2 - 1.0);
    const complex_t u = v * cp + e;
    const complex_t r = std::sqrt (u);
    const complex_t d = 2.0 * (b - 1.0) * cp + 2.0 * (b + 1.0);
    const complex_t n = ab_2 * (cp + 1.0);
    return {(n - r) / d, (n + r) / d};
}

BandStopTransform::BandStopTransform (double fc, double fw, LayoutBase& digital,
                                      const LayoutBase& analog) noexcept
{
    digital.clear();
    bandEdges (fc, fw, wc, wc2);

    a = std::cos ((wc2 + wc) * 0.5) / std::cos ((wc2 - wc) * 0.5);
    b = std::tan ((wc2 - wc) * 0.5);
    a2 = a * a;
    b2 = b * b;

    const int numPoles = analog.getPoleCount();
    const int pairs = numPoles / 2;
    for (int i = 0; i < pairs; ++i)
    {
        const PoleZeroPair& entry = analog[i];
        const RootPair p = transform (entry.poles.first);
        RootPair z = transform (entry.zeros.first);
        if (z.second == z.first)
            z.second = std::conj (z.first);
        digital.addConjugatePair (p.first, z.first);
        digital.addConjugatePair (p.second, z.second);
    }
    if ((numPoles & 1) == 1)
    {
        const PoleZeroPair& entry = analog[pairs];
        digital.addPair (transform (entry.poles.first), transform (entry.zeros.first));
    }

    digital.setNormalPoint (fc < 0.25 ? pi : 0.0, analog.getNormalGain());
}

RootPair BandStopTransform::transform (const complex_t& c) const noexcept
{
    const complex_t cp = isInfinite (c) ? complex_t (-1.0) : (1.0 + c) / (1.0 - c);
    const double e = 4.0 * (b2 + a2 - 1.0);
    const complex_t v = e * cp + 8.0 * (b2 - a2 + 1.0);
    const complex_t u = v * cp + e;
    const complex_t r = std::sqrt (u);
    const complex_t n = a * (1.0 - cp);
    const complex_t d = (b - 1.0) * cp + (b + 1.0);
    return {(n + r * 0.5) / d, (n - r * 0.5) / d};
}

std::vector<PoleZeroPair> PoleFilterBase2::getPoleZeros() const
{
    std::vector<PoleZeroPair> result;
    const int count = digital.getPoleCount();
    if (count > 0)
        for (int i = 0; i < (count + 1) / 2; ++i)
            result.push_back (digital[i]);
    return result;
}
} // namespace Dsp
