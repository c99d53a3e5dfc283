/*
 * Tests ValueTreeTable, which shows the children of a ValueTree as rows and its keys as columns.
 * The table and the fixture refer to the same tree, so a sort made through the table can be read
 * back from the fixture's rows. The tests call the table's and the cells' callbacks directly, and
 * count change messages after running the message loop, since these are delivered later. They also
 * cover which rows and files may be dragged, column widths and painting.
 */
#include "globals/globals.h"
#include "store_ui/CellComponent.h"
#include "store_ui/ValueTreeTable.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "style/Style.h"

#include <gtest/gtest.h>

namespace
{
/** 30 clip rows and 10 preset rows, names out of order. */
juce::ValueTree fixtureRows()
{
    juce::ValueTree results ("results");
    results.setProperty ("searchtype", "clips", nullptr);
    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree row ("object");
        const bool clip = i < 30;
        row.setProperty ("id", i, nullptr);
        // 7 and 40 share no factor, so each number from 0 to 39 occurs once, out of order: row 1
        // gets 7 and row 6 gets 42 % 40 = 2. The changing case of the K shows whether sorting
        // ignores it.
        row.setProperty ("name", (i % 2 == 0 ? "kick " : "Kick ") + juce::String ((i * 7) % 40), nullptr);
        row.setProperty ("user_name", "user " + juce::String (39 - i), nullptr);
        // "user" repeats 0, 1, 2 while "user_name" counts down from 39, so sorting by one cannot
        // be mistaken for sorting by the other.
        row.setProperty ("user", juce::String (i % 3), nullptr);
        row.setProperty ("price", clip ? 1.5 : 0.0, nullptr);
        row.setProperty (clip ? "preview_link" : "path",
                         clip ? "https://store.example/media/c" + juce::String (i) + "_p.mp3"
                              : presetDir.getChildFile ("p" + juce::String (i) + ".fx").getFullPathName(),
                         nullptr);
        results.appendChild (row, nullptr);
    }
    return results;
}

juce::StringArray column (const juce::ValueTree& rows, const char* key)
{
    juce::StringArray values;
    for (const auto& row : rows)
        values.add (row[key].toString());
    return values;
}

// Compares neighbours naturally and without regard to case. Equal neighbours fit both directions,
// so a column of equal values, or one with fewer than two rows, counts as sorted either way.
bool isSortedBy (const juce::ValueTree& rows, const char* key, bool ascending)
{
    const auto values = column (rows, key);
    for (int i = 1; i < values.size(); ++i)
    {
        const int order = values[i - 1].compareNatural (values[i], false);
        if (ascending ? order > 0 : order < 0)
            return false;
    }
    return true;
}

class ValueTreeTableTest : public ::testing::Test, public juce::ChangeListener
{
protected:
    ValueTreeTableTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        // ValueTree is a handle to shared data, so the table works on the fixture's own rows. They
        // are already filled here, because members are initialised before the constructor's body.
        table = std::make_unique<ValueTreeTable> (rows);
        table->setColumns ({"name", "user_name"});
        table->setBounds (0, 0, 400, 300);
        table->addChangeListener (this);
    }
    ~ValueTreeTableTest() override
    {
        // The table goes while the sheet is still the default look-and-feel, and the default is
        // released before the sheet itself is destroyed.
        table.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }

    StyleSheet sheet;
    juce::ValueTree rows = fixtureRows();
    std::unique_ptr<ValueTreeTable> table;
    int changes = 0;
};
} // namespace

TEST_F (ValueTreeTableTest, ColumnsTakeTitlesAndWidthsFromTheirKeys)
{
    auto& header = table->table.getHeader();
    ASSERT_EQ (header.getNumColumns (true), 2);
    EXPECT_EQ (header.getColumnName (1), "name");
    EXPECT_EQ (header.getColumnWidth (1), 120);
    EXPECT_EQ (header.getColumnName (2), "user");
    // The width follows the full key "user_name", not the shorter title "user". A measured 61
    // would give 91.5, cut to 91, plus 10 = 101.
    const int userNameWidth =
        static_cast<int> (std::ceil (juce::Font (14.0f).getStringWidthFloat ("user_name")));
    EXPECT_EQ (header.getColumnWidth (2), static_cast<int> (1.5 * userNameWidth) + 10);

    // Setting columns again replaces the old ones and numbers them from 1. A "_name" ending is
    // dropped from the title, and a key starting with an underscore gets an empty title.
    table->setColumns ({"pack_name", "_x", "price", "bpm"});
    ASSERT_EQ (header.getNumColumns (true), 4);
    EXPECT_EQ (header.getColumnName (1), "pack");
    EXPECT_EQ (header.getColumnName (2), "");
    EXPECT_EQ (header.getColumnName (3), "price");
    EXPECT_EQ (header.getColumnWidth (3), 70);
    EXPECT_EQ (header.getColumnName (4), "bpm");
}

