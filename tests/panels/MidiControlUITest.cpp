/*
 * Tests the MIDI input panel and its monitor. The panel takes its answers about the system from a
 * MidiInputSeam that the fixture fills, so one process can build it as standalone or hosted with
 * made-up device names, and the choices it passes on are collected in a list. Layout is checked as
 * exact pixel bounds, with one deck, with Advanced on and off, and with a second deck appended.
 * The last test reads the monitor on the message thread while another thread writes the MIDI
 * history.
 */
#include "panels/MidiControlUI.h"

#include "MidiPanelTest.h"
#include "support/AllocationGuard.h"
#include "support/Snapshot.h"

#include <atomic>
#include <set>
#include <thread>

using namespace gltest;

namespace
{
/** The panel of deck 0 with the system answers replaced: standalone or hosted with the
    given inputs, and every listenToDevice call recorded. */
class MidiControlUITest : public MidiPanelTest
{
protected:
    // The flag and the names are captured by value, so the panel may keep the returned seam after
    // the arguments are gone. The recording callback captures the fixture itself, which therefore
    // has to outlive the panel. It also checks that the choice is meant for deck 0's adaptor.
    MidiInputSeam seam (bool standalone, juce::StringArray inputs = {})
    {
        MidiInputSeam s;
        s.isStandalone = [standalone] { return standalone; };
        s.inputNames = [inputs] { return inputs; };
        s.listenToDevice = [this] (TurntableMidiAdaptor& adaptor, const juce::String& name)
        {
            EXPECT_EQ (&adaptor, deck (0).midiAdaptor.get());
            listened.add (name);
        };
        return s;
    }

    static juce::Array<int> itemIds (juce::ComboBox& box)
    {
        juce::Array<int> ids;
        for (int i = 0; i < box.getNumItems(); ++i)
            ids.add (box.getItemId (i));
        return ids;
    }

    juce::StringArray listened;
};
} // namespace

TEST_F (MidiControlUITest, StandaloneShowsTheMonitorUnderMidiInputAndNoDeviceList)
{
    // The input name is passed to show that standalone mode leaves it out: the list holds ids 1
    // and 2, whereas a hosted panel adds its inputs from id 3 on.
    MidiControlUI panel (&deck (0), seam (true, {"ignored"}));
    EXPECT_EQ (panel.getWidth(), 465);
    EXPECT_EQ (panel.getHeight(), 424) << "Advanced stands under the deck's speed graph";
    EXPECT_FALSE (panel.deviceList.isVisible());
    EXPECT_EQ (itemIds (panel.deviceList), juce::Array<int> ({1, 2}));
    EXPECT_EQ (panel.deviceList.getSelectedId(), 1);
    EXPECT_EQ (panel.getGroupTitle(), "Midi Input");

    ASSERT_EQ (panel.deckPanels.size(), 1);
    struct Case
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    // With a height of 424 the monitor stands at 424 - 33 = 391 and Advanced at 424 - 24 = 400.
    // The deck panel reaches down to 20 + 430 = 450, past the panel's lower edge, so its end is
    // clipped.
    const Case cases[] = {
        {panel.deckPanels[0], {8, 20, 216, 430}, "deck panel"},
        {panel.monitor.get(), {240, 391, 207, 20}, "monitor"},
        {panel.activityLight.get(), {451, 391, 5, 20}, "activity light"},
        {&panel.advancedButton, {20, 400, 70, 20}, "Advanced"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.name;
    // Child 0 is the rearmost in JUCE's drawing and hit order. Advanced overlaps the deck panel's
    // bounds and could not be clicked if it lay behind it.
    EXPECT_EQ (panel.getIndexOfChildComponent (panel.deckPanels[0]), 0) << "the deck panel lies behind";
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "midi-input-standalone")));
}

