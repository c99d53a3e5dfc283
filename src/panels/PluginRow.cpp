/*
 * Keeps a layout cell subscribed to one effect slot and chooses its painting by what the slot
 * holds. Listener and reference move together in setSlot, which the constructor and the destructor
 * use too. A change message of the slot ends in refreshUI, the hook for subclasses, while host and
 * instrument are asked from the slot at each call and not cached.
 */
#include "panels/PluginRow.h"

#include "effects_host/EffectHost.h"
#include "ui/BW_buttons.h"
#include "style/Style.h"

namespace
{
constexpr int initialWidth = 20, initialHeight = 150;
constexpr float frameCorner = 4.0f;
} // namespace

PluginRow::PluginRow (juce::String name, PluginReferencer* s) : DynamicControl (name)
{
    setName (name);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setSize (initialWidth, initialHeight);
    baseHueShift = -0.2f;
    saturationFactor = 1.01f;
    setSlot (s);
}

PluginRow::~PluginRow()
{
    // A subclass's enable button may show a parameter of the slot.
    enableButton.reset();
    // Unsubscribes while the reference is still held; the slot may outlive the row and must not
    // keep a pointer to it.
    setSlot (nullptr);
}

// Does not call refreshUI: whoever rebinds the row has to refresh it.
void PluginRow::setSlot (PluginReferencer* newSlot)
{
    if (slot.get() == newSlot)
        return;
    if (slot != nullptr)
        slot->removeChangeListener (this);
    // Drops the reference on the old slot, which may be its last, so the listener has to be
    // removed before this.
    slot = newSlot;
    if (slot != nullptr)
        slot->addChangeListener (this);
}

void PluginRow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshUI();
}

EffectsHost* PluginRow::getEffectsHost()
{
    auto* wrapper = slot != nullptr ? slot->getEffect() : nullptr;
    return wrapper != nullptr ? wrapper->getHost() : nullptr;
}

bool PluginRow::holdsInstrument() const
{
    auto* wrapper = slot != nullptr ? slot->getEffect() : nullptr;
    // A wrapper can exist without a loaded plug-in, so that is checked before the description is
    // read.
    return wrapper != nullptr && wrapper->getPlugin() != nullptr && wrapper->getDescription().isInstrument;
}

juce::String PluginRow::getTooltip()
{
    return "Plugin Row";
}

void PluginRow::resized()
{
    DynamicControl::resized();
}

void PluginRow::paint (juce::Graphics& g)
{
    if (!holdsInstrument())
    {
        DynamicControl::paint (g);
        return;
    }

    refreshColors();
    const auto w = (float)getWidth(), h = (float)getHeight();
    // The hue turn grows with the width: 280 pixels give 280 / 14000 = 0.02 of the colour circle.
    const float shift = w / 14000.0f;
    const auto surface = findColour (StyleSheet::surfaceColourId);
    const auto accent = findColour (StyleSheet::accentColourId);
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);
    g.setGradientFill (juce::ColourGradient (surface, 0.0f, 0.0f,
                                             surface.withMultipliedBrightness (0.75f).withRotatedHue (shift),
                                             w, 0.0f, false));
    g.fillRoundedRectangle (area, frameCorner);
    g.setGradientFill (
        juce::ColourGradient (accent, 0.0f, 0.0f, accent.withRotatedHue (shift), w, 0.0f, false));
    g.drawRoundedRectangle (area, frameCorner, 1.0f);
}
