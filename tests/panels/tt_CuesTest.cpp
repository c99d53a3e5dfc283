/*
 * Tests the panel of cue and clear buttons under a deck's waveform: its layout, its colours, its
 * mouse input and its effect on a playing SamplePlayer. The tests set deck.currentPlayer by hand;
 * the panel picks the player up at construction or when the deck sends a change message. Presses
 * go the other way, from a button to a deck parameter and the manager's focus. The players are
 * local to each test.
 */
#include "panels/tt_Cues.h"

#include "DeckPanelTest.h"
#include "support/EditorHarness.h"
#include "support/AllocationGuard.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"
#include "turntable/TurntableManager.h"

#include <atomic>
#include <thread>

using namespace gltest;

namespace
{
class tt_CuesTest : public DeckPanelTest
{
};
} // namespace

TEST_F (tt_CuesTest, LaysOutOneRowWhenWideAndTwoWhenNarrow)
{
    tt_Cues panel (&deck (1));
    EXPECT_EQ (panel.getName(), "Cues");
    EXPECT_EQ (panel.getComponentID(), "Cues1");
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 400, 200));
    struct Case
    {
        int w, h;
        juce::Rectangle<int> waveform, cue1, clear1;
        const char* name;
    };
    // The buttons fill the bottom 40 pixels, so the waveform is 200 - 40 = 160 high, and 0 rather
    // than negative at height 30. In one row, cue 1 starts at an eighth of the width, 349 / 8 =
    // 43, with its clear button 20 pixels to the right. From 348 down, the clear button sits below
    // the cue instead.
    const Case cases[] = {
        {400, 200, {0, 0, 400, 160}, {50, 180, 20, 20}, {70, 180, 20, 20}, "400 wide: one row"},
        {349, 200, {0, 0, 349, 160}, {43, 180, 20, 20}, {63, 180, 20, 20}, "349 wide: one row"},
        {348, 200, {0, 0, 348, 160}, {46, 160, 20, 20}, {46, 180, 20, 20}, "348 wide: two rows"},
        {244, 200, {0, 0, 244, 160}, {32, 160, 20, 20}, {32, 180, 20, 20}, "244 wide: two rows"},
        {400, 30, {0, 0, 400, 0}, {50, 10, 20, 20}, {70, 10, 20, 20}, "30 high: no waveform"},
    };
    for (const auto& c : cases)
    {
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.waveform->getBounds(), c.waveform) << c.name;
        EXPECT_EQ (panel.cueButtons[1]->getBounds(), c.cue1) << c.name;
        EXPECT_EQ (panel.clearButtons[1]->getBounds(), c.clear1) << c.name;
        // 3 is JUCE's ConnectedOnLeft (1) plus ConnectedOnRight (2).
        EXPECT_EQ (panel.cueButtons[1]->connectedEdges, 3) << c.name;
        EXPECT_TRUE ((bool)panel.clearButtons[1]->getProperties()["square"]) << c.name;
    }
    panel.setSize (400, 200);
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "deck-cues-no-player"))) << "a deck without a player";
}

