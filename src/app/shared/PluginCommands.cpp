/*
 * Offers the command managePlugins to a command target: one function lists it, one describes it,
 * and perform opens the plug-in list window, returning false for other IDs.
 */
#include "app/shared/PluginCommands.h"

#include "app/shared/PluginListWindow.h"

namespace gl::pluginCommands
{
void getAll (juce::Array<juce::CommandID>& commands)
{
    commands.add (managePlugins);
}

void getInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& info)
{
    if (commandID == managePlugins)
        info.setInfo ("Manage Plugins", "Manage the plugin list", "General", 0);
}

bool perform (juce::CommandID commandID)
{
    if (commandID == managePlugins)
    {
        new PluginListWindow();
        return true;
    }
    return false;
}
} // namespace gl::pluginCommands
