/*
 * Checks the transport panel of a sample player: its layout, what its buttons do to the player's
 * parameters, how they look in each player state, and that audio blocks stay free of allocation
 * while it is used. Input takes the path of a real user, from a mouse on the desktop window
 * through the buttons to the parameters. For the looks, the player's state is written directly, so
 * no audio has to run. Clips come from loadSine, which returns only after the analysis has
 * finished.
 */
#include "panels/SamplePlayerUI.h"

#include "PlayerPanelTest.h"
#include "support/EditorHarness.h"
#include "support/AllocationGuard.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "ui/WidgetTestSupport.h"

#include <atomic>
#include <thread>

using namespace gltest;

namespace
{
class SamplePlayerUITest : public PlayerPanelTest
{
protected:
    /** Sets the state the panel reads, as the audio thread would leave it. */
    static void setState (SamplePlayer& p, int state, bool playing, bool recording)
    {
        p.launchState = state;
        p.recording = recording;
        p.shifter.readPosition = 0.0f;
        p.launchActive = playing;
    }
};
} // namespace

TEST_F (SamplePlayerUITest, LaysOutItsPartsAndHidesTheWaveformWhenNarrow)
{
    auto player = makePlayer();
    SamplePlayerUI panel (player.get());
    EXPECT_EQ (panel.getName(), "Transport");
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 300, 180));
    struct Case
    {
        juce::Component& part;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    // The launch button is a square with a third of the panel's height: 180 / 3 = 60, at y = 120.
    // The small buttons are 20 by 20 and start at its right edge, x = 60.
    const Case cases[] = {
        {panel.viewer, {0, 0, 300, 100}, "viewer"},       {panel.modeToggle, {225, 134, 75, 36}, "toggle"},
        {panel.launchButton, {0, 120, 60, 60}, "launch"}, {*panel.playButton, {60, 134, 20, 20}, "play"},
        {*panel.stopButton, {80, 134, 20, 20}, "stop"},   {*panel.recButton, {60, 154, 20, 20}, "record"},
        {*panel.stackButton, {80, 154, 20, 20}, "stack"}};
    for (const auto& c : cases)
        EXPECT_EQ (c.part.getBounds(), c.bounds) << c.name;
    EXPECT_TRUE (panel.viewer.isVisible());
    EXPECT_EQ (player->parameter (SamplePlayer::launchIndex).midiMode, MidiParam::momentaryMode);
    EXPECT_EQ (player->parameter (SamplePlayer::stopIndex).midiMode, MidiParam::momentaryMode);

    // At a height of 90 the launch square shrinks to 30 at y = 60, and the play button follows to
    // x = 30 but keeps its 20 by 20 size. The toggle is expected to keep the place it had at full
    // size.
    panel.setSize (99, 90);
    EXPECT_FALSE (panel.viewer.isVisible());
    EXPECT_EQ (panel.modeToggle.getBounds(), juce::Rectangle<int> (225, 134, 75, 36)) << "the toggle moved";
    EXPECT_EQ (panel.launchButton.getBounds(), juce::Rectangle<int> (0, 60, 30, 30));
    EXPECT_EQ (panel.playButton->getBounds(), juce::Rectangle<int> (30, 62, 20, 20));
}

