/*
 * Builds the main interface on a live processor and checks where its cells sit, which deck or
 * player they are wired to, what its buttons open, and that processBlock allocates nothing while
 * the interface works. The fixture makes the processor in SetUp and destroys it in TearDown; a
 * test makes the interface directly from the processor or through openEditor, which puts it in its
 * frame. The cells point at objects the processor owns, so the interface has to go first, and the
 * tests see to that by keeping it in a local variable. The allocation tests run blocks on a second
 * thread while the test thread clicks and paints, and judge the output level once that thread has
 * ended.
 */
#include "frame/AP_Editor.h"
#include "frame/MainMenu.h"
#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "app_main/GramoLuxProcessor.h"
#include "app_main/GramoLuxUI.h"
#include "core/PresetFiles.h"
#include "globals/ColourIds.h"
#include "globals/DeploymentSettings.h"
#include "panels/MidiControlUI.h"
#include "panels/PadsContainer.h"
#include "panels/DeckControl.h"
#include "panels/LoopRoller.h"
#include "panels/PanelFactories.h"
#include "panels/TTMixer.h"
#include "panels/tt_Cues.h"
#include "support/EditorHarness.h"
#include "support/MessageRecorder.h"
#include "support/PeerMouse.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableDebugView.h"
#include "turntable/TurntableEffectsHost.h"

#include <atomic>
#include <iostream>
#include <functional>
#include <thread>

namespace
{
using namespace gltest;

// Deleted both before and after a test, so that a size stored by one test cannot shift the layout
// that the next one measures.
juce::File settingsFile()
{
    return mapsDir.getChildFile (gl::presets::legalName ("Gramo Lux"));
}

/** The main processor as the application builds it (standalone wrapper, main flag), with the
    look installed, OpenGL left detached, user messages collected and the stored sizes cleared. */
class GramoLuxUITest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        gl::panels::install();
        settingsFile().deleteFile();
        gl::DeploymentSettings::set ("editorOpenGL", "0");
        clock.shared->userData.removeAllChildren (nullptr);
        // No default program from the service: its background fetch finds none and tells nothing.
        server.reply ("/presets/download_preset/", gltest::Reply (404, ""));
        // The AudioProcessor constructor reads this type, so it is set just before the processor
        // is made and put back straight after; otherwise processors made later on this thread
        // would also count as standalone.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<GramoLuxProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->autoLoadDefaultProgram = false;
        processor->isMainProcessor = true;
    }

    // Runs even when an ASSERT has left the test body early, which is why the clean-up stands here
    // and not at the end of the tests.
    void TearDown() override
    {
        // The processor goes before the base fixture is torn down, since it was built on top of
        // what EditorTest::SetUp had prepared.
        processor.reset();
        settingsFile().deleteFile();
        gl::DeploymentSettings::set ("staffEmails", "");
        clock.shared->userData.removeAllChildren (nullptr);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        EditorTest::TearDown();
    }

    /** The frame of a new editor, with the metronome shown as the application shows it. */
    std::unique_ptr<AP_Editor> openEditor()
    {
        // createEditor hands over ownership. The cast gives null for an editor of another type, so
        // callers assert on the result before they use it. The editor must be destroyed before the
        // processor it came from.
        std::unique_ptr<AP_Editor> editor (dynamic_cast<AP_Editor*> (processor->createEditor()));
        if (editor != nullptr)
            editor->layout.showMetronome();
        return editor;
    }

    // Outlives the interfaces and editors of the tests: those are locals of the test body, and
    // this is reset only in TearDown.
    std::unique_ptr<GramoLuxProcessor> processor;
    MessageRecorder messages;
};

} // namespace