TEST_F (tt_CuesTest, FollowsTheCurrentPlayerAndColoursItsUnsetCues)
{
    auto first = makePlayer(), second = makePlayer();
    ASSERT_TRUE (loadSine (*first, 2.0));
    deck (0).currentPlayer = first.get();
    tt_Cues panel (&deck (0));
    EXPECT_EQ (panel.waveform->getSamplePlayer(), first.get());

    const auto clearBefore = panel.clearButtons[4]->findColour (juce::TextButton::buttonColourId);
    // Negative marks a cue as unset. Cue 0 gets 0.0f, the start of the clip, which must still
    // count as set and take its parameter's colour.
    for (size_t i = 0; i < 8; ++i)
        first->cuePoints[i] = i == 4 ? -1.0f : 0.1f * (float)i;
    panel.refreshUI();
    for (int n : {0, 4})
    {
        const auto cueColour = deck (0).parameter (Turntable::firstCueIndex + n).getParamObject()->colour;
        const bool unset = n == 4;
        EXPECT_EQ (panel.cueButtons[n]->findColour (juce::TextButton::buttonColourId),
                   unset ? juce::Colours::darkgrey : cueColour)
            << "cue " << n;
        EXPECT_EQ (panel.clearButtons[n]->findColour (juce::TextButton::buttonColourId),
                   unset ? clearBefore : cueColour)
            << "clear " << n;
    }
    EXPECT_TRUE (hasContent (saveSnapshot (panel, "deck-cues")));

    deck (0).currentPlayer = second.get();
    // A synchronous message reaches the listeners before the call returns, so no message loop is
    // needed before the check.
    deck (0).sendSynchronousChangeMessage();
    EXPECT_EQ (panel.waveform->getSamplePlayer(), second.get()) << "the waveform kept the old player";
    deck (0).currentPlayer = nullptr;
    deck (0).sendSynchronousChangeMessage();
    EXPECT_EQ (panel.waveform->getSamplePlayer(), second.get()) << "no player is no change";
}

TEST_F (tt_CuesTest, ACueButtonPressSetsTheDeckCueAndFocusesTheDeck)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    deck (1).currentPlayer = player.get();
    tt_Cues panel (&deck (1));
    panel.addToDesktop (0);
    panel.setVisible (true);
    // The deck must not hold the focus yet, or the focus checks after the press would pass without
    // it.
    ASSERT_NE (manager.focusedItem->getEffectsHost(), deck (1).deckEffectsHost.get());
    PeerMouse mouse (panel);
    auto& cue = deck (1).parameter (Turntable::firstCueIndex + 1);
    // The point lies in cueButtons[1], at {50, 180, 20, 20} in the 400 x 200 layout. Indices count
    // from 0, so the messages call it cue 2.
    mouse.press ({60, 190});
    EXPECT_EQ (cue.getPlainValue(), 1.0f) << "cue 2 held";
    EXPECT_EQ (manager.focusedItem->getEffectsHost(), deck (1).deckEffectsHost.get());
    EXPECT_EQ (manager.focusedTurntable->getEffectsHost(), deck (1).deckEffectsHost.get());
    mouse.release ({60, 190});
    EXPECT_EQ (cue.getPlainValue(), 0.0f) << "cue 2 released";
    // The deck outlives this local player, so its pointer is cleared before the player is
    // destroyed.
    deck (1).currentPlayer = nullptr;
}

TEST_F (tt_CuesTest, ThePlayerKeepsItsBlocksFreeOfAllocationWhileThePanelWorks)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 4.0));
    player->play (0);
    deck (0).currentPlayer = player.get();
    tt_Cues panel (&deck (0));
    panel.addToDesktop (0);
    panel.setVisible (true);
    PeerMouse mouse (panel);

    // Declared after the player and the panel, so it is destroyed before either of them.
    GuardedAudioThread audio (*player);

    // A cue button, a clear button, the waveform, "+" and a cue marker's place.
    const juce::Point<int> presses[] = {{60, 190}, {120, 190}, {100, 80}, {366, 14}, {200, 80}};
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    // Twenty rounds over five points press each point four times. Painting happens while the
    // button is still down, and the waveform's timer callback is called directly instead of being
    // waited for.
    for (int round = 0; round < 20; ++round)
    {
        const auto at = presses[round % 5];
        mouse.press (at);
        runMessageLoop (5);
        {
            juce::Graphics g (image);
            panel.paintEntireComponent (g, false);
        }
        mouse.release (at);
        panel.waveform->timerCallback();
        runMessageLoop (5);
    }
    // Without this count the test could pass with hardly a block having run beside the panel.
    EXPECT_GT (audio.blocksRun(), 10);
    deck (0).currentPlayer = nullptr;
}
