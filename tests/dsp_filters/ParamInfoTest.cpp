/*
 * Tests parameter descriptions: the mapping between a control value in 0 to 1 and the native
 * value, the text forms, and the catalogue of ready-made entries. An entry stores its range
 * together with pointers to its mapping and text operations, and the general calls go through
 * these pointers. The tests first try the operations one by one, then the dispatch, and finally
 * compare each catalogue row with its expected contents.
 */
#include "dsp_filters/ParamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using Dsp::ParamIdent;
using Dsp::ParamInfo;

namespace
{
// Builds an entry for the mapping tests, where only the range and the two operations matter. The
// default of 0 may lie outside the range, as it does for 1 to 50, and takes no part in the
// mappings.
ParamInfo makeEntry (ParamInfo::MappingOp toControl, ParamInfo::MappingOp toNative, double minimum,
                     double maximum)
{
    return {ParamIdent::Order, "x", "x", minimum, maximum, 0, toControl, toNative, &ParamInfo::Real_toString};
}
} // namespace

TEST (ParamInfo, DefaultConstructionThrowsTheInvalidUsageError)
{
    try
    {
        ParamInfo info;
        // FAIL records the failure and returns instead of throwing, so the handler below cannot
        // swallow it.
        FAIL() << "no exception";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "invalid usage of ParamInfo");
    }
}

