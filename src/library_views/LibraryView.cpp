/*
 * Builds a display tree from copies of preset, plug-in and library entries and shows either that
 * tree or a filtered copy of it. A change message from the library saves which branches are open,
 * throws the display tree away and builds it anew, which also ends a search being shown. Searching
 * walks the nodes of the full tree, not its row items, so branches that were not opened yet are
 * covered too. The tree component points at the root it shows without owning it, so a root must be
 * detached before it is destroyed.
 */
#include "library_views/LibraryView.h"

#include "library_model/LibraryManager.h"
#include "style/Style.h"

#include <unordered_map>

namespace
{
const juce::Identifier nameId ("name");
const juce::Identifier packId ("pack");
const juce::Identifier artistId ("artist");
} // namespace

LibraryView::LibraryView (InternalPlugin* processorToShow) : processor (processorToShow)
{
    treeView = std::make_unique<CustomTree>();
    addAndMakeVisible (*treeView);
    addChildComponent (fetchOverlay);
    treeView->setIndentSize (12);
    setOpaque (true);
    setName ("Lib Tree View");
    addMouseListener (this, true);
    library = sharedData->getLibrary();
    library->addChangeListener (this);
    buildTreeView();
}

LibraryView::~LibraryView()
{
    removeMouseListener (this);
    library->removeChangeListener (this);
    opennessState.reset();
    // The tree component goes before both roots because it holds a plain pointer to the one it
    // shows.
    treeView.reset();
    searchRootItem.reset();
    rootItem.reset();
}

//==============================================================================
void LibraryView::showRoot (LibraryTreeItem* root)
{
    treeView->setRootItem (root);
    treeView->setRootItemVisible (false);
    treeView->setMultiSelectEnabled (false);
}

void LibraryView::buildTreeView()
{
    // Stops a nested call, which would replace rootItem while the outer call is still adding
    // branches to it.
    if (building)
        return;
    building = true;

    treeView->setRootItem (nullptr);
    rootItem = std::make_unique<LibraryTreeItem> (juce::ValueTree ("library"));
    showRoot (rootItem.get());

    if (auto* plugin = processor.get())
        addPresets (*plugin);
    if (showAudio)
    {
        addAudio (library->samples, "Samples");
        addAudio (library->tracks, "Tracks");
    }
    addEffects();

    // Saved branches are found again by getUniqueName, and reopening one creates its sub-items.
    if (opennessState != nullptr)
        treeView->restoreOpennessState (*opennessState, true);

    building = false;
    resized();
}

void LibraryView::addPresets (InternalPlugin& plugin)
{
    juce::ValueTree presets ("Presets");
    for (const auto& pack : plugin.getPackTree())
    {
        juce::ValueTree packNode ("pack");
        packNode.copyPropertiesFrom (pack, nullptr);
        presets.appendChild (packNode, nullptr);
    }
    juce::ValueTree noPack ("No Pack");
    presets.appendChild (noPack, nullptr);

    for (const auto& entry : plugin.presetsTree)
    {
        auto target = noPack;
        // The packs are already in place, so a preset with pack "Bass" goes under the first pack
        // named "Bass"; one whose pack has no node, or that names none, stays in "No Pack".
        if (entry.hasProperty (packId))
            if (auto pack = presets.getChildWithProperty (nameId, entry.getProperty (packId));
                pack.isValid() && pack.getType() == juce::Identifier ("pack"))
                target = pack;
        // A node can have one parent, so the copy leaves the entry in its own tree.
        target.appendChild (entry.createCopy(), nullptr);
    }
    rootItem->addSubItemSorted (sorter, new LibraryTreeItem (presets));
}

