#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The floating window that shows one plug-in instance's editor: the instance's own editor, or
    JUCE's generic parameter editor when it has none. At most one per instance; the window
    deletes itself when closed, and whoever deletes the instance deletes its windows first
    (closeWindowsFor). Message thread. */
class PluginWindow : public juce::DocumentWindow
{
public:
    ~PluginWindow() override;
    void closeButtonPressed() override;

    /** Shows plugin's editor window, bringing an open one to the front. useGenericView has no
        effect: the generic editor is used only when the plug-in offers none. */
    static void getWindowFor (juce::AudioPluginInstance* plugin, bool useGenericView);
    /** Deletes every open window of plugin, newest first. */
    static void closeWindowsFor (const juce::AudioPluginInstance* plugin);
    /** Deletes every open plug-in window, newest first. */
    static void closeAllWindows();

    /** The instance whose editor is shown (not owned). */
    juce::AudioPluginInstance* const owner;

private:
    PluginWindow (juce::AudioProcessorEditor* editor, juce::AudioPluginInstance* plugin);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};

/** The open plug-in windows in the order they were opened (owns nothing). Message thread. */
extern juce::Array<PluginWindow*> activePluginWindows;
