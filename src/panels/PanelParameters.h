#pragma once

#include "core/ObjectWithParamArray.h"

/** The parameters a panel binds by index in its owner's declared order. An index the owner
    does not have (or a missing owner) gives the widget a placeholder of the panel's own, a
    0 to 1 parameter named "button" that nothing else reads, so the widget still builds and
    acts on nothing. Declare it before the widgets, so it outlives them. Message thread. */
class PanelParameters
{
public:
    explicit PanelParameters (ObjectWithParamArray* ownerToBind) : owner (ownerToBind) {}

    /** The owner's parameter index, or null when it has none. */
    MidiParam* find (int index) const
    {
        return owner != nullptr ? owner->getControlParameter (index) : nullptr;
    }
    /** The owner's parameter index, or a new placeholder. */
    MidiParam& bind (int index);

    /** Sets the default of p (the normalised default of the set the default is read from) to
        the position of plainValue in that set's current range. */
    static void setDefaultToValue (MidiParam& p, float plainValue);

private:
    ObjectWithParamArray* const owner;
    juce::OwnedArray<MidiParam> placeholders;

    JUCE_DECLARE_NON_COPYABLE (PanelParameters)
};
