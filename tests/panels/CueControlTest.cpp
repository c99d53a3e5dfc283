/*
 * Checks the cue panel of a sample player in two ways. Built alone, it is resized to test how it
 * divides its area between the waveform and eight buttons, and which parameter each button drives.
 * Built by a container cell through the name "Cues", it is pressed with a mouse to follow one
 * button from the window to the player's cue parameter.
 */
#include "panels/CueControl.h"

#include "PlayerPanelTest.h"
#include "panels/ControlsContainer.h"
#include "panels/PanelFactories.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
using CueControlTest = PlayerPanelTest;
} // namespace

TEST_F (CueControlTest, TheWaveformTakesTwoThirdsAndTheButtonsEighthsOfTheWidth)
{
    auto player = makePlayer();
    // The panel points at the player, so the player is declared first and is destroyed last.
    CueControl control (player.get());
    EXPECT_EQ (control.getName(), "Sampler Cues");
    EXPECT_EQ (control.getTooltip(), "Sampler Cues \nHot cues for this sampler, for beat juggling");
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (0, 0, 250, 150));
    ASSERT_EQ (control.cueButtons.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (control.cueButtons[i]->param, &player->parameter (SamplePlayer::firstCueIndex + i)) << i;
        // The numbers are JUCE's edge flags: left 1, right 2, top 4. The first button joins on the
        // right and top (6), the last on the left and top (5), and those between on left and right
        // (3).
        EXPECT_EQ (control.cueButtons[i]->connectedEdges, i == 0 ? 6 : i == 7 ? 5 : 3) << i;
        EXPECT_EQ (control.cueButtons[i]->getName(), juce::String (i + 1)) << i;
    }

    struct Case
    {
        int w, h;
        juce::Rectangle<int> waveform, first, last;
        const char* name;
    };
    // Widths are whole pixels: 250 / 8 gives 31, so the last button starts at 7 * 31 = 217 and two
    // pixels stay free. A width of 7 gives 0, and the buttons then all sit at x 0.
    const Case cases[] = {
        {250, 150, {0, 0, 250, 100}, {0, 100, 31, 50}, {217, 100, 31, 50}, "250 x 150: the last ends at 248"},
        {400, 90, {0, 0, 400, 60}, {0, 60, 50, 30}, {350, 60, 50, 30}, "400 x 90"},
        {7, 150, {0, 0, 7, 100}, {0, 100, 0, 50}, {0, 100, 0, 50}, "7 wide: buttons 0 wide"},
    };
    for (const auto& c : cases)
    {
        control.setSize (c.w, c.h);
        EXPECT_EQ (control.waveform->getBounds(), c.waveform) << c.name;
        EXPECT_EQ (control.cueButtons.getFirst()->getBounds(), c.first) << c.name;
        EXPECT_EQ (control.cueButtons.getLast()->getBounds(), c.last) << c.name;
    }
}

TEST_F (CueControlTest, AButtonInAContainerOverThePlayersHostHoldsItsCueWhilePressed)
{
    gl::panels::install();
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    ControlsContainer cell (player->playerEffectsHost);
    cell.setControlToView (juce::String ("Cues"));
    auto* control = dynamic_cast<CueControl*> (cell.getView());
    ASSERT_NE (control, nullptr) << "\"Cues\" did not show the player's cue control";
    EXPECT_EQ (control->player, player.get());
    // The cell is made larger than the panel by one margin on each side.
    cell.setSize (control->getWidth() + 2 * ControlsContainer::margin,
                  control->getHeight() + 2 * ControlsContainer::margin);
    cell.addToDesktop (0);
    cell.setVisible (true);

    PeerMouse mouse (cell);
    auto& button = *control->cueButtons[2];
    const auto centre = cell.getLocalPoint (&button, button.getLocalBounds().getCentre());
    // Button 2 is the third cue, counted from the first cue's parameter index. It must start at 0
    // so that the 1 read during the press can only come from the press.
    auto& cue3 = player->parameter (SamplePlayer::firstCueIndex + 2);
    ASSERT_EQ (cue3.getPlainValue(), 0.0f);
    mouse.press (centre);
    EXPECT_EQ (cue3.getPlainValue(), 1.0f) << "\"Cue3\" while held";
    mouse.release (centre);
    EXPECT_EQ (cue3.getPlainValue(), 0.0f) << "\"Cue3\" after the release";
    EXPECT_TRUE (hasContent (saveSnapshot (cell, "player-cue-control")));
}
