/*
 * Checks the main processor's interface, first as a bare GramoLuxUI built over the processor and
 * then inside the AP_Editor frame. The fixture gives every test a new processor and clears stored
 * settings on both sides of it. Button clicks are posted rather than run at once, so tests pump
 * the message loop before they look at the result. Two tests also run audio blocks on a second
 * thread while the message thread paints: they fill the player's buffer before that thread starts
 * and read the output level after it has ended.
 */
#include "app/frame/AP_Editor.h"
#include "app/frame/MainMenu.h"
#include "app/frame/Screen.h"
#include "app/frame/SettingsWindow.h"
#include "app/main/GramoLuxProcessor.h"
#include "app/main/GramoLuxUI.h"
#include "core/PresetFiles.h"
#include "globals/ColourIds.h"
#include "globals/DeploymentSettings.h"
#include "panels/MidiControlUI.h"
#include "panels/PadsContainer.h"
#include "panels/TTMixer.h"
#include "support/EditorHarness.h"
#include "support/MessageRecorder.h"
#include "support/PeerMouse.h"
#include "turntable/TurntableDebugView.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using namespace gltest;

// Shared by SetUp and TearDown so that both delete the same file.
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
        // Deleted before the processor is built, so a file left by an earlier run cannot be there
        // when it starts.
        settingsFile().deleteFile();
        gl::DeploymentSettings::set ("editorOpenGL", "0");
        clock.shared->userData.removeAllChildren (nullptr);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<GramoLuxProcessor>();
        // The wrapper type is picked up by the AudioProcessor constructor, so it is set just
        // before and put back just after; otherwise processors built later on this thread would
        // count as standalone too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->autoLoadDefaultProgram = false;
        // Set before a test builds an interface or editor on the processor.
        processor->isMainProcessor = true;
    }

    void TearDown() override
    {
        // The processor goes first, so the clean-up below runs when it can no longer touch the
        // file or the user data.
        processor.reset();
        settingsFile().deleteFile();
        gl::DeploymentSettings::set ("staffEmails", "");
        clock.shared->userData.removeAllChildren (nullptr);
        // The scale factor belongs to the process-wide Desktop, so a changed value would carry
        // over into the pixel positions of later tests.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        EditorTest::TearDown();
    }

    /** The frame of a new editor, with the metronome shown as the application shows it. */
    std::unique_ptr<AP_Editor> openEditor()
    {
        // createEditor passes ownership to the caller. The result is null when the cast fails, so
        // each test asserts on it before use.
        std::unique_ptr<AP_Editor> editor (dynamic_cast<AP_Editor*> (processor->createEditor()));
        if (editor != nullptr)
            editor->layout.showMetronome();
        return editor;
    }

    // Interfaces and editors refer to this processor, so tests keep them as locals, which are gone
    // before TearDown resets it.
    std::unique_ptr<GramoLuxProcessor> processor;
    MessageRecorder messages;
};

// Looks at direct children only and returns the first match, or null when no child has the name.
juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}
} // namespace

TEST_F (GramoLuxUITest, CellsAreNamedAndPlacedAtTheDefaultSize)
{
    GramoLuxUI ui (processor.get());
    ASSERT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 860, 650));
    EXPECT_EQ (ui.getName(), "Gramo Lux");

    struct Case
    {
        const char* name;
        juce::Component* member;
        juce::Rectangle<int> bounds;
    };
    // The rows stack without gaps (130 + 108 = 238, 238 + 108 = 346), but neighbours in a row may
    // miss by a pixel: cues1 ends at 287 where the mixer starts at 286, and the mixer ends at 572
    // where cues2 starts at 573. The values are exact, so a change to one cell usually means
    // changing its neighbours here as well.
    const Case cases[] = {
        {"turntablesView", ui.turntablesView.get(), {0, 0, 860, 130}},
        {"Turntable Mixer", ui.mixer.get(), {286, 130, 286, 108}},
        {"Samplers", ui.pads.get(), {258, 238, 344, 108}},
        {"cues1", ui.cues1.get(), {0, 130, 287, 108}},
        {"cues2", ui.cues2.get(), {573, 130, 287, 108}},
        {"loopRoll1", ui.loopRoll1.get(), {0, 238, 258, 108}},
        {"loopRoll2", ui.loopRoll2.get(), {602, 238, 258, 108}},
        {"deckControl1", ui.deckControl1.get(), {0, 346, 193, 162}},
        {"deckControl2", ui.deckControl2.get(), {666, 346, 193, 162}},
        {"effectsRack1", ui.effectsRack1.get(), {193, 346, 237, 216}},
        {"effectsRack2", ui.effectsRack2.get(), {429, 346, 237, 216}},
        {"out", ui.outMeter.get(), {814, 1, 6, 15}},
    };
    for (const auto& c : cases)
    {
        auto* cell = childNamed (ui, c.name);
        ASSERT_NE (cell, nullptr) << c.name;
        // Comparing pointers ties the name to the right member; a name alone would also match if
        // two cells had theirs swapped.
        EXPECT_EQ (cell, c.member) << c.name;
        EXPECT_TRUE (cell->isVisible()) << c.name;
        EXPECT_EQ (cell->getBounds(), c.bounds) << c.name;
    }
    EXPECT_FALSE (ui.outMeter->slider->isVisible()) << "the output meter shows its bars only";

    auto* mixer = dynamic_cast<TTMixer*> (ui.mixer.get());
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (mixer->manager, processor->deckManager.get());
    // Identity of the parameter objects is compared, not their values: left must be wired to deck
    // 0 and right to deck 1.
    EXPECT_EQ (mixer->leftPan->param, processor->deck (0).deckNode.pan.get());
    EXPECT_EQ (mixer->rightMute->param, processor->deck (1).deckNode.mute.get());

    auto* pads = dynamic_cast<PadsContainer*> (ui.pads.get());
    ASSERT_NE (pads, nullptr);
    // An assertion rather than an expectation, because the loop below indexes all 16 pads.
    ASSERT_EQ (pads->pads.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (pads->pads[i]->player, &processor->player (i)) << i;
        EXPECT_EQ (pads->pads[i]->getBounds().getWidth(), 41) << i;
        EXPECT_EQ (pads->pads[i]->getBounds().getHeight(), 44) << i;
    }
}

