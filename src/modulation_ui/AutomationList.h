#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/InternalPlugin.h"
#include "core/ParameterAutomator.h"
#include "ui/CachedLayer.h"

/** The list of a processor's automated parameters, one row per shown name, with a "+" button
    that offers every parameter in a menu; Delete switches the selected row's automation off.
    A row stands for the first parameter of that name. It is its own list model, broadcasts a
    change message when it selects a different automation, and follows the processor's change
    messages. Owned by its panel, not deleted at shut-down. Message thread only. */
class AutomationList : public juce::ListBoxModel,
                       public juce::ListBox,
                       public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::Button::Listener
{
public:
    AutomationList();
    ~AutomationList() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** The "+" button: the menu of the processor's parameters. */
    void buttonClicked (juce::Button* button) override;
    /** The processor's change message: rows follow automations switched elsewhere. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Switches the automation of the processor's parameter index on or off and updates the
        rows; without a live processor, or for index -1, empties the list. Switching off a
        parameter that never had an automator creates none. The last flag has no effect. */
    void setAutomating (int index, bool on, bool = false);
    /** Follows the processor's parameters: a row for each one automating, none for the rest. */
    void followProcessor();
    /** The "+" menu's result; list is null when it was deleted meanwhile. */
    static void myMenuCallback (int result, AutomationList* list);
    /** The "+" menu as shown: every parameter (item id index + 1), a header per group. */
    juce::PopupMenu getParameterMenu();

    /** Shown names of the automated parameters, in the order added, no duplicates. */
    juce::StringArray names;
    /** The "+" button, a child of the list. */
    juce::DrawableButton addButton{"add", juce::DrawableButton::ImageFitted};
    /** The selected automation, which the panel shows. */
    juce::WeakReference<ParameterAutomator> automator;
    /** The row last clicked or selected; -1 for none. */
    int selectedRow = -1;
    /** The processor whose parameters are listed. */
    juce::WeakReference<InternalPlugin> processor;

private:
    /** The list's shine and bevel. */
    CachedLayer frame;
    /** The first parameter of the processor whose shown name is the row's text, or null. */
    MidiParam* parameterOfRow (int row);
    /** Points the reference at the automator of row's parameter and announces it; nothing
        when no parameter matches. */
    void selectAutomationOfRow (int row);
    /** Selects selectedRow (none for -1) without scrolling, as no mouse click would. */
    void showSelectedRow();
    void emptyList();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationList)
};
