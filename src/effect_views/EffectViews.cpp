/*
 * Registers the functions that create effect views for sample players and decks. Each rack builder
 * wraps the one installed before it, handling a single index and passing the others down, while
 * playerRows assembles the complete rows of a player. The order of installation therefore decides
 * what lies beneath the rack.
 */
#include "effect_views/EffectViews.h"

#include "effect_views/EffectRowUI.h"
#include "effect_views/EffectsRack.h"
#include "panels/AudioNodeUI.h"
#include "panels/ControlsContainer.h"
#include "panels/SamplePlayerUI.h"
#include "panels/SimpleHolder.h"
#include "panels/TT_LinearWaveDisplay.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "turntable/TurntableEffectsHost.h"

namespace
{
/** Positions of the effects rack in the hosts' lists. */
constexpr int playerRackPanel = 6;
constexpr int deckRackPanel = 2;

/** A builder that builds the rack at rackIndex and leaves every other index to below. */
template <typename Host> typename HostControlFactory<Host>::Builder withRack (int rackIndex)
{
    // below is captured when withRack is called, before install replaces the builder. Looking it
    // up inside the lambda would find this same builder and recurse. For a player, index 6 gives
    // the rack and index 5 goes to below, or gives null if there was none.
    return
        [rackIndex, below = HostControlFactory<Host>::installed()] (Host& host, int index) -> juce::Component*
    {
        if (index == rackIndex)
            return new EffectsRack (&host);
        return below ? below (host, index) : nullptr;
    };
}

juce::Array<juce::Component*> playerRows (SamplePlayerEffectsHost& host)
{
    juce::Array<juce::Component*> rows;
    rows.add (new SimpleHolder (new AudioNodeUI (&host.player.audioNode, host.displayName)));
    rows.add (new SimpleHolder (new SamplePlayerUI (&host.player)));
    rows.add (new ControlsContainer (&host));
    // Rows are made for the slots present at this moment; slots added later get none from this
    // call.
    for (int i = 0; i < host.getNumSlots(); ++i)
    {
        const PluginReferencer::Ptr slot = host.getSlot (i);
        rows.add (new EffectRowUI (slot.get(), i));
    }
    return rows;
}
} // namespace

void gl::effectviews::install()
{
    SamplePlayerEffectsHost::ControlFactory::install (withRack<SamplePlayerEffectsHost> (playerRackPanel));
    TurntableEffectsHost::ControlFactory::install (withRack<TurntableEffectsHost> (deckRackPanel));
    SamplePlayerEffectsHost::ControlFactory::installArray (playerRows);
    TT_LinearWaveDisplay::setEffectsViewBuilder ([] (EffectsHost* host) -> juce::Component*
                                                 { return new EffectsRack (host); });
}
