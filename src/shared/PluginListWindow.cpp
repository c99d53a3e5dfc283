/*
 * Shows JUCE's plug-in list in a self-deleting window and wraps its options menu so that the
 * internal effects return after each command. The window holds the shared data whose format
 * manager and list the component refers to, so the component must go first. Open windows register
 * themselves in a file-wide array.
 */
#include "shared/PluginListWindow.h"

#include "style/Style.h"

namespace
{
constexpr int titleBarPixels = 20;
constexpr int windowMargin = 20;

juce::Array<PluginListWindow*> openListWindows;

/** Wraps the action of every item of menu and its submenus so that then runs after it. */
void runAfterEachAction (juce::PopupMenu& menu, const std::function<void()>& then)
{
    // True makes the iterator enter submenus as well. Items without an action are left as they
    // are.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        if (item.action != nullptr)
            item.action = [action = item.action, then]
            {
                action();
                then();
            };
    }
}
} // namespace

CustomPluginListComponent::CustomPluginListComponent (juce::AudioPluginFormatManager& formats,
                                                      juce::KnownPluginList& pluginList,
                                                      const juce::File& crashedPluginsFile)
    : juce::PluginListComponent (formats, pluginList, crashedPluginsFile, nullptr, true),
      knownList (pluginList)
{
    // Replaces the click handler set by the base class, which would show the menu without the
    // wrapped actions.
    getOptionsButton().onClick = [this]
    {
        createOptionsMenuKeepingInternal().showMenuAsync (
            juce::PopupMenu::Options().withDeletionCheck (*this).withTargetComponent (getOptionsButton()));
    };
}

CustomPluginListComponent::~CustomPluginListComponent() = default;

void CustomPluginListComponent::resized()
{
    juce::PluginListComponent::resized();
}

juce::PopupMenu CustomPluginListComponent::createOptionsMenuKeepingInternal()
{
    auto menu = createOptionsMenu();
    // Repeating this adds no doubles: addType overwrites an entry with the same identifiers.
    runAfterEachAction (menu, [this] { AddNativePlugs (&knownList); });
    return menu;
}

//==============================================================================
PluginListWindow::PluginListWindow()
    : juce::DocumentWindow (
          "Available Plugins",
          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    auto* list = new CustomPluginListComponent (sharedData->formatManager, sharedData->knownPluginList,
                                                getCrashedPluginsFile());
    list->resized();
    setContentOwned (list, true);
    setVisible (true);
    setAlwaysOnTop (true);
    // setContentOwned has already fitted the window to the list, so the margin is added to that
    // fitted size.
    centreWithSize (getWidth() + windowMargin, getHeight() + windowMargin);
    setTitleBarHeight (titleBarPixels);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, true);
    setColour (juce::ResizableWindow::backgroundColourId, findColour (StyleSheet::baseColourId));
    setColour (juce::DocumentWindow::textColourId, findColour (StyleSheet::highlightColourId));
    openListWindows.add (this);
}

PluginListWindow::~PluginListWindow()
{
    openListWindows.removeFirstMatchingValue (this);
    // Deletes the list component while sharedData is still held. Left to the base destructor, it
    // would go after that member, when the known-plug-in list it refers to may already be
    // destroyed.
    clearContentComponent();
}

void PluginListWindow::closeButtonPressed()
{
    delete this;
}

juce::File PluginListWindow::getCrashedPluginsFile()
{
    return settingsDir.getChildFile ("RecentlyCrashedPluginsList");
}

juce::Array<PluginListWindow*> PluginListWindow::getOpenWindows()
{
    // Returns a copy, so a caller can close windows while looping over it.
    return openListWindows;
}
