/*
 * Registers the plug-in formats the build enables and narrows JUCE's LV2 scan to plug-ins that can
 * be instantiated. The LV2_PATH folders serve twice: the constructor loads them, and the scan uses
 * them as its default folders.
 */
#include "shared/PluginFormats.h"

namespace
{
/** The set-up an instance is made with when the scan checks that it loads. */
constexpr double checkRate = 44100.0;
constexpr int checkBlockSize = 512;
} // namespace

CheckedLV2PluginFormat::CheckedLV2PluginFormat()
{
    if (const auto path = getEnvironmentPath(); path.getNumPaths() > 0)
        searchPathsForPlugins (path, true, false);
}

void CheckedLV2PluginFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                                  const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::LV2PluginFormat::findAllTypesForFile (found, fileOrIdentifier);
    for (auto* d : found)
    {
        juce::String error;
        // The test instance is destroyed as soon as the condition is evaluated. The description is
        // copied because found deletes its own on return.
        if (createInstanceFromDescription (*d, checkRate, checkBlockSize, error) != nullptr)
            results.add (new juce::PluginDescription (*d));
    }
}

juce::FileSearchPath CheckedLV2PluginFormat::getDefaultLocationsToSearch()
{
    const auto path = getEnvironmentPath();
    return path.getNumPaths() > 0 ? path : juce::LV2PluginFormat::getDefaultLocationsToSearch();
}

juce::FileSearchPath CheckedLV2PluginFormat::getEnvironmentPath()
{
    juce::FileSearchPath path;
    // Relative and empty entries are dropped: "/opt/lv2: lv2:/usr/lib/lv2" gives /opt/lv2 and
    // /usr/lib/lv2. If none remains, the callers treat the variable as unset.
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder.trim()))
            path.add (juce::File (folder.trim()));
    return path;
}

void gl::addPlatformPluginFormats (juce::AudioPluginFormatManager& formats)
{
#if JUCE_PLUGINHOST_VST3
    formats.addFormat (new juce::VST3PluginFormat());
#endif
#if JUCE_PLUGINHOST_LV2
    formats.addFormat (new CheckedLV2PluginFormat());
#endif
}
