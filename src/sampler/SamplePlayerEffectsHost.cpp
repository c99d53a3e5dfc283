/*
 * Lets the layout cells treat a sample player as an effects chain: the constructor links the
 * player's parameters, control ids resolve to the player's audio node or fall through to the base,
 * and the installed factory builds the panels.
 */
#include "sampler/SamplePlayerEffectsHost.h"

#include "sampler/SamplePlayer.h"

SamplePlayerEffectsHost::SamplePlayerEffectsHost (SamplePlayer& owner) : EffectsHost (false), player (owner)
{
    for (int i = 0; i < SamplePlayer::numParameters; ++i)
    {
        auto& source = player.parameter (i);
        // A parameter with an empty id still gets an entry; leaving it out would shift the host
        // index of those after it.
        addParam (new MidiParam (source.id.isEmpty() ? juce::String ("invalid") : source.id, source));
    }
}

SamplePlayerEffectsHost::~SamplePlayerEffectsHost() = default;

MidiParam* SamplePlayerEffectsHost::getControlParameter (int id)
{
    // Pan is tested first because 1102 also lies below 1200: after the next test it would return
    // the volume, as 1150 does.
    if (id == panControlId)
        return player.audioNode.pan.get();
    if (id < firstUnusedControlId)
        return player.audioNode.volume.get();
    if (id < firstSlotControlId)
        return nullptr;
    return EffectsHost::getControlParameter (id);
}

juce::String SamplePlayerEffectsHost::getControlParameterName (int id)
{
    if (id == volumeControlId)
        return "Volume";
    if (id == panControlId)
        return "Pan";
    if (id >= firstPlayerControlId && id < firstSlotControlId)
        return "none";
    return EffectsHost::getControlParameterName (id);
}

juce::StringArray SamplePlayerEffectsHost::getListOfControls()
{
    return {"Mixing",    "Transport",    "Tempo & Key", "Cues",    "Loop Roll",
            "Turntable", "Effects Rack", "Automation",  "Envelope"};
}

juce::Array<juce::Component*> SamplePlayerEffectsHost::buildUIArray()
{
    return ControlFactory::createArray (*this);
}

juce::Component* SamplePlayerEffectsHost::createCustomControl (int index)
{
    return index >= 0 && index < numPanels ? ControlFactory::create (*this, index) : nullptr;
}

void SamplePlayerEffectsHost::focus()
{
    player.focus();
}
