/*
 * Tests the grid of sampler pads and the single pad: layout, mouse presses, icons, repainting,
 * dragging clips out and dropping things in. The fixture makes players that share one focused
 * item, and the tests set player state directly, then look at a pad's bounds, icon, paint count or
 * snapshot. Presses go through a desktop window's peer where the whole route matters, while drags
 * and drops call the pad's handlers with hand-made events. Loading and downloading finish in the
 * background, so those tests run the message loop until the player reports the expected file.
 */
#include "panels/PadsContainer.h"

#include "PlayerPanelTest.h"
#include "shared/SharedData.h"
#include "effects_host/EffectHost.h"
#include "globals/DeploymentSettings.h"
#include "globals/globals.h"
#include "online/API_Adaptor.h"
#include "panels/WaveformViewer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/EffectSlotHarness.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "support/TestWebServer.h"
#include "style/Style.h"

#include <functional>
#include <memory>
#include <vector>

using namespace gltest;

namespace
{
class PadsContainerTest : public PlayerPanelTest
{
protected:
    // The drag hook is static and may hold a lambda with references to a finished test's local
    // variables, so it is cleared before a later test could reach it.
    void TearDown() override
    {
        WaveformViewer::setExternalDragHook ({});
        PlayerPanelTest::TearDown();
    }

    // The returned pointers do not own the players. They stay valid until the fixture goes away,
    // and so outlast containers built in a test's body.
    juce::Array<SamplePlayer*> makePlayers (int n)
    {
        juce::Array<SamplePlayer*> list;
        for (int i = 0; i < n; ++i)
        {
            owned.push_back (makePlayer());
            owned.back()->setIndex (i);
            owned.back()->focusedItem = focusedItem;
            list.add (owned.back().get());
        }
        return list;
    }

    // The item is shared by the players, so asking whether it holds this player's effects host
    // tells whether the focus is here and not on another player.
    static bool focused (SamplePlayer& p)
    {
        return p.focusedItem != nullptr && p.focusedItem->getEffectsHost() == p.playerEffectsHost;
    }

    /** The players' shared "focused item", as the main processor hands it out. */
    EffectsReferencer::Ptr focusedItem = new EffectsReferencer ("focused item");
    // When the vector grows it moves the unique_ptrs, not the players, so pointers handed out
    // earlier remain good.
    std::vector<std::unique_ptr<SamplePlayer>> owned;
};

// Counts slots that hold an effect. A slot may exist without one, so the number of slots alone
// would not show that a plug-in was added.
int loadedEffects (EffectsHost& host)
{
    int n = 0;
    for (int i = 0; i < host.getNumSlots(); ++i)
        if (auto slot = host.getSlot (i); slot != nullptr && slot->getEffect() != nullptr)
            ++n;
    return n;
}

/** Counts the host gestures of a processor's parameters. */
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0, ended = 0;
};
} // namespace

