#include "panels/PanelFactories.h"

#include "modulation/ui/ADSR_UI.h"
#include "modulation/ui/AutomationControl.h"
#include "panels/AnalysisControl.h"
#include "panels/CueControl.h"
#include "panels/SamplePlayerUI.h"
#include "panels/TempoControl.h"
#include "panels/tt_Cues.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "turntable/TurntableEffectsHost.h"

namespace
{
/** Positions of the player's panels in its host's list. */
enum PlayerPanel
{
    transportPanel = SamplePlayerEffectsHost::transportPanel,
    tempoAndKeyPanel = 2,
    playerCuesPanel = 3,
    automationPanel = 7,
    envelopePanel = 8,
    analysisPanel = 9,
    metaPanel = 10
};

/** Positions of the deck's panels in its host's list. */
constexpr int deckCuesPanel = 3;

constexpr int envelopeWidth = 150, envelopeHeight = 200;

juce::Component* buildPlayerPanel (SamplePlayerEffectsHost& host, int index)
{
    switch (index)
    {
    case transportPanel:
        return new SamplePlayerUI (&host.player);
    case tempoAndKeyPanel:
        return new SyncControl (&host.player);
    case playerCuesPanel:
        return new CueControl (&host.player);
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
    case analysisPanel:
        return new AnalysisControlRowUI (host.player);
    case metaPanel:
        return new MetaRowUI (&host.player);
    default:
        return nullptr;
    }
}
juce::Component* buildDeckPanel (TurntableEffectsHost& host, int index)
{
    return index == deckCuesPanel ? new tt_Cues (&host.deck) : nullptr;
}
} // namespace

void gl::panels::install()
{
    SamplePlayerEffectsHost::ControlFactory::install (buildPlayerPanel);
    TurntableEffectsHost::ControlFactory::install (buildDeckPanel);
}
