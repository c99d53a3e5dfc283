/*
 * Puts an effect row on a slot of a real host and checks what it shows, what it opens and what it
 * lets go of. Most tests click a button or change the slot, then run the message loop so that
 * posted clicks and updates arrive before the checks. Where closing must be immediate, the check
 * comes before the loop instead. The last tests start from a player or deck host and look at the
 * components it builds. A row takes a raw slot pointer, so the host is declared before the row and
 * outlives it.
 */
#include "effect_views/EffectRowUI.h"

#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "effects/GainProcessor.h"
#include "effect_views/EffectsRack.h"
#include "effect_views/ViewsTestSupport.h"
#include "panels/ControlsContainer.h"
#include "panels/SamplePlayerUI.h"
#include "panels/SimpleHolder.h"
#include "presets/PresetSavePanel.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/MessageRecorder.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "panels/AudioNodeUI.h"
#include "panels/TT_LinearWaveDisplay.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace gltest;

namespace
{
class EffectRowUITest : public ViewsTest
{
};

// Collects the texts by index, not by item ID, so a test can search them with contains() and print
// the whole list when a check fails.
juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}
} // namespace

TEST_F (EffectRowUITest, TheEnableButtonInTheCornerTogglesTheSlot)
{
    auto host = hostWithEffects ({gainEffect});
    EffectRowUI row (host->getSlot (0).get(), 0);
    // The row becomes a visible desktop window before PeerMouse is built on it.
    row.addToDesktop (0);
    row.setVisible (true);
    ASSERT_NE (row.enableButton, nullptr);
    EXPECT_EQ (row.enableButton->getBounds(), juce::Rectangle<int> (2, 2, 16, 16));
    expectChildrenInside (row, "row");
    expectChildrenInside (row.panel, "row panel");

    auto& enabled = host->getSlot (0)->getEnabledParam();
    PeerMouse mouse (row);
    // The slot starts enabled, so the first click must give 0 and the second 1. The point (10, 10)
    // is the centre of the button's square, which starts at (2, 2) and is 16 pixels wide and high.
    for (const float expected : {0.0f, 1.0f})
    {
        mouse.press ({10, 10});
        mouse.release ({10, 10});
        EXPECT_EQ (enabled.getPlainValue(), expected);
    }
    EXPECT_TRUE (hasContent (saveSnapshot (row, "effect-row-gain")));
}

TEST_F (EffectRowUITest, AutomationOpensThePanelOfTheEffectAndClosesWithIt)
{
    const auto gain = catalogueDescription (gainEffect);
    struct Case
    {
        const char* name;
        bool replace; // else: delete the row
    };
    for (const auto& c : {Case{"effect replaced", true}, Case{"row deleted", false}})
    {
        auto host = hostWithEffects ({gainEffect});
        // Held by pointer so that the second case can delete the row while its automation window
        // is still open.
        auto row = std::make_unique<EffectRowUI> (host->getSlot (0).get(), 0);
        auto* effect = slotProcessor (*host, 0);
        // triggerClick only posts the click; the window exists once the message loop has run.
        row->automationButton.triggerClick();
        runMessageLoop (20);
        ASSERT_NE (row->getAutomationWindow(), nullptr) << c.name;
        EXPECT_EQ (row->getAutomationWindow()->getName(), "Automation") << c.name;
        EXPECT_EQ (row->automationPanel.linkedProcessor.get(), effect) << c.name;
        juce::StringArray menuTexts;
        auto menu = row->automationPanel.list.getParameterMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            menuTexts.add (it.getItem().text);
        EXPECT_TRUE (menuTexts.contains ("Gain")) << c.name << ": " << menuTexts.joinIntoString ("|");

        // Becomes null when the window is deleted, so the check below can ask about it without
        // touching a dead component.
        juce::Component::SafePointer<juce::Component> window (row->getAutomationWindow());
        if (c.replace)
        {
            // The same type is loaded again, so the window has to follow the effect instance: a
            // new gain in the slot must not keep the old gain's window alive.
            host->getSlot (0)->unloadPlugin();
            EXPECT_TRUE (host->getSlot (0)->loadPlugin (*gain, false));
        }
        else
        {
            row.reset();
        }
        // Checked before the message loop runs: the window must be gone by the time the unload or
        // the row's destructor returns.
        EXPECT_EQ (window.getComponent(), nullptr) << c.name;
        runMessageLoop (20);
    }
}

