#pragma once

#include "panels/DynamicControl.h"

/** The layout cell of one effect slot: the cell frame bound to the slot instead of a whole
    host, the gradient frame without text while the slot holds an instrument, and a refresh
    of the row on every change message of the slot. The row holds a reference on the slot.
    Message thread only. */
class PluginRow : public DynamicControl, public juce::ChangeListener
{
public:
    /** A row named name on slot (may be null), 20 × 150, listening to the slot. */
    PluginRow (juce::String name, PluginReferencer* slot);
    ~PluginRow() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** Rebinds the row to another host's slot; nothing here. */
    virtual void setEffectsHost (EffectsHost*) {}
    /** Brings the row up to date with its slot; nothing here. */
    virtual void refreshUI() {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    /** The host that created the slot's plug-in wrapper; null without a wrapper or once that
        host is deleted. */
    EffectsHost* getEffectsHost() override;

    /** Whether the slot holds a loaded plug-in that describes itself as an instrument. */
    bool holdsInstrument() const;

protected:
    /** Listens to slot instead of the current one (which may be null). */
    void setSlot (PluginReferencer* newSlot);

    PluginReferencer::Ptr slot;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRow)
};
