/*
 * Connects the plug-in commands to the shared command manager: registration makes the manager ask
 * this object for its commands and their details, and the answers come from gl::pluginCommands.
 */
#include "app_main/PluginManager.h"

#include "shared/PluginCommands.h"

PluginManager::PluginManager()
{
    sharedData->commandManager.registerAllCommandsForTarget (this);
    sharedData->commandManager.setFirstCommandTarget (this);
    keyboardState = &sharedData->keyboardState;
    keyboardState->reset();
}

PluginManager::~PluginManager()
{
    // The manager holds a bare pointer, which must not outlive this target.
    sharedData->commandManager.setFirstCommandTarget (nullptr);
}

void PluginManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    gl::pluginCommands::getAll (commands);
}

void PluginManager::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& info)
{
    gl::pluginCommands::getInfo (commandID, info);
}

bool PluginManager::perform (const InvocationInfo& info)
{
    return gl::pluginCommands::perform (info.commandID);
}
