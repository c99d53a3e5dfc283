#pragma once

#include "effects_host/EffectHost.h"
#include "effects_host/HostControlFactory.h"

class Turntable;

/** A deck's effects chain and its face towards the layout cells: the six controls it offers
    and the focus that aims its manager's "focused turntable" and "focused item" at it.
    Message thread, except the chain's audio-thread calls of the base. */
class TurntableEffectsHost : public EffectsHost
{
public:
    /** Number of controls the deck builds by index. */
    static constexpr int numPanels = 6;
    /** Builds the deck's panels; installed by the panels' library. */
    using ControlFactory = HostControlFactory<TurntableEffectsHost>;

    explicit TurntableEffectsHost (Turntable& owner);
    ~TurntableEffectsHost() override;

    /** "Deck Control", "Loop Roll", "Effects Rack", "Cues", "Scratching", "Slicer". */
    juce::StringArray getListOfControls() override;
    /** The installed factory's panel for an index 0 to 5, owned by the caller; none for other
        indexes or without a factory. */
    juce::Component* createCustomControl (int index) override;
    /** Aims the deck's manager's two handles at this host. */
    void focus() override;
    /** The installed factory's rows, owned by the caller; none without a factory. */
    juce::Array<juce::Component*> buildUIArray() override;

    Turntable& deck;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TurntableEffectsHost)
};