TEST_F (GramoLuxUITest, VinylInDoesNothingAndMidiControlOpensDeckOnesSetUpOnAnOverlay)
{
    GramoLuxUI ui (processor.get());
    // Drops anything reported while the interface was being built, so that only the click is
    // judged.
    messages.clear();
    ui.vinylInButton.triggerClick();
    runMessageLoop (50);
    EXPECT_TRUE (messages.get().isEmpty());
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty()) << "Vinyl In opened something";
    EXPECT_EQ (ui.getNumChildComponents(), 14);

    struct Case
    {
        const char* close;
        std::function<void (Screen&, SettingsWindow&)> end;
    };
    const Case cases[] = {
        {"X", [] (Screen&, SettingsWindow& window) { window.getCloseButton().triggerClick(); }},
        {"the dimmed area",
         [] (Screen& screen, SettingsWindow&)
         {
             // The window is centred at 485 by 440, so a point near the corner misses it. On an
             // 860 by 650 screen, for example, the window would start at about (187, 105).
             PeerMouse mouse (screen);
             mouse.press ({2, 2});
             mouse.release ({2, 2});
         }},
    };
    for (const auto& c : cases)
    {
        // Compares addresses, which works only because c is a reference into the array; with a
        // copy it would never be true.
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
        EXPECT_EQ (window->getBounds(), screen->getLocalBounds().withSizeKeepingCentre (485, 440)) << c.close;
        // A SafePointer turns null when its component is deleted. After the overlay is closed only
        // this may be examined, as panel, window and screen may dangle.
        juce::Component::SafePointer<juce::Component> watched (panel);
        if (first)
            saveSnapshot (*screen, "gramolux_midi_control");
        c.end (*screen, *window);
        EXPECT_TRUE (runMessageLoopUntil ([] { return Screen::getOpenScreens().isEmpty(); }, 2000))
            << c.close;
        EXPECT_EQ (watched, nullptr) << c.close << ": the panel was deleted";
    }
    EXPECT_TRUE (messages.get().isEmpty());
}

TEST_F (GramoLuxUITest, AnOverlayStillOpenGoesBeforeTheInterface)
{
    // Declared outside the block so that it outlives the interface and can show whether the panel
    // went with it.
    juce::Component::SafePointer<juce::Component> panel;
    {
        GramoLuxUI ui (processor.get());
        // Both clicks are queued before the loop runs, so the second is already waiting when the
        // first overlay opens.
        for (int i = 0; i < 2; ++i)
            ui.midiControlButton.triggerClick();
        runMessageLoop (50);
        ASSERT_EQ (Screen::getOpenScreens().size(), 2) << "each click opens an overlay";
        auto* window = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens()[0]->getContent());
        ASSERT_NE (window, nullptr);
        panel = window->getContent();
        ASSERT_NE (panel, nullptr);
    }
    // No messages are pumped after the block, so the interface's destructor itself must have
    // closed both overlays.
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
    EXPECT_EQ (panel, nullptr);
}

