/*
 * Drives the tempo and key row against a real player: its layout, its two choosers, the sync lock
 * and the render overlay. Choices go in through the combo boxes, and the results are read back
 * from the player's parameters. Some effects show only after the message loop or an audio block
 * has run, so the order of runMessageLoop, runBlock and the checks matters. The last test works
 * and paints this row and three other player panels while blocks run on a guarded audio thread.
 */
#include "panels/TempoControl.h"

#include "PlayerPanelTest.h"
#include "panels/AnalysisControl.h"
#include "panels/ControlsContainer.h"
#include "panels/CueControl.h"
#include "panels/PanelFactories.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/EditorHarness.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
class SyncControlTest : public PlayerPanelTest
{
protected:
    /** Selects the item whose text is text, notifying the row at once. */
    static void choose (juce::ComboBox& box, const juce::String& text)
    {
        // The match is exact, so key items need their leading space: "+5" would not find " +5".
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return;
            }
        // Not fatal: the calling test goes on with the box unchanged, so its later checks may fail
        // as well.
        ADD_FAILURE() << "no item \"" << text << "\"";
    }

    // Runs one silent stereo block without MIDI on the calling thread, so that the player can take
    // up work left for its next block.
    static void runBlock (SamplePlayer& p)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
    }
};
} // namespace

TEST_F (SyncControlTest, LaysOutItsButtonsSlidersAndChoosers)
{
    auto player = makePlayer();
    // Length and pitch are set before the row exists, so the texts checked below, 4 and -2, show
    // that a new row reads the player's present values.
    player->parameter (SamplePlayer::syncedLengthIndex).setPlainValue (4.0f);
    player->parameter (SamplePlayer::pitchIndex).setPlainValue (-2.0f);
    SyncControl row (player.get());
    EXPECT_EQ (row.getName(), "Tempo & Key");
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 180, 150));
    EXPECT_TRUE (row.getTooltip().startsWith ("Speed & Pitch \nChange the tempo"));

    struct Case
    {
        juce::Component* part;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    const Case cases[] = {
        {row.resyncButton.get(), {0, 0, 63, 20}, "Resync"},
        {row.syncLockButton.get(), {63, 0, 27, 20}, "Sync Lock"},
        {&row.applyButton, {90, 0, 90, 20}, "Apply"},
        {row.tempoSlider.get(), {0, 22, 60, 88}, "tempo slider"},
        {row.pitchSlider.get(), {60, 22, 60, 88}, "Pitch slider"},
        {row.speedSlider.get(), {120, 22, 60, 88}, "Freq slider"},
        {&row.lengthBox, {0, 130, 60, 20}, "length box"},
        {&row.keyBox, {60, 130, 60, 20}, "key box"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.part->getBounds(), c.bounds) << c.name;
    EXPECT_FALSE (row.syncPositionButton->isVisible());
    EXPECT_EQ (row.pitchSlider->getName(), "Pitch");
    EXPECT_EQ (row.speedSlider->getName(), "Freq");
    EXPECT_EQ (row.resyncButton->getTooltip(), "Resync to master");
    EXPECT_EQ (row.syncLockButton->getTooltip(), "Always sync to master");
    // These are JUCE's edge flags: 2 is the right edge and 1 the left, so the two buttons join
    // where they meet at x = 63.
    EXPECT_EQ (row.resyncButton->connectedEdges, 2);
    EXPECT_EQ (row.syncLockButton->connectedEdges, 1);

    EXPECT_EQ (row.lengthBox.getNumItems(), 8);
    EXPECT_EQ (row.lengthBox.getItemId (7), 16);
    EXPECT_EQ (row.lengthBox.getItemText (4), "6");
    // ID 0 is JUCE's "nothing selected". The row shows the present value as the placeholder text
    // instead, even for a length such as 4 that the list contains.
    EXPECT_EQ (row.lengthBox.getSelectedId(), 0);
    EXPECT_EQ (row.lengthBox.getTextWhenNothingSelected(), juce::String (4.0f));
    // One item for each whole step from +12 down to -12 makes 12 + 1 + 12 = 25, which puts 0 at
    // index 12.
    ASSERT_EQ (row.keyBox.getNumItems(), 25);
    EXPECT_EQ (row.keyBox.getItemText (0), " +12");
    EXPECT_EQ (row.keyBox.getItemId (0), 25);
    EXPECT_EQ (row.keyBox.getItemText (12), " 0");
    EXPECT_EQ (row.keyBox.getItemText (24), " -12");
    EXPECT_EQ (row.keyBox.getSelectedId(), 0);
    EXPECT_EQ (row.keyBox.getTextWhenNothingSelected(), juce::String (-2.0f));

    // A double click returns pitch to 0 and tempo to 1.
    auto& pitch = player->parameter (SamplePlayer::pitchIndex);
    auto& tempo = player->parameter (SamplePlayer::tempoIndex);
    EXPECT_FLOAT_EQ (pitch.convertFrom0to1 (pitch.getDefaultValue()), 0.0f);
    // The default is held on the 0 to 1 scale: a tempo of 1 in a range of 0.125 to 8 is 0.875 /
    // 7.875, about 0.111.
    EXPECT_NEAR (tempo.getDefaultValue(), (1.0f - 0.125f) / (8.0f - 0.125f), 1.0e-6f);
    EXPECT_TRUE (hasContent (saveSnapshot (row, "tempo-and-key")));
}

TEST_F (SyncControlTest, AKeyItemSetsTheKeyAndPitchToItsOffset)
{
    auto player = makePlayer();
    SyncControl row (player.get());
    struct Case
    {
        const char* item;
        float offset;
    };
    // 0 comes after +12, so the last case passes only if choosing 0 really writes the value
    // instead of leaving 12 in place.
    for (const auto& c : {Case{" +5", 5.0f}, Case{" -3", -3.0f}, Case{" +12", 12.0f}, Case{" 0", 0.0f}})
    {
        choose (row.keyBox, c.item);
        EXPECT_EQ (player->shifter.keyParam.getPlainValue(), c.offset) << "\"Key\" after" << c.item;
        EXPECT_EQ (player->parameter (SamplePlayer::pitchIndex).getPlainValue(), c.offset)
            << "parameter 24 after" << c.item;
    }
}

TEST_F (SyncControlTest, ALengthNeedsAPlayHeadAndWithSyncLockResyncsAtTheNextBlock)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    auto& length = player->parameter (SamplePlayer::syncedLengthIndex);
    auto& freq = player->parameter (SamplePlayer::freqIndex);
    auto& lock = player->parameter (SamplePlayer::syncLockIndex);

    struct Case
    {
        bool playHead, syncLock;
        const char* item;
        float lengthAfter;
        bool resyncs;
        const char* name;
    };
    const Case cases[] = {
        {false, true, "8", 2.0f, false, "no play head: nothing"},
        {true, false, "8", 8.0f, false, "sync lock off: the length only"},
        {true, true, "12", 12.0f, true, "sync lock on: the length and a resync at the next block"},
    };
    for (const auto& c : cases)
    {
        // A new row starts with nothing chosen in its box. In a reused row, choosing "8" a second
        // time could count as no change and notify nobody.
        SyncControl row (player.get());
        length.setPlainValue (2.0f);
        lock.setPlainValue (c.syncLock ? 1.0f : 0.0f);
        // The loop has to run before the block. A request still waiting on the message thread
        // would come due after the marker below is set and spoil the case.
        runMessageLoop (20);
        runBlock (*player); // takes the resync these changes asked for
        // 0.5 serves as a marker: a resync brings the value to 1 here, so reading 0.5 later means
        // that none took place.
        freq.setPlainValue (0.5f);
        player->setPlayHead (c.playHead ? &playHead : nullptr);
        choose (row.lengthBox, c.item);
        EXPECT_EQ (length.getPlainValue(), c.lengthAfter) << c.name;
        EXPECT_EQ (freq.getPlainValue(), 0.5f) << c.name << ": the message thread moved the stretcher";
        // The play head is back for the block in every case, so the first case also shows that a
        // choice made without one is dropped, not kept for later.
        player->setPlayHead (&playHead);
        runBlock (*player);
        EXPECT_EQ (freq.getPlainValue(), c.resyncs ? 1.0f : 0.5f) << c.name << ": after the block";
    }
}