TEST_F (PadsContainerTest, LaysOutRowsOfPadsAndGrowsOnlyWhenTooSmall)
{
    struct Case
    {
        int count, rows, index, w, h;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    // The pads share the size less margins of 5 left, right and below and 15 above. For 16 pads in
    // 2 rows, (810 - 10) / 8 = 100 and (200 - 20) / 2 = 90, so index 8 starts the second row at y
    // = 15 + 90 = 105. At 100 by 40 the shares would be 11 and 10, and the minimum of 25 by 15
    // applies: index 15 lies at x = 5 + 7 * 25 = 180. The row count is held between 1 and the
    // number of players.
    const Case cases[] = {
        {16, 2, 0, 810, 200, {5, 15, 100, 90}, "first of 16 in 2 rows"},
        {16, 2, 7, 810, 200, {705, 15, 100, 90}, "end of the first row"},
        {16, 2, 8, 810, 200, {5, 105, 100, 90}, "start of the second row"},
        {16, 2, 15, 810, 200, {705, 105, 100, 90}, "last of 16"},
        {16, 2, 15, 100, 40, {180, 30, 25, 15}, "the smallest pad"},
        {2, 0, 1, 210, 100, {105, 15, 100, 80}, "no rows: one row"},
        {2, 3, 1, 210, 100, {5, 55, 200, 40}, "three rows for two: two rows"},
        {0, 2, 0, 810, 200, {}, "no players"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (PadsContainer::padBounds (c.index, c.count, c.rows, c.w, c.h), c.bounds) << c.name;

    PadsContainer pads (makePlayers (16), 2);
    EXPECT_EQ (pads.getName(), "Samplers");
    EXPECT_EQ (pads.getComponentID(), "Samplers");
    EXPECT_EQ (pads.pads.size(), 16);
    struct Size
    {
        int w, h, grownW, grownH;
        const char* name;
    };
    // The smallest container for 16 pads in 2 rows is 8 * 25 + 10 = 210 wide and 2 * 15 + 20 = 50
    // high. A request for 200 by 50 therefore grows in width alone.
    const Size sizes[] = {
        {810, 200, 810, 200, "fits"},
        {900, 300, 900, 300, "larger: kept"},
        {200, 50, 210, 50, "too narrow: grows"},
    };
    for (const auto& s : sizes)
    {
        pads.setSize (s.w, s.h);
        EXPECT_EQ (pads.getBounds(), juce::Rectangle<int> (0, 0, s.grownW, s.grownH)) << s.name;
    }
    pads.setSize (810, 200);
    EXPECT_EQ (pads.pads[9]->getBounds(), juce::Rectangle<int> (105, 105, 100, 90));

    // The caller owns the clone. It refers to the same players as the first container and does not
    // copy them.
    std::unique_ptr<DynamicControl> copy (pads.clone());
    auto* clone = dynamic_cast<PadsContainer*> (copy.get());
    ASSERT_NE (clone, nullptr);
    EXPECT_EQ (clone->players, pads.players);
    EXPECT_EQ (clone->rows, 2);

    PadsContainer empty ({}, 2);
    empty.setSize (300, 120);
    EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (0, 0, 300, 120)) << "no players";
}

TEST_F (PadsContainerTest, PressesLaunchInTheTriggerAreaAndFocusTheirPlayer)
{
    auto players = makePlayers (2);
    auto& loaded = *players[0];
    ASSERT_TRUE (loadSine (loaded, 1.0));
    auto& other = *players[1];
    PadsContainer pads (players, 1);
    // One row of two in 210 by 120 makes pads of 100 by 100, so a quarter is 25 pixels and 55 % is
    // 55.
    pads.setSize (210, 120);
    // PeerMouse sends its events through the window's peer, which exists once the component is on
    // the desktop.
    pads.addToDesktop (0);
    pads.setVisible (true);
    PeerMouse mouse (pads);
    auto& launch = loaded.parameter (0);
    const auto origin = pads.pads[0]->getPosition();
    const int w = pads.pads[0]->getWidth(), h = pads.pads[0]->getHeight();

    struct Case
    {
        juce::Point<int> at;
        bool right, launches, focuses;
        const char* name;
    };
    // The trigger area covers the point at a quarter of both sides and ends before 55 % of either
    // one. A left press outside it still moves the focus, and a right click does neither.
    const Case cases[] = {
        {{w / 4, h / 4}, false, true, true, "in the trigger area"},
        {{(int)(0.55f * (float)w), h / 4}, false, false, true, "at 55 % of the width"},
        {{w / 4, (int)(0.55f * (float)h)}, false, false, true, "at 55 % of the height"},
        {{w / 4, h / 4}, true, false, false, "a right click"},
    };
    for (const auto& c : cases)
    {
        // Gives the focus to the other player first, so that finding it on the loaded one can only
        // be the work of this press.
        other.focus();
        GestureCounter gestures;
        loaded.addListener (&gestures);
        mouse.press (origin + c.at, c.right ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)
                                            : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ (launch.getPlainValue() > 0.0f, c.launches) << c.name;
        EXPECT_EQ (focused (loaded), c.focuses) << c.name;
        mouse.release (origin + c.at);
        EXPECT_EQ (launch.getPlainValue(), 0.0f) << c.name;
        EXPECT_EQ (gestures.begun, c.launches ? 1 : 0) << c.name;
        // A host that sees a gesture begin waits for its end, so the two counts must match,
        // including the cases in which neither happens.
        EXPECT_EQ (gestures.ended, gestures.begun) << c.name;
        // The counter lives on the stack of this pass and has to be removed before it goes out of
        // scope, or the processor would call a dead listener.
        loaded.removeListener (&gestures);
        // An open menu is modal and would take the next case's press, so it is dismissed and the
        // loop gets 20 ms to finish closing it.
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoop (20);
    }

    GestureCounter gestures;
    loaded.addListener (&gestures);
    mouse.press (origin + juce::Point<int> (w / 4, h / 4));
    // Leaves the window with the button still down. The release then happens outside the pad, and
    // the gesture begun by the press must nevertheless end exactly once.
    mouse.move (pads.getLocalBounds().getBottomRight() + juce::Point<int> (40, 40));
    mouse.release (pads.getLocalBounds().getBottomRight() + juce::Point<int> (40, 40));
    EXPECT_EQ (gestures.begun, 1) << "press, exit and release";
    EXPECT_EQ (gestures.begun, gestures.ended) << "press, exit and release";
    loaded.removeListener (&gestures);

    const auto second = pads.pads[1]->getPosition();
    mouse.press (second + juce::Point<int> (w / 4, h / 4));
    // Checked between press and release, while the menu is still up. It is dismissed at the end of
    // the test, so that no modal component remains for the next one.
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0)
        << "an empty player offers its load menu";
    EXPECT_EQ (other.parameter (0).getPlainValue(), 0.0f) << "and does not launch";
    mouse.release (second + juce::Point<int> (w / 4, h / 4));
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (20);
}

TEST_F (PadsContainerTest, TheIconFollowsThePlayerState)
{
    auto players = makePlayers (2);
    auto& empty = *players[0];
    auto& p = *players[1];
    ASSERT_TRUE (loadSine (p, 1.0));
    PadsContainer pads (players, 1);
    // The cast to a reference throws if the default look and feel is of another type, so the test
    // fails here rather than on a null style.
    auto& style = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
    empty.armToRec = false;
    // currentIcon returns the address of a drawable owned by the style, so comparing pointers is
    // enough to tell which icon was chosen.
    EXPECT_EQ (pads.pads[0]->currentIcon(), &style.folderIcon) << "empty";
    empty.armToRec = true;
    EXPECT_EQ (pads.pads[0]->currentIcon(), &style.recordIcon) << "empty, armed";

    struct Case
    {
        bool looping, playing, recording;
        int state;
        juce::DrawablePath StyleSheet::*icon;
        const char* name;
    };
    // The same launch state can lead to different icons: stacking shows syncOnIcon on a clip that
    // does not loop and recordOnIcon on one that does. A loop that is not playing gets syncIcon in
    // place of syncOnIcon.
    const Case cases[] = {
        {false, false, false, SamplePlayer::loadedState, &StyleSheet::playIcon, "stopped"},
        {false, true, false, SamplePlayer::oneShotState, &StyleSheet::playOnIcon, "playing a short clip"},
        {false, false, true, SamplePlayer::recordingState, &StyleSheet::recordOnIcon, "recording"},
        {false, true, false, SamplePlayer::stackingState, &StyleSheet::syncOnIcon, "stacking"},
        {true, true, false, SamplePlayer::loopingState, &StyleSheet::syncOnIcon, "looping"},
        {true, false, false, SamplePlayer::loadedState, &StyleSheet::syncIcon, "a stopped loop"},
        {true, true, false, SamplePlayer::stackingState, &StyleSheet::recordOnIcon, "stacking a loop"},
    };
    for (const auto& c : cases)
    {
        p.setLooping (c.looping);
        p.launchState = c.state;
        p.recording = c.recording;
        p.shifter.readPosition = 0.0f;
        p.launchActive = c.playing;
        EXPECT_EQ (pads.pads[1]->currentIcon(), &(style.*c.icon)) << c.name;
        // Clears the flags that mark a running player, so that one case does not leak into the
        // next.
        p.launchActive = false;
        p.recording = false;
    }
}

TEST_F (PadsContainerTest, ATimerTickRepaintsOnlyWhenThePictureWouldChange)
{
    struct CountingPad : SamplerPad
    {
        using SamplerPad::SamplerPad;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            SamplerPad::paint (g);
        }
        int paints = 0;
    };
    auto players = makePlayers (1);
    auto& p = *players[0];
    ASSERT_TRUE (loadSine (p, 1.0));
    CountingPad pad (&p);
    // Stops the pad's own timer, so that the ticks counted are the ones made by hand.
    pad.stopTimer();
    pad.setBounds (0, 0, 41, 44);
    // The pad must be showing in a window, since JUCE does not paint a component that is not on
    // the screen.
    pad.addToDesktop (0);
    pad.setVisible (true);
    // The order matters: the first run of the loop lets outstanding repaints happen, then the
    // count is reset, one tick is made, and the second run gives the repaint it may have asked for
    // time to arrive.
    const auto paintsAfterTick = [&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        pad.paints = 0;
        pad.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        return pad.paints;
    };
    // The result is dropped on purpose. This first round lets the pad settle on its present state,
    // from which the next tick has to find no difference.
    paintsAfterTick();
    EXPECT_EQ (paintsAfterTick(), 0) << "nothing changed";

    struct Case
    {
        std::function<void()> change;
        const char* name;
    };
    // The changes add up, as none is undone before the next. Each must cause a paint at the first
    // tick and none at the second, which shows that the pad remembers what it last drew. The level
    // list grows to 2 before index 1 is set, because that entry has to exist.
    const Case cases[] = {
        {[&] { p.audioNode.outputRms.growTo (2), p.audioNode.outputRms.set (1, 0.25f); }, "the output level"},
        {[&] { p.viewPosition = 1234.0f; }, "the play position"},
        {[&] { p.launchState = SamplePlayer::stackingState; }, "the launch state"},
        {[&] { p.recording = true; }, "recording"},
        {[&] { pad.dragOver = true; }, "a drag over the pad"},
        {[&] { pad.setTopLeftPosition (50, 60); }, "its place on the screen"},
    };
    for (const auto& c : cases)
    {
        c.change();
        EXPECT_GT (paintsAfterTick(), 0) << c.name;
        EXPECT_EQ (paintsAfterTick(), 0) << c.name << ", then nothing more";
    }
    p.recording = false;
}