TEST_F (EffectRowUITest, SaveStoresAPresetThatTheRowsBoxLists)
{
    MessageRecorder messages;
    auto host = hostWithEffects ({gainEffect});
    EffectRowUI row (host->getSlot (0).get(), 0);
    ASSERT_NE (row.presets, nullptr);
    row.saveButton.triggerClick();
    runMessageLoop (20);
    // The overlay is unwrapped layer by layer, from screen to settings window to save panel. Each
    // cast is asserted because the next line dereferences its result.
    auto* screen = dynamic_cast<Screen*> (row.getSaveScreen());
    ASSERT_NE (screen, nullptr);
    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<PresetSavePanel*> (window->getContent());
    ASSERT_NE (panel, nullptr);
    // The time in milliseconds makes the name differ from run to run, so a preset stored earlier
    // cannot satisfy the search in the box.
    const juce::String name ("Row Preset " + juce::String (juce::Time::currentTimeMillis()));
    EXPECT_TRUE (panel->saveAs (name)) << messages.get().joinIntoString ("; ");
    EXPECT_TRUE (runMessageLoopUntil ([] { return Screen::getOpenScreens().isEmpty(); }, 3000))
        << "a saved preset closes the overlay";
    // Polled rather than read once, since the box may be refilled only after the save has
    // returned.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return itemsOf (*row.presets).contains (name); }, 3000))
        << itemsOf (*row.presets).joinIntoString ("|");
    // Normally there is nothing left here; if the wait above timed out, the overlay is deleted
    // while the row still exists.
    for (auto* s : Screen::getOpenScreens())
        delete s;
}

TEST_F (EffectRowUITest, TheSaveOverlayClosesWhenTheEffectChangesOrTheRowGoes)
{
    for (const bool replace : {true, false})
    {
        auto host = hostWithEffects ({gainEffect});
        auto row = std::make_unique<EffectRowUI> (host->getSlot (0).get(), 0);
        row->saveButton.triggerClick();
        runMessageLoop (20);
        // Watches the overlay through its deletion, which both branches below must cause without
        // help from the message loop.
        juce::Component::SafePointer<juce::Component> screen (row->getSaveScreen());
        ASSERT_NE (screen.getComponent(), nullptr);
        if (replace)
        {
            host->getSlot (0)->unloadPlugin();
            // Before the effect is released, without a message loop in between.
            EXPECT_EQ (row->presets, nullptr);
            EXPECT_EQ (row->meter, nullptr);
        }
        else
        {
            row.reset();
        }
        EXPECT_EQ (screen.getComponent(), nullptr) << (replace ? "effect removed" : "row deleted");
        runMessageLoop (20);
    }
}

