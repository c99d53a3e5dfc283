/*
 * Leaves panel building to the installed factory and, on focus, points the manager's shared
 * handles at this host.
 */
#include "turntable/TurntableEffectsHost.h"

#include "turntable/Turntable.h"
#include "turntable/TurntableManager.h"

TurntableEffectsHost::TurntableEffectsHost (Turntable& owner) : deck (owner) {}

TurntableEffectsHost::~TurntableEffectsHost() = default;

juce::StringArray TurntableEffectsHost::getListOfControls()
{
    return {"Deck Control", "Loop Roll", "Effects Rack", "Cues", "Scratching", "Slicer"};
}

juce::Array<juce::Component*> TurntableEffectsHost::buildUIArray()
{
    return ControlFactory::createArray (*this);
}

juce::Component* TurntableEffectsHost::createCustomControl (int index)
{
    // Indexes such as -1 or 6 stop here and never reach the factory.
    return index >= 0 && index < numPanels ? ControlFactory::create (*this, index) : nullptr;
}

void TurntableEffectsHost::focus()
{
    // Read at each call, so a deck without a manager ignores focus.
    if (auto* m = deck.manager)
    {
        m->focusedTurntable->setEffectsHost (this);
        m->focusedItem->setEffectsHost (this);
    }
}
