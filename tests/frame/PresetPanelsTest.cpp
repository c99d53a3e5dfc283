/*
 * Drives the preset selector, the save panel and the editor's favourite slots against real preset
 * files, a local test server and the worker that loads programs. Loading, uploading and view
 * updates finish later, so the tests run the message loop until a condition holds and only then
 * compare. Each test names its processor through presetTestName, which keeps its preset list to
 * what it saved itself. The logged-in user lives in shared user data, so tests that change its
 * properties copy them first and put them back at the end.
 */
#include "FrameTestSupport.h"

#include "frame/FrameConstants.h"
#include "core/MidiMessageParsed.h"
#include "support/TimerTicks.h"

#include <thread>

using frametest::FrameProcessor;

namespace
{
using PresetPanelsTest = frametest::FrameTest;

// Texts in list order, so a position in the result is a program index and the matching item id is
// one higher.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

// Counts files on disk, subfolders included, so a write shows up even if the program list has not
// changed.
int presetFileCount (FrameProcessor& p)
{
    return p.getPresetFolder().findChildFiles (juce::File::findFiles, true, "*.fx").size();
}
} // namespace

TEST_F (PresetPanelsTest, SelectorListsThePresetsAndFollowsTheProcessor)
{
    FrameProcessor p (frametest::presetTestName());
    p.addPresets ({"Alpha", "Beta"});
    PresetsComboBox selector (&p);
    // The order is taken from the processor instead of being assumed. With two programs, beta is 0
    // or 1 and the other one is 1 - beta.
    const juce::StringArray programs (p.getProgramName (0), p.getProgramName (1));
    EXPECT_EQ (itemsOf (selector), programs);
    const int beta = programs.indexOf ("Beta");
    EXPECT_EQ (selector.getSelectedId(), beta + 1);

    p.setDirty (true);
    // The selector picks up the change while the message loop runs, so its text cannot be compared
    // straight after setDirty.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return selector.getItemText (beta) == "*Beta*"; }, 2000))
        << "the modified current preset between stars";

    // Item ids start at 1 because a combo box uses 0 for no selection. If Beta is program 1, this
    // picks id 1, which is program 0.
    selector.setSelectedId (1 - beta + 1, juce::sendNotificationSync);
    ASSERT_TRUE (gltest::waitForLoad (p));
    EXPECT_EQ (p.getCurrentProgram(), 1 - beta) << "choosing an item selects its program";
    // Loading the other program drops the modified state, so the stars must go and the plain names
    // return.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return itemsOf (selector) == programs; }, 2000))
        << itemsOf (selector).joinIntoString ("|") << " current " << p.getCurrentProgram();
}

TEST_F (PresetPanelsTest, SavePanelOnAScreenSavesAPresetTheSelectorLoads)
{
    FrameProcessor p (frametest::presetTestName());
    p.addPresets ({"Alpha"});
    PresetsComboBox selector (&p);

    auto* panel = new PresetSavePanel (&p);
    EXPECT_EQ (panel->nameEditor.getText(), "Alpha") << "the panel names the current preset";
    // The screen takes over the window and the panel. A successful save closes it, and TearDown
    // deletes it if the test stops early, so panel must not be touched after the wait for closing.
    new Screen (new SettingsWindow ("Save Preset", panel), {});
    gltest::saveSnapshot (*Screen::getOpenScreens()[0], "save_preset_panel");

    panel->nameEditor.setText ("Gamma");
    panel->buttonClicked (&panel->saveButton);
    EXPECT_TRUE (messages.get().isEmpty()) << messages.get().joinIntoString ("; ");
    ASSERT_TRUE (gltest::runMessageLoopUntil ([] { return Screen::getOpenScreens().isEmpty(); }, 2000))
        << "a saved preset closes the panel";
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return itemsOf (selector).contains ("Gamma"); }, 2000));

    // Moves away from Gamma first. A combo box sends no change for the id it already shows, so
    // choosing Gamma directly might load nothing.
    selector.setSelectedId (itemsOf (selector).indexOf ("Alpha") + 1, juce::sendNotificationSync);
    ASSERT_TRUE (gltest::waitForLoad (p));
    selector.setSelectedId (itemsOf (selector).indexOf ("Gamma") + 1, juce::sendNotificationSync);
    ASSERT_TRUE (gltest::waitForLoad (p));
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Gamma")
        << "the saved preset loads from the selector";
}