TEST (ParamInfo, MappingsGiveTheirWorkedValues)
{
    // Control 0.5 gives 1 + 0.5 * 49 = 25.5, which must come out as 26, so the result is rounded
    // and not cut off. In the other direction, 2 gives (2 - 1) / 49.
    const ParamInfo integer =
        makeEntry (&ParamInfo::Int_toControlValue, &ParamInfo::Int_toNativeValue, 1, 50);
    // Equal control steps multiply the value by equal factors: the middle is 10 * sqrt(2204),
    // about 469.5, and not the arithmetic mean.
    const ParamInfo logarithmic =
        makeEntry (&ParamInfo::Log_toControlValue, &ParamInfo::Log_toNativeValue, 10, 22040);
    // The limits are exponents of two, not native values. Control 0.5 gives 2^(-4 + 0.5 * 8) = 1,
    // control 1 gives 2^4 = 16, and 0.0625 = 2^-4 maps back to 0.
    const ParamInfo power =
        makeEntry (&ParamInfo::Pow2_toControlValue, &ParamInfo::Pow2_toNativeValue, -4, 4);
    // Control 0.75 gives -24 + 0.75 * 48 = 12. A native 48 gives (48 + 24) / 48 = 1.5, so a caller
    // that needs 0 to 1 has to limit the value itself.
    const ParamInfo linear =
        makeEntry (&ParamInfo::Real_toControlValue, &ParamInfo::Real_toNativeValue, -24, 24);

    struct Case
    {
        double actual, expected, tolerance;
        const char* name;
    };
    // A tolerance of 0 demands the exact value, used where the arithmetic has no rounding error to
    // allow for.
    const Case cases[] = {
        {integer.toNativeValue (0.5), 26, 0, "integer native 0.5"},
        {integer.toNativeValue (0), 1, 0, "integer native 0"},
        {integer.toControlValue (2), 1.0 / 49.0, 1e-15, "integer control 2"},
        {logarithmic.toNativeValue (0), 10, 1e-9, "log native 0"},
        {logarithmic.toNativeValue (1), 22040, 1e-8, "log native 1"},
        {logarithmic.toNativeValue (0.5), std::sqrt (10.0 * 22040.0), 1e-9,
         "log native 0.5 (geometric mean)"},
        {logarithmic.toControlValue (std::sqrt (10.0 * 22040.0)), 0.5, 1e-12, "log control of the mean"},
        {power.toNativeValue (0.5), 1, 1e-15, "pow2 native 0.5"},
        {power.toNativeValue (1), 16, 1e-13, "pow2 native 1"},
        {power.toControlValue (0.0625), 0, 1e-15, "pow2 control 0.0625"},
        {linear.toNativeValue (0.75), 12, 1e-15, "linear native 0.75"},
        {linear.toControlValue (-24), 0, 0, "linear control min"},
        {linear.toControlValue (48), 1.5, 1e-15, "linear does not clamp"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, c.tolerance) << c.name;
}

TEST (ParamInfo, TextFormsUseTheirFixedFormats)
{
    // One entry serves for all the formats: the text operations depend on the value passed and not
    // on the entry's range.
    const ParamInfo info = ParamInfo::sampleRate();
    struct Case
    {
        std::string actual;
        const char* expected;
    };
    // Hertz and integers drop the fraction towards zero, so -10.7 becomes -10. Decibels show fewer
    // decimals as the magnitude grows: three for 0.01, two for 6, one for 48. A NaN or 1e12 has no
    // int value, and converting it directly would be undefined behaviour, so the expected texts
    // are 0 and the largest int.
    const Case cases[] = {
        {info.Hz_toString (44100.9), "44100 Hz"}, {info.Hz_toString (22040), "22040 Hz"},
        {info.Hz_toString (-10.7), "-10 Hz"},     {info.Int_toString (2.7), "2"},
        {info.Int_toString (-2.7), "-2"},         {info.Db_toString (-6), "-6.00 dB"},
        {info.Db_toString (0.01), "0.010 dB"},    {info.Db_toString (48), "48.0 dB"},
        {info.Db_toString (-0.5), "-0.500 dB"},   {info.Real_toString (1.5707963267948966), "1.571"},
        {info.Int_toString (std::nan ("")), "0"}, {info.Int_toString (1e12), "2147483647"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.expected;
}

TEST (ParamInfo, DispatchersCallTheEntrysOwnOperations)
{
    const ParamInfo gain = ParamInfo::gain();
    EXPECT_EQ (gain.toString (-6), "-6.00 dB");
    // The middle of -24 to 24 is 0 dB.
    EXPECT_DOUBLE_EQ (gain.toNativeValue (0.5), 0.0);
    const ParamInfo q = ParamInfo::resonance();
    EXPECT_EQ (q.toString (2), "2.000");
    // The entry's own operation is the power of two: 2^(-4 + 0.75 * 8) = 4. A linear mapping would
    // give 2.
    EXPECT_NEAR (q.toNativeValue (0.75), 4.0, 1e-14);
}

TEST (ParamInfo, CatalogueRowsAreExact)
{
    using P = ParamInfo;
    // Limits are compared as stored, so rows with the power-of-two mapping show exponents there,
    // while the default is a native value: resonance runs from 2^-4 to 2^4 and starts at 1.
    struct Case
    {
        ParamInfo info;
        ParamIdent id;
        const char* label;
        const char* name;
        double minimum, maximum, defaultValue;
        P::MappingOp toNative;
        P::TextOp text;
    };
    const double pi = 3.141592653589793;
    // Labels are not unique: both bandwidths are "BW", and pole and zero distances are both "Pd",
    // so code has to tell entries apart by identifier. Cutoff and center frequency share one
    // identifier on purpose of matching, which lets a frequency pass between low-pass and band
    // designs.
    const Case cases[] = {
        {P::sampleRate(), ParamIdent::SampleRate, "Fs", "Sample Rate", 11025, 192000, 44100,
         &P::Real_toNativeValue, &P::Hz_toString},
        {P::cutoffFrequency(), ParamIdent::Frequency, "Fc", "Cutoff Frequency", 10, 22040, 2000,
         &P::Log_toNativeValue, &P::Hz_toString},
        {P::centerFrequency(), ParamIdent::Frequency, "Fc", "Center Frequency", 10, 22040, 2000,
         &P::Log_toNativeValue, &P::Hz_toString},
        {P::resonance(), ParamIdent::Resonance, "Q", "Resonance", -4, 4, 1, &P::Pow2_toNativeValue,
         &P::Real_toString},
        {P::bandwidthOctaves(), ParamIdent::BandwidthOctaves, "BW", "Bandwidth (Octaves)", -4, 4, 1,
         &P::Pow2_toNativeValue, &P::Real_toString},
        {P::bandwidthHz(), ParamIdent::BandwidthHz, "BW", "Bandwidth (Hz)", 10, 22040, 1720,
         &P::Log_toNativeValue, &P::Hz_toString},
        {P::gain(), ParamIdent::Gain, "Gain", "Gain", -24, 24, -6, &P::Real_toNativeValue, &P::Db_toString},
        {P::slope(), ParamIdent::Slope, "Slope", "Slope", -2, 2, 1, &P::Pow2_toNativeValue,
         &P::Real_toString},
        {P::order (50), ParamIdent::Order, "Order", "Order", 1, 50, 2, &P::Int_toNativeValue,
         &P::Int_toString},
        {P::order (25), ParamIdent::Order, "Order", "Order", 1, 25, 2, &P::Int_toNativeValue,
         &P::Int_toString},
        {P::rippleDb(), ParamIdent::RippleDb, "Ripple", "Ripple dB", 0.001, 12, 0.01, &P::Real_toNativeValue,
         &P::Db_toString},
        {P::stopbandDb(), ParamIdent::StopbandDb, "Stop", "Stopband dB", 3, 60, 48, &P::Real_toNativeValue,
         &P::Db_toString},
        {P::transitionWidth(), ParamIdent::TransitionWidth, "W", "Transition Width", -16, 4, 0,
         &P::Real_toNativeValue, &P::Real_toString},
        {P::poleDistance(), ParamIdent::PoleDistance, "Pd", "Pole Distance", 0, 1, 0.5,
         &P::Real_toNativeValue, &P::Real_toString},
        {P::poleAngle(), ParamIdent::PoleAngle, "Pa", "Pole Angle", 0, pi, pi / 2, &P::Real_toNativeValue,
         &P::Real_toString},
        {P::zeroDistance(), ParamIdent::ZeroDistance, "Pd", "Zero Distance", 0, 1, 0.5,
         &P::Real_toNativeValue, &P::Real_toString},
        {P::zeroAngle(), ParamIdent::ZeroAngle, "Pa", "Zero Angle", 0, pi, pi / 2, &P::Real_toNativeValue,
         &P::Real_toString},
        {P::poleReal(), ParamIdent::PoleReal, "A1", "Pole Real", -1, 1, 0.25, &P::Real_toNativeValue,
         &P::Real_toString},
        {P::zeroReal(), ParamIdent::ZeroReal, "B1", "Zero Real", -1, 1, -0.25, &P::Real_toNativeValue,
         &P::Real_toString},
    };
    // The transition width is the one row with default 0. Its round trip uses 0.5 instead, which
    // maps to (0.5 + 16) / 20 = 0.825 and back.
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.info.getId(), c.id) << c.name;
        EXPECT_STREQ (c.info.getLabel(), c.label) << c.name;
        EXPECT_STREQ (c.info.getName(), c.name);
        // Limits and defaults are stored constants, so they are compared exactly, including the
        // angles with pi as their upper limit.
        EXPECT_EQ (c.info.getMin(), c.minimum) << c.name;
        EXPECT_EQ (c.info.getMax(), c.maximum) << c.name;
        EXPECT_EQ (c.info.getDefault(), c.defaultValue) << c.name;
        EXPECT_TRUE (c.info.getToNativeOp() == c.toNative) << c.name;
        EXPECT_TRUE (c.info.getTextOp() == c.text) << c.name;
        // the to-control operation belongs to the same mapping: the round trip is the identity
        EXPECT_NEAR (
            c.info.toNativeValue (c.info.toControlValue (c.defaultValue == 0 ? 0.5 : c.defaultValue)),
            c.defaultValue == 0 ? 0.5 : c.defaultValue, 1e-9)
            << c.name;
    }
}
