#pragma once

#include "dsp_filters/Biquad.h"
#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/ParamInfo.h"

namespace Dsp::RBJ
{
/** Largest shelf resonance the slope may reach: the slope is limited so that the shelf's
    equivalent Q stays at most this (the catalogue's largest resonance). */
inline constexpr double maxShelfResonance = 16.0;

/** Largest alpha / A of the band shelf, so its poles stay well inside the unit circle when a wide
    band reaches past half the sample rate. */
inline constexpr double maxBandShelfAlphaRatio = 1.0e4;

/** Closed-form RBJ sections. setup reads the parameter values by index; non-finite values, or
    values that would give non-finite coefficients, keep the previous design. The frequency is
    limited below half the sample rate for the coefficients only. */
namespace Design
{
/** Low pass; parameters Fs, Fc ("Cutoff Frequency"), Q. */
class LowPass : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::LowPass;
    static constexpr const char* name = "RBJ Low Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** High pass; parameters Fs, Fc ("Cutoff Frequency"), Q. */
class HighPass : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::HighPass;
    static constexpr const char* name = "RBJ High Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band pass with a centre gain equal to the "BW" value; parameters Fs, Fc ("Center
    Frequency"), BW (octaves, used as a quality factor). */
class BandPass1 : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::BandPass;
    static constexpr const char* name = "RBJ Band Pass 1";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Band pass with unity centre gain; parameters as BandPass1. */
class BandPass2 : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::BandPass;
    static constexpr const char* name = "RBJ Band Pass 2";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Notch; parameters as BandPass1. */
class BandStop : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::BandStop;
    static constexpr const char* name = "RBJ Band Stop";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Low shelf; parameters Fs, Fc ("Cutoff Frequency"), Gain, Slope. */
class LowShelf : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::LowShelf;
    static constexpr const char* name = "RBJ Low Shelf";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** High shelf; parameters as LowShelf. */
class HighShelf : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::HighShelf;
    static constexpr const char* name = "RBJ High Shelf";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** Peaking band shelf; parameters Fs, Fc ("Center Frequency"), Gain, BW (octaves). */
class BandShelf : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::BandShelf;
    static constexpr const char* name = "RBJ Band Shelf";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};

/** All pass; parameters Fs, Fc ("Cutoff Frequency"), Q. */
class AllPass : public BiquadBase
{
public:
    static constexpr DesignKind kind = DesignKind::Other;
    static constexpr const char* name = "RBJ All Pass";
    static constexpr int numParams = 3;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& params) noexcept;
};
} // namespace Design
} // namespace Dsp::RBJ

DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::LowPass)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::HighPass)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::BandPass1)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::BandPass2)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::BandStop)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::LowShelf)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::HighShelf)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::BandShelf)
DSP_FILTER_WRAPPER_FORMS (extern, Dsp::RBJ::Design::AllPass)
