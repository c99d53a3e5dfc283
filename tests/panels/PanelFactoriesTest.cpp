/*
 * Checks which panel component each effects host builds for a panel index, and what it does when
 * another factory, or none, is installed. The factories are static state shared by the hosts of
 * the process: createCustomControl asks the installed factory for an index in its range and hands
 * the new component to the caller, who owns it. The fixture therefore installs the program's
 * factories before a test and resets them afterwards. The tests go from the installed panels,
 * through the container that shows them, to factories that count their calls and to an empty one.
 */
#include "panels/PanelFactories.h"

#include "modulation_ui/ADSR_UI.h"
#include "modulation_ui/AutomationControl.h"
#include "panels/LoopRoller.h"
#include "panels/AudioNodeUI.h"
#include "panels/ControlsContainer.h"
#include "panels/DeckControl.h"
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
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"
#include "style/StyleSheetProvider.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
class PanelFactoriesTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        StyleSheetProvider::install();
        gl::panels::install();
        player.autoLoadDefaultProgram = false;
    }

    // Runs after a failed assertion too, so a factory whose lambda refers to a test's locals does
    // not outlive that test.
    void TearDown() override
    {
        gl::panels::install();
        // Comes after the install, because the install sets the deck's factory as well and would
        // undo an earlier clearing.
        TurntableEffectsHost::ControlFactory::install ({});
        ProcessorTest::TearDown();
    }

    // Constructed with the fixture, before SetUp, and destroyed after TearDown, so the panels and
    // editors held as locals of a test go before the player they point to.
    SamplePlayer player;
};
} // namespace

TEST_F (PanelFactoriesTest, ThePlayerHostBuildsItsInstalledPanelsByIndex)
{
    struct Case
    {
        int index;
        // Compared with the start of the panel's name, which need not match the text that selects
        // it: "Mixing" at index 0 builds a panel whose name starts with "Sampler".
        const char* built; // nullptr: none
        const char* name;
    };
    const Case cases[] = {{-1, nullptr, "-1"},
                          {0, "Sampler", "Mixing"},
                          {1, "Transport", "Transport"},
                          {2, "Tempo & Key", "Tempo & Key"},
                          {3, "Sampler Cues", "Cues"},
                          {4, "Loop Roll", "Loop Roll"},
                          {5, "Turntable Link", "Turntable"},
                          {6, nullptr, "Effects Rack"},
                          {7, "Automation", "Automation"},
                          {8, "Envelope", "Envelope"},
                          {9, "Analysis", "9"},
                          {10, "", "10"},
                          {11, nullptr, "11"}};
    auto& host = *player.playerEffectsHost;
    // The list offers nine controls while ten of the indexes below build a panel, so the size of
    // the list is not the limit for an index: 9 and 10 still build one, 11 does not.
    ASSERT_EQ (host.getListOfControls().size(), 9);
    for (const auto& c : cases)
    {
        // The host gives up ownership of the raw pointer; taking it into a unique_ptr at once
        // frees the panel on the early continue and on a failed ASSERT as well.
        std::unique_ptr<juce::Component> panel (host.createCustomControl (c.index));
        if (c.built == nullptr)
        {
            EXPECT_EQ (panel, nullptr) << c.name;
            continue;
        }
        ASSERT_NE (panel, nullptr) << c.name;
        EXPECT_TRUE (panel->getName().startsWith (c.built)) << c.name << ": " << panel->getName();
        // One branch runs per panel: it finds the type, then checks the link to this very player
        // or, for three of the types, the initial size. withZeroOrigin drops the position, so only
        // width and height are compared. A type missing from the chain ends in the failure below,
        // so a new panel needs a branch of its own.
        if (auto* mixing = dynamic_cast<AudioNodeUI*> (panel.get()))
            EXPECT_EQ (mixing->node, &player.audioNode) << c.name;
        else if (auto* automation = dynamic_cast<AutomationControl*> (panel.get()))
            EXPECT_EQ (automation->linkedProcessor.get(), &player) << c.name;
        else if (dynamic_cast<SamplePlayerUI*> (panel.get()) != nullptr)
            EXPECT_EQ (panel->getBounds().withZeroOrigin(), juce::Rectangle<int> (300, 180)) << c.name;
        else if (auto* roller = dynamic_cast<LoopRoller*> (panel.get()))
            EXPECT_EQ (roller->player, &player) << c.name;
        else if (dynamic_cast<ttControlRowUI*> (panel.get()) != nullptr)
            EXPECT_EQ (panel->getBounds().withZeroOrigin(), juce::Rectangle<int> (130, 100)) << c.name;
        else if (dynamic_cast<ADSR_ControlUI*> (panel.get()) != nullptr)
            EXPECT_EQ (panel->getBounds().withZeroOrigin(), juce::Rectangle<int> (150, 200)) << c.name;
        else if (auto* row = dynamic_cast<SyncControl*> (panel.get()))
            EXPECT_EQ (row->player, &player) << c.name;
        else if (auto* cues = dynamic_cast<CueControl*> (panel.get()))
            EXPECT_EQ (cues->player, &player) << c.name;
        else if (auto* analysis = dynamic_cast<AnalysisControlRowUI*> (panel.get()))
            EXPECT_EQ (&analysis->player, &player) << c.name;
        else if (auto* meta = dynamic_cast<MetaRowUI*> (panel.get()))
            EXPECT_EQ (meta->player, &player) << c.name;
        else
            ADD_FAILURE() << c.name << " built an unexpected panel";
    }
}