TEST_F (MidiControlUITest, HostedListsTheInputsAndHandsTheChoiceToTheAdaptor)
{
    struct Case
    {
        juce::String preferred;
        int selected;
        const char* name;
    };
    // Ids 1 and 2 are fixed entries and the inputs follow from 3, so "In B", at position 1 of the
    // inputs, gets 3 + 1 = 4. A preferred device that is not in the list falls back to the
    // selection of id 1.
    const Case cases[] = {
        {"In B", 4, "the second input preferred"},
        {"Gone", 1, "a preferred input that is gone"},
        {"all", 1, "all inputs"},
    };
    for (const auto& c : cases)
    {
        // Sets the preference on the adaptor itself, not through the seam, before the panel is
        // built, because the panel picks its initial selection from it. Clearing the record
        // afterwards makes the later check speak for the constructor alone.
        deck (0).midiAdaptor->listenToDevice (c.preferred);
        listened.clear();
        MidiControlUI panel (&deck (0), seam (false, {"In A", "In B", "In C"}));
        EXPECT_TRUE (panel.deviceList.isVisible()) << c.name;
        EXPECT_EQ (panel.deviceList.getBounds(), juce::Rectangle<int> (242, 367, 218, 20)) << c.name;
        EXPECT_EQ (itemIds (panel.deviceList), juce::Array<int> ({1, 2, 3, 4, 5})) << c.name;
        EXPECT_EQ (panel.deviceList.getItemText (3), "In B") << c.name;
        EXPECT_EQ (panel.deviceList.getSelectedId(), c.selected) << c.name;
        EXPECT_TRUE (listened.isEmpty()) << c.name << ": building the list listens to nothing";
        // The "Gone" case matters most here: the box shows id 1, yet the stored name has to
        // survive so that an input that is missing for now is not forgotten.
        EXPECT_EQ (deck (0).midiAdaptor->getPreferredDevice(), c.preferred) << c.name << ": preference kept";
        EXPECT_EQ (panel.getGroupTitle(), "Midi Direct (bypass DAW)") << c.name;
    }

    MidiControlUI panel (&deck (0), seam (false, {"In A", "In B", "In C"}));
    // The last case left "all" as the preference, so the box starts on id 1 and both selections
    // are real changes, which ComboBox needs before it notifies. Id 2 hands over "no inputs", and
    // id 5 is the input at 5 - 3 = 2, "In C".
    panel.deviceList.setSelectedId (2, juce::sendNotificationSync);
    panel.deviceList.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (listened, juce::StringArray ({"no inputs", "In C"}));
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "midi-input-hosted")));

    MidiControlUI standalone (&deck (0), seam (true));
    listened.clear();
    standalone.deviceList.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (listened.isEmpty()) << "the standalone application listens to no device directly";
}

TEST_F (MidiControlUITest, AdvancedGrowsThePanelInItsParentAndTwoDecksSitSideBySide)
{
    // Declared before the panel, so the panel is destroyed first and leaves a parent that still
    // exists.
    juce::Component window;
    auto panel = std::make_unique<MidiControlUI> (&deck (0), seam (true));
    window.addAndMakeVisible (*panel);
    show (window, 600, 600);
    // Puts the panel in the corner, so that the centred position checked below can only come from
    // the click's own relayout.
    panel->setTopLeftPosition (0, 0);
    struct Case
    {
        int height, buttonY;
        const char* name;
    };
    // The order counts, since each click toggles the button: the first turns Advanced on, the
    // second turns it off. The panel grows by 50 pixels, but 474 - 74 and 424 - 24 both give 400,
    // so the button stays put.
    const Case cases[] = {{474, 400, "Advanced on: h - 74"}, {424, 400, "Advanced off: h - 24"}};
    for (const auto& c : cases)
    {
        click (window, panel->advancedButton);
        const bool advanced = panel->advancedButton.getToggleState();
        auto& deckPanel = *panel->deckPanels[0];
        EXPECT_EQ (deckPanel.filterSwitch.isVisible(), advanced)
            << c.name << ": the filter controls follow Advanced";
        // Advanced lies under the speed graph and beside the filter controls.
        const auto button = panel->advancedButton.getBounds();
        // The parts' bounds are relative to the deck panel, so getLocalArea converts them to the
        // panel's coordinates before they are compared with the button.
        for (juce::Component* part :
             {(juce::Component*)&deckPanel.speedGraph, (juce::Component*)&deckPanel.filterSwitch,
              (juce::Component*)&deckPanel.filterFrequencyKnob})
            EXPECT_FALSE (button.intersects (panel->getLocalArea (&deckPanel, part->getBounds()))) << c.name;
        for (auto* side : {&deckPanel.frictionSlider, &deckPanel.sensitivitySlider})
            EXPECT_LE (side->getRight(), deckPanel.getWidth())
                << c.name << ": the side sliders fit the deck panel";
        // The centre of the 600 by 600 window is 300, 300. Integer division gives x = 300 - 232 =
        // 68, and y = 300 - 237 = 63 with Advanced on or 300 - 212 = 88 with it off.
        EXPECT_EQ (panel->getBounds(),
                   juce::Rectangle<int> (300 - 465 / 2, 300 - c.height / 2, 465, c.height))
            << c.name << ": centred in the parent";
        EXPECT_EQ (panel->advancedButton.getY(), c.buttonY) << c.name;
        EXPECT_EQ (panel->monitor->getY(), c.height - 33) << c.name;
    }

    auto* second = panel->appendDeckPanel (&deck (1));
    ASSERT_EQ (panel->deckPanels.size(), 2);
    EXPECT_EQ (second->getParentComponent(), panel.get());
    EXPECT_EQ (panel->deckPanels[0]->getBounds(), juce::Rectangle<int> (8, 20, 216, 430));
    // The second deck starts where the first ends, at 8 + 216 = 224, and the panel grows by the
    // same 216 pixels.
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (224, 20, 216, 430));
    EXPECT_EQ (panel->getWidth(), 465 + 216) << "the second deck widens the panel";
    EXPECT_GE (panel->deviceList.getX(), second->getRight()) << "the inputs lie right of both decks";
    EXPECT_GE (panel->monitor->getX(), second->getRight());
    EXPECT_EQ (second->getComponentID(), "Scratch1");
}

