#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** JUCE's LV2 format with a scan that lists only what can be loaded: a plug-in the scan finds
    is listed once an instance of it could be made, so a bundle whose library is missing, that
    needs a feature the host lacks or whose ports it cannot serve counts as a failed file, and
    one that crashes while being made lands on the scanner's crash list. The default folders
    are those of LV2_PATH when it is set; their plug-ins are known from the start, so that
    listed ones load in later runs. Message thread, and the scanner's thread while scanning. */
class CheckedLV2PluginFormat : public juce::LV2PluginFormat
{
public:
    CheckedLV2PluginFormat();

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                              const juce::String& fileOrIdentifier) override;
    /** LV2_PATH's folders when it is set, else JUCE's (the user's ~/.lv2, then the system's). */
    juce::FileSearchPath getDefaultLocationsToSearch() override;

    /** The folders of the ':'-separated LV2_PATH, empty when it is unset or empty. */
    static juce::FileSearchPath getEnvironmentPath();
};

namespace gl
{
/** Adds JUCE's default plug-in formats of this platform in JUCE's order (VST3, then LV2 on
    Linux), the LV2 one as CheckedLV2PluginFormat. */
void addPlatformPluginFormats (juce::AudioPluginFormatManager& formats);
} // namespace gl
