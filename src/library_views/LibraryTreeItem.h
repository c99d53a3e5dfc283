#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryTreeItem;

/** Orders sibling items of the library browser by one property of their nodes, read as text
    (absent: empty) and compared in natural order ignoring case, so "Kick 2" comes before
    "Kick 10" and an empty text before any other. Message thread. */
class TreeViewSorter
{
public:
    TreeViewSorter (juce::String attribute, bool ascending);

    /** Negative, zero or positive as a sorts before, with or after b; reversed when not
        forwards. Items that are not library items compare as empty texts. */
    int compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b) const;

    /** The property compared. */
    juce::String attributeToSort;
    /** Ascending when true. */
    bool forwards = true;
};

/** The order of every item insertion in the library browser: "name", ascending. */
extern TreeViewSorter sorter;

/** One entry of the library browser's display tree: shows its node and creates one sub-item
    per child node the first time it opens. Nothing can be dropped onto it. Message thread. */
class LibraryTreeItem : public juce::TreeViewItem
{
public:
    explicit LibraryTreeItem (juce::ValueTree node);
    ~LibraryTreeItem() override;

    /** True when the node has children and is not a preset (whose children are never shown). */
    bool mightContainSubItems() override;
    /** The node's type and every property value except "owned" and "download_link", with no
        separators: a purchase does not change it, so the item keeps its openness. */
    juce::String getUniqueName() const override;
    /** Creates the sub-items (sorted) on the first opening; they stay when it closes. */
    void itemOpennessChanged (bool isNowOpen) override;
    /** -1: the row spans the tree's width. */
    int getItemWidth() const override { return -1; }
    /** The row that draws and operates the item (a CustomTreeComponent over itemTree). */
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int, int) override {}
    /** The node's "path", else its "identString", else its type. */
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int) override {}
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    /** True for a node of type "preset" (any case). */
    static bool isPresetNode (const juce::ValueTree& node);

    /** The display node shown. */
    juce::ValueTree itemTree;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryTreeItem)
};
