/*
 * Builds the mixing row for a sample player's audio node and checks its fixed geometry, its
 * optional solo button and the renaming of its host through the name label. The fixture supplies
 * one player with the style sheet installed; the row takes the player's node and the host's
 * display name. That display name is the state shared between the row and a separate cell over the
 * same host. So the rename test types into the row and then compares pictures of the cell.
 */
#include "panels/AudioNodeUI.h"

#include "panels/DynamicControl.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/PeerMouse.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "style/StyleSheetProvider.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
// A minimal cell for painting a host's name. A clone is a new cell with the same name and the same
// host, and the caller owns it.
struct HostCell : DynamicControl
{
    using DynamicControl::DynamicControl;
    DynamicControl* clone() override { return new HostCell (getName(), getEffectsHost()); }
};

class AudioNodeUITest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        StyleSheetProvider::install();
        player.autoLoadDefaultProgram = false;
    }

    SamplePlayer player;
};
} // namespace

TEST_F (AudioNodeUITest, TheRowStaysNinetyWideWithItsControlsInPlace)
{
    // The offers lie below, at and above 90, so the width must be forced both up and down while
    // the height of 100 is kept.
    for (const int offered : {40, 90, 300})
    {
        AudioNodeUI row (&player.audioNode, player.playerEffectsHost->displayName);
        row.setSize (offered, 100);
        const auto at = juce::String ("offered width ") + juce::String (offered);
        EXPECT_EQ (row.getWidth(), 90) << at;
        EXPECT_EQ (row.getHeight(), 100) << at;
        EXPECT_EQ (row.nameLabel.getBounds(), juce::Rectangle<int> (4, 4, 82, 17)) << at;
        EXPECT_EQ (row.meter->getBounds(), juce::Rectangle<int> (5, 25, 30, 71)) << at;
        // The knob gives up 4 pixels so that mute ends at the foot.
        EXPECT_EQ (row.panSlider.getBounds(), juce::Rectangle<int> (38, 25, 48, 48)) << at;
        // The knob starts at 25 and is 48 high, so mute starts at 73 and its 27 pixels end at 100.
        EXPECT_EQ (row.muteButton.getBounds(), juce::Rectangle<int> (48, 73, 27, 27)) << at;
        EXPECT_FALSE (row.soloButton.isVisible()) << at;
        ASSERT_NE (row.meter->slider, nullptr);
        EXPECT_FALSE (row.meter->slider->isVisible()) << at << ": the meter shows no fader here";
    }
    // The flag is set before the second row is built; the rows in the loop were built without it.
    // Mute then moves from 48 to 35, and the pair spans 35 to 89, centred on 62 like the knob
    // above it.
    player.audioNode.showSolo = true;
    AudioNodeUI withSolo (&player.audioNode, player.playerEffectsHost->displayName);
    EXPECT_TRUE (withSolo.soloButton.isVisible());
    EXPECT_EQ (withSolo.muteButton.getBounds(), juce::Rectangle<int> (35, 73, 27, 27));
    EXPECT_EQ (withSolo.soloButton.getBounds(), juce::Rectangle<int> (62, 73, 27, 27)) << "beside mute";
    player.audioNode.showSolo = false;

    auto& pan = *player.audioNode.pan;
    // The parameter reports its default on the 0 to 1 scale, so it goes through the range before
    // it is compared with the centre, 0.
    EXPECT_NEAR (pan.getNormalisableRange().convertFrom0to1 (pan.getDefaultValue()), 0.0f, 1e-4f)
        << "\"Pan\" reports the centre as its default";
    EXPECT_EQ (withSolo.getTooltip(),
               "Mixing Control\nThe typical mixing controls for an audio node, see the mixer for more");
    EXPECT_TRUE (hasContent (saveSnapshot (withSolo, "mixing-row")));
}

TEST_F (AudioNodeUITest, OneClickOnTheNameAndTypingRenamesTheHostEverywhere)
{
    auto* host = player.playerEffectsHost;
    AudioNodeUI row (&player.audioNode, host->displayName);
    row.addToDesktop (0);
    row.setVisible (true);
    HostCell cell ("Mixing", host);
    cell.setSize (240, 120);
    // The highlight is hidden in both cells so that the pictures can differ only through what the
    // cells paint themselves.
    cell.highlight.setVisible (false);
    const auto before = saveSnapshot (cell, "mixing-row-cell-before");

    PeerMouse mouse (row);
    // The point lies inside the name label, which covers 4 to 86 across and 4 to 21 down.
    mouse.press ({40, 12});
    mouse.release ({40, 12});
    auto* editor = row.nameLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr) << "one click opens the name for editing";
    editor->selectAll();
    auto* peer = row.getPeer();
    ASSERT_NE (peer, nullptr);
    editor->grabKeyboardFocus();
    // A key goes through the window first. If nothing there takes it, the character is put
    // straight into the editor, so the test still works where the window gets no keyboard focus.
    // Return is handled the same way.
    for (auto ch : juce::String ("Bass"))
        if (!peer->handleKeyPress (juce::KeyPress (ch, {}, ch)))
            editor->insertTextAtCaret (juce::String::charToString (ch));
    if (!peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)))
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runMessageLoop (20);

    EXPECT_EQ (host->displayName.toString(), "Bass");
    EXPECT_TRUE (differ (before, saveSnapshot (cell, "mixing-row-cell-bass")))
        << "the cell paints the new name";
    // This cell is built after the rename, so an equal picture shows that the older cell ended up
    // just as a fresh one looks.
    HostCell renamed ("Mixing", host);
    renamed.setSize (240, 120);
    renamed.highlight.setVisible (false);
    host->displayName = "Bass";
    EXPECT_FALSE (differ (saveSnapshot (cell, "mixing-row-cell-bass"),
                          saveSnapshot (renamed, "mixing-row-cell-bass2")));
}