TEST_F (SamplePlayerUITest, PressesCycleThePlayModeAndDriveTheTransportParameters)
{
    auto player = makePlayer();
    // Two seconds is short enough for the play mode to be switched; a clip that becomes a track
    // keeps its mode.
    ASSERT_TRUE (loadSine (*player, 2.0));
    SamplePlayerUI panel (player.get());
    // The panel needs a window of its own, since the mouse sends its events through the window's
    // peer.
    panel.addToDesktop (0);
    panel.setVisible (true);
    PeerMouse mouse (panel);
    const auto click = [&mouse] (juce::Point<int> p)
    {
        mouse.press (p);
        mouse.release (p);
    };

    // Starts from Loop, so three clicks go through Sample and Drum and arrive at Loop again, and a
    // fourth leaves it. That covers both the switching on and the switching off of looping.
    player->playMode = SamplePlayer::loopMode;
    for (int expected : {SamplePlayer::sampleMode, SamplePlayer::drumMode, SamplePlayer::loopMode})
    {
        click ({260, 150});
        EXPECT_EQ (player->playMode.load(), expected);
    }
    EXPECT_TRUE (player->isLooping()) << "entering Loop turns looping on";
    click ({260, 150});
    EXPECT_FALSE (player->isLooping()) << "leaving Loop turns looping off";

    struct Case
    {
        juce::Point<int> at;
        int index;
        // The plain values while held, after the release and after another full click. Launch,
        // play and stop fall back to 0 on release. Record and stack keep 1 on release and need the
        // second click to return to 0.
        float held, released, second;
        const char* name;
    };
    const Case cases[] = {{{30, 150}, SamplePlayer::launchIndex, 1.0f, 0.0f, 0.0f, "launch"},
                          {{70, 144}, SamplePlayer::playIndex, 1.0f, 0.0f, 0.0f, "play"},
                          {{90, 144}, SamplePlayer::stopIndex, 1.0f, 0.0f, 0.0f, "stop"},
                          {{70, 164}, SamplePlayer::recordIndex, 1.0f, 1.0f, 0.0f, "record"},
                          {{90, 164}, SamplePlayer::stackIndex, 1.0f, 1.0f, 0.0f, "stack"}};
    for (const auto& c : cases)
    {
        auto& param = player->parameter (c.index);
        mouse.press (c.at);
        EXPECT_EQ (param.getPlainValue(), c.held) << c.name << " held";
        mouse.release (c.at);
        EXPECT_EQ (param.getPlainValue(), c.released) << c.name << " released";
        click (c.at);
        EXPECT_EQ (param.getPlainValue(), c.second) << c.name << " after a second press";
    }
}

TEST_F (SamplePlayerUITest, TheSmallButtonsLightAndShowTheirOnIconsByThePlayerState)
{
    using P = SamplePlayer;
    struct Look
    {
        // lit and onIcon are separate: play shows both together, while record and stack swap them,
        // lit when off and on icon when on.
        bool lit, onIcon;
    };
    struct Case
    {
        int state;
        bool playing, recording;
        Look play, stop, record, stack;
        const char* name;
    };
    // Play is lit while the player plays and stop while it does not, whatever the state. Record
    // follows the recording flag. Stack shows its on icon only when the state is stacking and the
    // player also plays, which is why stacking comes twice.
    const Case cases[] = {
        {P::loadedState, false, false, {false, false}, {true, true}, {true, false}, {true, false}, "stopped"},
        {P::oneShotState, true, false, {true, true}, {false, false}, {true, false}, {true, false}, "playing"},
        {P::recordingState,
         false,
         true,
         {false, false},
         {true, true},
         {false, true},
         {true, false},
         "recording"},
        {P::stackingState,
         true,
         false,
         {true, true},
         {false, false},
         {true, false},
         {false, true},
         "stacking"},
        {P::stackingState,
         false,
         false,
         {false, false},
         {true, true},
         {true, false},
         {true, false},
         "stacking, stopped"},
    };
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    SamplePlayerUI panel (player.get());
    for (const auto& c : cases)
    {
        setState (*player, c.state, c.playing, c.recording);
        const std::pair<TransportStateButton*, Look> buttons[] = {{panel.playButton.get(), c.play},
                                                                  {panel.stopButton.get(), c.stop},
                                                                  {panel.recButton.get(), c.record},
                                                                  {panel.stackButton.get(), c.stack}};
        for (const auto& [button, expected] : buttons)
        {
            // look works out the appearance from the player passed in, so no painting is needed
            // between the cases.
            const auto look = button->look (*player);
            EXPECT_EQ (look.lit, expected.lit) << c.name << ", " << button->getName();
            EXPECT_EQ (look.onIcon, expected.onIcon) << c.name << ", " << button->getName();
        }
    }
    // Leaves the player at rest before the panel and the player are destroyed.
    setState (*player, P::loadedState, false, false);
}