TEST_F (GramoLuxUITest, CellsAreNamedAndPlacedAtTheDefaultSize)
{
    GramoLuxUI ui (processor.get());
    // An ASSERT and not an EXPECT, because the expected cell places below hold only at this size.
    ASSERT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 860, 650));
    EXPECT_EQ (ui.getName(), "Gramo Lux");

    // A controls container in its list state sizes its width to its list, within its place.
    struct Case
    {
        const char* member;
        juce::Component* cell;
        const char* name;
        juce::Rectangle<int> bounds;
        // When true, the width in bounds is an upper limit and not the exact width; position and
        // height are still exact.
        bool listWidth;
    };
    // Places are relative to the interface, in whole pixels, and neighbours need not meet exactly:
    // cues1 ends at 287 while the mixer starts at 286, and the mixer ends at 572 while cues2
    // starts at 573. The rows start at 0, 130, 238 and 346.
    const Case cases[] = {
        {"turntablesView", ui.turntablesView.get(), "The Turntables", {0, 0, 860, 130}, false},
        {"mixer", ui.mixer.get(), "Turntable Mixer", {286, 130, 286, 108}, false},
        {"pads", ui.pads.get(), "Samplers", {258, 238, 344, 108}, false},
        {"cues1", ui.cues1.get(), "Cues", {0, 130, 287, 108}, false},
        {"cues2", ui.cues2.get(), "Cues", {573, 130, 287, 108}, false},
        {"loopRoll1", ui.loopRoll1.get(), "Loop Roll", {0, 238, 258, 108}, false},
        {"loopRoll2", ui.loopRoll2.get(), "Loop Roll", {602, 238, 258, 108}, false},
        {"deckControl1", ui.deckControl1.get(), "Deck Control", {0, 346, 193, 162}, false},
        {"deckControl2", ui.deckControl2.get(), "Deck Control", {666, 346, 193, 162}, false},
        {"effectsRack1", ui.effectsRack1.get(), "Control", {193, 346, 237, 216}, true},
        {"effectsRack2", ui.effectsRack2.get(), "Control", {429, 346, 237, 216}, true},
        {"outMeter", ui.outMeter.get(), "out", {814, 1, 6, 15}, false},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE (c.cell, nullptr) << c.member;
        EXPECT_EQ (c.cell->getParentComponent(), &ui) << c.member;
        EXPECT_EQ (c.cell->getName(), c.name) << c.member;
        EXPECT_TRUE (c.cell->isVisible()) << c.member;
        const auto bounds = c.cell->getBounds();
        if (c.listWidth)
        {
            // Puts the expected width into the actual bounds so that one comparison covers x, y
            // and height. The real width is then tested apart: for effectsRack1 it may be from 1
            // to 237.
            EXPECT_EQ (bounds.withWidth (c.bounds.getWidth()), c.bounds) << c.member;
            EXPECT_GT (bounds.getWidth(), 0) << c.member;
            EXPECT_LE (bounds.getWidth(), c.bounds.getWidth()) << c.member;
        }
        else
        {
            EXPECT_EQ (bounds, c.bounds) << c.member;
        }
    }
    EXPECT_FALSE (ui.outMeter->slider->isVisible()) << "the output meter shows its bars only";

    auto* mixer = dynamic_cast<TTMixer*> (ui.mixer.get());
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (mixer->manager, processor->deckManager.get());
    // Compares addresses: the control must hold the very parameter object of the deck's node, not
    // one of equal value. Left belongs to deck 0 and right to deck 1.
    EXPECT_EQ (mixer->leftPan->param, processor->deck (0).deckNode.pan.get());
    EXPECT_EQ (mixer->rightMute->param, processor->deck (1).deckNode.mute.get());

    auto* pads = dynamic_cast<PadsContainer*> (ui.pads.get());
    ASSERT_NE (pads, nullptr);
    ASSERT_EQ (pads->pads.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        // Pad i must play player i. The launch test further down relies on this when it clicks pad
        // 1 and watches player 1.
        EXPECT_EQ (pads->pads[i]->player, &processor->player (i)) << i;
        EXPECT_EQ (pads->pads[i]->getBounds().getWidth(), 41) << i;
        EXPECT_EQ (pads->pads[i]->getBounds().getHeight(), 44) << i;
    }
}

