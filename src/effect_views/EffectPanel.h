#pragma once

#include "effects_host/EffectHost.h"
#include "effect_views/EffectSelector.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"
#include "ui/CachedLayer.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** The quick controls of one effect slot: the selector, the slot's enable button and "Mix"
    knob, and "view", which opens the loaded plug-in's window (disabled while the slot is
    empty). The widgets are bound to the slot's own parameters, so they stay valid while the
    slot's plug-in changes.

    A panel on a host stands for slot index of that host's chain, which it may not have yet:
    choosing an effect then appends empty slots up to index. It refers weakly to the host and
    follows its change messages; once the host is deleted the panel goes blank and ignores
    presses. A panel on a given slot is refreshed by its owner. Message thread only. */
class EffectPanel : public ColorShiftingComponent,
                    public juce::Button::Listener,
                    public juce::ChangeListener,
                    private juce::Timer
{
public:
    /** How often a panel on a host checks that the host still exists. */
    static constexpr int hostCheckMs = 250;

    /** The panel of slot index of host (may be null). */
    EffectPanel (EffectsHost* host, int index);
    /** The panel of slot (may be null). */
    explicit EffectPanel (PluginReferencer* slot);
    ~EffectPanel() override;

    /** Shows slot (may be null) instead; for a panel on a given slot. */
    void setSlot (PluginReferencer* slot);
    /** Binds the widgets to the current slot and shows its effect. */
    void refresh();
    /** Loads description into the panel's slot, appending empty slots up to it on a host. A
        failed load leaves the chain as it was and says why; false then. */
    bool chooseEffect (const juce::PluginDescription& description);

    /** The slot shown, or null (beyond the host's chain, no host, or the host is gone). */
    PluginReferencer* getSlot() const noexcept { return slot.get(); }
    int getIndex() const noexcept { return index; }

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

    EffectSelector selector;
    juce::TextButton viewButton{"view", "Show the effect's window"};
    std::unique_ptr<BW_Button> enableButton;
    std::unique_ptr<BW_Slider> mixKnob;

private:
    EffectPanel (EffectsHost* host, int index, PluginReferencer* slot, bool followsHost);
    void timerCallback() override;
    /** The slot the panel stands for now. */
    PluginReferencer::Ptr currentSlot() const;
    /** Binds the enable button and the knob to slot's parameters, or to the spare ones. */
    void bindWidgets (PluginReferencer* slot);
    bool isLive() const noexcept { return !followsHost || host != nullptr; }

    juce::WeakReference<EffectsHost> host;
    const int index;
    const bool followsHost;
    PluginReferencer::Ptr slot;
    /** What the widgets show while there is no slot. */
    std::unique_ptr<MidiParam> spareEnabled, spareMix;
    bool blank = false;
    /** The panel's frame. */
    CachedLayer background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanel)
};
