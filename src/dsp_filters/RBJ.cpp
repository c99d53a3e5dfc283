/*
 * Turns a sample rate, a frequency and one or two shape values into the six coefficients of a
 * second-order section, denominator terms first. Each setup runs the same path: test the
 * parameters for finiteness, derive the angle with its sine and cosine, reduce the shape value to
 * alpha, then hand everything to setCoefficients in one call. The file-local helpers keep no
 * state, so a design changes only through that last call. The getParamInfo functions describe the
 * parameters by the same indexes setup reads, so both must change together.
 */
#include "dsp_filters/RBJ.h"

#include "dsp_filters/Common.h"

#include <cmath>

namespace Dsp::RBJ::Design
{
namespace
{
// ln(2) / 2, which turns a bandwidth in octaves into the argument of sinh in BandShelf::setup.
constexpr double halfLn2 = 0.34657359027997264;
// With a largest resonance of 16 this is 1/256, the floor shelfAlpha puts under its square root.
constexpr double minShelfTerm = 1.0 / (maxShelfResonance * maxShelfResonance);

// Looks only at the first count values, which setup passes as its numParams. Finite but
// out-of-range values, such as a zero resonance, still pass.
bool inputsFinite (const Params& params, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite (params[i]))
            return false;
    return true;
}

struct Angle
{
    double w0, sn, cs;
};

// The frequency is limited before the angle is taken, which keeps w0 below pi. For 12000 at a rate
// of 48000, w0 is pi/2, sn is 1 and cs is 0.
Angle angleOf (const Params& params) noexcept
{
    const double sampleRate = params[0];
    const double frequency = limitFrequency (params[1], sampleRate);
    const double w0 = frequency * doublePi / sampleRate;
    return {w0, std::sin (w0), std::cos (w0)};
}

// alpha from a resonance (or a bandwidth value used as one): sn / (2Q).
double resonanceAlpha (double sn, double q) noexcept
{
    return sn / (q + q);
}

// The shelf's slope term (A + 1/A)(1/S - 1) + 2 is 1/Q^2 of the shelf; it is kept at or above
// 1/maxShelfResonance^2, so steep slopes at large gains stay real and stable.
double shelfAlpha (double sn, double a, double slope) noexcept
{
    // With a = 1 and slope 1 the term is 2, giving alpha = 0.707 sn. With a = 2 and slope 10 it is
    // 2.5 * -0.9 + 2 = -0.25, so the floor applies and alpha becomes sn / 32.
    double term = (a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0;
    if (term < minShelfTerm)
        term = minShelfTerm;
    return (sn * 0.5) * std::sqrt (term);
}

using InfoFactory = ParamInfo (*)() noexcept;

/** The parameter info at index from a design's ordered list; the default info past its end. */
template <std::size_t N> ParamInfo infoAt (int index, const InfoFactory (&rows)[N])
{
    return index >= 0 && index < (int)N ? rows[index]() : ParamInfo();
}

constexpr InfoFactory resonanceRows[] = {ParamInfo::sampleRate, ParamInfo::cutoffFrequency,
                                         ParamInfo::resonance};
// The third value is presented in octaves, though the band-pass and band-stop setups divide by it
// as a Q: a larger value narrows their band.
constexpr InfoFactory bandRows[] = {ParamInfo::sampleRate, ParamInfo::centerFrequency,
                                    ParamInfo::bandwidthOctaves};
constexpr InfoFactory shelfRows[] = {ParamInfo::sampleRate, ParamInfo::cutoffFrequency, ParamInfo::gain,
                                     ParamInfo::slope};

ParamInfo resonanceDesignInfo (int index)
{
    return infoAt (index, resonanceRows);
}
ParamInfo bandDesignInfo (int index)
{
    return infoAt (index, bandRows);
}
ParamInfo shelfDesignInfo (int index)
{
    return infoAt (index, shelfRows);
}
} // namespace

ParamInfo LowPass::getParamInfo (int index)
{
    return resonanceDesignInfo (index);
}

void LowPass::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    // A structured binding has to name all three members; w0 itself is needed only by BandShelf.
    const auto [w0, sn, cs] = angleOf (params);
    const double alpha = resonanceAlpha (sn, params[2]);
    // At DC both coefficient sums equal 2 - 2cs, hence unit gain; at Nyquist the numerator cancels
    // to zero.
    setCoefficients (1.0 + alpha, -2.0 * cs, 1.0 - alpha, 0.5 * (1.0 - cs), 1.0 - cs, 0.5 * (1.0 - cs));
}

ParamInfo HighPass::getParamInfo (int index)
{
    return resonanceDesignInfo (index);
}

void HighPass::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    const auto [w0, sn, cs] = angleOf (params);
    const double alpha = resonanceAlpha (sn, params[2]);
    // The low pass with the sign of cs turned: zero at DC, unit gain at Nyquist.
    setCoefficients (1.0 + alpha, -2.0 * cs, 1.0 - alpha, 0.5 * (1.0 + cs), -(1.0 + cs), 0.5 * (1.0 + cs));
}

ParamInfo BandPass1::getParamInfo (int index)
{
    return bandDesignInfo (index);
}

