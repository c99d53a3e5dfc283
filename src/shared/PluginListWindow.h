#pragma once

#include "shared/SharedData.h"

/** JUCE's plug-in list over the shared format manager and known-plug-in list. Its options
    menu keeps the internal effects: after any of its commands (clearing the list, removing the
    entries whose files are gone) they are added again; a row the user removes stays removed.
    Message thread. */
class CustomPluginListComponent : public juce::PluginListComponent
{
public:
    CustomPluginListComponent (juce::AudioPluginFormatManager& formats, juce::KnownPluginList& list,
                               const juce::File& crashedPluginsFile);
    ~CustomPluginListComponent() override;
    void resized() override;

    /** The list's options menu with every command followed by re-adding the internal effects. */
    juce::PopupMenu createOptionsMenuKeepingInternal();

private:
    juce::KnownPluginList& knownList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPluginListComponent)
};

/** The "Available Plugins" window: scanning for VST3 and LV2 plug-ins (each format's default
    folders, LV2_PATH's for LV2 when it is set) and managing the shared list,
    which the shared state saves whenever it changes. Create it with new; it deletes itself when
    closed. Message thread. */
class PluginListWindow : public juce::DocumentWindow
{
public:
    PluginListWindow();
    ~PluginListWindow() override;
    void closeButtonPressed() override;

    /** settingsDir / "RecentlyCrashedPluginsList": the plug-in being scanned, so that one that
        crashes the scan is skipped next time. */
    static juce::File getCrashedPluginsFile();

    /** The windows open now, oldest first. */
    static juce::Array<PluginListWindow*> getOpenWindows();

private:
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListWindow)
};
