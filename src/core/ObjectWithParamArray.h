#pragma once

#include "core/ParameterReferencer.h"

/** Menu item ids of the parameter-link menu. */
namespace ParamLinkMenu
{
/** Item of parameter i: firstItemId + i. */
inline constexpr int firstItemId = 40000;
/** Items offered at most (the ids above belong to the quantisation menus). */
inline constexpr int maxItems = 10000;
} // namespace ParamLinkMenu

/** Owner of an ordered list of MidiParam objects. Other code reaches the parameters by
    their index (declaration order), records named groups of indices, mirrors another
    array by linking parameter by parameter, and loads and saves the MIDI maps of all.

    The list only grows; the parameters are deleted with the owner, last first. Building,
    linking and groups run on the message thread; the MIDI-map operations also on the
    load/save worker, which can stop them between parameters. */
class ObjectWithParamArray
{
public:
    /** Running state of the link menu while its items are added. */
    struct LinkMenuSection
    {
        int counter = 0;
        juce::String lastGroup;
    };

    ObjectWithParamArray() = default;
    virtual ~ObjectWithParamArray();

    virtual int getNumParams();
    /** Parameter i, or null outside the list. */
    virtual MidiParam* getControlParameter (int i);
    /** Name of a control offered to layout cells; "gah" here. */
    virtual juce::String getControlParameterName (int i);
    /** The shared value of parameter i; null outside the list. */
    virtual ParameterValueObject* getParamAsValue (int i);

    /** Adds the link-menu item of parameter index (id firstItemId + index): a plain item
        named after the parameter here; processors add group headers and coloured items. */
    virtual void addLinkMenuItem (juce::PopupMenu& menu, int index, bool ticked, LinkMenuSection& section);

    //==============================================================================
    /** Appends p (owned) and returns it. */
    MidiParam* addParam (MidiParam* p);

    /** Appends a group entry; groups may overlap. */
    void addParamGroup (int first, int last, juce::String name);
    /** Name of the last-added group holding i; empty when none. */
    juce::String getParameterGroup (int i) const;

    /** Parameter i, appending placeholders "Parameter" + n (0..1) until the list is long
        enough; null for a negative i. */
    MidiParam* getMidiParam (int i);

    /** Links this list's parameters in order to other's parameters that are not named
        "Enabled", growing this list to at least other's count; null unlinks every
        parameter. */
    void linkToOtherParamArray (ObjectWithParamArray* other);

    /** Calls fn with each parameter, as MidiParam&, in list order. */
    template <typename Fn> void forEachParam (Fn&& fn)
    {
        for (auto* p : params)
            fn (*p);
    }

    /** loadSettings / saveSettings of every parameter, in list order. */
    void loadMidiMap (juce::ValueTree settings);
    void saveMidiMap (juce::ValueTree settings);

protected:
    struct ParamGroup
    {
        int first = 0;
        int last = 0;
        juce::String name;
    };

    juce::Array<ParamGroup> paramGroups;
    juce::OwnedArray<MidiParam> params;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectWithParamArray)
};
