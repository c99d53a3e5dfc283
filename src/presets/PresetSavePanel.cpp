/*
 * Lets the user name the current preset, save it, and upload it. The Save button and the return
 * key both go through saveAs, the Upload button through uploadAs, and both rely on save to check
 * the name and write the preset. The processor is held weakly, so each action tests it again
 * before use. The uploading flag spans the time from a successful save to the upload's callback.
 */
#include "presets/PresetSavePanel.h"

#include "core/PresetFiles.h"
#include "globals/UserMessage.h"
#include "online/API_Adaptor.h"

PresetSavePanel::PresetSavePanel (InternalPlugin* p) : processor (p)
{
    nameLabel.setText ("Name", juce::dontSendNotification);
    addAndMakeVisible (nameLabel);
    if (processor != nullptr)
        nameEditor.setText (processor->metaTree.getProperty ("name").toString(), false);
    nameEditor.onReturnKey = [this] { saveAs (nameEditor.getText()); };
    addAndMakeVisible (nameEditor);
    saveButton.setButtonText ("Save");
    saveButton.addListener (this);
    addAndMakeVisible (saveButton);
    uploadButton.setButtonText ("Upload");
    uploadButton.addListener (this);
    addAndMakeVisible (uploadButton);
    card.setUser (card.sharedData->userData);
    addAndMakeVisible (card);
    setSize (300, 180);
}

PresetSavePanel::~PresetSavePanel() = default;

void PresetSavePanel::resized()
{
    nameLabel.setBounds (8, 8, 60, 24);
    nameEditor.setBounds (70, 8, getWidth() - 78, 24);
    card.setBounds (8, 40, getWidth() - 16, 100);
    // Placed before the upload button, which takes its position from this one: at width 300, x is
    // 212 and then 124.
    saveButton.setBounds (getWidth() - 88, getHeight() - 32, 80, 24);
    uploadButton.setBounds (saveButton.getX() - 88, saveButton.getY(), 80, 24);
}

void PresetSavePanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        saveAs (nameEditor.getText());
    else if (button == &uploadButton)
        uploadAs (nameEditor.getText());
}

bool PresetSavePanel::saveAs (const juce::String& typed)
{
    if (!save (typed))
        return false;
    setVisible (false);
    return true;
}

void PresetSavePanel::uploadAs (const juce::String& typed)
{
    if (processor == nullptr)
        return;
    // Checked before save, so without a login nothing is written either.
    if (card.sharedData->get_BW_Id() == -1)
    {
        gl::showMessage ("Not Logged In!");
        return;
    }
    // The flag is tested first, so a repeated request during an upload does not write the preset
    // again.
    if (uploading || !save (typed))
        return;
    uploading = true;
    uploadButton.setEnabled (false);
    juce::MouseCursor::showWaitCursor();
    // The upload works on its own copy of the tree, so later edits to the preset do not reach it.
    API_Adaptor::uploadPresetInBackground (processor->metaTree.createCopy(),
                                           processor->getSaveFileForCurrentPreset(),
                                           [safe = juce::Component::SafePointer<PresetSavePanel> (this)]
                                           {
                                               // The wait cursor is not tied to this panel, so it
                                               // is taken down even when the panel has been deleted
                                               // meanwhile.
                                               juce::MouseCursor::hideWaitCursor();
                                               if (safe == nullptr)
                                                   return;
                                               safe->uploading = false;
                                               safe->uploadButton.setEnabled (true);
                                               safe->setVisible (false);
                                           });
}

bool PresetSavePanel::save (const juce::String& typed)
{
    if (processor == nullptr)
        return false;
    const auto name = typed.trim();
    // The name is refused rather than silently altered when legalName would change it. Outer
    // spaces are trimmed first, so " Bass " is tried as "Bass".
    if (name.isEmpty() || gl::presets::legalName (name) != name)
    {
        gl::showMessage ("The preset name \"" + typed +
                         "\" cannot be used: give a plain name without "
                         "folders or special characters.");
        return false;
    }

    // saveCurrentPreset takes no name, so the tree must carry it before the call. The null undo
    // manager keeps the change out of any undo history.
    processor->metaTree.setProperty ("name", name, nullptr);
    if (!processor->saveCurrentPreset())
    {
        gl::showMessage ("The preset \"" + name + "\" could not be saved.");
        return false;
    }
    return true;
}
