#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"
#include "core/InternalPlugin.h"
#include "library_views/LibraryTreeItem.h"
#include "style/ColorShiftingComponent.h"
#include "ui/ProgramFetchOverlay.h"

#include <memory>

class LibraryManager;

/** The library browser's tree component. */
class CustomTree : public juce::TreeView
{
public:
    using juce::TreeView::TreeView;
};

/** The library browser: a tree of one processor's presets by pack, the effect plug-ins the
    program knows and the library's samples and tracks by artist, rebuilt from copies of the
    library's entries on every change message of the library, keeping which branches were open.
    It can show only the entries that match a search text instead. Nothing can be dropped onto
    it. Message thread only. */
class LibraryView : public ColorShiftingComponent,
                    public juce::DragAndDropContainer,
                    public juce::ChangeListener,
                    public juce::KeyListener
{
public:
    /** A browser of processor's presets (may be null: no "Presets" branch) and of the shared
        library, which it listens to. */
    explicit LibraryView (InternalPlugin* processor);
    ~LibraryView() override;

    /** Rebuilds the display tree and restores the openness kept by the last refreshView. */
    void buildTreeView();
    /** Keeps the tree's openness and scroll position, then buildTreeView. */
    void refreshView();
    /** Shows the entries whose property texts contain text (ignoring case), with the groups
        that lead to them and the top level opened; an empty text shows the full tree again. */
    void searchFor (juce::String text);

    /** Appends to results a copy of node holding only its descendants that match text; a
        node whose descendants do not match but whose own values do is appended whole. */
    static void recursiveSearch (const juce::ValueTree& node, const juce::String& text,
                                 juce::ValueTree& results);
    /** Appends a deep copy of node to results when one of its property values, as text,
        contains text ignoring case; true when it did. */
    static bool match (const juce::ValueTree& node, const juce::String& text, juce::ValueTree& results);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    using juce::Component::keyPressed;
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override {}
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override {}

    /** The tree component. */
    CustomTree& getTree() noexcept { return *treeView; }
    /** The root of the full display tree. */
    LibraryTreeItem* getRootItem() const noexcept { return rootItem.get(); }
    /** The processor whose presets are shown; null when none was given or it is gone. */
    InternalPlugin* getProcessor() const noexcept { return processor.get(); }

    /** Whether the "Samples" and "Tracks" branches are built. */
    bool showAudio = true;
    /** Covers the view while a preset chosen by a double click is fetched, with Cancel. */
    ProgramFetchOverlay fetchOverlay;

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<LibraryTreeItem> rootItem;
    std::unique_ptr<LibraryTreeItem> searchRootItem;
    std::unique_ptr<CustomTree> treeView;
    std::unique_ptr<juce::XmlElement> opennessState;
    LibraryManager* library = nullptr;
    juce::WeakReference<InternalPlugin> processor;
    bool building = false;

    void showRoot (LibraryTreeItem* root);
    void addPresets (InternalPlugin& plugin);
    void addAudio (const juce::ValueTree& entries, const juce::Identifier& branchType);
    void addEffects();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryView)
};
