/*
 * Shows a row tree through a TableListBox and keeps the list in step with it. Setting up columns
 * fixes the ids and titles that cells, sorting and width measuring later look up. Sorting reorders
 * the tree's own children rather than an index, so row numbers and child numbers stay equal.
 * Clicks go through setFocusedItem, while wheel and drag events first check whether the list has
 * reached its end and needs another page. The tree callbacks end in refreshFromTreeChange, which
 * takes the message-thread lock before touching the list.
 */
#include "store_ui/ValueTreeTable.h"

#include "globals/globals.h"
#include "store_ui/CellComponent.h"
#include "store_ui/ResultRowKeys.h"
#include "style/Style.h"

namespace keys = gl::resultRows;

namespace
{
constexpr int headerHeight = 20;
constexpr int dragThreshold = 10;

/** The width of a text in the default 14-pixel font, up to the next whole pixel. */
int textWidth (const juce::String& text)
{
    return static_cast<int> (std::ceil (juce::Font (14.0f).getStringWidthFloat (text)));
}

int baseWidth (const juce::String& key, int width)
{
    struct Base
    {
        const char* key;
        int width;
    };
    static constexpr Base bases[] = {{"name", 85},    {"title", 100},    {"group", 40}, {"price", 50},
                                     {"artist", 200}, {"producer", 200}, {"user", 100}};
    for (const auto& base : bases)
        if (key.equalsIgnoreCase (base.key))
            return base.width;
    return juce::jmin (width + 8, 200);
}

/** True for a file strictly inside folder, its path free of "." and ".." segments. */
bool liesInside (const juce::String& path, const juce::File& folder)
{
    const auto segments = juce::StringArray::fromTokens (path, "/", "");
    // A path such as /a/b/../c begins with /a/b yet leads out of it, hence the segment test beside
    // isAChildOf. Whole segments are compared, so a name like a..b passes.
    return !segments.contains ("..") && !segments.contains (".") && juce::File (path).isAChildOf (folder);
}
} // namespace

ValueTreeTable::ValueTreeTable (juce::ValueTree rows)
    : tree (std::move (rows)), focusedItem (keys::focusedItemType)
{
    setRepaintsOnMouseActivity (true);
    table.setModel (this);
    table.updateContent();

    table.getHeader().setSize (table.getHeader().getWidth(), headerHeight);
    table.setHeaderHeight (headerHeight);
    table.setOutlineThickness (2);
    table.setColour (juce::ListBox::outlineColourId,
                     findColour (StyleSheet::surfaceColourId)
                         .interpolatedWith (findColour (StyleSheet::lightColourId), 0.5f));
    table.setOpaque (false);
    addAndMakeVisible (table);

    table.getHeader().setSortColumnId (1, true);
    table.setMultipleSelectionEnabled (false);
    table.updateContent();

    // Registering again with true brings in the events of nested components, so a wheel or drag
    // over the cells reaches the handlers below.
    removeMouseListener (this);
    addMouseListener (this, true);

    focusedItem.addListener (this);
    tree.addListener (this);
}

ValueTreeTable::~ValueTreeTable()
{
    focusedItem.removeListener (this);
    tree.removeListener (this);
    removeMouseListener (this);
}

void ValueTreeTable::setColumns (const juce::StringArray& keyList)
{
    auto& header = table.getHeader();
    header.removeAllColumns();
    for (int i = 0; i < keyList.size(); ++i)
    {
        const auto& key = keyList[i];
        const int width = textWidth (key);
        const int floorWidth = static_cast<int> (1.5 * width);
        const int base = baseWidth (key, width);
        // A "title" key measuring 26 pixels has floor 39 and base 100, so its column is 110 wide
        // and cannot shrink below that.
        const int chosen = base < floorWidth ? floorWidth : base;
        const auto title = key.upToFirstOccurrenceOf ("_", false, false);
        header.addColumn (title, i + 1, chosen + 10, chosen + 10, 250);
    }
    // setColumnWidth keeps within each column's limits: "title" as column 1 gets 120, but as
    // column 2 it stays at 110 instead of 65. The index test covers lists of fewer than three
    // keys.
    const int setWidths[] = {120, 65, 70};
    for (int id = 1; id <= 3; ++id)
        if (header.getIndexOfColumnId (id, false) >= 0)
            header.setColumnWidth (id, setWidths[id - 1]);
}