TEST_F (SamplePlayerUITest, PaintsItsLaunchStates)
{
    // Two players, because the empty state needs one that has never loaded a clip.
    auto empty = makePlayer(), loaded = makePlayer();
    ASSERT_TRUE (loadSine (*loaded, 2.0));
    struct Case
    {
        SamplePlayer& player;
        int state;
        bool playing, looping;
        const char* name;
    };
    const Case cases[] = {{*empty, SamplePlayer::emptyState, false, false, "0 empty"},
                          {*loaded, SamplePlayer::loadedState, false, false, "1 loaded"},
                          {*loaded, SamplePlayer::loopingState, true, true, "3 looping"},
                          {*loaded, SamplePlayer::stackingState, true, false, "6 stacking"},
                          {*loaded, SamplePlayer::changingState, false, false, "7 waiting"}};
    for (const auto& c : cases)
    {
        c.player.setLooping (c.looping);
        setState (c.player, c.state, c.playing, false);
        // Built after the state is set and destroyed at the end of the round, so the picture shows
        // this state and no trace of the one before.
        SamplePlayerUI panel (&c.player);
        EXPECT_TRUE (hasContent (saveSnapshot (panel, juce::String ("transport-panel-") + c.name))) << c.name;
        // Back to rest, so that the next case, and the loading of the long clip below, do not
        // start from a playing state.
        setState (c.player, SamplePlayer::loadedState, false, false);
    }
    // A clip of 61 seconds is long enough to make the player choose track mode by itself.
    ASSERT_TRUE (loadSine (*loaded, 61.0));
    EXPECT_EQ (loaded->playMode.load(), (int)SamplePlayer::trackMode);
    SamplePlayerUI panel (loaded.get());
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "transport-panel-track")));
    // Calls the handler directly; the same press on a short clip would move to the next mode.
    panel.modeToggle.mouseDown (widgettest::mouseAt (panel.modeToggle, {10, 10}, {10, 10}));
    EXPECT_EQ (loaded->playMode.load(), (int)SamplePlayer::trackMode) << "a track stays a track";
}

TEST_F (SamplePlayerUITest, ThePlayerKeepsItsBlocksFreeOfAllocationWhileThePanelWorks)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 4.0));
    SamplePlayerUI panel (player.get());
    panel.addToDesktop (0);
    panel.setVisible (true);
    PeerMouse mouse (panel);

    // Runs the player's blocks beside the message thread. Declared after the player and the panel,
    // so it is destroyed before them and does not outlive the player it uses.
    GuardedAudioThread audio (*player);

    juce::Image image (juce::Image::ARGB, 300, 180, true);
    // Launch, play, stop, record twice, stack twice, the mode (Loop after two rounds, where
    // launch presses follow each other within 300 ms).
    const juce::Point<int> presses[] = {{30, 150}, {70, 144}, {90, 144}, {70, 164},
                                        {70, 164}, {90, 164}, {90, 164}, {260, 150}};
    // 32 rounds make four passes over the eight presses. The toggle is pressed in rounds 7, 15, 23
    // and 31, so launches are tried under changing play modes.
    for (int round = 0; round < 32; ++round)
    {
        const auto at = presses[round % 8];
        mouse.press (at);
        runMessageLoop (5);
        {
            // Painted between press and release, so the panel reads the player in its held state
            // while blocks are running.
            juce::Graphics g (image);
            panel.paintEntireComponent (g, false);
        }
        mouse.release (at);
        // Called by hand, so the button's timer work happens in each round whatever the real timer
        // does.
        panel.launchButton.timerCallback();
        runMessageLoop (5);
    }
    // Without this the test could pass with hardly a block run, and so with nothing checked.
    EXPECT_GT (audio.blocksRun(), 10);
}
