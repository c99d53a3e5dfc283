/*
 * Turns a press into a choice of effect: mouseDown builds a menu from the shared effects list and
 * shows it asynchronously, and menuFinished maps the answer back to a description for onChosen.
 * The button does not change its own text on a choice; its owner does that through showEffectName.
 */
#include "effect_views/EffectSelector.h"

#include "shared/PluginCommands.h"

namespace
{
constexpr const char* pluginListText = "Available Plugins";
} // namespace

EffectSelector::EffectSelector() : juce::TextButton (emptyText, "Choose the effect of this slot")
{
    setName ("selector");
    setWantsKeyboardFocus (false);
}

EffectSelector::~EffectSelector() = default;

void EffectSelector::showEffectName (const juce::String& effectName)
{
    setButtonText (effectName.isNotEmpty() ? effectName : juce::String (emptyText));
}

juce::PopupMenu EffectSelector::buildMenu (const juce::Array<juce::PluginDescription>& list)
{
    juce::PopupMenu menu;
    juce::KnownPluginList::addToMenu (menu, list, juce::KnownPluginList::sortByCategory);
    menu.addSeparator();
    menu.addCommandItem (&sharedData->commandManager, gl::pluginCommands::managePlugins, pluginListText);
    return menu;
}

void EffectSelector::menuFinished (juce::Component::SafePointer<EffectSelector> selector,
                                   const juce::Array<juce::PluginDescription>& list, int result)
{
    // A result of 0 means the menu was dismissed.
    if (selector == nullptr || result == 0)
        return;
    // The index fits only the list the menu was built from. The command entry yields no valid
    // index, so the range test drops it.
    const int index = juce::KnownPluginList::getIndexChosenByMenu (list, result);
    if (juce::isPositiveAndBelow (index, list.size()) && selector->onChosen)
        selector->onChosen (list.getReference (index));
}

void EffectSelector::mouseDown (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    auto list = sharedData->getEffectsList();
    auto menu = buildMenu (list);
    juce::Component::SafePointer<EffectSelector> self (this);
    // The lambda holds its own copy of the list, so the answer still matches if the shared list
    // changes while the menu is open. The safe pointer covers a selector deleted meanwhile.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [self, list] (int result) { menuFinished (self, list, result); });
}