TEST_F (PadsContainerTest, StaffSeeAMarkerOnClipsWithoutAStoreAssetAndPaintingChangesNoTree)
{
    auto players = makePlayers (1);
    auto& p = *players[0];
    ASSERT_TRUE (loadSine (p, 1.0));
    PadsContainer pads (players, 1);
    pads.setSize (210, 110);
    auto& pad = *pads.pads[0];
    // The user data is static and outlives this test, so the present address is kept and put back
    // at the end.
    const auto email = API_Adaptor::userData["email"];
    API_Adaptor::userData.setProperty ("email", "staff@example.com", nullptr);

    p.metaTree.removeChild (p.metaTree.getChildWithName ("asset"), nullptr);
    // Taken while the user does not yet count as staff. It is the reference for both later
    // pictures: different with the marker, the same once the clip has an asset with an id.
    const auto plain = saveSnapshot (pad, "pad-loaded");
    gl::DeploymentSettings::set ("staffEmails", "staff@example.com");
    EXPECT_TRUE (differ (plain, saveSnapshot (pad, "pad-staff-marker"))) << "no asset: marked";
    // The paint code may look the child up but not create it, since a getOrCreate call would alter
    // the player's saved data just by drawing.
    EXPECT_FALSE (p.metaTree.getChildWithName ("asset").isValid()) << "painting created an asset child";
    juce::ValueTree asset ("asset");
    asset.setProperty ("id", 7, nullptr);
    p.metaTree.appendChild (asset, nullptr);
    EXPECT_FALSE (differ (plain, saveSnapshot (pad, "pad-staff-asset"))) << "an asset with an id: no marker";

    gl::DeploymentSettings::set ("staffEmails", "");
    // A void value means that the property did not exist before, so it is removed instead of being
    // stored as void.
    if (email.isVoid())
        API_Adaptor::userData.removeProperty ("email", nullptr);
    else
        API_Adaptor::userData.setProperty ("email", email, nullptr);
}

