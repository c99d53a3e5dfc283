/*
 * Ties one plug-in instance to its effect slot: the constructor takes the instance and keeps a
 * second, typed pointer for an internal effect, linkParameters joins the slot's parameters to that
 * effect, and removePlugin, which the destructor also runs, lets go of both pointers.
 */
#include "effects_host/PluginEffects.h"

#include "effects_host/EffectHost.h"

#include "shared/PluginWindow.h"

PluginEffect::PluginEffect (EffectsHost* creator, PluginReferencer& s,
                            std::unique_ptr<juce::AudioPluginInstance> p)
    : host (creator), slot (s), plugin (std::move (p))
{
    internal = dynamic_cast<InternalPlugin*> (plugin.get());
}

PluginEffect::~PluginEffect()
{
    removePlugin();
}

void PluginEffect::linkParameters()
{
    if (internal == nullptr)
        return;

    slot.getMixParam().linkToParam (&internal->mixParam, false);
    slot.getEnabledParam().linkToParam (&internal->enabledParam, false);
    linkToOtherParamArray (internal);
}

void PluginEffect::removePlugin()
{
    if (plugin == nullptr)
        return;
    PluginWindow::closeWindowsFor (plugin.get());
    if (juce::MessageManager::existsAndIsCurrentThread())
        slot.sendSynchronousChangeMessage();
    // Cleared first because it points into the object released next; getParamAsValue returns null
    // from here on.
    internal = nullptr;
    plugin.reset();
}

ParameterValueObject* PluginEffect::getParamAsValue (int i)
{
    return internal != nullptr ? internal->getParamAsValue (i) : nullptr;
}

juce::PluginDescription PluginEffect::getDescription() const
{
    juce::PluginDescription d;
    if (plugin != nullptr)
        plugin->fillInPluginDescription (d);
    return d;
}