void BandPass1::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    const auto [w0, sn, cs] = angleOf (params);
    const double bandwidth = params[2];
    const double alpha = resonanceAlpha (sn, bandwidth);
    // bandwidth * alpha is always sn / 2, so the bandwidth shapes only the denominator and the
    // centre gain equals its value.
    setCoefficients (1.0 + alpha, -2.0 * cs, 1.0 - alpha, bandwidth * alpha, 0.0, -bandwidth * alpha);
}

ParamInfo BandPass2::getParamInfo (int index)
{
    return bandDesignInfo (index);
}

void BandPass2::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    const auto [w0, sn, cs] = angleOf (params);
    const double alpha = resonanceAlpha (sn, params[2]);
    setCoefficients (1.0 + alpha, -2.0 * cs, 1.0 - alpha, alpha, 0.0, -alpha);
}

ParamInfo BandStop::getParamInfo (int index)
{
    return bandDesignInfo (index);
}

void BandStop::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    const auto [w0, sn, cs] = angleOf (params);
    const double alpha = resonanceAlpha (sn, params[2]);
    // The numerator puts its zeros on the unit circle at w0, while the gain at DC and Nyquist
    // stays 1.
    setCoefficients (1.0 + alpha, -2.0 * cs, 1.0 - alpha, 1.0, -2.0 * cs, 1.0);
}

ParamInfo LowShelf::getParamInfo (int index)
{
    return shelfDesignInfo (index);
}

void LowShelf::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    const auto [w0, sn, cs] = angleOf (params);
    // Dividing by 40 rather than 20 makes a the square root of the linear gain; the shelf reaches
    // a * a at DC and 1 at Nyquist. For 12 dB, a is about 2 and the gain about 4.
    const double a = std::pow (10.0, params[2] / 40.0);
    const double alpha = shelfAlpha (sn, a, params[3]);
    const double k = 2.0 * std::sqrt (a) * alpha;
    setCoefficients ((a + 1.0) + (a - 1.0) * cs + k, -2.0 * ((a - 1.0) + (a + 1.0) * cs),
                     (a + 1.0) + (a - 1.0) * cs - k, a * ((a + 1.0) - (a - 1.0) * cs + k),
                     2.0 * a * ((a - 1.0) - (a + 1.0) * cs), a * ((a + 1.0) - (a - 1.0) * cs - k));
}

ParamInfo HighShelf::getParamInfo (int index)
{
    return shelfDesignInfo (index);
}

void HighShelf::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    const auto [w0, sn, cs] = angleOf (params);
    const double a = std::pow (10.0, params[2] / 40.0);
    const double alpha = shelfAlpha (sn, a, params[3]);
    const double k = 2.0 * std::sqrt (a) * alpha;
    // LowShelf with the sign of each cs term turned, so the gain is 1 at DC and a * a at Nyquist.
    setCoefficients ((a + 1.0) - (a - 1.0) * cs + k, 2.0 * ((a - 1.0) - (a + 1.0) * cs),
                     (a + 1.0) - (a - 1.0) * cs - k, a * ((a + 1.0) + (a - 1.0) * cs + k),
                     -2.0 * a * ((a - 1.0) + (a + 1.0) * cs), a * ((a + 1.0) + (a - 1.0) * cs - k));
}

ParamInfo BandShelf::getParamInfo (int index)
{
    // Gain comes before bandwidth here, so neither bandRows nor shelfRows fits.
    switch (index)
    {
    case 0:
        return ParamInfo::sampleRate();
    case 1:
        return ParamInfo::centerFrequency();
    case 2:
        return ParamInfo::gain();
    case 3:
        return ParamInfo::bandwidthOctaves();
    default:
        return ParamInfo();
    }
}

void BandShelf::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    const auto [w0, sn, cs] = angleOf (params);
    const double a = std::pow (10.0, params[2] / 40.0);
    // w0 / sn grows steeply towards Nyquist and sinh grows exponentially with it; the cap below
    // also catches an infinite result.
    double alpha = sn * std::sinh (params[3] * halfLn2 * w0 / sn);
    if (alpha > maxBandShelfAlphaRatio * a)
        alpha = maxBandShelfAlphaRatio * a;
    // At the centre the gain is (alpha * a) / (alpha / a) = a * a. At 0 dB a is 1 and the
    // numerator equals the denominator, so the signal passes unchanged.
    setCoefficients (1.0 + alpha / a, -2.0 * cs, 1.0 - alpha / a, 1.0 + alpha * a, -2.0 * cs,
                     1.0 - alpha * a);
}

ParamInfo AllPass::getParamInfo (int index)
{
    return resonanceDesignInfo (index);
}

void AllPass::setup (const Params& params) noexcept
{
    if (!inputsFinite (params, numParams))
        return;
    const auto [w0, sn, cs] = angleOf (params);
    const double alpha = resonanceAlpha (sn, params[2]);
    // The numerator is the denominator in reverse order, which holds the magnitude at 1 at every
    // frequency and alters only the phase.
    setCoefficients (1.0 + alpha, -2.0 * cs, 1.0 - alpha, 1.0 - alpha, -2.0 * cs, 1.0 + alpha);
}
} // namespace Dsp::RBJ::Design