void ValueTreeTable::setFocusedItem (juce::ValueTree item, bool notify)
{
    for (int i = focusedItem.getNumChildren(); --i >= 0;)
        focusedItem.removeChild (i, nullptr);
    // A ValueTree has at most one parent, so adding item itself would take it out of the rows. An
    // invalid item leaves focusedItem empty.
    if (item.isValid())
        focusedItem.addChild (item.createCopy(), 0, nullptr);

    if (const int index = tree.indexOf (item); item.isValid() && index >= 0)
        table.selectRow (index);

    if (notify)
        sendChangeMessage();
    table.updateContent();
    table.repaint();
}

juce::String ValueTreeTable::rowLink (const juce::ValueTree& row)
{
    for (const auto& key : {keys::path, keys::download_link, keys::preview_link})
        if (const auto link = row[key].toString(); link.isNotEmpty())
            return link;
    return {};
}

juce::File ValueTreeTable::getExternalDragFile() const
{
    const auto link = rowLink (selectedRow());
    if (juce::URL::isProbablyAWebsiteURL (link) || !(link.startsWith ("~") || link.startsWith ("/")))
        return {};
    // juce::File expands a leading "~", so the folder tests use the full path and not the link.
    const auto file = juce::File (link);
    if (!liesInside (file.getFullPathName(), downloadDirectory) &&
        !liesInside (file.getFullPathName(), presetDir))
        return {};
    return file;
}

juce::ValueTree ValueTreeTable::rowAt (int row) const
{
    return tree.isValid() && row >= 0 && row < tree.getNumChildren() ? tree.getChild (row)
                                                                     : juce::ValueTree();
}

juce::ValueTree ValueTreeTable::selectedRow() const
{
    return table.getNumSelectedRows() > 0 ? rowAt (table.getSelectedRow (0)) : juce::ValueTree();
}

int ValueTreeTable::getNumRows()
{
    return tree.isValid() ? tree.getNumChildren() : 0;
}

void ValueTreeTable::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    const auto surface = findColour (StyleSheet::surfaceColourId);
    if (selected)
        g.fillAll (surface.contrasting (0.2f).withRotatedHue (0.1f));
    else if (row % 2 == 0)
        g.fillAll (surface.contrasting (0.1f));
    else
        g.fillAll (surface);
}

juce::Component* ValueTreeTable::refreshComponentForCell (int row, int columnId, bool,
                                                          juce::Component* existing)
{
    const auto rowTree = rowAt (row);
    // The list hands back a cell it made earlier, and reusing it only swaps the row it shows.
    // Anything else passed in is owned here and deleted, which does nothing for the nullptr of a
    // first call.
    if (auto* cell = dynamic_cast<CellComponent*> (existing))
    {
        cell->node = rowTree;
        cell->repaint();
        return cell;
    }
    delete existing;
    return new CellComponent (rowTree, table.getHeader().getColumnName (columnId), this);
}

void ValueTreeTable::sortOrderChanged (int columnId, bool)
{
    // The header reports 0 when no column is sorted.
    if (columnId == 0)
        return;
    // The direction is kept here and the header's own flag is ignored. From the start values,
    // column 1 gives backwards, column 2 then stays backwards, and column 2 again gives forwards.
    if (columnId == sortColumnId)
        sortForwards = !sortForwards;
    sortColumnId = columnId;

    sorter.property = table.getHeader().getColumnName (columnId).toLowerCase();
    sorter.forwards = sortForwards;
    if (!tree.isValid())
        return;
    sorter.sortChildren (tree);
    if (tree.getNumChildren() >= 2)
    {
        table.updateContent();
        table.repaint();
    }
}