TEST_F (PadsContainerTest, OnlyAnOwnedClipDraggedFarEnoughOutsideLeavesAsAFile)
{
    auto players = makePlayers (1);
    auto& player = *players[0];
    const auto preview = folder.getChildFile ("Loop_p.wav");
    ASSERT_TRUE (writeSineWav (preview, 1.0, deviceRate));
    ASSERT_TRUE (loadSine (player, 1.0));
    PadsContainer pads (players, 1);
    pads.setSize (210, 110);
    auto& pad = *pads.pads[0];
    juce::StringArray dragged;
    int drags = 0;
    // The hook hands the list of files to the test, which counts the calls and keeps the last
    // list.
    WaveformViewer::setExternalDragHook (
        [&] (const juce::StringArray& files)
        {
            ++drags;
            dragged = files;
        });

    const auto press = juce::Point<float> (10.0f, 10.0f);
    // Builds the event by hand: the press stays at (10, 10) and the pointer lies straight below
    // it, so the argument is exactly the distance dragged.
    const auto dragTo = [&] (float distance)
    {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto at = press + juce::Point<float> (0.0f, distance);
        juce::MouseEvent e (source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &pad, &pad,
                            juce::Time::getCurrentTime(), press, juce::Time::getCurrentTime(), 1, false);
        pad.mouseDrag (e);
    };
    struct Case
    {
        float distance;
        int drags;
        const char* name;
    };
    // The pad is 110 - 20 = 90 pixels high. A drag of 60 ends at y = 70, still inside; 100 ends at
    // y = 110, outside but not beyond the limit; 101 is the first distance that starts a drag. The
    // limit itself is thus excluded.
    const Case cases[] = {
        {60.0f, 0, "inside the pad"},
        {100.0f, 0, "100 px away"},
        {101.0f, 1, "101 px away"},
    };
    for (const auto& c : cases)
    {
        drags = 0;
        // Each case begins with its own press, so that the pad treats it as a new drag.
        pad.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), press, {}, 0.0f,
                                         0.0f, 0.0f, 0.0f, 0.0f, &pad, &pad, juce::Time::getCurrentTime(),
                                         press, juce::Time::getCurrentTime(), 1, false));
        dragTo (c.distance);
        EXPECT_EQ (drags, c.drags) << c.name;
    }
    EXPECT_EQ (dragged, juce::StringArray (player.clip->file.getFullPathName()));

    player.loadAudio (preview);
    // Loading runs in the background, so both conditions are needed: the file has to be the new
    // one and its loading has to be over.
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return !player.clip->loading.load() && player.clip->file == preview; }));
    ASSERT_FALSE (player.isPresetOwned());
    drags = 0;
    // At 300 pixels the drag is far beyond the limit, so distance cannot be what holds it back.
    dragTo (300.0f);
    EXPECT_EQ (drags, 0) << "a store preview";
}