TEST_F (ValueTreeTableTest, TitleClicksReverseOnlyTheSameColumn)
{
    struct Step
    {
        int columnId;
        const char* key;
        bool ascending;
        const char* name;
    };
    // The table starts out ascending by column 1, which is why the first click there already
    // reverses it. Column 2 shows "user_name" but is sorted by its title, the property "user".
    const Step steps[] = {
        {1, "name", false, "first click on name descends"},
        {1, "name", true, "second click ascends"},
        {2, "user", true, "another column keeps the direction, by its title"},
        {2, "user", false, "same column again reverses"},
    };
    for (const auto& s : steps)
    {
        table->sortOrderChanged (s.columnId, true);
        EXPECT_TRUE (isSortedBy (rows, s.key, s.ascending)) << s.name;
    }
    EXPECT_FALSE (isSortedBy (rows, "user_name", true) && isSortedBy (rows, "user_name", false));

    // The steps end descending on column 2. The first call moves to column 1 and keeps that
    // direction, and the second reverses it to ascending. The flag passed is false here and true
    // above, so the direction comes from the table's own state.
    table->sortOrderChanged (1, false);
    table->sortOrderChanged (1, false);
    ASSERT_TRUE (isSortedBy (rows, "name", true));
    const auto names = column (rows, "name");
    // Holds only if numbers compare by value and case is ignored.
    EXPECT_LT (names.indexOf ("Kick 9"), names.indexOf ("kick 10")) << names.joinIntoString (",");
}

TEST_F (ValueTreeTableTest, FocusCopiesTheRowAndSelectsOnlyARowOfTheTree)
{
    // The copy has the same content as row 4 but is not a child of the tree, so it becomes the
    // focused item without selecting a row. Passing false also keeps the listeners from being
    // told.
    const auto copy = rows.getChild (4).createCopy();
    table->setFocusedItem (copy, false);
    ASSERT_EQ (table->focusedItem.getNumChildren(), 1);
    EXPECT_TRUE (table->focusedItem.getChild (0).isEquivalentTo (copy));
    EXPECT_EQ (table->table.getNumSelectedRows(), 0);
    EXPECT_EQ (changes, 0);

    table->setFocusedItem (rows.getChild (7), true);
    EXPECT_EQ (table->table.getSelectedRow(), 7);
    ASSERT_EQ (table->focusedItem.getNumChildren(), 1);
    EXPECT_TRUE (table->focusedItem.getChild (0).isEquivalentTo (rows.getChild (7)));
    // isEquivalentTo compares content, whereas == asks whether both handles refer to the same
    // node. Together they prove that the focused item is a copy.
    EXPECT_FALSE (table->focusedItem.getChild (0) == rows.getChild (7));
    gltest::runMessageLoop (50);
    EXPECT_EQ (changes, 1);
}

TEST_F (ValueTreeTableTest, DoubleClickOnACellNotifiesAndASingleClickDoesNot)
{
    // With no existing component to reuse, the table creates a cell, which the caller then owns.
    auto* cell = dynamic_cast<CellComponent*> (table->refreshComponentForCell (3, 1, false, nullptr));
    ASSERT_NE (cell, nullptr);
    std::unique_ptr<juce::Component> owned (cell);
    cell->setBounds (0, 0, 120, 22);

    // The event is built by hand and serves both handlers, since the test calls them directly and
    // not through JUCE's click detection.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f}, {}, 0.0f,
                                  0.0f, 0.0f, 0.0f, 0.0f, cell, cell, juce::Time::getCurrentTime(),
                                  {10.0f, 10.0f}, juce::Time::getCurrentTime(), 1, false);
    cell->mouseDown (click);
    gltest::runMessageLoop (50);
    EXPECT_EQ (changes, 0);
    // A single click selects the row, even though it notifies nobody.
    EXPECT_EQ (table->table.getSelectedRow(), 3);
    cell->mouseDoubleClick (click);
    gltest::runMessageLoop (50);
    EXPECT_EQ (changes, 1);
}

