/*
 * Builds the program's folder paths and shared parameter ranges as constants during static
 * initialisation. The folders hang from two roots, one common and one per user, which an
 * environment variable can move together. Only paths are formed here; no folder is created. The
 * ranges take their conversion and snapping functions from the namespace above them.
 */
#include "globals.h"

#include <cmath>
#include <cstdlib>

namespace
{
juce::File dataRootOverride (const char* child)
{
    // An unset or empty variable gives an empty File, which makerFolder takes as a sign to use the
    // system location. JUCE expects the path to be absolute.
    if (const char* root = std::getenv ("GRAMOLUX_DATA_ROOT"); root != nullptr && *root != 0)
        return juce::File (juce::String::fromUTF8 (root)).getChildFile (child);
    return {};
}

juce::File makerFolder (juce::File::SpecialLocationType type, const char* overrideChild)
{
    auto base = dataRootOverride (overrideChild);
    if (base == juce::File())
        base = juce::File::getSpecialLocation (type);
    return base.getChildFile ("Application Support").getChildFile (gl::makerName);
}
} // namespace

namespace gl
{
// Computes 2 * 10^(3p + 1), so equal steps of p are equal frequency ratios: 0 gives 20, 0.5 about
// 632.5 and 1 gives 20000. The range's own ends are ignored.
float spectrumFromNormalised (float, float, float p)
{
    p = juce::jlimit (0.0f, 1.0f, p);
    const float b = std::pow (10.0f, 3.0f * p + 1.0f);
    const double c = juce::jlimit (0.0, 1.0, (2.0 * (double)b - 20.0) / 19980.0);
    return (float)(20.0 + 19980.0 * c);
}

float spectrumToNormalised (float, float, float f)
{
    const float a = juce::jlimit (0.0f, 1.0f, (f - 20.0f) / 19980.0f);
    const double g = 19980.0 * (double)a + 20.0;
    // The inverse of spectrumFromNormalised, and the two must change together: 632.5 / 2 has a
    // logarithm of about 2.5, and (2.5 - 1) / 3 = 0.5.
    return (float)juce::jlimit (0.0, 1.0, (std::log10 (g / 2.0) - 1.0) / 3.0);
}

float snapToButton (float, float, float v)
{
    return v >= 0.5f ? 1.0f : 0.0f;
}
} // namespace gl

// Built in this order during static initialisation (one translation unit keeps the order).
const juce::File sysAppDir = makerFolder (juce::File::commonApplicationDataDirectory, "common");
const juce::File factoryPresetDir = sysAppDir.getChildFile ("Presets");
const juce::File appDir = makerFolder (juce::File::userApplicationDataDirectory, "user");
const juce::File downloadDirectory = appDir.getChildFile ("Downloads");
const juce::File mediaDirectory = downloadDirectory.getChildFile ("API").getChildFile ("Media");
const juce::File settingsDir = appDir.getChildFile ("Settings");
const juce::File mapsDir = appDir.getChildFile ("Midi Maps");
const juce::File updateDir = appDir.getChildFile ("Updates");
const juce::File libraryDir = appDir.getChildFile ("Library");
const juce::File presetDir = appDir.getChildFile ("Presets");

// Without conversion functions JUCE maps linearly, which over 0 to 1 changes nothing, so only the
// snapping acts.
const juce::NormalisableRange<float> buttonRange (0.0f, 1.0f, nullptr, nullptr, gl::snapToButton);

const juce::NormalisableRange<float> AudioSpectrumRange (20.0f, 20000.0f, gl::spectrumFromNormalised,
                                                         gl::spectrumToNormalised);
