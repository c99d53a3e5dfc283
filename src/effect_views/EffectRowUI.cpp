/*
 * Builds the row around one effect slot and keeps its controls in step with the plug-in loaded
 * there. refreshUI compares the slot's plug-in with the one last shown and, on a change, closes
 * the overlays and rebuilds the preset box and meter before refreshing the embedded panel.
 * setEffectsHost moves the row to a slot of another chain and then goes through the same refresh.
 * Button presses open the automation window or the save overlay, which the row tracks through safe
 * pointers because they can close on their own.
 */
#include "effect_views/EffectRowUI.h"

#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "frame/TempWindow.h"
#include "effects_host/EffectHost.h"
#include "presets/PresetSavePanel.h"

juce::Array<EffectRowUI*> activeEffectRows;

namespace
{
constexpr int top = 20, margin = 4, rowHeight = 20, panelWidth = 110, meterWidth = 22;
constexpr int automationWidth = 84;
} // namespace

EffectRowUI::EffectRowUI (PluginReferencer* s, int i) : PluginRow ("Effect", s), panel (s), index (i)
{
    addAndMakeVisible (panel);
    for (auto* b : {&automationButton, &saveButton})
    {
        addAndMakeVisible (*b);
        b->addListener (this);
        b->setWantsKeyboardFocus (false);
    }
    if (slot != nullptr)
        addEnableButton (&slot->getEnabledParam());
    activeEffectRows.add (this);
    setSize (defaultWidth, defaultHeight);
    refreshUI();
}

EffectRowUI::~EffectRowUI()
{
    activeEffectRows.removeFirstMatchingValue (this);
    // The windows go first, since the automation window shows automationPanel, a member of this
    // row. The panel is then unlinked from the effect before the remaining controls are released.
    closeOverlays();
    automationPanel.linkToAP (nullptr);
    presets.reset();
    meter.reset();
    for (auto* b : {&automationButton, &saveButton})
        b->removeListener (this);
}

DynamicControl* EffectRowUI::clone()
{
    return new EffectRowUI (slot.get(), index);
}

void EffectRowUI::setEffectsHost (EffectsHost* host)
{
    const PluginReferencer::Ptr previous = slot; // alive until the enable button has let go of it
    PluginReferencer::Ptr next = host != nullptr ? host->getSlot (index) : nullptr;
    // The row and its embedded panel each hold the slot, so both must be switched. next keeps the
    // new slot alive until they have taken it.
    setSlot (next.get());
    panel.setSlot (next.get());
    if (next != nullptr)
        addEnableButton (&next->getEnabledParam());
    else
        enableButton.reset();
    refreshUI();
}

InternalPlugin* EffectRowUI::internalEffect() const
{
    // The result is null for an empty slot and for an effect without an internal plug-in, so
    // callers need just one test.
    auto* wrapper = slot != nullptr ? slot->getEffect() : nullptr;
    return wrapper != nullptr ? wrapper->getInternalPlugin() : nullptr;
}

void EffectRowUI::closeOverlays()
{
    // A safe pointer is null once its component has been deleted elsewhere, and deleting null does
    // nothing, so this can be called repeatedly.
    delete automationWindow.getComponent();
    delete saveScreen.getComponent();
}

void EffectRowUI::refreshUI()
{
    auto* plugin = slot != nullptr ? slot->getPlugin() : nullptr;
    // Only the address is compared, so an unchanged effect keeps its preset box, meter and open
    // overlays. On a change the overlays close before anything else, as they were opened for the
    // previous effect.
    if (plugin != shownPlugin)
    {
        closeOverlays();
        presets.reset();
        meter.reset();
        shownPlugin = plugin;
        auto* internal = internalEffect();
        automationPanel.linkToAP (internal);
        if (internal != nullptr)
        {
            presets = std::make_unique<PresetsComboBox> (internal);
            addAndMakeVisible (*presets);
            meter = std::make_unique<AudioLevelIndicator> (&internal->audioNode, internal->getName(), true);
            meter->setWantsKeyboardFocus (false);
            // The row shows the meter alone, so the indicator's own slider and label are hidden
            // where it has them.
            if (meter->slider != nullptr)
                meter->slider->setVisible (false);
            if (meter->label != nullptr)
                meter->label->setVisible (false);
            addAndMakeVisible (*meter);
        }
        saveButton.setVisible (internal != nullptr);
        automationButton.setEnabled (internal != nullptr);
    }
    panel.refresh();
    resized();
    repaint();
}

void EffectRowUI::buttonClicked (juce::Button* button)
{
    auto* internal = internalEffect();
    if (internal == nullptr)
        return;
    if (button == &automationButton)
    {
        // There is a single automationPanel, so the old window must release it before a new one
        // shows it. Pressing again therefore replaces the window.
        delete automationWindow.getComponent();
        automationWindow = new TempWindow (automationPanel);
    }
    else if (button == &saveButton)
    {
        delete saveScreen.getComponent();
        // A save does not tell the processor's listeners: the box reads the list again once
        // the overlay closes, if the effect it was opened for is still the slot's.
        juce::Component::SafePointer<EffectRowUI> self (this);
        // The callback may run after the row or the effect has gone. self covers the row, and
        // internal is only compared as an address, never followed.
        const auto refreshPresets = [self, internal] (juce::Component*)
        {
            if (self != nullptr && self->presets != nullptr && self->internalEffect() == internal)
                self->presets->refreshFromProcessor();
        };
        saveScreen =
            new Screen (new SettingsWindow ("Save Preset", new PresetSavePanel (internal)), refreshPresets);
    }
}

void EffectRowUI::resized()
{
    PluginRow::resized();
    const int w = getWidth(), h = getHeight();
    panel.setBounds (margin, top, juce::jmin (panelWidth, w - 2 * margin), h - top - margin);
    // At 320 × 112 the panel spans 4 to 114, the automation button 118 to 202, save 206 to 290 and
    // the meter 294 to 316. The preset box lies under the two buttons, from 118 to 290.
    const int x = panel.getRight() + margin;
    const int right = w - meterWidth - 2 * margin;
    automationButton.setBounds (x, top, juce::jmin (automationWidth, right - x), rowHeight);
    saveButton.setBounds (automationButton.getRight() + margin, top,
                          juce::jmax (0, right - automationButton.getRight() - margin), rowHeight);
    if (presets != nullptr)
        presets->setBounds (x, top + rowHeight + margin, juce::jmax (0, right - x), rowHeight);
    if (meter != nullptr)
        meter->setBounds (w - meterWidth - margin, top, meterWidth, h - top - margin);
}

juce::String EffectRowUI::getTooltip()
{
    return "Effect\nThe effect of this slot: choose, enable, mix, automate and save it";
}