TEST_F (PanelFactoriesTest, AContainerOverAPlayerShowsTheBuiltPanelsAndKeepsTheListForOthers)
{
    struct Case
    {
        const char* select;
        bool shown;
    };
    const Case cases[] = {{"Automation", true}, {"Envelope", true},  {"Mixing", true},
                          {"Transport", true},  {"Loop Roll", true}, {"No Such Control", false}};
    for (const auto& c : cases)
    {
        // A fresh cell for each case, so that a view left by the selection before cannot pass for
        // the result of "No Such Control".
        ControlsContainer cell (player.playerEffectsHost);
        cell.setSize (120, 150);
        cell.setControlToView (juce::String (c.select));
        EXPECT_EQ (cell.getView() != nullptr, c.shown) << c.select;
        const auto* view = cell.getView();
        // The cell takes its name from the view it shows, not from the selected text, and is
        // called "Control" while it shows none.
        EXPECT_EQ (cell.getName(), view != nullptr ? view->getName() : juce::String ("Control")) << c.select;
        if (c.shown)
        {
            EXPECT_TRUE (
                hasContent (saveSnapshot (cell, juce::String ("controls-container-player-") + c.select)))
                << c.select;
        }
    }
}

TEST_F (PanelFactoriesTest, TheDeckHostBuildsItsPanelsByIndex)
{
    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    auto& host = *deck.deckEffectsHost;
    // Indexes without a case of their own must give null: -1, 2 and the one just past the last
    // panel.
    const auto isExpected = [] (int index, juce::Component* panel)
    {
        switch (index)
        {
        case 0:
            return dynamic_cast<DeckControl*> (panel) != nullptr;
        case 1:
            return dynamic_cast<LoopRoller*> (panel) != nullptr;
        case 3:
            return dynamic_cast<tt_Cues*> (panel) != nullptr;
        case 4:
            return dynamic_cast<tt_ScratchControl*> (panel) != nullptr;
        case 5:
            return dynamic_cast<tt_Slicer*> (panel) != nullptr;
        default:
            return panel == nullptr;
        }
    };
    // Runs from one below the first index up to numPanels itself, so both edges of the valid range
    // are tried.
    for (int i = -1; i <= TurntableEffectsHost::numPanels; ++i)
    {
        std::unique_ptr<juce::Component> panel (host.createCustomControl (i));
        EXPECT_TRUE (isExpected (i, panel.get())) << "index " << i;
        // LoopRoller serves both hosts. Over a deck the link is its deck pointer, where the
        // player's test looks at its player pointer.
        if (auto* roller = dynamic_cast<LoopRoller*> (panel.get()))
        {
            EXPECT_EQ (roller->deck, &deck) << "index " << i;
        }
    }
    ControlsContainer cell (&host);
    cell.setSize (120, 150);
    cell.setControlToView (juce::String ("cues"));
    EXPECT_NE (dynamic_cast<tt_Cues*> (cell.getView()), nullptr) << "\"cues\" did not show the deck's cues";
}

