#pragma once

#include "core/InternalPlugin.h"

class EffectsHost;
class PluginReferencer;

/** The wrapper of the one plug-in instance of an effect slot: it owns the instance (internal
    or external), records the effects host that created it and, for an internal effect, mirrors
    the effect's parameters in its own array. Built and destroyed on the message thread; the
    audio thread reaches the instance only under its slot's lock. */
class PluginEffect : public ObjectWithParamArray
{
public:
    PluginEffect (EffectsHost* creator, PluginReferencer& slot,
                  std::unique_ptr<juce::AudioPluginInstance> plugin);
    ~PluginEffect() override;

    /** For an internal effect: the slot's "Mix" shares the effect's built-in "Mix", the slot's
        "Enabled" the effect's built-in "Enabled", and this array mirrors the effect's
        parameters. Nothing for an external plug-in. */
    void linkParameters();
    /** Deletes the instance's plug-in windows and, on the message thread, tells the slot's
        listeners at once (so views let go of the instance while it still exists), then
        releases it (null afterwards). */
    void removePlugin();

    /** The shared value of the effect's parameter i; null outside its list. */
    ParameterValueObject* getParamAsValue (int i) override;

    juce::AudioPluginInstance* getPlugin() const noexcept { return plugin.get(); }
    /** The instance as an internal effect, or null. */
    InternalPlugin* getInternalPlugin() const noexcept { return internal; }
    /** The instance's description (empty without one). */
    juce::PluginDescription getDescription() const;

    /** The host that created this wrapper; null without one or once it is deleted. */
    EffectsHost* getHost() const noexcept { return host.get(); }

private:
    juce::WeakReference<EffectsHost> host;
    PluginReferencer& slot;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    InternalPlugin* internal = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEffect)
};
