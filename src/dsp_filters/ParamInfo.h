#pragma once

#include "dsp_filters/Params.h"

#include <string>

namespace Dsp
{
/** Describes one design parameter: identifier, names, stored bounds, default, the mapping
    between a control position (0 to 1) and the native value, and its text form.
    A plain copyable value built from constants; any thread. */
class ParamInfo
{
public:
    using MappingOp = double (ParamInfo::*) (double) const;
    using TextOp = std::string (ParamInfo::*) (double) const;

    /** Not an entry: always throws std::logic_error "invalid usage of ParamInfo". Used for an
        index that names no parameter. */
    ParamInfo();

    /** An entry; toControl and toNative must be the two operations of one mapping. */
    ParamInfo (ParamIdent identifier, const char* label, const char* longName, double lowerBound,
               double upperBound, double defaultNativeValue, MappingOp toControlOp, MappingOp toNativeOp,
               TextOp textOp) noexcept
        : id (identifier), shortName (label), name (longName), minimum (lowerBound), maximum (upperBound),
          defaultValue (defaultNativeValue), toControl (toControlOp), toNative (toNativeOp), toText (textOp)
    {
    }

    ParamIdent getId() const noexcept { return id; }
    /** Short label, e.g. "Fc"; static text. */
    const char* getLabel() const noexcept { return shortName; }
    /** Long name, e.g. "Cutoff Frequency"; static text. */
    const char* getName() const noexcept { return name; }
    /** Lower stored bound (a base-2 exponent for the power-of-two mapping). */
    double getMin() const noexcept { return minimum; }
    /** Upper stored bound. */
    double getMax() const noexcept { return maximum; }
    double getDefault() const noexcept { return defaultValue; }

    MappingOp getToControlOp() const noexcept { return toControl; }
    MappingOp getToNativeOp() const noexcept { return toNative; }
    TextOp getTextOp() const noexcept { return toText; }

    /** Control position (0 to 1 inside the range; not clamped) of a native value. */
    double toControlValue (double nativeValue) const { return (this->*toControl) (nativeValue); }
    /** Native value of a control position (not clamped). */
    double toNativeValue (double controlValue) const { return (this->*toNative) (controlValue); }
    /** Display text of a native value; allocates. */
    std::string toString (double nativeValue) const { return (this->*toText) (nativeValue); }

    double Int_toControlValue (double nativeValue) const;
    double Int_toNativeValue (double controlValue) const;
    double Real_toControlValue (double nativeValue) const;
    double Real_toNativeValue (double controlValue) const;
    double Log_toControlValue (double nativeValue) const;
    double Log_toNativeValue (double controlValue) const;
    double Pow2_toControlValue (double nativeValue) const;
    double Pow2_toNativeValue (double controlValue) const;

    std::string Int_toString (double nativeValue) const;
    std::string Hz_toString (double nativeValue) const;
    std::string Real_toString (double nativeValue) const;
    std::string Db_toString (double nativeValue) const;

    /** Catalogue entries, the same in every design that has the identifier. */
    static ParamInfo sampleRate() noexcept;
    /** Frequency labelled "Cutoff Frequency" (low-pass, high-pass, shelf and all-pass designs). */
    static ParamInfo cutoffFrequency() noexcept;
    /** Frequency labelled "Center Frequency" (band-pass, band-stop and band-shelf designs). */
    static ParamInfo centerFrequency() noexcept;
    static ParamInfo resonance() noexcept;
    static ParamInfo bandwidthOctaves() noexcept;
    static ParamInfo bandwidthHz() noexcept;
    static ParamInfo gain() noexcept;
    static ParamInfo slope() noexcept;
    /** Order from 1 to the design's maximum order. */
    static ParamInfo order (int maxOrder) noexcept;
    static ParamInfo rippleDb() noexcept;
    static ParamInfo stopbandDb() noexcept;
    static ParamInfo transitionWidth() noexcept;
    static ParamInfo poleDistance() noexcept;
    static ParamInfo poleAngle() noexcept;
    static ParamInfo zeroDistance() noexcept;
    static ParamInfo zeroAngle() noexcept;
    static ParamInfo poleReal() noexcept;
    static ParamInfo zeroReal() noexcept;

private:
    ParamIdent id;
    const char* shortName;
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    MappingOp toControl;
    MappingOp toNative;
    TextOp toText;
};
} // namespace Dsp
