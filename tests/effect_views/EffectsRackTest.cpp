/*
 * Checks the rack of four effect panels from both ends: what the panels show, and what their
 * choices do to the host's chain and its sound. A choice goes from a panel's selector to a slot of
 * the same index, and the panel's text and buttons follow the slot once the message loop has run.
 * The menu tests call the selector's completion function directly with a result ID, so no menu has
 * to be open. The remaining tests cover plug-in windows, a host deleted under its rack, and
 * painting while another thread processes blocks.
 */
#include "effect_views/EffectViews.h"
#include "effect_views/EffectsRack.h"
#include "effect_views/EffectRowUI.h"
#include "core/MidiMessageParsed.h"

#include "shared/PluginCommands.h"
#include "shared/PluginListWindow.h"
#include "shared/PluginWindow.h"
#include "effects/GainProcessor.h"
#include "panels/ControlsContainer.h"
#include "panels/PanelFactories.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/EffectSlotHarness.h"
#include "support/LV2Plugins.h"
#include "support/MessageRecorder.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "style/StyleSheetProvider.h"
#include "effect_views/ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace gltest;

namespace
{
class EffectsRackTest : public ViewsTest
{
};

// Saves the chain into a temporary tree and reads the count from there, so it tests what would be
// stored and not just what the host reports. If no such child or property was written, the empty
// value converts to 0.
int numOfEffects (EffectsHost& host)
{
    juce::ValueTree node ("player");
    host.saveEffectsChain (node);
    return (int)node.getChildWithName ("effectsChain").getProperty ("numOfEffects");
}
} // namespace

TEST_F (EffectsRackTest, InAMainWindowCellTheRackShowsFourPanelsAndLeavesTheChainAlone)
{
    SamplePlayer player;
    player.autoLoadDefaultProgram = false;
    ControlsContainer cell (player.playerEffectsHost);
    cell.setSize (237, 216);
    cell.setControlToView (juce::String ("Effects Rack"));
    cell.setSize (237, 216);
    auto* rack = dynamic_cast<EffectsRack*> (cell.getView());
    ASSERT_NE (rack, nullptr);
    for (auto* panel : rack->panels)
    {
        EXPECT_EQ (panel->getWidth(), 103) << "panel " << panel->getIndex();
        EXPECT_EQ (panel->getHeight(), 95) << "panel " << panel->getIndex();
        expectChildrenInside (*panel, "panel " + juce::String (panel->getIndex()));
    }
    EXPECT_EQ (numOfEffects (*player.playerEffectsHost), 0) << "showing the rack changed the chain";
    EXPECT_TRUE (hasContent (saveSnapshot (cell, "effects-rack-player-empty")));

    // A rack built without a cell has a size of its own. Zeroing the origin leaves only width and
    // height to compare.
    EffectsRack own (player.playerEffectsHost);
    EXPECT_EQ (own.getBounds().withZeroOrigin(), juce::Rectangle<int> (210, 190));
}

TEST_F (EffectsRackTest, ChoosingBeyondTheChainAppendsEmptySlotsAndAFailedLoadLeavesTheChain)
{
    const auto gain = catalogueDescription (gainEffect);
    ASSERT_NE (gain, nullptr);
    // A copy of the gain's description with its name and ID changed, so that it is well formed but
    // matches no effect.
    juce::PluginDescription missing = *gain;
    missing.name = "No Such Effect";
    missing.uniqueId = 9999;

    // One choice in one panel, with the chain expected afterwards. useGain selects the description
    // and is also the result expected from chooseEffect.
    struct Case
    {
        const char* name;
        std::vector<int> before; // types loaded first, one per slot
        int panel;
        bool useGain;
        int slotsAfter;
        int gainSlot; // -1: none
    };
    // Choosing in panel 2 of an empty host needs slots 0 and 1 in front of it, so three slots
    // result and only the last holds the gain. A failed choice in panel 3 must leave 0 slots, not
    // four empty ones, and a failed choice over a loaded gain must keep that gain.
    const Case cases[] = {
        {"gain in the third panel of an empty host", {}, 2, true, 3, 2},
        {"gain in the first panel of an empty host", {}, 0, true, 1, 0},
        {"missing effect beyond the chain", {}, 3, false, 0, -1},
        {"missing effect over a loaded slot", {gainEffect}, 0, false, 1, 0},
    };
    for (const auto& c : cases)
    {
        MessageRecorder messages;
        auto host = hostWithEffects (c.before);
        EffectsRack rack (host.get());
        auto wanted = c.useGain ? *gain : missing;
        EXPECT_EQ (rack.panels[c.panel]->chooseEffect (wanted), c.useGain) << c.name;
        EXPECT_EQ (host->getNumSlots(), c.slotsAfter) << c.name;
        EXPECT_EQ (numOfEffects (*host), c.slotsAfter) << c.name;
        // Covers each slot, so padding slots are checked to be free of a gain as well as the
        // target slot being filled.
        for (int i = 0; i < host->getNumSlots(); ++i)
            EXPECT_EQ (dynamic_cast<GainProcessor*> (slotProcessor (*host, i)) != nullptr, i == c.gainSlot)
                << c.name << ", slot " << i;
        EXPECT_EQ (messages.get().size(), c.useGain ? 0 : 1) << c.name;
        // The size is tested again because a failed EXPECT does not stop the test, and the next
        // line indexes the first message.
        if (!c.useGain && messages.get().size() == 1)
        {
            EXPECT_TRUE (messages.get()[0].contains ("No Such Effect")) << c.name;
        }
        // The selector's text is refreshed through the message loop, not by chooseEffect itself.
        runMessageLoop (10);
        // In the failed load over a gain, panel and gainSlot are both 0, so the text stays "Gain";
        // with gainSlot -1 no panel matches and it reads "Empty".
        EXPECT_EQ (rack.panels[c.panel]->selector.getButtonText(),
                   c.gainSlot == c.panel ? juce::String ("Gain") : juce::String ("Empty"))
            << c.name;
    }
}

