#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"

#include <functional>

/** The button of one effect slot: shows the slot's effect name, or "Empty". A press opens
    the menu of the known effects, a separator and "Available Plugins" (the plug-in list
    window); the effect chosen is handed to onChosen from the list the menu was built from.
    Message thread only. */
class EffectSelector : public juce::TextButton
{
public:
    static constexpr const char* emptyText = "Empty";

    EffectSelector();
    ~EffectSelector() override;

    /** Shows the slot's effect name, or "Empty" for an empty one. */
    void showEffectName (const juce::String& effectName);

    /** The menu for list: the effects, a separator and the plug-in list command. */
    juce::PopupMenu buildMenu (const juce::Array<juce::PluginDescription>& list);
    /** The menu's answer: the entry of list the result code stands for goes to the selector's
        onChosen; nothing for other codes or when the selector is gone. */
    static void menuFinished (juce::Component::SafePointer<EffectSelector> selector,
                              const juce::Array<juce::PluginDescription>& list, int result);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}

    /** Called with the description the user chose. */
    std::function<void (const juce::PluginDescription&)> onChosen;

private:
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSelector)
};