void LibraryView::addAudio (const juce::ValueTree& entries, const juce::Identifier& branchType)
{
    // Groups by artist text; an entry without an artist shares a group only with others
    // without one.
    struct Hash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t)s.hash(); }
    };
    std::unordered_map<juce::String, juce::ValueTree, Hash> groups;
    juce::ValueTree branch (branchType);
    for (const auto& entry : entries)
    {
        const bool hasArtist = entry.hasProperty (artistId);
        // The prefix keeps the cases apart: an artist called "-" gets the key "+-" and an empty
        // artist "+", while a missing one gets "-".
        const auto key = hasArtist ? "+" + entry.getProperty (artistId).toString() : juce::String ("-");
        // Indexing adds an invalid tree for a new key. Once it is filled, the map and the branch
        // refer to the same node, so entries appended to group appear in the branch.
        auto& group = groups[key];
        if (!group.isValid())
        {
            group = juce::ValueTree ("Artist");
            if (hasArtist)
                group.setProperty (artistId, entry.getProperty (artistId), nullptr);
            branch.appendChild (group, nullptr);
        }
        group.appendChild (entry.createCopy(), nullptr);
    }
    rootItem->addSubItemSorted (sorter, new LibraryTreeItem (branch));
}

void LibraryView::addEffects()
{
    juce::ValueTree effects ("Effects");
    for (const auto& description : sharedData->knownPluginList.getTypes())
    {
        if (description.isInstrument)
            continue;
        juce::ValueTree entry ("effect");
        entry.setProperty (nameId, description.name, nullptr);
        entry.setProperty ("identString", description.createIdentifierString(), nullptr);
        effects.addChild (entry, 0, nullptr);
    }
    if (effects.getNumChildren() > 0)
        rootItem->addSubItemSorted (sorter, new LibraryTreeItem (effects));
}

void LibraryView::refreshView()
{
    // Taken first, since the rebuild deletes the items that know whether they are open.
    opennessState = treeView->getOpennessState (true);
    buildTreeView();
}

void LibraryView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshView();
}

//==============================================================================
void LibraryView::searchFor (juce::String text)
{
    if (text.isEmpty())
    {
        showRoot (rootItem.get());
        treeView->setDefaultOpenness (false);
        return;
    }

    treeView->setRootItem (nullptr);
    searchRootItem = std::make_unique<LibraryTreeItem> (juce::ValueTree ("search"));
    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
    {
        const auto& node = static_cast<LibraryTreeItem*> (rootItem->getSubItem (i))->itemTree;
        juce::ValueTree results (node.getType());
        recursiveSearch (node, text, results);
        // recursiveSearch appends at most one node per call, so child 0 holds all the matches of
        // this branch.
        if (results.getNumChildren() > 0)
            searchRootItem->addSubItemSorted (sorter, new LibraryTreeItem (results.getChild (0)));
    }
    showRoot (searchRootItem.get());
    treeView->setDefaultOpenness (false);
    for (int i = 0; i < searchRootItem->getNumSubItems(); ++i)
        searchRootItem->getSubItem (i)->setOpen (true);
}

// Works from the leaves up. For a pack "Bass" holding "Sub" and "Growl", the text "sub" gives the
// pack with "Sub" alone, while "bass" matches neither child and so gives the whole pack with both.
// Node types are not compared, so searching for "effects" does not return that branch by its
// title.
void LibraryView::recursiveSearch (const juce::ValueTree& node, const juce::String& text,
                                   juce::ValueTree& results)
{
    if (node.getNumChildren() == 0)
    {
        match (node, text, results);
        return;
    }
    juce::ValueTree branch (node.getType());
    for (const auto& child : node)
        recursiveSearch (child, text, branch);
    if (branch.getNumChildren() == 0)
    {
        match (node, text, results);
        return;
    }
    branch.copyPropertiesFrom (node, nullptr);
    results.appendChild (branch, nullptr);
}

bool LibraryView::match (const juce::ValueTree& node, const juce::String& text, juce::ValueTree& results)
{
    for (int i = 0; i < node.getNumProperties(); ++i)
        if (node.getProperty (node.getPropertyName (i)).toString().containsIgnoreCase (text))
        {
            results.appendChild (node.createCopy(), nullptr);
            return true;
        }
    return false;
}

//==============================================================================
void LibraryView::paint (juce::Graphics& g)
{
    const auto colour = findColour (StyleSheet::baseColourId);
    if (!colour.isTransparent())
        g.fillAll (colour);
}

void LibraryView::resized()
{
    ColorShiftingComponent::resized();
    fetchOverlay.setBounds (getLocalBounds());
    if (treeView != nullptr)
        treeView->setBounds (4, 4, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 8));
}
