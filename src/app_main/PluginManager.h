#pragma once

#include "shared/SharedData.h"

/** The main processor's command target for the plug-in commands: while it exists it is the
    shared command manager's first target. Message thread. */
class PluginManager : public juce::ChangeBroadcaster, public juce::ApplicationCommandTarget
{
public:
    /** Registers the commands, becomes the first target and resets the shared keyboard state. */
    PluginManager();
    /** Leaves the command manager without a first target. */
    ~PluginManager() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& info) override;
    bool perform (const InvocationInfo& info) override;

    /** The shared state's MIDI keyboard state (not owned). */
    juce::MidiKeyboardState* keyboardState = nullptr;
    juce::SharedResourcePointer<MySharedData> sharedData;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginManager)
};