TEST_F (PadsContainerTest, DropsLoadFilesDownloadAddressesAndAddPlugIns)
{
    auto players = makePlayers (1);
    auto& player = *players[0];
    PadsContainer pads (players, 1);
    pads.setSize (210, 110);
    auto& pad = *pads.pads[0];

    const auto wav = folder.getChildFile ("Dropped.wav");
    const auto bytes = sineWavBytes (wav.getFileName(), 0.5);
    ASSERT_FALSE (bytes.empty());
    server.reply ("/files/PadDrop.wav", Reply (200, bytes, "audio/wav"));
    auto description = catalogueDescription (delayType);
    ASSERT_NE (description, nullptr);
    // The pointer leads to the one instance shared across the process, so the type added to its
    // plug-in list here is also visible to the pad when it looks the identifier up.
    juce::SharedResourcePointer<MySharedData> shared;
    shared->knownPluginList.addType (*description);

    // Naming the same file twice shows that the number of files decides, not whether they can be
    // loaded.
    EXPECT_FALSE (pad.isInterestedInFileDrag ({wav.getFullPathName(), wav.getFullPathName()})) << "two files";
    EXPECT_TRUE (pad.isInterestedInFileDrag ({wav.getFullPathName()})) << "one file";

    // Goes through the same two steps as a real drop: entering sets the highlight and dropping
    // clears it. The text alone tells the pad what it was given, be it a path, a plug-in
    // identifier or an address.
    const auto drop = [&] (const juce::String& text)
    {
        const juce::DragAndDropTarget::SourceDetails details (text, nullptr, {10, 10});
        pad.itemDragEnter (details);
        EXPECT_TRUE (pad.dragOver) << text;
        pad.itemDropped (details);
        EXPECT_FALSE (pad.dragOver) << text;
    };
    drop (wav.getFullPathName());
    EXPECT_TRUE (
        runMessageLoopUntil ([&] { return !player.clip->loading.load() && player.clip->file == wav; }))
        << "an absolute path";

    auto& chain = *player.playerEffectsHost;
    // Counted before the drop, so the test does not depend on how many effects the chain starts
    // with.
    const int before = loadedEffects (chain);
    drop (description->createIdentifierString());
    EXPECT_EQ (loadedEffects (chain), before + 1) << "a plug-in identifier";
    drop ("no such thing");
    EXPECT_EQ (loadedEffects (chain), before + 1) << "text of no accepted form";

    // The download keeps the address's folder, so files/PadDrop.wav on the server arrives under
    // the same relative path in the download directory.
    const auto target = downloadDirectory.getChildFile ("files/PadDrop.wav");
    drop (server.baseUrl() + "files/PadDrop.wav");
    EXPECT_TRUE (runMessageLoopUntil (
        [&] { return !player.clip->loading.load() && player.clip->file == target; }, 20000))
        << "a web address";
    // The plug-in list is shared and the file lies on disk, so both are taken back for the tests
    // that follow.
    shared->knownPluginList.removeType (*description);
    target.deleteFile();
}

