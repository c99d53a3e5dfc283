#pragma once

#include "core/ParameterValueObject.h"

class SamplePlayer;

/** Turns changes of a player's 34 parameters into actions on the player, whatever made the
    change (interface, learnt MIDI, automation, scenes). It listens to the parameters' shared
    values, so it runs on the writing thread: "Stop", "Stack", "Record" and resyncs act at
    once; work for the message thread ("Clear", play-mode refreshes, enabling) goes through
    the player's carrier. Built and destroyed on the message thread with its player. */
class SamplePlayerMidiAdaptor : public ParameterValueObject::Listener
{
public:
    explicit SamplePlayerMidiAdaptor (SamplePlayer& player);
    ~SamplePlayerMidiAdaptor() override;

    /** Any thread. */
    void PVO_Changed (ParameterValueObject& changed) override;
    /** The reaction to parameter index taking value. Any thread. */
    void parameterValueChanged (int index, float value) noexcept;

private:
    SamplePlayer& player;
    /** The value objects listened to, by parameter index. */
    ParameterValueObject::Ptr objects[34];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerMidiAdaptor)
};