TEST_F (EffectsRackTest, TheMenuListsTheEffectsThenThePluginListAndLoadsFromTheListItWasBuiltFrom)
{
    auto host = hostWithEffects ({});
    EffectsRack rack (host.get());
    auto& selector = rack.panels[1]->selector;
    // This copy is kept for the whole test, because the result IDs of the menu refer to the list
    // it was built from.
    auto list = clock.shared->getEffectsList();
    auto menu = selector.buildMenu (list);

    juce::StringArray texts;
    int gainResult = 0, separators = 0;
    juce::PopupMenu::Item* pluginList = nullptr;
    // The iterator goes into submenus too, so effects grouped below the top level are found.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        separators += item.isSeparator ? 1 : 0;
        if (item.text.isNotEmpty())
            texts.add (item.text);
        if (item.text == "Gain")
            gainResult = item.itemID;
        // Points into the menu's own storage, which lives until the end of the test.
        if (item.text == "Available Plugins")
            pluginList = &item;
    }
    // A lower bound only: submenu titles and the plug-in list entry are counted among the texts as
    // well.
    EXPECT_GE (texts.size(), list.size()) << "every effect is in the menu";
    EXPECT_EQ (texts[texts.size() - 1], "Available Plugins");
    EXPECT_GE (separators, 1);
    ASSERT_NE (pluginList, nullptr);
    EXPECT_EQ (pluginList->commandManager, &clock.shared->commandManager);
    EXPECT_EQ (pluginList->itemID, gl::pluginCommands::managePlugins);
    // A popup menu returns 0 when it is dismissed without a choice, so a real entry needs another
    // ID.
    ASSERT_NE (gainResult, 0);

    // The list is read anew while the menu is open: the chosen entry still loads.
    clock.shared->knownPluginList.clear();
    EffectSelector::menuFinished (&selector, list, gainResult);
    EXPECT_NE (dynamic_cast<GainProcessor*> (slotProcessor (*host, 1)), nullptr);
    // The selector belongs to panel 1, so an empty slot 0 was added before it.
    EXPECT_EQ (host->getNumSlots(), 2);

    // A selector deleted while its menu is open does nothing.
    auto other = hostWithEffects ({});
    auto lateRack = std::make_unique<EffectsRack> (other.get());
    // Null once the rack is deleted, which is how menuFinished can tell that its selector has
    // gone.
    juce::Component::SafePointer<EffectSelector> gone (&lateRack->panels[0]->selector);
    lateRack.reset();
    EffectSelector::menuFinished (gone, list, gainResult);
    EXPECT_EQ (other->getNumSlots(), 0);

    // The false makes the command run at once, so the window can be counted on the next line.
    EXPECT_TRUE (clock.shared->commandManager.invokeDirectly (pluginList->itemID, false));
    EXPECT_EQ (PluginListWindow::getOpenWindows().size(), 1) << "\"Available Plugins\" opens the list window";
}