TEST_F (PresetPanelsTest, SavePanelShowsTheLoggedInUsersOwnCard)
{
    juce::SharedResourcePointer<MySharedData> shared;
    // A plain ValueTree copy would refer to the same data and change along with it; createCopy
    // makes an independent one.
    const auto saved = shared->userData.createCopy();
    shared->userData.setProperty ("id", 12, nullptr);
    shared->userData.setProperty ("userId", 12, nullptr);
    shared->userData.setProperty ("name", "DJ Twelve", nullptr);

    FrameProcessor p (frametest::presetTestName());
    // Built after the user data is filled in, since the card is checked right after construction
    // with no message loop in between.
    PresetSavePanel panel (&p);
    EXPECT_EQ (panel.card.nameEditor.getText(), "DJ Twelve");
    EXPECT_TRUE (panel.card.nameEditor.isEnabled()) << "the own card is editable";
    EXPECT_TRUE (panel.getLocalBounds().contains (panel.card.getBounds()));
    EXPECT_FALSE (panel.card.getBounds().intersects (panel.saveButton.getBounds()));
    // Also removes properties that the saved copy lacks, such as a newly added id. FrameTest's own
    // TearDown removes child trees, not properties.
    shared->userData.copyPropertiesFrom (saved, nullptr);
}

TEST_F (PresetPanelsTest, UploadSendsTheSavedPresetOnlyForALoggedInUser)
{
    server.reply ("/presets/upload_preset/", gltest::Reply (200, R"({"id": 5})"));
    juce::SharedResourcePointer<MySharedData> shared;
    const auto saved = shared->userData.createCopy();
    FrameProcessor p (frametest::presetTestName());
    p.addPresets ({"Alpha"});

    // shown is the complete list of user messages, so an extra message fails the case as much as a
    // missing one.
    struct Case
    {
        bool loggedIn;
        juce::StringArray shown;
        size_t uploads;
        bool panelHidden;
        const char* name;
    };
    const Case cases[] = {
        {false, {"Not Logged In!"}, 0, false, "logged out: nothing sent, nothing saved"},
        {true, {"Preset Saved"}, 1, true, "logged in: the saved preset goes up"},
    };
    for (const auto& c : cases)
    {
        // Each case starts from an empty user, so a login cannot carry over from the case before.
        shared->userData.removeAllProperties (nullptr);
        if (c.loggedIn)
            shared->userData.setProperty ("id", 31, nullptr).setProperty ("email", "dj@example.com", nullptr);
        server.clearRequests();
        messages.clear();
        // Counted anew for each case, before the click. The logged-in case must add exactly one
        // file, because the preset is saved locally as well as sent.
        const int files = presetFileCount (p);

        PresetSavePanel panel (&p);
        panel.setVisible (true);
        panel.nameEditor.setText ("Upload Me");
        panel.buttonClicked (&panel.uploadButton);
        // When logged out no upload starts, so this returns at once; otherwise it waits for the
        // background upload to end.
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !panel.isUploading(); }, 10000)) << c.name;

        EXPECT_EQ (messages.get(), c.shown) << c.name << ": " << messages.get().joinIntoString ("; ");
        std::vector<gltest::RecordedRequest> uploads;
        for (const auto& r : server.requests())
            if (r.path == "/presets/upload_preset/")
                uploads.push_back (r);
        // Has to be an ASSERT: the checks below read uploads[0], which does not exist if the
        // request is missing.
        ASSERT_EQ (uploads.size(), c.uploads) << c.name;
        if (c.uploads > 0)
        {
            EXPECT_EQ (uploads[0].field ("name"), "Upload Me") << c.name;
            EXPECT_EQ (uploads[0].field ("user_email"), "dj@example.com") << c.name;
            ASSERT_NE (uploads[0].file ("preset_file"), nullptr) << c.name;
            EXPECT_FALSE (uploads[0].file ("preset_file")->content.empty()) << c.name;
        }
        EXPECT_EQ (presetFileCount (p), files + (c.loggedIn ? 1 : 0)) << c.name;
        EXPECT_EQ (!panel.isVisible(), c.panelHidden) << c.name;
    }
    shared->userData.removeAllProperties (nullptr);
    shared->userData.copyPropertiesFrom (saved, nullptr);
}

