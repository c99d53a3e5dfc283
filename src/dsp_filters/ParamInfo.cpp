/*
 * Converts parameter values between control positions and native units, formats them as text, and
 * builds the catalogue of parameter descriptions. A catalogue function goes through linear,
 * logarithmic or powerOfTwo, or fills the entry itself as order does, and so stores two matching
 * conversion functions and a text function as member pointers. Later conversions on the entry call
 * through those pointers and read the bounds of the same entry. The functions here change no entry
 * once it is built, so they can be called in any order.
 */
#include "dsp_filters/ParamInfo.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace Dsp
{
namespace
{
constexpr double ln2 = 0.6931471805599453;
// Must stay the natural logarithm of 1.5, the base that Log_toNativeValue raises; if the two
// disagreed, converting a value to a control position and back would not return it.
constexpr double ln1_5 = 0.4054651081081644;

// Needs y above zero: zero gives minus infinity and a negative value gives NaN, which the callers
// pass on.
double log1_5 (double y)
{
    return std::log (y) / ln1_5;
}

// Truncation toward zero to a 32-bit integer; NaN gives 0 and values beyond the range
// saturate instead of being undefined.
std::int32_t truncateToInt (double value)
{
    // Tested first because NaN fails both comparisons below and would reach the cast, where the
    // conversion is undefined.
    if (std::isnan (value))
        return 0;
    // Both limits are exact as doubles, so the cast below sees only values whose truncation fits
    // in 32 bits.
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t> (value);
}

// Formats with a set number of decimals: 0.01 with 3 digits and " dB" gives "0.010 dB".
std::string fixed (double value, int digits, const char* suffix)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point a dot and leaves out digit grouping, whatever
    // global locale the host program has set.
    out.imbue (std::locale::classic());
    out.setf (std::ios::fixed, std::ios::floatfield);
    out.precision (digits);
    out << value << suffix;
    return out.str();
}

// Drops the fraction instead of rounding, so 999.9 with " Hz" becomes "999 Hz".
std::string integer (double value, const char* suffix)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << truncateToInt (value) << suffix;
    return out.str();
}

// The entry keeps the two name pointers without copying the text, so they must point to static
// strings such as literals. The text function is left to the caller because linear parameters
// differ in unit.
ParamInfo linear (ParamIdent id, const char* shortName, const char* name, double minimum, double maximum,
                  double defaultValue, ParamInfo::TextOp text) noexcept
{
    return {id,
            shortName,
            name,
            minimum,
            maximum,
            defaultValue,
            &ParamInfo::Real_toControlValue,
            &ParamInfo::Real_toNativeValue,
            text};
}

// Both bounds must be above zero, since the mapping takes their logarithms. The text is in whole
// hertz.
ParamInfo logarithmic (ParamIdent id, const char* shortName, const char* name, double minimum, double maximum,
                       double defaultValue) noexcept
{
    return {id,
            shortName,
            name,
            minimum,
            maximum,
            defaultValue,
            &ParamInfo::Log_toControlValue,
            &ParamInfo::Log_toNativeValue,
            &ParamInfo::Hz_toString};
}

ParamInfo powerOfTwo (ParamIdent id, const char* shortName, const char* name, double minimum, double maximum,
                      double defaultValue) noexcept
{
    return {id,
            shortName,
            name,
            minimum,
            maximum,
            defaultValue,
            &ParamInfo::Pow2_toControlValue,
            &ParamInfo::Pow2_toNativeValue,
            &ParamInfo::Real_toString};
}
} // namespace

ParamInfo::ParamInfo()
{
    // Construction never completes, so no caller can get hold of an entry whose fields were left
    // unset.
    throw std::logic_error ("invalid usage of ParamInfo");
}

double ParamInfo::Int_toControlValue (double nativeValue) const
{
    // The bounds must differ, because their distance is the divisor. With bounds 1 and 25, order
    // 13 gives 12 / 24 = 0.5.
    return (nativeValue - minimum) / (maximum - minimum);
}

double ParamInfo::Int_toNativeValue (double controlValue) const
{
    // Adding 0.5 before the floor rounds to the nearest whole number. With bounds 1 and 25,
    // position 0.1 gives floor (2.4 + 1 + 0.5) = 3.
    return std::floor ((maximum - minimum) * controlValue + minimum + 0.5);
}

double ParamInfo::Real_toControlValue (double nativeValue) const
{
    return (nativeValue - minimum) / (maximum - minimum);
}

double ParamInfo::Real_toNativeValue (double controlValue) const
{
    return (maximum - minimum) * controlValue + minimum;
}

double ParamInfo::Log_toControlValue (double nativeValue) const
{
    const double low = log1_5 (minimum);
    // Equal ratios of native values take equal distances on the control. The base cancels out in
    // this quotient, but it matters in the inverse below.
    return (log1_5 (nativeValue) - low) / (log1_5 (maximum) - low);
}

double ParamInfo::Log_toNativeValue (double controlValue) const
{
    const double low = log1_5 (minimum);
    // Interpolates between the logarithms of the bounds, so the middle position yields their
    // geometric mean: 10 and 22040 give about 469.5.
    return std::pow (1.5, (log1_5 (maximum) - low) * controlValue + low);
}

double ParamInfo::Pow2_toControlValue (double nativeValue) const
{
    // Only the native value is converted to an exponent, since the bounds already are exponents.
    // With -4 and 4, a value of 1 gives (0 + 4) / 8 = 0.5.
    return (std::log (nativeValue) / ln2 - minimum) / (maximum - minimum);
}

