#pragma once

#include "core/ObjectWithParamArray.h"

/** The parameters a panel binds its widgets to by index in their owner's list. Where the
    owner is missing or lists fewer parameters than an index, the panel's widget gets a
    placeholder of its own ("button", 0 to 1) that nothing else reads, so every widget has a
    parameter. Message thread. */
class PanelParameters
{
public:
    /** The parameters of owner (not owned; may be null). */
    explicit PanelParameters (ObjectWithParamArray* owner);
    ~PanelParameters();

    /** The owner's parameter index, or a placeholder kept for the panel's lifetime. */
    MidiParam& operator[] (int index);

private:
    ObjectWithParamArray* const owner;
    juce::OwnedArray<MidiParam> placeholders;

    JUCE_DECLARE_NON_COPYABLE (PanelParameters)
};