TEST_F (EffectRowUITest, TheMeterMovesWhileBlocksRunOnAnotherThread)
{
    auto host = hostWithEffects ({gainEffect});
    EffectRowUI row (host->getSlot (0).get(), 0);
    row.setSize (EffectRowUI::defaultWidth, EffectRowUI::defaultHeight);
    ASSERT_NE (row.meter, nullptr);
    // The reference picture is taken before the audio thread exists, so no block has reached the
    // meter yet.
    const auto silent = saveSnapshot (*row.meter, "effect-row-meter-silent");

    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            // The buffers are made before AllocationGuard, so their own allocations stay outside
            // the guarded loop.
            juce::AudioBuffer<float> b (2, blockSize);
            juce::MidiBuffer midi;
            AllocationGuard guard;
            while (!stop.load())
            {
                // applyEffects works in place, so the input is written afresh for each block;
                // otherwise the previous output would be fed through the gain again.
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, blockSize);
                host->applyEffects (b, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    runMessageLoop (200);
    // Taken while blocks are still running, as the meter could fall back once they stop.
    const auto playing = saveSnapshot (*row.meter, "effect-row-meter-playing");
    stop = true;
    // After the join no other thread runs the host, so the level below can be read without a race.
    audio.join();
    EXPECT_TRUE (differ (silent, playing));
    // The input is a constant 0.5, and the bound of 0.1 asks only that a clear signal was
    // measured, not for an exact level.
    EXPECT_GT (slotProcessor (*host, 0)->audioNode.outputRms[0], 0.1f);
}

TEST_F (EffectRowUITest, ActiveRowsCountUpAndDownAndRebindToAnotherHost)
{
    auto host = hostWithEffects ({gainEffect, gainEffect});
    // The list is shared by all rows, so the test compares against the count it found rather than
    // against zero.
    const int before = activeEffectRows.size();
    {
        // This scope ends before the last check, so that both the row and its clone have been
        // destroyed when the count is read again.
        EffectRowUI first (host->getSlot (0).get(), 0);
        std::unique_ptr<DynamicControl> second (first.clone());
        EXPECT_EQ (activeEffectRows.size(), before + 2);
        EXPECT_EQ (first.getEffectsHost(), host.get());

        // This host has no slots, so the row's index 0 finds nothing there.
        auto other = hostWithEffects ({});
        first.setEffectsHost (other.get());
        EXPECT_EQ (first.getSlot(), nullptr) << "a host without the slot leaves the row empty";
        EXPECT_EQ (first.presets, nullptr);
        // Going back also matters for lifetime: other is declared after the row and is destroyed
        // first, so the row must not still be bound to it.
        first.setEffectsHost (host.get());
        EXPECT_EQ (first.getSlot(), host->getSlot (0).get());
        EXPECT_NE (first.presets, nullptr);
    }
    EXPECT_EQ (activeEffectRows.size(), before);
}

TEST_F (EffectRowUITest, AnExternalPluginInARowAndARackShowsItsWindowButNoInternalControls)
{
    const auto vst = scanTestGain();
    ASSERT_TRUE (vst.has_value());
    auto host = hostWithEffects ({});
    EffectsRack rack (host.get());
    ASSERT_TRUE (rack.panels[0]->chooseEffect (*vst));
    auto* plugin = host->getSlot (0)->getPlugin();
    ASSERT_NE (plugin, nullptr);
    // The parameter takes a value from 0 to 1 across its 72 dB range: (-6.0206 + 60) / 72 is about
    // 0.75, which halves the signal.
    plugin->getParameters()[0]->setValueNotifyingHost ((minus6dB + 60.0f) / 72.0f); // -60 to +12 dB
    EXPECT_NEAR (outputOverInput (*host), 0.5f, 1e-3f);

    rack.panels[0]->viewButton.triggerClick();
    runMessageLoop (20);
    ASSERT_EQ (activePluginWindows.size(), 1);
    EXPECT_EQ (activePluginWindows[0]->owner, plugin);

    // A second view on the slot the rack already shows. Presets, meter and saving are absent for
    // an external plug-in, while its window can still be opened.
    EffectRowUI row (host->getSlot (0).get(), 0);
    EXPECT_EQ (row.presets, nullptr);
    EXPECT_EQ (row.meter, nullptr);
    EXPECT_FALSE (row.saveButton.isVisible());
    EXPECT_TRUE (row.panel.viewButton.isEnabled());
    saveSnapshot (row, "effect-row-vst3");
}

TEST_F (EffectRowUITest, APlayersRowsAreTwoHoldersAContainerAndOneRowPerSlot)
{
    SamplePlayer player;
    player.autoLoadDefaultProgram = false;
    auto& host = *player.playerEffectsHost;
    host.addSlot();
    host.addSlot();
    auto rows = host.buildUIArray();
    // Two holders, one container and two slots make five. Asserted, because the lines below index
    // up to 4.
    ASSERT_EQ (rows.size(), 5);
    auto* mixing = dynamic_cast<SimpleHolder*> (rows[0]);
    auto* transport = dynamic_cast<SimpleHolder*> (rows[1]);
    ASSERT_NE (mixing, nullptr);
    ASSERT_NE (transport, nullptr);
    EXPECT_NE (dynamic_cast<AudioNodeUI*> (mixing->getChild()), nullptr);
    EXPECT_NE (dynamic_cast<SamplePlayerUI*> (transport->getChild()), nullptr);
    EXPECT_NE (dynamic_cast<ControlsContainer*> (rows[2]), nullptr);
    // The first three rows are not slots, so row 3 shows slot 0 and row 4 shows slot 1.
    for (int i = 3; i < 5; ++i)
    {
        auto* row = dynamic_cast<EffectRowUI*> (rows[i]);
        ASSERT_NE (row, nullptr) << i;
        EXPECT_EQ (row->getSlot(), host.getSlot (i - 3).get()) << i;
    }
    // The array holds plain pointers that the caller owns.
    for (auto* c : rows)
        delete c;
}

TEST_F (EffectRowUITest, EffectsRacksAreControlSixOfAPlayerAndTwoOfADeckAndTheDecksFxView)
{
    SamplePlayer player;
    player.autoLoadDefaultProgram = false;
    // The returned component belongs to the caller, hence the unique_ptr around each one.
    std::unique_ptr<juce::Component> playerRack (player.playerEffectsHost->createCustomControl (6));
    auto* rack = dynamic_cast<EffectsRack*> (playerRack.get());
    ASSERT_NE (rack, nullptr);
    EXPECT_EQ (rack->getHost(), player.playerEffectsHost);
    std::unique_ptr<juce::Component> transport (player.playerEffectsHost->createCustomControl (1));
    EXPECT_NE (dynamic_cast<SamplePlayerUI*> (transport.get()), nullptr) << "the panels below still build";

    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    auto* deckHost = deck.deckEffectsHost.get();
    std::unique_ptr<juce::Component> deckRack (deckHost->createCustomControl (2));
    ASSERT_NE (dynamic_cast<EffectsRack*> (deckRack.get()), nullptr);
    EXPECT_EQ (dynamic_cast<EffectsRack*> (deckRack.get())->getHost(), deckHost);
    std::unique_ptr<juce::Component> cues (deckHost->createCustomControl (3));
    EXPECT_NE (cues, nullptr) << "the deck's cues still build";

    TT_LinearWaveDisplay display (&deck);
    display.setSize (600, 200);
    auto* fx = dynamic_cast<EffectsRack*> (display.panelView.panels[1]);
    ASSERT_NE (fx, nullptr) << "the display's \"fx\" view is the deck's rack";
    EXPECT_EQ (fx->getHost(), deckHost);
    // Three racks' worth of building and showing must not have added a slot to the deck's chain.
    EXPECT_EQ (deckHost->getNumSlots(), 0);

    auto rows = deckHost->buildUIArray();
    // With no slots in the chain, only the mixing holder is left.
    ASSERT_EQ (rows.size(), 1);
    auto* holder = dynamic_cast<SimpleHolder*> (rows[0]);
    ASSERT_NE (holder, nullptr);
    auto* mixing = dynamic_cast<AudioNodeUI*> (holder->getChild());
    ASSERT_NE (mixing, nullptr);
    // Compares addresses, so a panel for some other node would fail even though its type is right.
    EXPECT_EQ (mixing->node, &deck.deckNode);
    for (auto* c : rows)
        delete c;
}
