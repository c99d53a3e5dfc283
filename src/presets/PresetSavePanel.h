#pragma once

#include "core/InternalPlugin.h"
#include "ui/UserInfoBox.h"

/** The save panel of a processor's current preset: the preset's name, editable, and a button
    that saves it through the processor's preset files. A name that is empty or not a plain
    file name is refused with a message and nothing is written; after a save the panel hides
    itself, which closes the window around it. The upload button saves and uploads the preset
    for the logged-in user. Below the name, the logged-in user's card.
    Message thread. */
class PresetSavePanel : public juce::Component, public juce::Button::Listener
{
public:
    explicit PresetSavePanel (InternalPlugin* processor);
    ~PresetSavePanel() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Saves the current preset as name and hides the panel; false (with a message) when the
        name is refused or nothing could be written. */
    bool saveAs (const juce::String& name);
    /** While a user is logged in, saves the current preset as name, uploads the saved file in
        the background (with the wait cursor and the upload button disabled; the web client
        tells the outcome) and hides the panel once the answer is in; otherwise shows
        "Not Logged In!" and sends nothing. Ignored while an upload waits. */
    void uploadAs (const juce::String& name);
    /** Whether an upload waits for its answer. */
    bool isUploading() const noexcept { return uploading; }

    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton;
    juce::TextButton uploadButton;
    /** The logged-in user's card. */
    UserInfoBox card;

private:
    /** Writes the current preset as name; false (with a message) when it could not. */
    bool save (const juce::String& name);

    juce::WeakReference<InternalPlugin> processor;
    bool uploading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