TEST_F (GramoLuxUITest, TheMainBlockAllocatesNothingWhileTheMidiSetUpWorks)
{
    prepare (*processor);
    auto& d = processor->deck (0);
    d.midiTouchMode = 1;
    auto& loop = processor->player (0);
    loop.linkedDeck = &d;
    // The clip is filled before the audio thread exists, so no lock is needed. It loops because
    // the number of blocks is not fixed, and the constant 0.5 gives a level above zero at any
    // position.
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
    // Nothing between here and the join may leave the test early, so no ASSERT belongs there:
    // destroying a thread that is still joinable ends the process.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            // Room is reserved before the guard starts. Each three-byte message takes 9 bytes in a
            // MidiBuffer, so the two need 18 of the 64, and clear keeps the storage for the next
            // block.
            midi.ensureSize (64);
            AllocationGuard guard;
            for (int i = 0; !stopping.load(); ++i)
            {
                block.clear();
                midi.clear();
                // The controller value alternates between 1 and 2, so it differs from the previous
                // block's every time.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 16, 1 + i % 2), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 100);
                processor->processBlock (block, midi);
                // Counted after processBlock returns, so the total holds finished blocks only.
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    // Pumps the message loop until n more blocks have finished. With 10 done and n = 4 the target
    // is 14; the eleventh may already be running, so only three are certain to start after the
    // call.
    const auto waitForBlocks = [&] (int n)
    {
        const int target = blocks.load() + n;
        runMessageLoopUntil ([&] { return blocks.load() >= target; });
    };
    PeerMouse mouse (*screen);
    // Converts to the overlay's coordinates, since the mouse was made for the screen and not for
    // the button's own parent.
    const auto centreOf = [&] (juce::Component& c)
    { return screen->getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    for (int round = 0; round < 6; ++round)
    {
        // Even rounds use forwardLearn and odd rounds backLearn, three times each.
        auto& learn = round % 2 == 0 ? platter.forwardLearn : platter.backLearn;
        mouse.press (centreOf (learn));
        mouse.release (centreOf (learn));
        waitForBlocks (4);
        mouse.press (centreOf (platter.touchButton));
        waitForBlocks (4);
        // Painted while the touch button is still held and blocks keep running, so drawing the
        // pressed state overlaps with the audio thread.
        screen->createComponentSnapshot (screen->getLocalBounds());
        mouse.release (centreOf (platter.touchButton));
        waitForBlocks (2);
    }
    // The flag ends the loop after the current block, and the join makes the thread's writes
    // visible before the values below are read.
    stopping = true;
    audio.join();
    EXPECT_NE (clock.shared->getNewestMidiWord(), 0u) << "the history saw the block's MIDI";
    EXPECT_GT (processor->outputNode.outputRms[0], 0.0f) << "the linked player played";
    // Undoes the link made at the start, before the interface and the processor are torn down.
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
        juce::Point<int> position;
    };
    const Case cases[] = {
        {"main interface", ui, {4, 26}},
        {"Vinyl In", &ui->vinylInButton, {205, 5}},
        {"Midi Control", &ui->midiControlButton, {275, 5}},
    };
    for (const auto& c : cases)
    {
        // In the frame the two buttons are children of the layout, not of the interface whose
        // members they are, so the positions below are relative to the layout.
        EXPECT_EQ (c.component->getParentComponent(), &layout) << c.name;
        EXPECT_TRUE (c.component->isVisible()) << c.name;
        EXPECT_EQ (c.component->getPosition(), c.position) << c.name;
    }
    EXPECT_TRUE (layout.metronome.isVisible());
    // The style sheet's own default is sky blue at brightness 0.2, so this colour can only be
    // there if the scheme was built again.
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
        // The inner block ends the audio thread before the level is read and before the editor is
        // destroyed.
        GuardedAudioThread audio (*processor);
        for (int frame = 0; frame < 10; ++frame)
        {
            audio.waitForBlocks (4);
            editor->createComponentSnapshot (editor->getLocalBounds());
        }
    }
    EXPECT_GT (processor->outputNode.outputRms[0], 0.0f) << "the output meter had a level to show";
}

TEST_F (GramoLuxUITest, ShowDebugOpensTheFirstDecksViewForTheMainProcessor)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    const juce::String staff ("staff@example.com");
    gl::DeploymentSettings::set ("staffEmails", staff);
    clock.shared->userData.setProperty ("email", staff, nullptr);
    // Cleared first, so that the check below shows the command left it alone.
    clock.shared->debugFlag = false;

    myMenuCallback (gl::frame::menu::showDebug, &editor->layout);
    std::unique_ptr<TurntableDebugView> view;
    auto& desktop = juce::Desktop::getInstance();
    // The view found is handed to the unique_ptr, which deletes it before the editor declared
    // above. The loop stops at the first match.
    for (int i = 0; i < desktop.getNumComponents() && view == nullptr; ++i)
        if (auto* v = dynamic_cast<TurntableDebugView*> (desktop.getComponent (i)))
            view.reset (v);
    ASSERT_NE (view, nullptr) << "deck 1's debug view is on the desktop";
    EXPECT_TRUE (view->isVisible());
    EXPECT_FALSE (clock.shared->debugFlag) << "the main processor has a view of its own";
    EXPECT_FALSE (editor->layout.debugTag.isShowing());
}