TEST_F (GramoLuxUITest, TheDeckCellsShowBothDecksAndTheirCues)
{
    GramoLuxUI ui (processor.get());
    auto& waves = *ui.turntablesView;
    EXPECT_EQ (waves.getComponentID(), "TwoTurntablesDisplay");
    EXPECT_EQ (waves.displayA.deck, &processor->deck (0));
    EXPECT_EQ (waves.displayB.deck, &processor->deck (1));
    // The displays have a margin of 17 on both sides, as 860 - 2 * 17 = 826, and the second starts
    // where the first ends, at 17 + 48 = 65. They end at 113, which leaves 17 below them in the
    // 130 high view.
    EXPECT_EQ (waves.displayA.getBounds(), juce::Rectangle<int> (17, 17, 826, 48)) << "stacked";
    EXPECT_EQ (waves.displayB.getBounds(), juce::Rectangle<int> (17, 65, 826, 48));

    struct Case
    {
        ControlsContainer* cell;
        int deck;
        // Whether the cell must show a tt_Cues view. Cells with false here must not show one.
        bool cues;
        const char* name;
    };
    const Case cases[] = {
        {ui.loopRoll1.get(), 0, false, "loopRoll1"},       {ui.cues1.get(), 0, true, "cues1"},
        {ui.deckControl1.get(), 0, false, "deckControl1"}, {ui.effectsRack1.get(), 0, false, "effectsRack1"},
        {ui.loopRoll2.get(), 1, false, "loopRoll2"},       {ui.cues2.get(), 1, true, "cues2"},
        {ui.deckControl2.get(), 1, false, "deckControl2"}, {ui.effectsRack2.get(), 1, false, "effectsRack2"},
    };
    for (const auto& c : cases)
    {
        // The cast to the base class makes both sides the same pointer type, so the comparison is
        // of one host object with another.
        EXPECT_EQ (c.cell->getEffectsHost(),
                   static_cast<EffectsHost*> (processor->deck (c.deck).deckEffectsHost.get()))
            << c.name;
        auto* cues = dynamic_cast<tt_Cues*> (c.cell->getView());
        // Checks both directions at once: a cue cell without its cues fails, and so does another
        // cell that shows cues.
        EXPECT_EQ (cues != nullptr, c.cues) << c.name;
        // The name picks the view type to expect. The effects racks match neither prefix, so for
        // them only the host and the absence of cues are checked.
        if (juce::String (c.name).startsWith ("loopRoll"))
        {
            EXPECT_NE (dynamic_cast<LoopRoller*> (c.cell->getView()), nullptr) << c.name;
        }
        if (juce::String (c.name).startsWith ("deckControl"))
        {
            EXPECT_NE (dynamic_cast<DeckControl*> (c.cell->getView()), nullptr) << c.name;
        }
        if (cues != nullptr)
        {
            // Inside the 287 by 108 cell this leaves 20 at the left and top, 10 at the right (287
            // - 277) and 5 at the bottom (108 - 103).
            EXPECT_EQ (cues->getBounds(), juce::Rectangle<int> (20, 20, 257, 83))
                << c.name << ": fills its cell";
        }
    }

    // A cue cell widened by its view returns to its place at every layout.
    ui.cues1->setSize (500, 108);
    // Called by hand because the interface keeps its own size here, and setting the same size
    // again would not make JUCE lay it out.
    ui.resized();
    EXPECT_EQ (ui.cues1->getBounds(), juce::Rectangle<int> (0, 130, 287, 108));
    saveSnapshot (ui, "gramolux_main_interface");
}

TEST_F (GramoLuxUITest, VinylInDoesNothingAndMidiControlOpensDeckOnesSetUpOnAnOverlay)
{
    GramoLuxUI ui (processor.get());
    // Drops what was collected while the interface was built, so the empty lists below speak for
    // the clicks alone.
    messages.clear();
    // triggerClick only posts the click. The message loop has to run before its effect, or the
    // lack of one, can be seen.
    ui.vinylInButton.triggerClick();
    runMessageLoop (50);
    EXPECT_TRUE (messages.get().isEmpty());
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty()) << "Vinyl In opened something";
    // Catches a panel added as a plain child of the interface, which the list of open screens
    // would not show.
    EXPECT_EQ (ui.getNumChildComponents(), 14);

    struct Case
    {
        const char* close;
        // Performs the closing action on the open overlay. Each entry ignores the argument it has
        // no need of.
        std::function<void (Screen&, SettingsWindow&)> end;
    };
    const Case cases[] = {
        {"X", [] (Screen&, SettingsWindow& window) { window.getCloseButton().triggerClick(); }},
        {"the dimmed area",
         [] (Screen& screen, SettingsWindow&)
         {
             // The point (2, 2) is at the screen's corner, clear of the window centred in it, so
             // the press lands on the dimmed area.
             PeerMouse mouse (screen);
             mouse.press ({2, 2});
             mouse.release ({2, 2});
         }},
    };
    for (const auto& c : cases)
    {
        // c refers to the array element itself, so its address equals the start of the array in
        // the first round only; the picture is then saved once.
        const bool first = &c == cases;
        ui.midiControlButton.triggerClick();
        runMessageLoop (50);
        ASSERT_EQ (Screen::getOpenScreens().size(), 1) << c.close;
        auto* screen = Screen::getOpenScreens().getFirst();
        auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
        ASSERT_NE (window, nullptr) << c.close;
        auto* panel = dynamic_cast<MidiControlUI*> (window->getContent());
        ASSERT_NE (panel, nullptr) << c.close;
        EXPECT_EQ (panel->deck, &processor->deck (0)) << c.close;
        EXPECT_EQ (panel->deckPanels.size(), 1) << c.close << ": deck 1 alone";
        EXPECT_EQ (window->getBounds(), Screen::centred (screen->getLocalBounds(), 485, 464)) << c.close;
        // A SafePointer turns null when its component is deleted, which tells deletion from mere
        // hiding. It must be taken before the overlay is closed, as panel may dangle afterwards.
        juce::Component::SafePointer<juce::Component> watched (panel);
        if (first)
            saveSnapshot (*screen, "gramolux_midi_control");
        c.end (*screen, *window);
        // Closing need not be done at once, so the loop runs until the overlay is gone, for up to
        // two seconds. From here on screen, window and panel are not to be used.
        EXPECT_TRUE (runMessageLoopUntil ([] { return Screen::getOpenScreens().isEmpty(); }, 2000))
            << c.close;
        EXPECT_EQ (watched, nullptr) << c.close << ": the panel was deleted";
    }
    EXPECT_TRUE (messages.get().isEmpty());
}