TEST_F (SyncControlTest, TheTempoSliderIsDisabledWhileSyncLockIsOn)
{
    auto player = makePlayer();
    for (float lock : {1.0f, 0.0f})
    {
        player->parameter (SamplePlayer::syncLockIndex).setPlainValue (lock);
        runMessageLoop (20);
        // The row is built after the lock has changed, so this covers the state in which a row
        // opens, not a toggle while it is showing.
        SyncControl row (player.get());
        EXPECT_EQ (row.tempoSlider->isEnabled(), lock == 0.0f) << "Sync Lock " << lock;
    }
}

TEST_F (SyncControlTest, ApplyRendersUnderAnOverlayThatFollowsTheProgress)
{
    // The cell is asked for its view by name below, so the panel factories are installed first.
    gl::panels::install();
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 120.0));
    ControlsContainer cell (player->playerEffectsHost);
    cell.setControlToView (juce::String ("Tempo & Key"));
    auto* shown = dynamic_cast<SyncControl*> (cell.getView());
    ASSERT_NE (shown, nullptr) << "\"Tempo & Key\" did not show the row";
    auto& row = *shown;
    cell.setSize (row.getWidth() + 2 * ControlsContainer::margin,
                  row.getHeight() + 2 * ControlsContainer::margin);
    cell.addToDesktop (0);
    cell.setVisible (true);
    const auto plain = saveSnapshot (row, "tempo-and-key-before-render");

    PeerMouse mouse (cell);
    // The mouse works in the cell's coordinates, so the centre of the button has to be converted
    // from its own.
    const auto apply = cell.getLocalPoint (&row.applyButton, row.applyButton.getLocalBounds().getCentre());
    mouse.press (apply);
    mouse.release (apply);
    ASSERT_TRUE (player->renderer->isThreadRunning()) << "no render started";
    EXPECT_TRUE (row.isTimerRunning());
    // Calling the tick directly avoids waiting for the timer; the button and the overlay are
    // checked right after it.
    row.timerCallback();
    EXPECT_FALSE (row.applyButton.isEnabled()) << "\"Apply\" while the render runs";
    EXPECT_TRUE (differ (plain, saveSnapshot (row, "tempo-and-key-rendering"))) << "no overlay";

    // The bar's fill runs from x = 22 for (w - 44) x progress, 136 pixels at full width.
    const int barRow = row.getHeight() / 2 + 10;
    struct Case
    {
        float progress;
        int filledX, emptyX; // -1: not looked at
        const char* name;
    };
    // The probes sit 6 pixels either side of the fill's end: 22 + 136 x 0.25 = 56 gives 50 and 62.
    // Full width ends at 158, so 150 must be filled when a progress of 2 is held to 1.
    const Case cases[] = {{0.25f, 50, 62, "a quarter: to 56"},
                          {0.75f, 118, 130, "three quarters: to 124"},
                          {2.0f, 150, -1, "beyond the end: full"},
                          {std::nanf (""), -1, 30, "not a number: empty"}};
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
        {
            juce::Graphics g (image);
            row.paintRenderOverlay (g, c.progress);
        }
        // Taken near the top edge, clear of the bar, this is the bare overlay colour that the
        // bar's pixels are compared with. An alpha of 0xb2 is 178 of 255, about 70 percent.
        const auto background = image.getPixelAt (row.getWidth() / 2, 3);
        EXPECT_EQ (background.getAlpha(), 0xb2) << c.name;
        if (c.filledX >= 0)
        {
            EXPECT_NE (image.getPixelAt (c.filledX, barRow), background) << c.name;
        }
        if (c.emptyX >= 0)
        {
            EXPECT_EQ (image.getPixelAt (c.emptyX, barRow), background) << c.name;
        }
    }

    ASSERT_TRUE (runMessageLoopUntil ([&] { return !player->renderer->isThreadRunning(); }, 60000));
    // The timer may already have ticked in the loop above. One more call makes certain that a tick
    // follows the end of the thread.
    row.timerCallback();
    EXPECT_TRUE (row.applyButton.isEnabled()) << "\"Apply\" after the render";
    EXPECT_FALSE (row.isTimerRunning());
}

