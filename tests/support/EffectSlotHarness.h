#pragma once

#include "shared/SharedData.h"
#include "effects_host/EffectHost.h"
#include "support/ProcessorHarness.h"

#include <memory>
#include <vector>

/** Effect slots for the effect tests: catalogue descriptions and hosts that load them. */
namespace gltest
{
/** The catalogue's description of type (the list AddNativePlugs fills); null when the
    catalogue does not name it. */
inline std::unique_ptr<juce::PluginDescription> catalogueDescription (int type)
{
    juce::KnownPluginList list;
    AddNativePlugs (&list);
    for (const auto& d : list.getTypes())
        if (d.uniqueId == type)
            return std::make_unique<juce::PluginDescription> (d);
    return nullptr;
}

/** The internal processor in slot i of host, or null. */
inline InternalPlugin* slotProcessor (EffectsHost& host, int i)
{
    auto slot = host.getSlot (i);
    if (slot == nullptr || slot->getEffect() == nullptr)
        return nullptr;
    return slot->getEffect()->getInternalPlugin();
}

/** An EffectsHost prepared at 44100 / 512 with one slot per type, loaded from the catalogue's
    descriptions; every load is expected to succeed. */
inline std::unique_ptr<EffectsHost> hostWithEffects (const std::vector<int>& types)
{
    auto host = std::make_unique<EffectsHost>();
    host->prepareToPlay (rate, blockSize);
    for (const int type : types)
    {
        auto d = catalogueDescription (type);
        EXPECT_NE (d, nullptr) << "type " << type;
        if (d != nullptr)
        {
            EXPECT_TRUE (host->loadEffect (std::move (d))) << "type " << type;
        }
    }
    return host;
}
} // namespace gltest
