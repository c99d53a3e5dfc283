#pragma once

#include "effects_host/EffectHost.h"
#include "effects_host/HostControlFactory.h"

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
    /** Index of "Transport", the panel the player's own editor shows. */
    static constexpr int transportPanel = 1;

    /** Builds the player's panels; installed by the panels' library. */
    using ControlFactory = HostControlFactory<SamplePlayerEffectsHost>;

    explicit SamplePlayerEffectsHost (SamplePlayer& owner);
    ~SamplePlayerEffectsHost() override;

    /** 1101 "Volume", 1102 "Pan", other ids below 1200 "Volume", 1200 to 1999 none, slot ids
        as the base. */
    MidiParam* getControlParameter (int id) override;
    /** "Volume", "Pan", "none" for the other ids 1000 to 1999; others as the base. */
    juce::String getControlParameterName (int id) override;
    /** The nine panel names, in order. */
    juce::StringArray getListOfControls() override;
    /** The installed factory's panel for an index 0 to 10, owned by the caller; none for other
        indexes or without a factory. */
    juce::Component* createCustomControl (int index) override;
    /** Makes the player the focused one. */
    void focus() override;
    /** The installed factory's rows, owned by the caller; none without a factory. */
    juce::Array<juce::Component*> buildUIArray() override;

    SamplePlayer& player;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerEffectsHost)
};