TEST_F (SyncControlTest, ThePlayersBlocksStayFreeOfAllocationWhileThePlayerRowsWork)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 4.0));
    player->parameter (SamplePlayer::syncLockIndex).setPlainValue (1.0f);
    player->play (0);
    SyncControl tempoRow (player.get());
    CueControl cues (player.get());
    AnalysisControlRowUI analysis (*player);
    MetaRowUI meta (player.get());
    cues.addToDesktop (0);
    cues.setVisible (true);
    PeerMouse mouse (cues);

    // Declared after the player and the panels, so C++ destroys it before any of them.
    GuardedAudioThread audio (*player);
    const char* lengths[] = {"1", "2", "4", "8"};
    const char* keys[] = {" +5", " -3", " 0", " +12"};
    juce::Image image (juce::Image::ARGB, 420, 150, true);
    for (int round = 0; round < 12; ++round)
    {
        // Both lists have four entries, so each round picks a length and a key that differ from
        // those of the round before.
        choose (tempoRow.lengthBox, lengths[round % 4]);
        choose (tempoRow.keyBox, keys[round % 4]);
        const auto cue = cues.getLocalPoint (cues.cueButtons[round % 8], juce::Point<int> (15, 25));
        mouse.press (cue);
        // The button stays down across two blocks, so the audio thread runs with the cue held as
        // well as released.
        audio.waitForBlocks (2);
        mouse.release (cue);
        if (round % 4 == 0)
            analysis.buttonClicked (analysis.scanKeyButton.get());
        for (juce::Component* panel : {(juce::Component*)&tempoRow, (juce::Component*)&cues,
                                       (juce::Component*)&analysis, (juce::Component*)&meta})
        {
            juce::Graphics g (image);
            panel->paintEntireComponent (g, false);
        }
        audio.waitForBlocks (2);
    }
    // 12 rounds that wait for 2 + 2 blocks each come to 48, which is above the 40 asked for.
    EXPECT_GT (audio.blocksRun(), 40);
}