// Both counting factories return null, so the null results alone cannot tell a refused index from
// an asked one; the number of calls does. Index 6 shows that the ranges differ: the player's
// factory is asked, the deck's is not. For the player, 10 is the last index asked and 11 is
// already outside.
TEST_F (PanelFactoriesTest, HostsAskTheirFactoryOnlyForTheirOwnIndexes)
{
    struct Case
    {
        int index;
        bool playerAsks, deckAsks;
        const char* name;
    };
    const Case cases[] = {{-1, false, false, "-1"}, {0, true, true, "0"},    {5, true, true, "5"},
                          {6, true, false, "6"},    {10, true, false, "10"}, {11, false, false, "11"}};
    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    ASSERT_NE (deck.deckEffectsHost, nullptr);
    std::vector<int> playerAsked, deckAsked;
    SamplePlayerEffectsHost::ControlFactory::install (
        [&] (SamplePlayerEffectsHost& host, int index) -> juce::Component*
        {
            EXPECT_EQ (&host, player.playerEffectsHost);
            playerAsked.push_back (index);
            return nullptr;
        });
    TurntableEffectsHost::ControlFactory::install (
        [&] (TurntableEffectsHost& host, int index) -> juce::Component*
        {
            EXPECT_EQ (&host, deck.deckEffectsHost.get());
            deckAsked.push_back (index);
            return nullptr;
        });
    for (const auto& c : cases)
    {
        // Emptied for each case, so the sizes below count the calls of this case alone.
        playerAsked.clear();
        deckAsked.clear();
        EXPECT_EQ (player.playerEffectsHost->createCustomControl (c.index), nullptr) << c.name;
        EXPECT_EQ (deck.deckEffectsHost->createCustomControl (c.index), nullptr) << c.name;
        EXPECT_EQ (playerAsked.size(), c.playerAsks ? 1u : 0u) << c.name;
        EXPECT_EQ (deckAsked.size(), c.deckAsks ? 1u : 0u) << c.name;
    }
}

TEST_F (PanelFactoriesTest, WithoutAFactoryEveryIndexGivesNoneAndTheEditorIsGeneric)
{
    // With an empty factory even the indexes in range must give null.
    SamplePlayerEffectsHost::ControlFactory::install ({});
    for (int i = -1; i <= SamplePlayerEffectsHost::numPanels; ++i)
        EXPECT_EQ (player.playerEffectsHost->createCustomControl (i), nullptr) << "index " << i;
    // createNativeUI needs a Transport panel from the factory; when it gets none it falls back to
    // JUCE's generic editor.
    std::unique_ptr<juce::Component> editor (player.createNativeUI());
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);

    // A plain label in place of the panel proves that the editor is whatever the factory returns
    // for transportPanel, not a SamplePlayerUI made by the player itself.
    SamplePlayerEffectsHost::ControlFactory::install (
        [] (SamplePlayerEffectsHost&, int index) -> juce::Component* {
            return index == SamplePlayerEffectsHost::transportPanel ? new juce::Label ("Transport") : nullptr;
        });
    std::unique_ptr<juce::Component> transport (player.createNativeUI());
    EXPECT_NE (dynamic_cast<juce::Label*> (transport.get()), nullptr)
        << "the editor skipped the Transport panel";

    // The same player now gives the real panel, so the factory is looked up on each call and no
    // earlier answer is kept.
    gl::panels::install();
    std::unique_ptr<juce::Component> installed (player.createNativeUI());
    EXPECT_NE (dynamic_cast<SamplePlayerUI*> (installed.get()), nullptr) << "the installed editor";
}
