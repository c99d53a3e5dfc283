#pragma once

#include "effects_host/EffectHost.h"

class Turntable;

/** A deck's effects chain and its face towards the layout cells: the six controls it offers
    and the focus that aims its manager's "focused turntable" and "focused item" at it.
    Message thread, except the chain's audio-thread calls of the base. */
class TurntableEffectsHost : public EffectsHost
{
public:
    explicit TurntableEffectsHost (Turntable& owner);
    ~TurntableEffectsHost() override;

    /** "Deck Control", "Loop Roll", "Effects Rack", "Cues", "Scratching", "Slicer". */
    juce::StringArray getListOfControls() override;
    /** The panels are built by the views; none here. */
    juce::Component* createCustomControl (int) override { return nullptr; }
    /** Aims the deck's manager's two handles at this host. */
    void focus() override;

    Turntable& deck;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TurntableEffectsHost)
};
