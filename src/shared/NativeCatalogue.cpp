#include "SharedData.h"

namespace
{
struct CatalogueEntry
{
    const char* name;
    int typeNumber;
};

// The names are stored identifiers (plug-in list, scenes): keep them exactly.
constexpr CatalogueEntry catalogue[] = {
    {"AutoFilter", 2},   {"Multi Band EQ", 5},   {"Compressor", 37},
    {"Reverb", 10},      {"Flanger", 8},         {"Tremolo", 34},
    {"Vibrato", 35},     {"Vaultsong", 36},      {"BitCrusher", 17},
    {"Chorus", 15},      {"Limiter", 16},        {"Delay", 4},
    {"RodUdi", 20},      {"Glitch Machine", 11}, {"RingMod", 32},
    {"Overdrive 5", 18}, {"Gain", 40},           {"Graphic Equalizer", 39},
    {"Radeviv", 38},     {"Stutter", 47},
};

juce::Array<juce::PluginDescription> filtered (juce::KnownPluginList& shared, bool instruments)
{
    // One snapshot of the shared list, read once: the matches in the reverse of its order,
    // which is what adding each to an empty list gives, as the shared list never holds two
    // descriptions with the same identifiers.
    const auto all = shared.getTypes();
    juce::Array<juce::PluginDescription> result;
    for (int i = all.size(); --i >= 0;)
        if (all.getReference (i).isInstrument == instruments)
            result.add (all.getReference (i));
    return result;
}
} // namespace

void AddNativePlugs (juce::KnownPluginList* list)
{
    if (list == nullptr)
        return;

    juce::PluginDescription d;
    d.pluginFormatName = "custom";
    d.category = "Native";
    d.manufacturerName = gl::makerName;
    d.version = {};
    d.lastFileModTime = juce::Time();
    d.lastInfoUpdateTime = juce::Time();
    d.deprecatedUid = 0;
    d.uniqueId = 0;
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    d.hasSharedContainer = false;

    for (const auto& entry : catalogue)
    {
        d.name = d.descriptiveName = d.fileOrIdentifier = entry.name;
        d.uniqueId = entry.typeNumber;
        list->addType (d);
    }
}

juce::Array<juce::PluginDescription> MySharedData::getEffectsList()
{
    return filtered (knownPluginList, false);
}

juce::Array<juce::PluginDescription> MySharedData::getInstrumentsList()
{
    return filtered (knownPluginList, true);
}
