#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

/** Process-wide constants: the application folders and the shared parameter ranges.

    The values are built during static initialisation, before the application object
    exists, and never change afterwards; any thread may read them.

    GRAMOLUX_DATA_ROOT, when set in the environment, replaces both the user and the
    common application-data folders by ROOT/user and ROOT/common (used by the tests so
    that every test process has its own folders).
*/

/** The common application-data folder / "Application Support" / "Brindlewick Software". */
extern const juce::File sysAppDir;
/** Factory presets, copied into presetDir on first use. */
extern const juce::File factoryPresetDir;
/** The user application-data folder / "Application Support" / "Brindlewick Software". */
extern const juce::File appDir;
extern const juce::File downloadDirectory;
extern const juce::File mediaDirectory;
extern const juce::File settingsDir;
extern const juce::File mapsDir;
extern const juce::File updateDir;
extern const juce::File libraryDir;
extern const juce::File presetDir;

/** 0 to 1; values from 0.5 up snap to 1, anything else (NaN included) to 0. */
extern const juce::NormalisableRange<float> buttonRange;
/** 20 to 20000 Hz, a third of the travel per decade: value = 20 x 10^(3p). */
extern const juce::NormalisableRange<float> AudioSpectrumRange;

namespace gl
{
/** The maker's folder name below the application-data folders. */
inline constexpr const char* makerName = "Brindlewick Software";

/** Hertz for a normalised position of AudioSpectrumRange (start and end are ignored). */
float spectrumFromNormalised (float start, float end, float p);
/** Normalised position of AudioSpectrumRange for a frequency in hertz. */
float spectrumToNormalised (float start, float end, float f);
/** The snap function of buttonRange. */
float snapToButton (float start, float end, float v);
} // namespace gl
