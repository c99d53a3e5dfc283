#pragma once

#include "shared/SharedData.h"

#include <optional>

/** Debian's mda-lv2 effects (installed by scripts/install-deps.sh) for the LV2 hosting tests,
    and bundles made by the tests. Message thread. */
namespace gltest
{
/** The mda delay: "L Delay", "R Delay", "Feedback", "Fb Tone", "FX Mix" and "Output", 0 to 1. */
constexpr const char* mdaDelayUri = "http://drobilla.net/plugins/mda/Delay";
/** The prefix of every mda plug-in's URI. */
constexpr const char* mdaUriPrefix = "http://drobilla.net/plugins/mda/";
/** The URI of the bundle writeBrokenBundle makes. */
constexpr const char* brokenUri = "urn:gramolux:test:broken";

/** The LV2 format of the shared format manager, or null. */
inline juce::AudioPluginFormat* sharedLV2Format (MySharedData& shared)
{
    for (auto* f : shared.formatManager.getFormats())
        if (f->getName() == "LV2")
            return f;
    return nullptr;
}

/** The description of the installed LV2 plug-in uri, added to the shared known-plug-in list;
    none when the shared LV2 format does not list it. */
inline std::optional<juce::PluginDescription> knownLV2Plugin (MySharedData& shared, const juce::String& uri)
{
    auto* format = sharedLV2Format (shared);
    if (format == nullptr)
        return std::nullopt;
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, uri);
    if (found.isEmpty())
        return std::nullopt;
    shared.knownPluginList.addType (*found[0]);
    return *found[0];
}

/** The parameter of plugin named name, or null. */
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

/** Writes folder / "Broken.lv2": a manifest describing a stereo effect brokenUri whose library
    is missing. */
inline bool writeBrokenBundle (const juce::File& folder)
{
    const auto bundle = folder.getChildFile ("Broken.lv2");
    return bundle.createDirectory() &&
           bundle.getChildFile ("manifest.ttl")
               .replaceWithText (juce::String ("@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                               "<") +
                                 brokenUri +
                                 "> a lv2:Plugin ; doap:name \"Broken\" ; lv2:binary <missing.so> ;\n"
                                 "  lv2:port [ a lv2:InputPort , lv2:AudioPort ; lv2:index 0 ; "
                                 "lv2:symbol \"in\" ; lv2:name \"In\" ] ,\n"
                                 "  [ a lv2:OutputPort , lv2:AudioPort ; lv2:index 1 ; "
                                 "lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n");
}
} // namespace gltest
