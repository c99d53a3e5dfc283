/*
 * Keeps the owned parameter list and answers index lookups from it in two ways: the read-only
 * getters return null outside the list, while getMidiParam grows it with placeholders. Linking
 * relies on that growth to mirror a longer array, and the MIDI-map calls walk the same list in
 * order.
 */
#include "core/ObjectWithParamArray.h"

ObjectWithParamArray::~ObjectWithParamArray()
{
    // OwnedArray deletes from the last entry to the first.
    params.clear (true);
    paramGroups.clear();
}

int ObjectWithParamArray::getNumParams()
{
    return params.size();
}

MidiParam* ObjectWithParamArray::getControlParameter (int i)
{
    return juce::isPositiveAndBelow (i, params.size()) ? params.getUnchecked (i) : nullptr;
}

juce::String ObjectWithParamArray::getControlParameterName (int)
{
    return "gah";
}

ParameterValueObject* ObjectWithParamArray::getParamAsValue (int i)
{
    auto* p = juce::isPositiveAndBelow (i, params.size()) ? params.getUnchecked (i) : nullptr;
    return p != nullptr ? p->getParamObject() : nullptr;
}

void ObjectWithParamArray::addLinkMenuItem (juce::PopupMenu& menu, int index, bool ticked, LinkMenuSection&)
{
    if (auto* p = getMidiParam (index))
        menu.addItem (ParamLinkMenu::firstItemId + index, p->getName (10), true, ticked);
}

//==============================================================================
MidiParam* ObjectWithParamArray::addParam (MidiParam* p)
{
    return params.add (p);
}

void ObjectWithParamArray::addParamGroup (int first, int last, juce::String name)
{
    paramGroups.add ({first, last, std::move (name)});
}

juce::String ObjectWithParamArray::getParameterGroup (int i) const
{
    // Searching from the end lets a later group cover part of an earlier one: after groups 0 to 9
    // and then 4 to 6, index 5 gets the second name.
    for (int g = paramGroups.size(); --g >= 0;)
    {
        const auto& group = paramGroups.getReference (g);
        if (group.first <= i && i <= group.last)
            return group.name;
    }
    return {};
}

MidiParam* ObjectWithParamArray::getMidiParam (int i)
{
    if (i < 0)
        return nullptr;
    while (i >= params.size())
    {
        const int n = params.size();
        params.add (
            new MidiParam ("Parameter" + juce::String (n), juce::NormalisableRange<float> (0.0f, 1.0f)));
    }
    return params.getUnchecked (i);
}

void ObjectWithParamArray::linkToOtherParamArray (ObjectWithParamArray* other)
{
    if (other == nullptr)
    {
        for (auto* p : params)
            p->linkToParam (nullptr, true);
        return;
    }

    // An empty source leaves the existing links as they are; only null unlinks.
    if (other->getNumParams() < 1)
        return;

    int j = 0;
    for (int i = 0; i < other->getNumParams(); ++i)
    {
        // Growth follows i, not j, so skipped entries still count towards the length.
        if (params.size() == i)
            getMidiParam (i);

        auto* source = other->getMidiParam (i);
        if (source == nullptr || source->getName (100) == "Enabled")
            continue;

        // j advances only on a link, which closes the gaps: with four sources and "Enabled"
        // second, entries 0, 1 and 2 link to sources 0, 2 and 3, and entry 3 keeps the link it
        // had.
        getMidiParam (j)->linkToParam (source, true);
        ++j;
    }
}

void ObjectWithParamArray::loadMidiMap (juce::ValueTree settings)
{
    for (int i = 0; i < params.size(); ++i)
    {
        // This is false on a thread that is not a juce::Thread, so the message thread runs to the
        // end. A stopped worker leaves the remaining parameters unloaded.
        if (juce::Thread::currentThreadShouldExit())
            return;
        params.getUnchecked (i)->loadSettings (settings);
    }
}

void ObjectWithParamArray::saveMidiMap (juce::ValueTree settings)
{
    for (int i = 0; i < params.size(); ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;
        params.getUnchecked (i)->saveSettings (settings);
    }
}