TEST_F (PresetPanelsTest, AnUploadWaitsInTheBackgroundAndIsSentOnce)
{
    server.reply ("/presets/upload_preset/", {200, R"({"id": 5})", "application/json", 1500});
    juce::SharedResourcePointer<MySharedData> shared;
    const auto saved = shared->userData.createCopy();
    shared->userData.setProperty ("id", 31, nullptr).setProperty ("email", "dj@example.com", nullptr);
    FrameProcessor p (frametest::presetTestName());
    p.addPresets ({"Alpha"});
    // Asks the server again at each call, so it reports the requests received up to that moment.
    const auto uploads = [&]
    {
        size_t count = 0;
        for (const auto& r : server.requests())
            count += r.path == "/presets/upload_preset/" ? 1u : 0u;
        return count;
    };

    // The second round deletes the panel while its upload is pending. The upload must still finish
    // and report without relying on the panel.
    for (const bool panelStays : {true, false})
    {
        const char* name = panelStays ? "panel open" : "panel gone before the answer";
        server.clearRequests();
        messages.clear();
        auto panel = std::make_unique<PresetSavePanel> (&p);
        panel->setVisible (true);
        panel->nameEditor.setText ("Upload Me");
        // Counts timer callbacks, which need a running message loop. An upload that blocked the
        // message thread would leave the count far below the 20 expected later.
        gltest::TimerTicks ticks;
        panel->buttonClicked (&panel->uploadButton);
        EXPECT_TRUE (panel->isUploading()) << name;
        EXPECT_FALSE (panel->uploadButton.isEnabled()) << name;
        // Calling the handler directly gets past the disabled button, so the panel itself has to
        // refuse a second upload.
        panel->buttonClicked (&panel->uploadButton);
        EXPECT_TRUE (messages.get().isEmpty()) << name << ": nothing before the answer";
        if (!panelStays)
            panel.reset();

        // Waits for the message and not for isUploading, because in the second round there is no
        // panel left to ask.
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !messages.get().isEmpty(); }, 20000)) << name;
        EXPECT_GE (ticks.count, 20) << name << ": the message loop ran while the service answered";
        // Leaves time for a second message to arrive, which the exact comparison below would then
        // catch.
        gltest::runMessageLoop (50);
        EXPECT_EQ (messages.get(), juce::StringArray ("Preset Saved")) << name;
        EXPECT_EQ (uploads(), 1u) << name << ": a second click while waiting sends nothing";
        if (panel != nullptr)
        {
            EXPECT_FALSE (panel->isUploading()) << name;
            EXPECT_TRUE (panel->uploadButton.isEnabled()) << name;
            EXPECT_FALSE (panel->isVisible()) << name << ": the panel hides once the answer is in";
        }
    }
    shared->userData.removeAllProperties (nullptr);
    shared->userData.copyPropertiesFrom (saved, nullptr);
}

TEST_F (PresetPanelsTest, NamesThatAreEmptyOrLeaveThePresetFolderAreRefused)
{
    FrameProcessor p (frametest::presetTestName());
    p.addPresets ({"Alpha"});
    const int files = presetFileCount (p);
    PresetSavePanel panel (&p);
    panel.setVisible (true);
    // Covers an empty name, blanks, a step to the parent folder, an absolute path, a subfolder and
    // the bare parent. Each must give one message and leave both the files and the current name
    // alone, so the refusal has to come before anything is changed.
    for (const auto* name : {"", "   ", "../x", "/x", "a/b", ".."})
    {
        messages.clear();
        EXPECT_FALSE (panel.saveAs (name)) << name;
        EXPECT_EQ (messages.get().size(), 1) << name;
        EXPECT_EQ (presetFileCount (p), files) << name << ": nothing written";
        EXPECT_EQ (p.metaTree["name"].toString(), "Alpha") << name;
    }
    // The panel stays open after a refusal so that another name can be typed.
    EXPECT_TRUE (panel.isVisible());
}

