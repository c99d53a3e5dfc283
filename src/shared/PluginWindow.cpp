/*
 * Keeps one editor window per plug-in instance, with activePluginWindows as the only record of
 * what is open. getWindowFor looks there before it creates a window, and the destructor takes the
 * window out again, whichever way it is closed. The instance must outlive its window, because the
 * destructor still calls it.
 */
#include "shared/PluginWindow.h"

juce::Array<PluginWindow*> activePluginWindows;

namespace
{
constexpr int titleBarPixels = 15;
} // namespace

PluginWindow::PluginWindow (juce::AudioProcessorEditor* editor, juce::AudioPluginInstance* plugin)
    : juce::DocumentWindow (editor->getName(), juce::Colours::black,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      owner (plugin)
{
    setTitleBarHeight (titleBarPixels);
    setContentOwned (editor, true);
    setVisible (true);
    setAlwaysOnTop (true);
    setBroughtToFrontOnMouseClick (true);
    toFront (true);
}

PluginWindow::~PluginWindow()
{
    // Tells the instance to forget its active editor while both still exist. For a generic editor,
    // which the instance never recorded as active, this changes nothing.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
        owner->editorBeingDeleted (editor);
    activePluginWindows.removeFirstMatchingValue (this);
    clearContentComponent();
}

void PluginWindow::closeButtonPressed()
{
    delete this;
}

void PluginWindow::getWindowFor (juce::AudioPluginInstance* plugin, bool)
{
    if (plugin == nullptr)
        return;
    for (int i = activePluginWindows.size(); --i >= 0;)
    {
        if (activePluginWindows.getUnchecked (i)->owner == plugin)
        {
            activePluginWindows.getUnchecked (i)->toFront (true);
            return;
        }
    }

    juce::AudioProcessorEditor* editor = nullptr;
    if (plugin->hasEditor())
        editor = plugin->createEditorIfNeeded();
    // Also reached when hasEditor is true but creating the editor gave null.
    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (*plugin);
    editor->setName (plugin->getName());

    activePluginWindows.add (new PluginWindow (editor, plugin));
}

void PluginWindow::closeWindowsFor (const juce::AudioPluginInstance* plugin)
{
    // Each delete shrinks the array through the destructor, so the loop runs backwards; the size
    // check covers a delete that removes more than one window.
    for (int i = activePluginWindows.size(); --i >= 0;)
        if (i < activePluginWindows.size() && activePluginWindows.getUnchecked (i)->owner == plugin)
            delete activePluginWindows.getUnchecked (i);
}

void PluginWindow::closeAllWindows()
{
    // Ends because each destructor removes its own entry.
    while (!activePluginWindows.isEmpty())
        delete activePluginWindows.getLast();
}