TEST_F (PadsContainerTest, PaintsSixteenPadsInMixedStates)
{
    auto players = makePlayers (16);
    // Gives six players clips of different lengths, from 2.0 seconds for player 2 to 4.5 for
    // player 7. The others stay empty, player 1 armed and player 8 downloading.
    for (int i : {2, 3, 4, 5, 6, 7})
        ASSERT_TRUE (loadSine (*players[i], 1.0 + 0.5 * i));
    players[1]->armToRec = true;
    players[3]->launchActive = true;
    players[3]->viewPosition = 4000.0f;
    players[4]->setLooping (true);
    players[4]->launchActive = true;
    players[4]->viewPosition = 2000.0f;
    players[5]->recording = true;
    players[6]->launchState = SamplePlayer::stackingState;
    players[7]->focus();
    const auto bytes = sineWavBytes ("served.wav", 20.0);
    ASSERT_FALSE (bytes.empty());
    server.reply ("/files/PadSlow.wav", Reply::trickle (bytes, (int)bytes.size() / 2));
    auto& downloader = players[8]->apiAdaptor.downloader;
    players[8]->downloadFile (juce::URL (server.baseUrl() + "files/PadSlow.wav"));
    // The download starts on its own thread. Waiting for it makes sure that the pad is painted
    // while the download is pending.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return downloader.isThreadRunning(); }));

    PadsContainer pads (players, 2);
    pads.setSize (810, 200);
    // Sets the progress by hand, so the ring has a definite length to draw. Player 9 is empty as
    // well and has a pad of the same size, which makes its picture the one to compare with.
    downloader.progress = 0.4;
    EXPECT_TRUE (
        differ (saveSnapshot (*pads.pads[8], "pad-download"), saveSnapshot (*pads.pads[9], "pad-empty")))
        << "a pending download shows its ring";
    // Puts a tempo and a numerator of 0 in the shared record. Paint code that needs usable values
    // may replace them in a copy, but writing them back would show in the two checks below.
    clock.setTransport (0.0, 0, 0.0, false);
    const auto image = saveSnapshot (pads, "pads-sixteen");
    EXPECT_TRUE (hasContent (image));
    const auto record = players[0]->transport->readPositionInfo();
    EXPECT_EQ (record.bpm, 0.0) << "painting leaves the shared record alone";
    EXPECT_EQ (record.timeSigNumerator, 0);
    // Waits until both the thread and the timer of the downloader have stopped, so that the file
    // is not written again after it has been deleted.
    runMessageLoopUntil ([&] { return !downloader.isThreadRunning() && !downloader.isTimerRunning(); },
                         10000);
    downloadDirectory.getChildFile ("files/PadSlow.wav").deleteFile();
    // The states were set by hand, without a launch or a recording behind them, so they return to
    // idle before the players are destroyed.
    for (auto* p : players)
    {
        p->launchActive = false;
        p->recording = false;
        p->launchState = SamplePlayer::loadedState;
    }
}