TEST_F (PresetPanelsTest, LearntMidiWithAnEditorOpenAllocatesNothingAndTheViewsRepaintOnTheMessageThread)
{
    FrameProcessor p (frametest::presetTestName());
    p.addPresets ({"Alpha", "Beta"});
    prepare (p);
    AP_Editor editor (p.createNativeUI(), &p);
    auto& level = *p.getControlParameter (0);
    juce::AudioBuffer<float> b (2, gltest::blockSize);
    juce::MidiBuffer midi;
    // Reserves the storage up front. clear keeps it, so adding one short event per block does not
    // allocate inside the guarded run.
    midi.ensureSize (256);
    const auto run = [&] (int value)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, value), 1);
        p.processBlock (b, midi);
    };
    // Favourite slots for both presets and one of another name, shown and painted once.
    auto& layout = editor.layout;
    layout.favoritesButton.setToggleState (true, juce::dontSendNotification);
    // The toggle state was set without notification, so the click handler is called by hand to
    // bring up the slots.
    layout.favoritesButton.onClick();
    const juce::StringArray slotNames ("Alpha", "Beta", "Other");
    std::vector<gltest::RepaintRecorder*> slotRepaints;
    for (int i = 0; i < slotNames.size(); ++i)
    {
        layout.quickLaunch.getSlot (i).presetName = slotNames[i];
        slotRepaints.push_back (&gltest::RepaintRecorder::install (layout.quickLaunch.getSlot (i)));
    }
    gltest::saveSnapshot (editor, "editor_with_favourites");

    level.mapNextMidi();
    // A separate thread plays the audio thread. Joining it at once means the buffers are not used
    // by two threads at the same time.
    std::thread ([&] { run (64); }).join();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return level.getNumLearntMessages() == 1; }));
    // Blocks with value 0 are repeated until the learn index reports serving one. Without this
    // wait the guarded run could measure blocks handled before the index took over.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&]
        {
            std::thread ([&] { run (0); }).join();
            return p.getMidiLearnIndex().servedLastBlock();
        }));

    std::thread (
        [&]
        {
            // Created inside the thread, so the allocations made by starting std::thread fall
            // outside the guard and the 20 blocks fall within it.
            gltest::AllocationGuard guard;
            for (int value = 1; value <= 20; ++value)
                run (value);
        })
        .join();
    // The last controller value wins: 20 of 127 gives about 0.157 on Level's 0 to 1 range.
    EXPECT_NEAR (level.getValue(), 20.0f / 127.0f, 1e-6f);

    p.setDirty (true);
    auto& selector = *editor.layout.presetSelector;
    const int beta = p.getProgramName (0) == "Beta" ? 0 : 1;
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return selector.getItemText (beta) == "*Beta*"; }, 2000))
        << "the selector follows on the message thread";
    gltest::saveSnapshot (editor, "editor_after_learnt_midi");

    // A program change reported by the load worker: only a slot whose highlight turns
    // repaints, on the message thread. Beta, modified, was painted without its highlight.
    for (auto* r : slotRepaints)
        r->dirty.clear();
    // Picks Alpha by name, since its index depends on the order of the list. The recorders were
    // cleared just before, so what they hold afterwards comes from this change.
    p.setCurrentProgram (p.getProgramName (0) == "Alpha" ? 0 : 1);
    ASSERT_TRUE (gltest::waitForLoad (p));
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !slotRepaints[0]->dirty.isEmpty(); }, 2000))
        << "the slot of the new current preset repaints";
    // Slot 0 has repainted by now. Three more polling periods give the other slots a chance to
    // repaint wrongly before they are checked for silence.
    gltest::runMessageLoop (3 * gl::frame::listenerPollMs);
    struct Case
    {
        int slot;
        bool repainted;
        const char* name;
    };
    for (const auto& c : {Case{0, true, "Alpha, now current"}, Case{1, false, "Beta, already shown modified"},
                          Case{2, false, "another name"}})
    {
        // Alpha gains the highlight and must repaint. Beta had none while modified and has none
        // now, and Other matches neither preset, so both stay untouched.
        EXPECT_EQ (!slotRepaints[(size_t)c.slot]->dirty.isEmpty(), c.repainted) << c.name;
        EXPECT_EQ (slotRepaints[(size_t)c.slot]->offMessageThread.load(), 0) << c.name;
    }
}