TEST_F (MidiControlUITest, TheMonitorShowsTheNewestMessageWholeWhileTheHistoryIsWritten)
{
    MidiMonitor monitor;
    monitor.setSize (207, 20);
    // The history is shared data and may already hold messages when this test starts, so the empty
    // monitor is checked only if no word has been written yet.
    if (clock.shared->getNewestMidiWord() == 0)
    {
        EXPECT_EQ (monitor.getMessageText(), "");
        EXPECT_TRUE (hasContent (saveSnapshot (monitor, "midi-monitor-empty")));
    }

    // Every message written has its controller number equal to its value.
    std::set<juce::String> whole;
    // Collects the 16 * 128 = 2048 descriptions in which number and value agree. A text that joins
    // the number of one message to the value of another is not among them and counts as torn.
    for (int channel = 1; channel <= 16; ++channel)
        for (int n = 0; n < 128; ++n)
            whole.insert (juce::MidiMessage::controllerEvent (channel, n, n).getDescription());

    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer (
        [&]
        {
            AllocationGuard guard;
            for (int i = 0; !stop.load(); ++i)
            {
                clock.shared->addToMidiHistory (
                    juce::MidiMessage::controllerEvent (1 + i % 16, i % 128, i % 128));
                written.fetch_add (1);
            }
        });
    // Waits for the first message, because the monitor's empty text is not in the set and would be
    // counted as torn.
    runMessageLoopUntil ([&] { return written.load() > 0; });
    juce::Image image (juce::Image::ARGB, 207, 20, true);
    int torn = 0;
    for (int i = 0; i < 2000; ++i)
    {
        if (whole.count (monitor.getMessageText()) == 0)
            ++torn;
        juce::Graphics g (image);
        // Draws straight into the image on this thread, so the paint code also runs against the
        // writer without waiting for a repaint.
        monitor.paintEntireComponent (g, false);
    }
    // The flag has to be set before the join, as the writer's loop ends on nothing else. Once the
    // thread is joined, the message added below is certain to be the newest.
    stop = true;
    writer.join();
    EXPECT_EQ (torn, 0);
    clock.shared->addToMidiHistory (juce::MidiMessage::controllerEvent (2, 64, 64));
    EXPECT_EQ (monitor.getMessageText(), juce::MidiMessage::controllerEvent (2, 64, 64).getDescription());
    EXPECT_TRUE (hasContent (saveSnapshot (monitor, "midi-monitor")));
}
