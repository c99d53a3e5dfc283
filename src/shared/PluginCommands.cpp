/*
 * Answers the two plug-in commands by comparing ids, so a command target only forwards its calls
 * here.
 */
#include "shared/PluginCommands.h"

#include "shared/PluginListWindow.h"
#include "shared/WebPageOpener.h"
#include "online/OnlineSettings.h"

namespace gl::pluginCommands
{
void getAll (juce::Array<juce::CommandID>& commands)
{
    commands.add (managePlugins);
    commands.add (downloadPlugins);
}

void getInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& info)
{
    if (commandID == managePlugins)
        info.setInfo ("Manage Plugins", "Manage the plugin list", "General", 0);
    else if (commandID == downloadPlugins)
        info.setInfo ("Download Plugins", {}, "General", 0);
}

bool perform (juce::CommandID commandID)
{
    if (commandID == managePlugins)
    {
        // No pointer is kept because the window deletes itself in closeButtonPressed; each call
        // opens another one.
        new PluginListWindow();
        return true;
    }
    if (commandID == downloadPlugins)
    {
        WebPageOpener::open (gl::online::webSiteBase() + "products/");
        return true;
    }
    // False lets JUCE offer the command to the next target.
    return false;
}
} // namespace gl::pluginCommands
