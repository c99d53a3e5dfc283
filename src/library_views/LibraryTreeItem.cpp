/*
 * Turns a tree of value nodes into browser entries on demand, one level at a time. When an entry
 * opens, it makes one sub-item per child of its node and inserts each through the shared sorter;
 * those sub-items do the same when they open in turn. Preset nodes stop the descent, whatever
 * children they hold. The row component and the drag text are both made from the entry's own node.
 */
#include "library_views/LibraryTreeItem.h"

#include "library_views/CustomTreeComponent.h"

TreeViewSorter sorter{"name", true};

TreeViewSorter::TreeViewSorter (juce::String attribute, bool ascending)
    : attributeToSort (std::move (attribute)), forwards (ascending)
{
}

int TreeViewSorter::compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b) const
{
    const auto textOf = [this] (juce::TreeViewItem* item)
    {
        if (auto* libraryItem = dynamic_cast<LibraryTreeItem*> (item))
            return libraryItem->itemTree.getProperty (juce::Identifier (attributeToSort)).toString();
        return juce::String();
    };
    const int order = textOf (a).compareNatural (textOf (b), false);
    return forwards ? order : -order;
}

//==============================================================================
LibraryTreeItem::LibraryTreeItem (juce::ValueTree node) : itemTree (std::move (node)) {}

LibraryTreeItem::~LibraryTreeItem() = default;

bool LibraryTreeItem::isPresetNode (const juce::ValueTree& node)
{
    return node.getType().toString().equalsIgnoreCase ("preset");
}

bool LibraryTreeItem::mightContainSubItems()
{
    return !isPresetNode (itemTree) && itemTree.getNumChildren() > 0;
}

juce::String LibraryTreeItem::getUniqueName() const
{
    static const juce::Identifier owned ("owned"), downloadLink ("download_link");
    auto name = itemTree.getType().toString();
    for (int i = 0; i < itemTree.getNumProperties(); ++i)
    {
        const auto key = itemTree.getPropertyName (i);
        if (key != owned && key != downloadLink)
            name << itemTree.getProperty (key).toString();
    }
    return name;
}

void LibraryTreeItem::itemOpennessChanged (bool isNowOpen)
{
    // The sub-item count keeps a reopened entry from getting its children twice.
    if (!isNowOpen || getNumSubItems() > 0 || isPresetNode (itemTree))
        return;
    for (const auto& child : itemTree)
        addSubItemSorted (sorter, new LibraryTreeItem (child));
}

juce::var LibraryTreeItem::getDragSourceDescription()
{
    // A property that is present but empty still wins, so an entry with an empty "path" does not
    // fall back to "identString".
    for (const auto* key : {"path", "identString"})
        if (itemTree.hasProperty (key))
            return itemTree.getProperty (key).toString();
    return itemTree.getType().toString();
}

std::unique_ptr<juce::Component> LibraryTreeItem::createItemComponent()
{
    return std::make_unique<CustomTreeComponent> (itemTree);
}
