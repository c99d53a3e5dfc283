#pragma once

#include "dsp_filters/Biquad.h"
#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/ParamInfo.h"

namespace Dsp::Custom
{
/** First-order section with one real pole and one real zero:
    H(z) = scale (-zero + z^-1) / (1 - pole z^-1). */
class OnePole : public BiquadBase
{
public:
    /** Non-finite values, or values giving non-finite coefficients, keep the previous section. */
    void setup (double scale, double pole, double zero) noexcept;
};

/** Second-order section with a conjugate pole pair and a conjugate zero pair in polar form
    (distance, angle in radians per sample). */
class TwoPole : public BiquadBase
{
public:
    /** A negative or NaN distance, or any value giving non-finite coefficients, keeps the
        previous section. */
    void setup (double scale, double poleDistance, double poleAngle, double zeroDistance,
                double zeroAngle) noexcept;
};

namespace Design
{
/** One-pole design; parameters Fs (not used by the coefficients), Gain, A1 (pole), B1 (zero). */
class OnePole : public Custom::OnePole
{
public:
    static constexpr DesignKind kind = DesignKind::Other;
    static constexpr const char* name = "Custom One-Pole";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Two-pole design; parameters Fs (not used by the coefficients), Gain, pole distance and
    angle, zero distance and angle. */
class TwoPole : public Custom::TwoPole
{
public:
    static constexpr DesignKind kind = DesignKind::Other;
    static constexpr const char* name = "Custom Two-Pole";
    static constexpr int numParams = 6;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};
} // namespace Design
} // namespace Dsp::Custom

DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Custom::Design::OnePole)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::Custom::Design::TwoPole)
