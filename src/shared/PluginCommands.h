#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's plug-in commands (managing the list, getting more), answered alike by every target that
   carries them (the shared state, the main processor's plug-in manager). Message thread. */
namespace gl::pluginCommands
{
/** "Manage Plugins": opens a further "Available Plugins" window. */
constexpr juce::CommandID managePlugins = 204;
/** "Download Plugins": opens the maker's products page (the web site's "products/"). */
constexpr juce::CommandID downloadPlugins = 208;

/** Appends the command ids. */
void getAll (juce::Array<juce::CommandID>& commands);
/** Fills info for a command of getAll; leaves it untouched for any other id. */
void getInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& info);
/** Carries out a command of getAll and returns true; false for any other id. */
bool perform (juce::CommandID commandID);
} // namespace gl::pluginCommands
