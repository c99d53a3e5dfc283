#pragma once

#include "effects_host/EffectHost.h"

class SamplePlayer;

/** A sample player's effects chain and its face towards the layout cells: its parameter array
    is exactly one linked copy of each of the player's 34 parameters (host index i is player
    index i), it answers the player's control ids and names the nine panels it offers. The
    chain has no master mix and runs fully wet.

    Message thread, except the chain's audio-thread calls of the base. */
class SamplePlayerEffectsHost : public EffectsHost
{
public:
    /** Control ids of the player's mixer parameters and the ranges the host answers. */
    static constexpr int volumeControlId = 1101;
    static constexpr int panControlId = 1102;
    static constexpr int firstPlayerControlId = 1000;
    static constexpr int firstUnusedControlId = 1200;
    static constexpr int numPanels = 11;

    explicit SamplePlayerEffectsHost (SamplePlayer& owner);
    ~SamplePlayerEffectsHost() override;

    /** 1101 "Volume", 1102 "Pan", other ids below 1200 "Volume", 1200 to 1999 none, slot ids
        as the base. */
    MidiParam* getControlParameter (int id) override;
    /** "Volume", "Pan", "none" for the other ids 1000 to 1999; others as the base. */
    juce::String getControlParameterName (int id) override;
    /** The nine panel names, in order. */
    juce::StringArray getListOfControls() override;
    /** The panels are built by the views; none here. */
    juce::Component* createCustomControl (int) override { return nullptr; }
    /** Makes the player the focused one. */
    void focus() override;

    SamplePlayer& player;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerEffectsHost)
};
