/*
 * Tests which icon and which face colour a LaunchButton shows for the state of its player. The
 * tests write the player's state fields directly instead of launching it, then ask the button for
 * its icon or face, so each table row pairs a state with its expected look. The icons belong to
 * the style sheet behind the default look and feel, so a tint must stay on the button's own copy,
 * and the sheet's colours are compared before and after. The blink test replaces the button's
 * clock with a variable and so waits for no real time.
 */
#include "panels/LaunchButton.h"

#include "PlayerPanelTest.h"
#include "support/Snapshot.h"
#include "style/Style.h"

#include <map>

using namespace gltest;

namespace
{
class LaunchButtonTest : public PlayerPanelTest
{
protected:
    // Needs a StyleSheet as the default look and feel; with another one the reference cast throws
    // std::bad_cast.
    static StyleSheet& style()
    {
        return dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
    }

    /** Fill and outline colours of every icon the button may show. */
    static std::vector<juce::Colour> iconColours()
    {
        // Gets fourteen entries, fill then outline for seven icons, in a fixed order, so two calls
        // can be compared as vectors.
        std::vector<juce::Colour> colours;
        auto& s = style();
        for (auto* icon : {&s.recordIcon, &s.recordOnIcon, &s.syncIcon, &s.syncOnIcon, &s.playIcon,
                           &s.playOnIcon, &s.stopIcon})
        {
            colours.push_back (icon->getFill().colour);
            colours.push_back (icon->getStrokeFill().colour);
        }
        return colours;
    }
};

/** What a tint leaves as the shared icon's own colour. */
const juce::Colour asIcon = juce::Colours::transparentBlack;
} // namespace

TEST_F (LaunchButtonTest, TheIconFollowsThePlayerStateAndLeavesTheSharedIconsAlone)
{
    using P = SamplePlayer;
    struct Case
    {
        int state;
        bool armed, recording, looping, playing, track;
        // A member pointer names the icon in the table; the loop resolves it against the installed
        // style sheet.
        juce::DrawablePath StyleSheet::*icon;
        juce::Colour fill, stroke;
        const char* name;
    };
    const Case cases[] = {
        {P::emptyState, true, false, false, false, false, &StyleSheet::recordIcon, asIcon, asIcon,
         "empty, armed"},
        {P::emptyState, false, false, false, false, false, &StyleSheet::recordIcon, juce::Colours::darkred,
         juce::Colours::darkgrey, "empty, not armed"},
        {P::recordingState, true, true, false, false, false, &StyleSheet::recordOnIcon, asIcon, asIcon,
         "recording"},
        {P::stackingState, true, false, true, true, false, &StyleSheet::recordOnIcon, asIcon, asIcon,
         "stacking a loop"},
        {P::loopingState, true, false, true, true, false, &StyleSheet::syncOnIcon, asIcon, asIcon,
         "looping, playing"},
        {P::loadedState, true, false, true, false, false, &StyleSheet::syncIcon, asIcon, asIcon,
         "looping, stopped"},
        {P::stackingState, true, false, false, true, false, &StyleSheet::syncOnIcon, asIcon,
         juce::Colours::darkred, "stacking a one-shot"},
        {P::loadedState, true, false, false, false, false, &StyleSheet::playIcon, asIcon, asIcon, "stopped"},
        {P::oneShotState, true, false, false, true, false, &StyleSheet::playOnIcon, asIcon, asIcon,
         "playing a short clip"},
        {P::trackState, true, false, false, true, true, &StyleSheet::stopIcon, asIcon, asIcon,
         "playing a track"},
        {P::changingState, true, false, false, false, false, &StyleSheet::playIcon, asIcon, asIcon,
         "waiting, stopped"},
    };
    auto shortClip = makePlayer(), longClip = makePlayer();
    ASSERT_TRUE (loadSine (*shortClip, 2.0));
    // Used by the track row alone; the other rows run on the 2 second clip.
    ASSERT_TRUE (loadSine (*longClip, 61.0));
    const auto before = iconColours();
    for (const auto& c : cases)
    {
        auto& p = c.track ? *longClip : *shortClip;
        LaunchButton button (&p.parameter (SamplePlayer::launchIndex), &p);
        button.setSize (60, 60);
        p.armToRec = c.armed;
        p.setLooping (c.looping);
        // Written after setLooping, so the table's state stands whatever that call does to it.
        p.launchState = c.state;
        p.recording = c.recording;
        p.shifter.readPosition = 0.0f;
        p.launchActive = c.playing;
        // Confirms that the fields set above add up to the playing state the row describes before
        // the icon is judged.
        ASSERT_EQ (p.isPlaying(), c.playing) << c.name;

        const auto icon = button.currentIcon();
        const auto& shared = style().*c.icon;
        EXPECT_EQ (icon.getPath().toString(), shared.getPath().toString()) << c.name;
        // asIcon selects the shared colour: the armed empty player expects the sheet's own fill,
        // the unarmed one dark red.
        EXPECT_EQ (icon.getFill().colour, c.fill == asIcon ? shared.getFill().colour : c.fill) << c.name;
        EXPECT_EQ (icon.getStrokeFill().colour, c.stroke == asIcon ? shared.getStrokeFill().colour : c.stroke)
            << c.name;
        EXPECT_TRUE (hasContent (saveSnapshot (button, juce::String ("launch-button-") + c.name))) << c.name;
        // Later rows reuse the same two players, so neither is left playing or recording.
        p.launchActive = false;
        p.recording = false;
    }
    EXPECT_EQ (iconColours(), before) << "a shared icon was recoloured";
}

