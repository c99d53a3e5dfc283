#include "panels/PanelFactories.h"

#include "modulation/ui/ADSR_UI.h"
#include "modulation/ui/AutomationControl.h"
#include "panels/AudioNodeUI.h"
#include "panels/SimpleHolder.h"
#include "panels/SamplePlayerUI.h"
#include "panels/tt_Cues.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"

namespace
{
/** Positions of the player's panels in its host's list. */
enum PlayerPanel
{
    mixingPanel = 0,
    transportPanel = SamplePlayerEffectsHost::transportPanel,
    automationPanel = 7,
    envelopePanel = 8
};

/** Positions of the deck's panels in its host's list. */
constexpr int deckCuesPanel = 3;

constexpr int envelopeWidth = 150, envelopeHeight = 200;

juce::Component* buildPlayerPanel (SamplePlayerEffectsHost& host, int index)
{
    switch (index)
    {
    case mixingPanel:
        return new AudioNodeUI (&host.player.audioNode, host.displayName);
    case transportPanel:
        return new SamplePlayerUI (&host.player);
    case automationPanel:
    {
        auto* panel = new AutomationControl();
        panel->linkToAP (&host.player);
        return panel;
    }
    case envelopePanel:
    {
        auto* panel = new ADSR_ControlUI (&host.player.envelope);
        panel->setSize (envelopeWidth, envelopeHeight);
        return panel;
    }
    default:
        return nullptr;
    }
}
juce::Component* buildDeckPanel (TurntableEffectsHost& host, int index)
{
    return index == deckCuesPanel ? new tt_Cues (&host.deck) : nullptr;
}

/** The deck's rows: its mixing row over the deck's strip. */
juce::Array<juce::Component*> buildDeckRows (TurntableEffectsHost& host)
{
    return {new SimpleHolder (new AudioNodeUI (&host.deck.deckNode, host.displayName))};
}
} // namespace

void gl::panels::install()
{
    SamplePlayerEffectsHost::ControlFactory::install (buildPlayerPanel);
    TurntableEffectsHost::ControlFactory::install (buildDeckPanel);
    TurntableEffectsHost::ControlFactory::installArray (buildDeckRows);
}