int ValueTreeTable::getColumnAutoSizeWidth (int columnId)
{
    const auto title = table.getHeader().getColumnName (columnId);
    if (title.containsIgnoreCase ("artist"))
        return 100;
    if (title.containsIgnoreCase ("title"))
        return 130;
    // Starting at 20 gives a result of at least 28; a widest text of 61 gives 69.
    int widest = 20;
    for (int row = 0; row < getNumRows(); ++row)
        widest = juce::jmax (widest, textWidth (CellComponent::cellText (rowAt (row), title)));
    return widest + 8;
}

juce::var ValueTreeTable::getDragSourceDescription (const juce::SparseSet<int>& selectedRows)
{
    if (selectedRows.isEmpty())
        return {};
    const auto link = rowLink (rowAt (selectedRows[0]));
    // A void description starts no internal drag, which leaves local files to the external drag in
    // mouseDrag.
    return juce::URL::isProbablyAWebsiteURL (link) ? juce::var (link) : juce::var();
}

void ValueTreeTable::cellClicked (int, int, const juce::MouseEvent&)
{
    setFocusedItem (selectedRow(), false);
}

void ValueTreeTable::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    setFocusedItem (selectedRow(), true);
}

void ValueTreeTable::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::green);
}

void ValueTreeTable::resized()
{
    table.setBounds (getLocalBounds());
    repaint();
}

bool ValueTreeTable::pageOnReachingEnd()
{
    auto* view = table.getViewport();
    const int contentHeight =
        view->getViewedComponent() != nullptr ? view->getViewedComponent()->getHeight() : 0;
    // With content 1000 and view 300 the range is 700: position 699 is not yet the end, 700 is.
    // Content that fits the view gives a range of 0 or less and asks for no page.
    const int range = contentHeight - view->getViewHeight();
    if (range <= 0 || (double)view->getViewPositionY() / (double)range < 1.0)
        return false;
    if (searchClient == nullptr || searchClient->isThreadRunning())
        return true;

    // Scrolling back, to 665 for a range of 700, keeps the next small wheel step from asking for
    // another page at once.
    searchClient->nextPageOfSearchResults();
    view->setViewPosition (view->getViewPositionX(), juce::jmax (0, juce::roundToInt (0.95 * range)));
    return true;
}

void ValueTreeTable::setPurchaseWaiting (const juce::ValueTree& row, bool waiting)
{
    // ValueTree equality means the same underlying node, so a mark stays with its row through
    // sorting and cell reuse.
    if (waiting)
        waitingPurchases.addIfNotAlreadyThere (row);
    else
        waitingPurchases.removeAllInstancesOf (row);
    table.repaint();
}

void ValueTreeTable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    pageOnReachingEnd();
}

void ValueTreeTable::mouseDrag (const juce::MouseEvent& event)
{
    if (pageOnReachingEnd())
        return;
    if (isDragAndDropActive() || juce::roundToInt (event.getDistanceFromDragStart()) < dragThreshold)
        return;

    // The event may come from a nested component, so its press point is converted before it is
    // compared with this table's scroll bars and header.
    const auto pressed = event.getEventRelativeTo (this).getMouseDownPosition();
    const int bar = table.getViewport()->getScrollBarThickness();
    if ((table.getViewport()->isHorizontalScrollBarShown() && pressed.y >= getHeight() - bar) ||
        (table.getViewport()->isVerticalScrollBarShown() && pressed.x >= getWidth() - bar))
        return;
    if (pressed.y < table.getHeaderHeight())
        return;

    // The false forbids the receiving application to move the file.
    if (const auto file = getExternalDragFile(); file != juce::File())
        performExternalDragDropOfFiles ({file.getFullPathName()}, false);
}

void ValueTreeTable::refreshFromTreeChange (bool layOut)
{
    // On the message thread the lock is had at once. A juce::Thread waits for it and gives up when
    // it is asked to exit.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    if (layOut)
        resized();
    table.updateContent();
    table.repaint();
}

void ValueTreeTable::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    refreshFromTreeChange (true);
}

void ValueTreeTable::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    refreshFromTreeChange (false);
}

void ValueTreeTable::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    refreshFromTreeChange (false);
}

void ValueTreeTable::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    refreshFromTreeChange (false);
}
