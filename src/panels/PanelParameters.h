#pragma once

#include "core/ObjectWithParamArray.h"

#include <map>
#include <memory>

/** The parameters a panel binds its widgets to by index in their owner's list. Where the
    owner is missing or lists fewer parameters than an index, the panel gets a placeholder
    for that index ("button", 0 to 1) that nothing else reads, so every widget has a
    parameter. Message thread. */
class PanelParameters
{
public:
    /** The parameters of owner (not owned; may be null). */
    explicit PanelParameters (ObjectWithParamArray* owner);
    ~PanelParameters();

    /** The owner's parameter index, or the placeholder of index, kept for the panel's
        lifetime (the same one at every call). */
    MidiParam& operator[] (int index);
    /** The owner's parameter index, or null when it has none. */
    MidiParam* find (int index) const;

    /** Sets the default of p (the normalised default of the set the default is read from) to
        the position of plainValue in that set's current range, so that a double click returns
        to that value. */
    static void setDefaultToValue (MidiParam& p, float plainValue);

private:
    ObjectWithParamArray* const owner;
    std::map<int, std::unique_ptr<MidiParam>> placeholders;

    JUCE_DECLARE_NON_COPYABLE (PanelParameters)
};