TEST_F (EffectsRackTest, AnLV2EffectIsInTheMenuUnderItsClassAndLoadsFromIt)
{
    const auto delay = knownLV2Plugin (*clock.shared, mdaDelayUri);
    ASSERT_TRUE (delay.has_value()) << "needs Debian's mda-lv2";
    auto host = hostWithEffects ({});
    EffectsRack rack (host.get());
    auto& selector = rack.panels[0]->selector;
    auto list = clock.shared->getEffectsList();
    auto menu = selector.buildMenu (list);

    int delayResult = 0;
    juce::String submenu;
    // The outer loop stays on the top level and the inner one searches each submenu, so the title
    // under which the effect was found is known as well as its ID.
    for (juce::PopupMenu::MenuItemIterator top (menu); top.next();)
        if (auto* sub = top.getItem().subMenu.get())
            for (juce::PopupMenu::MenuItemIterator it (*sub, true); it.next();)
                if (it.getItem().text == "MDA Delay")
                {
                    delayResult = it.getItem().itemID;
                    submenu = top.getItem().text;
                }
    ASSERT_NE (delayResult, 0);
    EXPECT_EQ (submenu, delay->category);
    EXPECT_EQ (delay->manufacturerName, "David Robillard");

    EffectSelector::menuFinished (&selector, list, delayResult);
    ASSERT_TRUE (host->getSlot (0)->hasPlugin());
    EXPECT_EQ (host->getSlot (0)->getPlugin()->getName(), "MDA Delay");
    runMessageLoop (10);
    EXPECT_EQ (selector.getButtonText(), "MDA Delay");
    clock.shared->knownPluginList.removeType (*delay);
}

TEST_F (EffectsRackTest, APressOnTheSelectorOpensItsMenu)
{
    auto host = hostWithEffects ({gainEffect});
    EffectsRack rack (host.get());
    rack.addToDesktop (0);
    rack.setVisible (true);
    PeerMouse mouse (rack);
    // The selector's bounds are relative to its panel, so the panel's position is added to get a
    // point in the rack, where the mouse works.
    const auto centre = rack.panels[0]->selector.getBounds().getCentre() + rack.panels[0]->getPosition();
    mouse.press (centre);
    mouse.release (centre);
    // dismissAllActiveMenus returns true only if a menu was open, so this one condition both waits
    // for the menu and closes it.
    EXPECT_TRUE (runMessageLoopUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 2000));
    // Lets the dismissed menu finish while the rack and its selector still exist.
    runMessageLoop (20);
}

TEST_F (EffectsRackTest, ViewOpensOneWindowThatGoesWithTheEffect)
{
    auto host = hostWithEffects ({gainEffect});
    EffectsRack rack (host.get());
    auto& panel = *rack.panels[0];
    EXPECT_FALSE (rack.panels[1]->viewButton.isEnabled()) << "view is disabled on an empty slot";
    ASSERT_TRUE (panel.viewButton.isEnabled());
    auto* plugin = host->getSlot (0)->getPlugin();
    // Both clicks are posted before the loop runs; the second must reuse the window of the first.
    for (int i = 0; i < 2; ++i)
        panel.viewButton.triggerClick();
    runMessageLoop (20);
    int windows = 0;
    for (auto* w : activePluginWindows)
        windows += w->owner == plugin ? 1 : 0;
    EXPECT_EQ (windows, 1);

    host->getSlot (0)->unloadPlugin();
    // The window has to close during the unload, while its plug-in still exists. The button and
    // text below may wait for the message loop.
    EXPECT_TRUE (activePluginWindows.isEmpty()) << "removing the effect closes its window";
    runMessageLoop (20);
    EXPECT_FALSE (panel.viewButton.isEnabled());
    EXPECT_EQ (panel.selector.getButtonText(), "Empty");
}

TEST_F (EffectsRackTest, ThePanelsEnabledAndMixDriveTheSlot)
{
    struct Case
    {
        const char* name;
        bool enabled;
        float mixPercent;
        float expected; // output over input
    };
    // With the slot off, the gain has no effect and the ratio is 1. Fully wet gives 0.5, and at
    // half mix 0.5 of the dry signal plus 0.5 x 0.5 of the wet gives 0.75.
    const Case cases[] = {
        {"enabled off passes the block", false, 100.0f, 1.0f},
        {"gain -6.02 dB fully wet", true, 100.0f, 0.5f},
        {"gain -6.02 dB at half mix", true, 50.0f, 0.75f},
    };
    for (const auto& c : cases)
    {
        auto host = hostWithEffects ({gainEffect});
        EffectsRack rack (host.get());
        auto& panel = *rack.panels[0];
        slotProcessor (*host, 0)->getControlParameter (GainProcessor::gainIndex)->setPlainValue (minus6dB);
        ASSERT_NE (panel.enableButton, nullptr);
        ASSERT_NE (panel.mixKnob, nullptr);
        // Switch and mix are set through the parameters the controls hold, not through the slot,
        // so the sound changes only if the controls are bound to the right slot.
        panel.enableButton->param->setPlainValue (c.enabled ? 1.0f : 0.0f);
        panel.mixKnob->param->setPlainValue (c.mixPercent);
        EXPECT_NEAR (outputOverInput (*host), c.expected, 1e-3f) << c.name;
    }
}

