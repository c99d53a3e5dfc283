/*
 * Checks the text and the view of a player's metadata tree. The first test feeds a hand-made tree
 * to the static listing and compares the result line by line. The second builds the row on a real
 * player, swaps the player's tree and expects the viewer to hold the new one once the player's
 * synchronous change message has returned.
 */
#include "panels/AnalysisControl.h"

#include "PlayerPanelTest.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
using MetaRowUITest = PlayerPanelTest;
} // namespace

TEST_F (MetaRowUITest, ListsEveryPropertyWithLongValuesCutAfterAHundredCharacters)
{
    juce::ValueTree meta ("meta");
    meta.setProperty ("title", "Night Drive", nullptr);
    meta.setProperty ("bpm", 124.5, nullptr);
    // Thirty repeats of ten letters give 300 characters. The listing keeps the first 100 of them,
    // which is the ten repeats expected below.
    meta.setProperty ("notes", juce::String::repeatedString ("abcdefghij", 30), nullptr);
    meta.setProperty ("empty", "", nullptr);
    const auto lines = juce::StringArray::fromLines (MetaRowUI::metaViewer::listing (meta));
    struct Case
    {
        int line;
        juce::String expected;
        const char* name;
    };
    const Case cases[] = {{0, "title : Night Drive", "a text"},
                          {1, "bpm : 124.5", "a number"},
                          {2, "notes : " + juce::String::repeatedString ("abcdefghij", 10), "300 characters"},
                          {3, "empty : ", "an empty value"},
                          {4, "", "the last line break"}};
    ASSERT_EQ (lines.size(), 5);
    for (const auto& c : cases)
        EXPECT_EQ (lines[c.line], c.expected) << c.name;
    EXPECT_EQ (MetaRowUI::metaViewer::listing (juce::ValueTree()), "") << "no tree";
}

TEST_F (MetaRowUITest, TheViewerFollowsThePlayersMetaTree)
{
    auto player = makePlayer();
    player->metaTree.setProperty ("title", "First", nullptr);
    MetaRowUI row (player.get());
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 420, 100));
    EXPECT_EQ (row.viewport.getBounds(), row.getLocalBounds());
    EXPECT_EQ (row.viewport.getViewedComponent(), &row.viewer);
    EXPECT_EQ (row.viewer.getBounds().withZeroOrigin(), juce::Rectangle<int> (400, 400));
    EXPECT_TRUE (row.viewer.isOpaque());
    // ValueTree's == asks whether both refer to the same underlying node, not whether their
    // contents match, so a copy of the tree would fail here.
    EXPECT_EQ (row.viewer.tree, player->metaTree);

    juce::ValueTree replacement ("meta");
    replacement.setProperty ("title", "Second", nullptr);
    replacement.setProperty ("artist", juce::String::repeatedString ("x", 300), nullptr);
    // The assignment makes the player's member refer to another node, while the viewer's own
    // reference still points to the first one. The synchronous message runs the listeners before
    // it returns, so the check needs no message loop.
    player->metaTree = replacement;
    player->sendSynchronousChangeMessage();
    EXPECT_EQ (row.viewer.tree, replacement) << "the viewer kept the old tree";
    saveSnapshot (row, "meta-row");
    EXPECT_TRUE (hasContent (saveSnapshot (row.viewer, "meta-row-viewer"))) << "no text drawn";
}