TEST_F (ValueTreeTableTest, RowsOutsideTheTreeShowAndDragNothing)
{
    EXPECT_EQ (table->getNumRows(), 40);
    // Row 99 lies beyond the 40 rows, yet a component is still returned, with an invalid node.
    std::unique_ptr<juce::Component> cell (table->refreshComponentForCell (99, 1, false, nullptr));
    EXPECT_FALSE (dynamic_cast<CellComponent&> (*cell).node.isValid());
    EXPECT_TRUE (table->getDragSourceDescription ({}).isVoid());

    // A table over an invalid tree has no rows, and a click on a title must be harmless.
    ValueTreeTable empty{juce::ValueTree()};
    EXPECT_EQ (empty.getNumRows(), 0);
    empty.sortOrderChanged (1, true);
}

TEST_F (ValueTreeTableTest, DragsOfferOnlyFilesOfTheProgramsFolders)
{
    struct Case
    {
        juce::String link;
        bool offersFile;
        bool describesLink;
        const char* name;
    };
    // The "climbs out" path begins with the text of the download folder but leads outside it, so
    // comparing the start of the text would not be enough to refuse it. A web link is never
    // offered as a file, only as the drag description.
    const Case cases[] = {
        {downloadDirectory.getChildFile ("media/a.wav").getFullPathName(), true, false, "downloaded file"},
        {presetDir.getChildFile ("warm.fx").getFullPathName(), true, false, "preset file"},
        {"/etc/x", false, false, "file elsewhere"},
        {downloadDirectory.getFullPathName() + "/../../etc/x", false, false, "climbs out"},
        {"https://store.example/media/a_p.mp3", false, true, "web link"},
    };
    juce::ValueTree one ("results");
    ValueTreeTable single (one);
    single.setColumns ({"name"});
    for (const auto& c : cases)
    {
        // The table holds the same tree, so exchanging its only child changes what the table
        // shows.
        one.removeAllChildren (nullptr);
        juce::ValueTree row ("object");
        row.setProperty ("path", c.link, nullptr);
        one.appendChild (row, nullptr);
        single.setFocusedItem (row, false);
        juce::SparseSet<int> selected;
        // The range excludes its end, so {0, 1} selects row 0 alone.
        selected.addRange ({0, 1});
        // A default-constructed File stands for no file to drag.
        EXPECT_EQ (single.getExternalDragFile() != juce::File(), c.offersFile) << c.name;
        EXPECT_EQ (single.getDragSourceDescription (selected).toString() == c.link, c.describesLink)
            << c.name;
    }
}

TEST_F (ValueTreeTableTest, AutoSizeWidthsFollowTitlesOrTheWidestText)
{
    // "artist" and "title" have fixed widths, which apply even though no row has these properties.
    table->setColumns ({"artist", "title", "name", "_x"});
    EXPECT_EQ (table->getColumnAutoSizeWidth (1), 100);
    EXPECT_EQ (table->getColumnAutoSizeWidth (2), 130);
    int widest = 0;
    for (const auto& row : rows)
        widest = juce::jmax (widest, static_cast<int> (std::ceil (juce::Font (14.0f).getStringWidthFloat (
                                         CellComponent::cellText (row, "name")))));
    // The widest cell text counts as at least 20, then 8 is added: 50 gives 58, and 12 gives 28.
    EXPECT_EQ (table->getColumnAutoSizeWidth (3), juce::jmax (20, widest) + 8);
    // No row has "_x", and the width expected is that of "-", with the same minimum and the same 8
    // added.
    EXPECT_EQ (table->getColumnAutoSizeWidth (4),
               juce::jmax (20, static_cast<int> (std::ceil (juce::Font (14.0f).getStringWidthFloat ("-")))) +
                   8);
}

TEST_F (ValueTreeTableTest, PaintsRowsWithASelectionAndAHoveredNameCell)
{
    gltest::runMessageLoop (50);
    const auto plain = gltest::saveSnapshot (*table, "ValueTreeTable-plain");
    // Row 2 belongs to the tree, so focusing it selects it, and the picture must differ from the
    // plain one.
    table->setFocusedItem (rows.getChild (2), false);
    const auto selected = gltest::saveSnapshot (*table, "ValueTreeTable-selected");
    EXPECT_TRUE (gltest::hasContent (selected));
    EXPECT_TRUE (gltest::differ (plain, selected));

    CellComponent cell (rows.getChild (2), "name", table.get());
    cell.setBounds (0, 0, 120, 22);
    const auto hovered = gltest::saveSnapshot (cell, "CellComponent-name");
    EXPECT_TRUE (gltest::hasContent (hovered));
}