TEST_F (EffectsRackTest, ARackWhoseHostIsDeletedGoesBlankAndIgnoresPresses)
{
    auto host = hostWithEffects ({gainEffect});
    EffectsRack rack (host.get());
    rack.setSize (210, 190);
    // Turns the usual order round: the host goes first, and the rack must notice at once that its
    // host is null.
    host.reset();
    EXPECT_EQ (rack.getHost(), nullptr);
    // The result is ignored because the loop below reports each panel that is still showing its
    // selector.
    runMessageLoopUntil (
        [&]
        {
            for (auto* panel : rack.panels)
                if (panel->selector.isVisible())
                    return false;
            return true;
        },
        2000);
    for (auto* panel : rack.panels)
    {
        EXPECT_FALSE (panel->selector.isVisible()) << panel->getIndex();
        EXPECT_FALSE (panel->chooseEffect (*catalogueDescription (gainEffect))) << panel->getIndex();
        // These clicks are only posted; they reach the blank panels when the loop runs below.
        panel->viewButton.triggerClick();
    }
    runMessageLoop (20);
    EXPECT_TRUE (activePluginWindows.isEmpty());
    saveSnapshot (rack, "effects-rack-host-deleted");
}

TEST_F (EffectsRackTest, BlocksAllocateNothingWhileRacksAndRowsPaintAndLearntMidiMovesTheSlot)
{
    auto host = hostWithEffects ({gainEffect, gainEffect});
    auto& mix = host->getSlot (0)->getMixParam();
    auto& enabled = host->getSlot (0)->getEnabledParam();
    // Controller 31 is learnt for the mix and 32 for the enabled switch, both on channel 1.
    for (auto [param, cc] : {std::pair{&mix, 31}, std::pair{&enabled, 32}})
    {
        MidiMessageParsed record (juce::MidiMessage::controllerEvent (1, cc, 0), {});
        param->mapMidiCommand (record);
    }

    EffectsRack rack (host.get());
    EffectRowUI row (host->getSlot (0).get(), 0);
    for (juce::Component* view :
         {static_cast<juce::Component*> (&rack), static_cast<juce::Component*> (&row)})
    {
        view->addToDesktop (0);
        view->setVisible (true);
    }

    juce::MidiBuffer midi;
    // Space is reserved up front so that adding two short events per block needs no allocation on
    // the guarded thread.
    midi.ensureSize (256);
    auto block = constantBlock();
    std::atomic<int> step{0};
    // Plays one block with the next controller value, which runs from 0 to 127 and starts over.
    // The switch is sent 0 for the lower half and 127 for the upper: step 63 turns the slot off,
    // step 64 turns it on.
    const auto run = [&]
    {
        const int value = step.fetch_add (1) % 128;
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 31, value), 1);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, value < 64 ? 0 : 127), 2);
        host->processMidi (midi, midi);
        host->applyEffects (block, midi);
    };
    // Warms up before the guard is in place, until the learn index reports that it served a block.
    // Each thread is joined at once, so run is never executed by two threads together.
    ASSERT_TRUE (runMessageLoopUntil (
        [&]
        {
            std::thread (run).join();
            return host->getMidiLearnIndex().servedLastBlock();
        }));

    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            AllocationGuard guard;
            while (!stop.load())
            {
                run();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    bool seenOn = false, seenOff = false;
    // Each pass asks for a repaint and then lets it happen in the loop. Forty passes of 10 ms
    // leave time for the switch, which changes every 64 blocks, to be seen in both positions.
    for (int i = 0; i < 40; ++i)
    {
        rack.repaint();
        row.repaint();
        runMessageLoop (10);
        (enabled.getPlainValue() >= 0.5f ? seenOn : seenOff) = true;
    }
    stop = true;
    audio.join();
    EXPECT_GT (step.load(), 20);
    EXPECT_TRUE (host->getMidiLearnIndex().servedLastBlock());
    // fetch_add hands out the value before the increment, so the last one sent is one less than
    // step. With step at 300 that is 299 % 128 = 43, and the mix must stand at 43 / 127.
    const int last = (step.load() - 1) % 128;
    EXPECT_NEAR (mix.getValue(), (float)last / 127.0f, 1e-6f);
    EXPECT_TRUE (seenOn && seenOff) << "the learnt controller switches the slot";
}