TEST_F (LaunchButtonTest, AWaitingPlayerBlinksByTheClockOrOnTheBeats)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    LaunchButton button (&player->parameter (SamplePlayer::launchIndex), player.get());
    button.setSize (60, 60);
    juce::uint32 now = 1000;
    // Holds now by reference, so assigning to it in the loop moves the button's time.
    button.clock = [&now] { return now; };
    const auto base = button.findColour (StyleSheet::surfaceColourId);

    struct Case
    {
        int state;
        bool recording;
        juce::uint32 now;
        double ppq; // negative: no play head
        juce::Colour face;
        const char* name;
    };
    // The order matters, because the blink is timed from the first row at 1000 and flips every 300
    // ms: plain at 1299, lit at 1300, plain at 1600 and lit at 1900, even though the state has
    // changed to waitingState by then. By the clock the last two rows would show the opposite
    // face, so they prove that the beat decides when there is a play head: 1.5 lies in odd beat 1
    // and is lit, 2.5 in even beat 2 and is plain.
    const Case cases[] = {
        {SamplePlayer::changingState, false, 1000, -1.0, base, "start of the blink"},
        {SamplePlayer::changingState, false, 1299, -1.0, base, "299 ms"},
        {SamplePlayer::changingState, false, 1300, -1.0, juce::Colours::lightgreen, "300 ms"},
        {SamplePlayer::changingState, true, 1300, -1.0, juce::Colours::darkred, "300 ms, recording"},
        {SamplePlayer::changingState, false, 1600, -1.0, base, "600 ms"},
        {SamplePlayer::waitingState, false, 1900, -1.0, juce::Colours::lightgreen, "waiting, 900 ms"},
        {SamplePlayer::changingState, false, 1000, 1.5, juce::Colours::lightgreen, "odd beat"},
        {SamplePlayer::changingState, false, 1300, 2.5, base, "even beat"},
    };
    for (const auto& c : cases)
    {
        player->launchState = c.state;
        player->recording = c.recording;
        player->setPlayHead (c.ppq < 0.0 ? nullptr : &playHead);
        if (c.ppq >= 0.0)
        {
            // Reads the whole position and replaces only the beat, so the other fields keep their
            // values.
            auto info = player->transport->readPositionInfo();
            info.ppqPosition = c.ppq;
            player->transport->writePositionInfo (info);
        }
        now = c.now;
        EXPECT_EQ (button.faceColour(), c.face) << c.name;
        EXPECT_TRUE (button.isTimerRunning()) << c.name;
    }
    player->recording = false;
    player->launchState = SamplePlayer::loadedState;
    // Stands in for a real tick: the first one after the wait stops the timer.
    button.timerCallback();
    EXPECT_FALSE (button.isTimerRunning()) << "the blink outlived the wait";
    EXPECT_EQ (button.faceColour(), player->getStateColour());
}
