/*
 * Supplies the functions that build the control panels of a sample player and of a turntable deck.
 * Each effects host's factory receives a function that maps a panel index to a newly created
 * component wired to that host's player or deck, and the deck's factory also receives one that
 * returns a list of rows. Nothing is built until a factory calls these functions, so the
 * installation has to come before the first panel is wanted.
 */
#include "panels/PanelFactories.h"

#include "modulation_ui/ADSR_UI.h"
#include "modulation_ui/AutomationControl.h"
#include "panels/DeckControl.h"
#include "panels/LoopRoller.h"
#include "panels/AudioNodeUI.h"
#include "panels/SimpleHolder.h"
#include "panels/SamplePlayerUI.h"
#include "panels/ttControlRowUI.h"
#include "panels/AnalysisControl.h"
#include "panels/CueControl.h"
#include "panels/TempoControl.h"
#include "panels/tt_Cues.h"
#include "panels/tt_ScratchControl.h"
#include "panels/tt_Slicer.h"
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
    // Taken from the host so that both agree on the transport's place. Two equal values in this
    // list would be duplicate case labels and fail to compile.
    transportPanel = SamplePlayerEffectsHost::transportPanel,
    tempoAndKeyPanel = 2,
    playerCuesPanel = 3,
    playerLoopRollPanel = 4,
    turntablePanel = 5,
    automationPanel = 7,
    envelopePanel = 8,
    analysisPanel = 9,
    metaPanel = 10
};

/** Positions of the deck's panels in its host's list. */
enum DeckPanel
{
    deckControlPanel = 0,
    deckLoopRollPanel = 1,
    deckCuesPanel = 3,
    deckScratchPanel = 4,
    deckSlicerPanel = 5
};

// The envelope panel is the one panel given its size here.
constexpr int envelopeWidth = 150, envelopeHeight = 200;

juce::Component* buildPlayerPanel (SamplePlayerEffectsHost& host, int index)
{
    switch (index)
    {
    case mixingPanel:
        return new AudioNodeUI (&host.player.audioNode, host.displayName);
    case transportPanel:
        return new SamplePlayerUI (&host.player);
    case playerLoopRollPanel:
        return new LoopRoller (&host.player);
    case turntablePanel:
        return new ttControlRowUI (&host.player);
    case tempoAndKeyPanel:
        return new SyncControl (&host.player);
    case playerCuesPanel:
        return new CueControl (&host.player);
    case automationPanel:
    {
        auto* panel = new AutomationControl();
        // This panel is created without a player, so it is linked before it is handed out.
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
        // An index without a panel, such as 6, yields null, which the caller must expect.
        return nullptr;
    }
}
juce::Component* buildDeckPanel (TurntableEffectsHost& host, int index)
{
    switch (index)
    {
    case deckControlPanel:
        return new DeckControl (&host.deck);
    case deckLoopRollPanel:
        // The same roller class serves player and deck; the pointer passed selects the
        // constructor.
        return new LoopRoller (&host.deck);
    case deckCuesPanel:
        return new tt_Cues (&host.deck);
    case deckScratchPanel:
        return new tt_ScratchControl (&host.deck);
    case deckSlicerPanel:
        return new tt_Slicer (&host.deck);
    default:
        return nullptr;
    }
}

/** The deck's rows: its mixing row over the deck's strip. */
juce::Array<juce::Component*> buildDeckRows (TurntableEffectsHost& host)
{
    // A list with a single entry, the deck's mixing controls inside a holder.
    return {new SimpleHolder (new AudioNodeUI (&host.deck.deckNode, host.displayName))};
}
} // namespace

void gl::panels::install()
{
    SamplePlayerEffectsHost::ControlFactory::install (buildPlayerPanel);
    TurntableEffectsHost::ControlFactory::install (buildDeckPanel);
    // Installed beside the indexed builder, not in place of it.
    TurntableEffectsHost::ControlFactory::installArray (buildDeckRows);
}
