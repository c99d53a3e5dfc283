/*
 * Tests the waveform view in which cues are placed, selected and removed. A click on the waveform
 * sets a pending cue, plus moves it into a free cue of the player, and minus clears the selected
 * one. The view counts the pending cue in samples, while the player stores its cues as fractions
 * of the clip, so expected values are converted with the clip's length. Further tests write the
 * player's playback state directly and compare pixels or whole pictures, which covers the play
 * line and the decision to repaint.
 */
#include "panels/CueWaveform.h"

#include "PlayerPanelTest.h"
#include "support/ChangeCounter.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
class CueWaveformTest : public PlayerPanelTest
{
protected:
    // Writes straight into the player without telling the view, so a test that goes on to use the
    // view calls refreshUI afterwards.
    static void setCues (SamplePlayer& p, std::array<float, 8> values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            p.cuePoints[i] = values[i];
    }

    // Calls paint directly on a transparent image. The child components are therefore left out,
    // and a pixel the view does not touch keeps an alpha of 0.
    static juce::Image paintOf (CueWaveform& view)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }
};

// A negative value marks a free cue, since a stored cue is a fraction from 0 upwards.
constexpr float unset = -1.0f;
} // namespace

TEST_F (CueWaveformTest, ButtonsShowAboveThirtyPixelsAndTheCompactFormBelow)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    CueWaveform view (player.get());
    EXPECT_EQ (view.getName(), "Cues");
    struct Case
    {
        int h;
        bool buttons, fullForm;
        const char* name;
    };
    // Two limits sit next to each other: the buttons need more than 30 pixels, and the full form
    // needs at least 30. A view exactly 30 high therefore has the full form without buttons.
    const Case cases[] = {{100, true, true, "100 high"},
                          {31, true, true, "31 high"},
                          {30, false, true, "30 high"},
                          {29, false, false, "29 high"}};
    for (const auto& c : cases)
    {
        view.setSize (300, c.h);
        EXPECT_EQ (view.addButton.isVisible(), c.buttons) << c.name;
        EXPECT_EQ (view.removeButton.isVisible(), c.buttons) << c.name;
        EXPECT_FALSE (view.loadButton.isVisible()) << c.name;
        // The full form fills this pixel with an opaque colour and the compact form does not, so
        // the alpha tells which one was painted.
        EXPECT_EQ (paintOf (view).getPixelAt (40, 3).getAlpha() == 255, c.fullForm) << c.name;
    }
    view.setSize (300, 100);
    EXPECT_EQ (view.addButton.getBounds(), juce::Rectangle<int> (256, 4, 20, 20));
    EXPECT_EQ (view.removeButton.getBounds(), juce::Rectangle<int> (276, 4, 20, 20));
    // With no pending cue and none selected, neither button has anything to act on.
    EXPECT_FALSE (view.addButton.isEnabled());
    EXPECT_FALSE (view.removeButton.isEnabled());
    EXPECT_TRUE (hasContent (saveSnapshot (view, "cue-waveform")));
}

TEST_F (CueWaveformTest, PlusStoresThePendingCueInTheLowestFreeOneAndMinusClearsTheSelectedOne)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    const float numSamples = (float)player->clip->buffer.getNumSamples();
    CueWaveform view (player.get());
    view.setSize (300, 100);
    view.addToDesktop (0);
    view.setVisible (true);
    PeerMouse mouse (view);
    ChangeCounter heard;
    player->addChangeListener (&heard);
    const auto click = [&mouse] (juce::Point<int> p)
    {
        mouse.press (p);
        mouse.release (p);
    };
    // These are the centres of the two 20-pixel buttons in a view 300 wide, so the points depend
    // on the size set above.
    const juce::Point<int> plus{266, 14}, minus{286, 14};

    setCues (*player, {unset, unset, unset, unset, unset, unset, unset, unset});
    view.refreshUI();
    click ({150, 60});
    // The click at x 150 of 300 is halfway through the clip. It sets a pending cue and leaves no
    // cue selected.
    EXPECT_FLOAT_EQ (view.pendingCue, numSamples * 0.5f);
    EXPECT_EQ (view.selectedCue, -1);
    // A layout brings the buttons' enabled state up to date with the pending cue; the click on
    // plus needs that, because a disabled button does not respond.
    view.resized();
    ASSERT_TRUE (view.addButton.isEnabled());
    click (plus);
    EXPECT_FLOAT_EQ (player->cuePoints[0], 0.5f);
    EXPECT_EQ (view.selectedCue, 0);
    EXPECT_EQ (view.pendingCue, -1.0f);
    EXPECT_FALSE (view.addButton.isEnabled()) << "the click laid the view out again";
    // Change messages are delivered later by the message loop, so the loop runs until the listener
    // hears one, for at most two seconds.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return heard.count > 0; }, 2000)) << "no change message";

    // With all eight cues taken, plus has nowhere to store. The click at x 60 makes a pending cue
    // at 60 / 300 = 0.2, which must survive so that it can still be stored once a cue is free.
    const std::array<float, 8> full{0.5f, 0.55f, 0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f};
    setCues (*player, full);
    view.refreshUI();
    click ({60, 60});
    view.resized();
    click (plus);
    EXPECT_EQ (player->getCuePoints(), full) << "a ninth cue was stored";
    EXPECT_FLOAT_EQ (view.pendingCue, numSamples * 0.2f) << "the pending cue was dropped";

    // Freeing the fourth cue and pressing plus again stores the same pending 0.2 there, without
    // another click on the waveform.
    player->cuePoints[3] = unset;
    click (plus);
    EXPECT_FLOAT_EQ (player->cuePoints[3], 0.2f) << "the freed cue was not filled";

    auto& marker = *view.markers[5];
    ASSERT_TRUE (marker.isVisible());
    // A click on a marker selects its cue and drops the pending one, which gives minus its target.
    click (marker.getBounds().getCentre());
    EXPECT_EQ (view.selectedCue, 5);
    EXPECT_EQ (view.pendingCue, -1.0f);
    view.resized();
    click (minus);
    EXPECT_EQ (player->cuePoints[5], unset);
    EXPECT_FALSE (marker.isVisible()) << "the cleared cue's marker stayed";
    // The listener is declared after the player and so is destroyed before it; it has to be taken
    // off the player's list first.
    player->removeChangeListener (&heard);
}