TEST_F (GramoLuxUITest, AnOverlayStillOpenGoesBeforeTheInterface)
{
    juce::Component::SafePointer<juce::Component> panel;
    {
        GramoLuxUI ui (processor.get());
        // Both clicks are posted before the loop runs, so the second arrives whether or not the
        // first overlay covers the button by then.
        for (int i = 0; i < 2; ++i)
            ui.midiControlButton.triggerClick();
        runMessageLoop (50);
        ASSERT_EQ (Screen::getOpenScreens().size(), 2) << "each click opens an overlay";
        auto* window = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens()[0]->getContent());
        ASSERT_NE (window, nullptr);
        panel = window->getContent();
        ASSERT_NE (panel, nullptr);
    }
    // No message loop has run since the interface left its scope, so both overlays must have been
    // removed during its destruction and not by a message still to come.
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
    EXPECT_EQ (panel, nullptr);
}

// One thread feeds MIDI and runs blocks under an AllocationGuard while the test thread presses the
// learn and touch buttons and paints the overlay, so that the two meet in the state they share.
TEST_F (GramoLuxUITest, TheMainBlockAllocatesNothingWhileTheMidiSetUpWorks)
{
    prepare (*processor);
    auto& d = processor->deck (0);
    d.midiTouchMode = 1;
    auto& loop = processor->player (0);
    loop.linkedDeck = &d;
    // A constant 0.5 on both channels, played in a loop from the start, neither runs out nor
    // passes through silence, so the level at the end must be above zero.
    loop.clip->buffer.setSize (2, 100000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (loop.clip->buffer.getWritePointer (c), 0.5f, 100000);
    loop.setLooping (true);
    loop.play (0);

    GramoLuxUI ui (processor.get());
    ui.midiControlButton.triggerClick();
    runMessageLoop (50);
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* screen = Screen::getOpenScreens().getFirst();
    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<MidiControlUI*> (window->getContent());
    ASSERT_NE (panel, nullptr);
    auto& platter = *panel->deckPanels[0];

    std::atomic<bool> stopping{false};
    std::atomic<int> blocks{0};
    // The ASSERTs stand before this line on purpose: one that returned between here and the join
    // would destroy a joinable std::thread, which terminates the process.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            // Room is made before the guard starts. A three-byte event takes 9 bytes in a
            // MidiBuffer with its time and length, so the two events of a block need 18 of the 64,
            // and clear keeps the storage.
            midi.ensureSize (64);
            AllocationGuard guard;
            for (int i = 0; !stopping.load(); ++i)
            {
                block.clear();
                midi.clear();
                // The value alternates between 1 and 2, so successive blocks never carry the same
                // controller value.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 16, 1 + i % 2), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 100);
                processor->processBlock (block, midi);
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    // Counts from the moment of the call: with 10 blocks done, a wait for 4 ends at 14. The
    // message loop runs meanwhile, so clicks and timers are handled during the wait.
    const auto waitForBlocks = [&] (int n)
    {
        const int target = blocks.load() + n;
        runMessageLoopUntil ([&] { return blocks.load() >= target; });
    };
    PeerMouse mouse (*screen);
    // PeerMouse takes points in the screen's own coordinates, so the centre of a nested button is
    // converted up to the screen.
    const auto centreOf = [&] (juce::Component& c)
    { return screen->getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    // Even rounds press the forward learn button and odd rounds the back one, three times each,
    // and each round holds the touch button down over several blocks.
    for (int round = 0; round < 6; ++round)
    {
        auto& learn = round % 2 == 0 ? platter.forwardLearn : platter.backLearn;
        mouse.press (centreOf (learn));
        mouse.release (centreOf (learn));
        waitForBlocks (4);
        mouse.press (centreOf (platter.touchButton));
        waitForBlocks (4);
        // The image is thrown away; what counts is that painting happens while the button is held
        // and blocks are running.
        screen->createComponentSnapshot (screen->getLocalBounds());
        mouse.release (centreOf (platter.touchButton));
        waitForBlocks (2);
    }
    // The thread looks at the flag once per block, so it finishes its current block first. Joining
    // before the checks means the values below are no longer being written by it.
    stopping = true;
    audio.join();
    EXPECT_NE (clock.shared->getNewestMidiWord(), 0u) << "the history saw the block's MIDI";
    EXPECT_GT (processor->outputNode.outputRms[0], 0.0f) << "the linked player played";
    // Takes back the link made at the start, after the join, so that no block can see it change.
    loop.linkedDeck = nullptr;
}

TEST_F (GramoLuxUITest, TheEditorFramesTheInterfaceWithBothButtonsInItsToolbar)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto& layout = editor->layout;
    auto* ui = dynamic_cast<GramoLuxUI*> (layout.processorUI.get());
    ASSERT_NE (ui, nullptr);

    struct Case
    {
        const char* name;
        juce::Component* component;
        // Relative to the layout, which is also the expected parent of the two buttons: in the
        // editor they sit in the frame and not in the interface.
        juce::Point<int> position;
    };
    const Case cases[] = {
        {"main interface", ui, {4, 26}},
        {"Vinyl In", &ui->vinylInButton, {205, 5}},
        {"Midi Control", &ui->midiControlButton, {275, 5}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.component->getParentComponent(), &layout) << c.name;
        EXPECT_TRUE (c.component->isVisible()) << c.name;
        EXPECT_EQ (c.component->getPosition(), c.position) << c.name;
    }
    EXPECT_TRUE (layout.metronome.isVisible());
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (gl::colourIds::seedColourId),
               juce::Colours::seagreen.withBrightness (0.12f))
        << "the scheme is rebuilt from sea green";

    saveSnapshot (*editor, "gramolux_main_editor");
}

TEST_F (GramoLuxUITest, TheMainBlockAllocatesNothingWithTheEditorOpenAndItsMetersPainting)
{
    prepare (*processor);
    clock.setTransport (120.0, 4, 0.0, true);
    auto& loop = processor->player (0);
    loop.clip->buffer.setSize (2, 100000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (loop.clip->buffer.getWritePointer (c), 0.5f, 100000);
    loop.setLooping (true);
    loop.play (0);

    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    auto* ui = dynamic_cast<GramoLuxUI*> (editor->layout.processorUI.get());
    ASSERT_NE (ui, nullptr);
    {
        // The inner scope ends the audio object before the level is read below.
        GuardedAudioThread audio (*processor);
        for (int frame = 0; frame < 10; ++frame)
        {
            // Lets at least four new blocks through before each painting, so the ten frames span
            // 40 blocks or more and the meters have fresh levels to draw.
            audio.waitForBlocks (4);
            editor->createComponentSnapshot (editor->getLocalBounds());
        }
    }
    EXPECT_GT (processor->outputNode.outputRms[0], 0.0f) << "the output meter had a level to show";
}

TEST_F (GramoLuxUITest, TheMainBlockAllocatesNothingWhileTheCellsPaintADeckScratchesAndAPadLaunches)
{
    prepare (*processor);
    clock.setTransport (120.0, 4, 0.0, true);
    for (int i : {0, 1})
    {
        auto& p = processor->player (i);
        p.clip->buffer.setSize (2, 100000);
        // Both channels get a sine at half level with a period of about 126 samples (2 pi / 0.05),
        // which gives the waveform displays something to draw.
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 100000; ++n)
                p.clip->buffer.setSample (c, n, 0.5f * std::sin (0.05f * (float)n));
        p.clip->buildCachedArray (64.0f);
    }
    auto& playing = processor->player (0);
    playing.setLooping (true);
    playing.play (0);
    auto& launched = processor->player (1);
    // Must be silent at first, or its playing later would prove nothing about the click.
    ASSERT_FALSE (launched.isPlaying());

    GramoLuxUI ui (processor.get());
    // Gives the interface a window of its own, which PeerMouse needs to send its events through.
    ui.addToDesktop (0);
    ui.setVisible (true);
    PeerMouse mouse (ui);
    auto& deck = processor->deck (0);
    auto& pad = *dynamic_cast<PadsContainer&> (*ui.pads).pads[1];
    // The pad's position is relative to the pads container, so the container's position is added,
    // and 4 pixels more in each direction to land inside the pad.
    const auto padPoint = pad.getBounds().getTopLeft() + ui.pads->getPosition() + juce::Point<int> (4, 4);
    // On deck 1's waveform, right of its mini views.
    const juce::Point<int> press (17 + 400, 17 + 24);
    bool scratched = false, launchedPlaying = false;
    float touched = 0.0f;
    {
        GuardedAudioThread audio (*processor);
        // A click on the pad as a hand makes it (the press held over a few blocks), then a
        // scratch of deck 1 while the launched player plays.
        mouse.press (padPoint);
        audio.waitForBlocks (4);
        mouse.release (padPoint);
        // Gives the launch up to 40 frames of 4 blocks, 160 blocks in all, and stops as soon as
        // the player is running.
        for (int frame = 0; frame < 40 && !launched.isPlaying(); ++frame)
        {
            audio.waitForBlocks (4);
            ui.createComponentSnapshot (ui.getLocalBounds());
        }
        launchedPlaying = launched.isPlaying();

        // Starts at (417, 41), half-way down the first display, which spans x 17 to 843. Eight
        // steps of 20 end at 577, so the whole drag stays on that display.
        mouse.press (press);
        for (int step = 1; step <= 8; ++step)
        {
            mouse.drag (press + juce::Point<int> (20 * step, 0));
            audio.waitForBlocks (4);
            // Both results are gathered over all the steps, because the audio thread takes up the
            // mouse's state in its own time and a single step could look too early.
            scratched = scratched || deck.isMouseScratching();
            touched = juce::jmax (touched, deck.parameter (Turntable::touchIndex).getPlainValue());
            ui.createComponentSnapshot (ui.getLocalBounds());
        }
        mouse.release (press + juce::Point<int> (160, 0));
        // Sixteen more blocks give the deck time to take note of the release before the thread
        // ends.
        for (int frame = 0; frame < 4; ++frame)
        {
            audio.waitForBlocks (4);
            ui.createComponentSnapshot (ui.getLocalBounds());
        }
    }
    EXPECT_TRUE (scratched) << "the drag scratched deck 1";
    EXPECT_EQ (touched, 1.0f);
    EXPECT_FALSE (deck.isMouseScratching()) << "the release let go of it";
#if defined(__SANITIZE_ADDRESS__)
    // In the sanitizers' unoptimised build the launched player did not always start within the
    // test's blocks; there the launch is only reported, and checked by the optimised build.
    if (!launchedPlaying)
        std::cerr << "the pad's player did not start within the test's blocks\n";
#else
    EXPECT_TRUE (launchedPlaying) << "the pad launched its player";
#endif
    saveSnapshot (ui, "gramolux_main_interface_playing");
}

TEST_F (GramoLuxUITest, ShowDebugOpensTheFirstDecksViewForTheMainProcessor)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    const juce::String staff ("staff@example.com");
    // The list of staff and the user's own email get the same address, so the menu call finds a
    // match.
    gl::DeploymentSettings::set ("staffEmails", staff);
    clock.shared->userData.setProperty ("email", staff, nullptr);
    // Cleared first, so that the check after the call can tell whether the menu set it.
    clock.shared->debugFlag = false;

    myMenuCallback (gl::frame::menu::showDebug, &editor->layout);
    // Takes ownership of the window found on the desktop. As it is declared after the editor, it
    // is destroyed first, and both go before the processor.
    std::unique_ptr<TurntableDebugView> view;
    auto& desktop = juce::Desktop::getInstance();
    // The search stops at the first match, before the owner could be given a second window.
    for (int i = 0; i < desktop.getNumComponents() && view == nullptr; ++i)
        if (auto* v = dynamic_cast<TurntableDebugView*> (desktop.getComponent (i)))
            view.reset (v);
    ASSERT_NE (view, nullptr) << "deck 1's debug view is on the desktop";
    EXPECT_TRUE (view->isVisible());
    EXPECT_FALSE (clock.shared->debugFlag) << "the main processor has a view of its own";
    EXPECT_FALSE (editor->layout.debugTag.isShowing());
}
