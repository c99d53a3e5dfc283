#pragma once

#include "library_model/ValueTreeSorter.h"
#include "online/API_Adaptor.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The rows of a tree as a sortable table of result cells (CellComponent): child n of the
    tree is row n. It keeps a "focusedItem" tree holding a copy of the row chosen last and
    sends a change message when a row is chosen by a double click; a click on a column title
    sorts the rows naturally by that title's key; a drag of the chosen row whose link is a
    downloaded or preset file offers that file to other applications. Anything dropped on it
    is accepted and ignored.

    Message thread only; its tree callbacks skip a change made on another thread when they
    cannot take the message-thread lock.
*/
class ValueTreeTable : public ColorShiftingComponent,
                       public juce::TableListBoxModel,
                       public juce::DragAndDropTarget,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropContainer,
                       public juce::ValueTree::Listener,
                       public juce::ChangeBroadcaster
{
public:
    /** A table over rows; columns come with setColumns. */
    explicit ValueTreeTable (juce::ValueTree rows);
    ~ValueTreeTable() override;

    /** Replaces all columns by one per key, in order: ids from 1, titles the keys up to their
        first "_", widths by key, then columns 1 to 3 set to 120, 65 and 70 pixels within their
        limits. */
    void setColumns (const juce::StringArray& keys);

    /** Makes a copy of item the only child of focusedItem, selects item when it is one of the
        rows (the same tree, not an equal copy), and sends a change message when notify. */
    void setFocusedItem (juce::ValueTree item, bool notify);

    /** The link of a row: its "path", else "download_link", else "preview_link". */
    static juce::String rowLink (const juce::ValueTree& row);

    /** The file an external drag of the chosen row offers: its link when that is a local path
        inside the downloads or the preset folder, else an empty juce::File. */
    juce::File getExternalDragFile() const;

    /** Sets the web client whose current search the table pages through (the library's
        client; nullptr asks for no pages). It must outlive the table or be reset first.
    */
    void setSearchClient (API_Adaptor* client) noexcept { searchClient = client; }

    /** When the list shows its last rows (content taller than the view, view at its end):
        asks the search client for the next page unless its worker is running, scrolling the
        view back to 95 % of its range when it asks. Returns whether the list was at its end.
    */
    bool pageOnReachingEnd();

    /** Whether a result cell's purchase of row waits for its answer (its buy button does not
        buy meanwhile, whichever cell shows the row). */
    bool isPurchaseWaiting (const juce::ValueTree& row) const { return waitingPurchases.contains (row); }
    /** Marks the purchase of row as waiting or done, and repaints the cells. */
    void setPurchaseWaiting (const juce::ValueTree& row, bool waiting);

    /** The rows. */
    juce::ValueTree tree;
    /** Holds a deep copy of the chosen row as its only child. */
    juce::ValueTree focusedItem;
    /** The visible list with its header. */
    juce::TableListBox table;
    /** The web client the result cells buy through. */
    API_Adaptor api;

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected,
                                              juce::Component* existing) override;
    void sortOrderChanged (int columnId, bool forwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& selectedRows) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void deleteKeyPressed (int) override {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    bool shouldDrawDragImageWhenOver() override { return true; }
    void itemDragEnter (const SourceDetails&) override { repaint(); }
    void itemDropped (const SourceDetails&) override {}
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

private:
    /** The row's tree, invalid outside the rows. */
    juce::ValueTree rowAt (int row) const;
    /** The first selected row, invalid when none. */
    juce::ValueTree selectedRow() const;
    /** Refreshes the list's content and repaints it when the message-thread lock can be had. */
    void refreshFromTreeChange (bool layOut);

    API_Adaptor* searchClient = nullptr;
    juce::Array<juce::ValueTree> waitingPurchases;
    bool sortForwards = true;
    int sortColumnId = 1;
    ValueTreeSorter sorter{"title", true};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeTable)
};