TEST_F (CueWaveformTest, APlusOnAClipThatLostItsSamplesStoresNothing)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    CueWaveform view (player.get());
    view.setSize (300, 100);
    setCues (*player, {unset, unset, unset, unset, unset, unset, unset, unset});
    view.pendingCue = 1000.0f;
    // The pending cue and the free cues would allow a store, so the loading flag alone must
    // prevent it. The handler is called directly, which passes over the button's enabled state.
    player->clip->loading = true;
    view.buttonClicked (&view.addButton);
    player->clip->loading = false;
    EXPECT_EQ (player->cuePoints[0], unset);
}

TEST_F (CueWaveformTest, ThePendingLineShowsInsideTheWindowAndTheCompactLineFollowsPlayback)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    const float numSamples = (float)player->clip->buffer.getNumSamples();
    CueWaveform view (player.get());
    view.setSize (300, 100);
    setCues (*player, {unset, unset, unset, unset, unset, unset, unset, unset});
    view.refreshUI();
    // This picture without a pending line is the reference for the pixel comparisons below.
    view.pendingCue = -1.0f;
    const auto without = paintOf (view);

    struct Case
    {
        float fraction;
        bool line;
        const char* name;
    };
    // The two ends of the window do not count as inside it, so a pending cue exactly on an edge
    // draws no line.
    const Case cases[] = {{0.0f, false, "left edge"}, {1.0f, false, "right edge"}, {0.5f, true, "middle"}};
    for (const auto& c : cases)
    {
        view.pendingCue = c.fraction * numSamples;
        // The fraction 1 would give x 300, one past the last column, so it is limited to 299.
        const int x = juce::jmin (299, (int)(c.fraction * 300.0f));
        EXPECT_EQ (paintOf (view).getPixelAt (x, 50) != without.getPixelAt (x, 50), c.line) << c.name;
    }

    view.setSize (300, 20);
    player->shifter.readPosition = 0.0f;
    player->launchActive = true;
    for (float at : {0.25f, 0.75f})
    {
        // The position is in samples. A quarter of the clip puts the line at x 75 and three
        // quarters at x 225; five pixels further right must still be transparent.
        player->viewPosition = at * numSamples;
        const auto image = paintOf (view);
        const int x = (int)(at * 300.0f);
        EXPECT_GT (image.getPixelAt (x, 3).getAlpha(), 0) << at << ": no play line";
        EXPECT_EQ (image.getPixelAt (x + 5, 3).getAlpha(), 0) << at << ": the play line is elsewhere";
    }
    player->launchActive = false;
}

TEST_F (CueWaveformTest, ATickRepaintsUnlessNothingShownHasChangedAndNoPlayHeadShows)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    const float numSamples = (float)player->clip->buffer.getNumSamples();
    CueWaveform view (player.get());
    view.setSize (300, 100);
    view.refreshUI();
    // Nothing has been painted yet, so there is no earlier picture to match and the answer must be
    // yes.
    EXPECT_TRUE (view.pictureMayHaveChanged()) << "before the first paint";
    player->shifter.readPosition = 0.0f;
    player->viewSpeed = 1.0f;

    struct Case
    {
        bool playedBefore, playsNow, pends;
        juce::Point<int> size;
        bool repaints;
        const char* name;
    };
    // Only a view that was stopped before, is stopped now and has changed in nothing else may skip
    // the repaint. The "stopped since" case needs one more, because the old picture still holds
    // the play head.
    const Case cases[] = {
        {false, false, false, {300, 100}, false, "stopped throughout"},
        {true, true, false, {300, 100}, true, "playing"},
        {true, false, false, {300, 100}, true, "stopped since"},
        {false, true, false, {300, 100}, true, "started since"},
        {false, false, true, {300, 100}, true, "a pending cue"},
        {false, false, false, {300, 60}, true, "resized"},
        {false, false, false, {300, 20}, true, "compact"},
    };
    for (const auto& c : cases)
    {
        // The order matters: reset to a common state, paint so the view has a last picture, then
        // make the change and ask. Without the reset a size or pending cue from the case before
        // would count as a change.
        view.setSize (300, 100);
        view.pendingCue = -1.0f;
        player->viewPosition = 0.4f * numSamples;
        player->launchActive = c.playedBefore;
        const auto before = paintedImage (view);
        player->launchActive = c.playsNow;
        if (c.pends)
            view.pendingCue = 0.8f * numSamples;
        view.setSize (c.size.x, c.size.y);
        EXPECT_EQ (view.pictureMayHaveChanged(), c.repaints) << c.name;
        // When the view says that no repaint is needed, a second painting must give the same
        // picture, otherwise a change would stay hidden.
        if (!c.repaints)
        {
            EXPECT_FALSE (differ (before, paintedImage (view))) << c.name << ": the picture changed unseen";
        }
    }
    player->launchActive = false;
}
