#pragma once

#include "effect_views/EffectPanel.h"
#include "modulation_ui/AutomationControl.h"
#include "panels/PluginRow.h"
#include "presets/PresetsComboBox.h"
#include "ui/LevelMeters.h"

#include <memory>

/** The row of one effect slot: the slot's effect panel, "automation" (the automation panel
    linked to the effect, in a window), "save" (the preset save panel, on an overlay), the
    effect's preset box and output meter, and the cell's enable button on the slot's Enabled.
    The preset box, "save", "automation" and the meter exist for internal effects only. The
    overlays close when the slot's effect changes and when the row goes. Every row is listed
    in activeEffectRows while it lives. Message thread only. */
class EffectRowUI : public PluginRow, public juce::Button::Listener
{
public:
    static constexpr int defaultWidth = 320, defaultHeight = 112;

    /** The row of slot (may be null); index is the slot's place in its chain, which
        setEffectsHost uses. */
    explicit EffectRowUI (PluginReferencer* slot, int index = 0);
    ~EffectRowUI() override;

    /** A row on the same slot. */
    DynamicControl* clone() override;
    /** Rebinds the row to slot index of host (no slot when host lacks it or is null). */
    void setEffectsHost (EffectsHost* host) override;
    /** Follows the slot's effect: rebuilds the effect's controls when it changed. */
    void refreshUI() override;

    void buttonClicked (juce::Button* button) override;
    void resized() override;
    juce::String getTooltip() override;

    /** The automation window and the save overlay open now, or null. */
    juce::Component* getAutomationWindow() const noexcept { return automationWindow.getComponent(); }
    juce::Component* getSaveScreen() const noexcept { return saveScreen.getComponent(); }
    PluginReferencer* getSlot() const noexcept { return slot.get(); }

    EffectPanel panel;
    juce::TextButton automationButton{"automation", "Automate a parameter of this effect"};
    juce::TextButton saveButton{"save", "Save the effect's settings as a preset"};
    std::unique_ptr<PresetsComboBox> presets;
    std::unique_ptr<AudioLevelIndicator> meter;
    AutomationControl automationPanel;

private:
    /** Closes the automation window and the save overlay. */
    void closeOverlays();
    InternalPlugin* internalEffect() const;

    const int index;
    /** The plug-in the effect's controls were built for (compared only). */
    const juce::AudioPluginInstance* shownPlugin = nullptr;
    juce::Component::SafePointer<juce::Component> automationWindow, saveScreen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRowUI)
};

/** The effect rows alive now, oldest first (owns nothing). Message thread. */
extern juce::Array<EffectRowUI*> activeEffectRows;