double ParamInfo::Pow2_toNativeValue (double controlValue) const
{
    // With bounds -4 and 4, position 0.75 gives the exponent 2 and so the value 4.
    return std::pow (2.0, (maximum - minimum) * controlValue + minimum);
}

std::string ParamInfo::Int_toString (double nativeValue) const
{
    return integer (nativeValue, "");
}

std::string ParamInfo::Hz_toString (double nativeValue) const
{
    return integer (nativeValue, " Hz");
}

std::string ParamInfo::Real_toString (double nativeValue) const
{
    return fixed (nativeValue, 3, "");
}

std::string ParamInfo::Db_toString (double nativeValue) const
{
    const double magnitude = std::fabs (nativeValue);
    // Small magnitudes get more decimals: -0.5 is shown as "-0.500 dB", -6 as "-6.00 dB" and 12 as
    // "12.0 dB". The choice precedes rounding, so 9.999 still has two decimals and reads "10.00
    // dB".
    const int digits = magnitude < 1.0 ? 3 : (magnitude < 10.0 ? 2 : 1);
    return fixed (nativeValue, digits, " dB");
}

ParamInfo ParamInfo::sampleRate() noexcept
{
    return linear (ParamIdent::SampleRate, "Fs", "Sample Rate", 11025, 192000, 44100,
                   &ParamInfo::Hz_toString);
}

ParamInfo ParamInfo::cutoffFrequency() noexcept
{
    return logarithmic (ParamIdent::Frequency, "Fc", "Cutoff Frequency", 10, 22040, 2000);
}

ParamInfo ParamInfo::centerFrequency() noexcept
{
    return logarithmic (ParamIdent::Frequency, "Fc", "Center Frequency", 10, 22040, 2000);
}

ParamInfo ParamInfo::resonance() noexcept
{
    return powerOfTwo (ParamIdent::Resonance, "Q", "Resonance", -4, 4, 1);
}

ParamInfo ParamInfo::bandwidthOctaves() noexcept
{
    return powerOfTwo (ParamIdent::BandwidthOctaves, "BW", "Bandwidth (Octaves)", -4, 4, 1);
}

ParamInfo ParamInfo::bandwidthHz() noexcept
{
    return logarithmic (ParamIdent::BandwidthHz, "BW", "Bandwidth (Hz)", 10, 22040, 1720);
}

ParamInfo ParamInfo::gain() noexcept
{
    // The default of -6 sits at control position 18 / 48 = 0.375.
    return linear (ParamIdent::Gain, "Gain", "Gain", -24, 24, -6, &ParamInfo::Db_toString);
}

ParamInfo ParamInfo::slope() noexcept
{
    return powerOfTwo (ParamIdent::Slope, "Slope", "Slope", -2, 2, 1);
}

ParamInfo ParamInfo::order (int maxOrder) noexcept
{
    // Filled in directly because it is the entry that uses the rounding integer mapping, which
    // none of the helpers selects.
    return {ParamIdent::Order,
            "Order",
            "Order",
            1,
            static_cast<double> (maxOrder),
            2,
            &ParamInfo::Int_toControlValue,
            &ParamInfo::Int_toNativeValue,
            &ParamInfo::Int_toString};
}

ParamInfo ParamInfo::rippleDb() noexcept
{
    return linear (ParamIdent::RippleDb, "Ripple", "Ripple dB", 0.001, 12, 0.01, &ParamInfo::Db_toString);
}

ParamInfo ParamInfo::stopbandDb() noexcept
{
    return linear (ParamIdent::StopbandDb, "Stop", "Stopband dB", 3, 60, 48, &ParamInfo::Db_toString);
}

ParamInfo ParamInfo::transitionWidth() noexcept
{
    // The default of 0 is not the middle of the range: it sits at position 16 / 20 = 0.8.
    return linear (ParamIdent::TransitionWidth, "W", "Transition Width", -16, 4, 0,
                   &ParamInfo::Real_toString);
}

ParamInfo ParamInfo::poleDistance() noexcept
{
    return linear (ParamIdent::PoleDistance, "Pd", "Pole Distance", 0, 1, 0.5, &ParamInfo::Real_toString);
}

ParamInfo ParamInfo::poleAngle() noexcept
{
    // Angles are in radians, from 0 to pi, with a quarter turn as the default.
    return linear (ParamIdent::PoleAngle, "Pa", "Pole Angle", 0, 3.141592653589793, 1.5707963267948966,
                   &ParamInfo::Real_toString);
}

ParamInfo ParamInfo::zeroDistance() noexcept
{
    return linear (ParamIdent::ZeroDistance, "Pd", "Zero Distance", 0, 1, 0.5, &ParamInfo::Real_toString);
}

ParamInfo ParamInfo::zeroAngle() noexcept
{
    return linear (ParamIdent::ZeroAngle, "Pa", "Zero Angle", 0, 3.141592653589793, 1.5707963267948966,
                   &ParamInfo::Real_toString);
}

ParamInfo ParamInfo::poleReal() noexcept
{
    return linear (ParamIdent::PoleReal, "A1", "Pole Real", -1, 1, 0.25, &ParamInfo::Real_toString);
}

ParamInfo ParamInfo::zeroReal() noexcept
{
    return linear (ParamIdent::ZeroReal, "B1", "Zero Real", -1, 1, -0.25, &ParamInfo::Real_toString);
}
} // namespace Dsp
