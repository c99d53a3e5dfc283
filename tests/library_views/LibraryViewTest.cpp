/*
 * Tests the library tree from scanned files, presets and plugins through to the items on screen.
 * The fixture fills the shared library, plugin list and preset trees with known entries, a
 * LibraryView builds items from them, and the helpers read those items back as comma-joined
 * labels. Some tests add samples directly or build items without a view, where scanning would add
 * nothing. The library and the view finish some work on the message loop, so tests run that loop
 * until a condition holds before they check the result.
 */
#include "core/PresetFiles.h"
#include "globals/globals.h"
#include "library_views/LibraryView.h"
#include "library_model/LibraryManager.h"
#include "library_model/LibraryTestFiles.h"
#include "library_model/LibraryTrees.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
juce::File scanRoot()
{
    return appDir.getSiblingFile ("library-view");
}

// The id is derived from the name so that each description is distinct: KnownPluginList treats
// entries with the same file or identifier and the same unique id as one plugin.
juce::PluginDescription plugin (const char* name, bool instrument)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "Internal";
    d.fileOrIdentifier = name;
    d.uniqueId = (int)juce::String (name).hashCode();
    d.isInstrument = instrument;
    return d;
}

/** The node types (or, where present, "name" or "artist") of item's sub-items, in order. */
juce::StringArray labelsOf (juce::TreeViewItem* item)
{
    juce::StringArray labels;
    for (int i = 0; i < item->getNumSubItems(); ++i)
    {
        // The cast is unchecked, so the helper may be used just on items whose sub-items are all
        // LibraryTreeItem.
        const auto& node = static_cast<LibraryTreeItem*> (item->getSubItem (i))->itemTree;
        // "name" wins over "artist", and the break keeps it to one label per item.
        for (const auto* key : {"name", "artist"})
            if (node.hasProperty (key))
            {
                labels.add (node.getProperty (key).toString());
                break;
            }
        // No label was added for item i, so its type stands in. This keeps label indexes equal to
        // sub-item indexes, which open() depends on.
        if (labels.size() <= i)
            labels.add (node.getType().toString());
    }
    return labels;
}

/** The sub-item of parent whose label is label, opened; null when there is none. */
juce::TreeViewItem* open (juce::TreeViewItem* parent, const juce::String& label)
{
    const auto labels = labelsOf (parent);
    // The comparison is case-sensitive, so "Bob" and "bob" find different groups. With equal
    // labels the first one is taken.
    const int index = labels.indexOf (label);
    if (index < 0)
        return nullptr;
    auto* item = parent->getSubItem (index);
    // Opening is what makes an item create its sub-items, so a branch has to be opened before its
    // labels are read.
    item->setOpen (true);
    return item;
}

// Gives the root now on display. During a search this differs from view.getRootItem(), which stays
// the root of the full tree.
juce::TreeViewItem* shownRoot (LibraryView& view)
{
    return view.getTree().getRootItem();
}

// Sets up known contents before each test and empties them afterwards, because the library, plugin
// list and pack registry are shared and can carry entries from one test into the next.
class LibraryViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scanRoot().deleteRecursively();
        library = shared->getLibrary();
        // Loading has to be over before the library is emptied, or entries could still arrive
        // after clearAudio().
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
        library->clearAudio();
        shared->knownPluginList.clear();
        // Added out of alphabetical order, with one instrument among them, so that expecting
        // "Crush,Echo" under Effects checks both the sorting and the filtering.
        for (const auto& d : {plugin ("Echo", false), plugin ("Synth", true), plugin ("Crush", false)})
            shared->knownPluginList.addType (d);

        // Copying a ValueTree copies a handle, so edits through packs change the registry's own
        // tree.
        auto packs = gl::presets::PresetRegistry::get().getPacksTree (processor.getName());
        packs.removeAllChildren (nullptr);
        for (const auto* name : {"Drums", "Bass"})
            packs.appendChild (juce::ValueTree ("Pack", {{"name", name}}), nullptr);
        processor.presetsTree.removeAllChildren (nullptr);
        // "Stray" names a pack that is not registered and "Loose" names none; both are expected
        // under "No Pack". "Kick 10" comes before "Kick 2" so that natural sorting has something
        // to reorder.
        for (const auto& [name, pack] : {std::pair<const char*, const char*>{"Kick 10", "Drums"},
                                         {"Kick 2", "Drums"},
                                         {"Sub", "Bass"},
                                         {"Stray", "Gone"},
                                         {"Loose", nullptr}})
        {
            juce::ValueTree preset ("Preset", {{"name", name}});
            if (pack != nullptr)
                preset.setProperty ("pack", pack, nullptr);
            processor.presetsTree.appendChild (preset, nullptr);
        }
    }
    // GoogleTest runs this after a failed assertion too, so a test that stops halfway still leaves
    // no entries or scanned files behind.
    void TearDown() override
    {
        library->clearAudio();
        processor.presetsTree.removeAllChildren (nullptr);
        gl::presets::PresetRegistry::get().getPacksTree (processor.getName()).removeAllChildren (nullptr);
        scanRoot().deleteRecursively();
    }

    /** Scans a generated tree: samples by the artist folders Bob, Alice and bob, and a track. */
    void scanFolders()
    {
        // These five half-second files become samples. The snare lies in a "Kicks" folder so that
        // a search can match it by path alone, and its artist is still Alice.
        for (const auto* name : {"Bob/Big KICK 01.wav", "Alice/Kicks/Alice/snare.wav", "Alice/hat.wav",
                                 "Bob/clap.wav", "bob/tom.wav"})
            ASSERT_TRUE (gltest::writeShortWav (scanRoot().getChildFile (name), 0.5));
        // At 61 seconds this file is classed as a track, not a sample, hence the expected counts
        // of five and one.
        ASSERT_TRUE (gltest::writeShortWav (scanRoot().getChildFile ("Alice/Long Set.wav"), 61.0));
        auto folder = scanRoot();
        library->scanDirectory (folder);
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !library->isScanning(); }, 20000));
        ASSERT_EQ (library->samples.getNumChildren(), 5);
        ASSERT_EQ (library->tracks.getNumChildren(), 1);
    }

    // Declared before the other members so that it is destroyed last: library is a plain pointer
    // obtained through it.
    juce::SharedResourcePointer<MySharedData> shared;
    LibraryManager* library = nullptr;
    gltest::IdleProcessor processor;
};
} // namespace

TEST_F (LibraryViewTest, TheTreeGroupsPresetsByPackAndAudioByArtist)
{
    scanFolders();
    LibraryView view (&processor);
    view.setSize (1600, 1200);
    auto* root = shownRoot (view);
    EXPECT_FALSE (view.getTree().isRootItemVisible());
    // With a processor, Presets leads and Samples comes last. Without one, as checked at the end
    // of this test, there is no Presets branch and Samples comes first.
    EXPECT_EQ (labelsOf (root).joinIntoString (","), "Presets,Effects,Tracks,Samples");
    gltest::runMessageLoop (20); // the tree lays its rows out asynchronously
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (view, "LibraryViewClosed")));

    auto* presets = open (root, "Presets");
    // "No Pack" stays ahead of the packs, which are sorted by name although they were registered
    // as Drums, Bass.
    EXPECT_EQ (labelsOf (presets).joinIntoString (","), "No Pack,Bass,Drums");
    EXPECT_EQ (labelsOf (open (presets, "Drums")).joinIntoString (","), "Kick 2,Kick 10");
    EXPECT_EQ (labelsOf (open (presets, "No Pack")).joinIntoString (","), "Loose,Stray");
    EXPECT_EQ (labelsOf (open (root, "Effects")).joinIntoString (","), "Crush,Echo");

    auto* samples = open (root, "Samples");
    auto groups = labelsOf (samples);
    // Sorted here because the group order follows the order in which entries were added, which
    // this test does not fix. The sort is case-sensitive, which puts "Bob" before "bob".
    groups.sort (false);
    EXPECT_EQ (groups.joinIntoString (","), "Alice,Bob,bob");
    EXPECT_EQ (labelsOf (open (samples, "Bob")).size(), 2);
    EXPECT_EQ (labelsOf (open (samples, "bob")).size(), 1);
    EXPECT_EQ (labelsOf (open (root, "Tracks")).joinIntoString (","), "Alice");
    gltest::runMessageLoop (20);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (view, "LibraryViewOpen")));

    // A view accepts a null processor. Changing showAudio takes effect at the next refreshView(),
    // which then drops both audio branches and leaves Effects.
    LibraryView withoutProcessor (nullptr);
    EXPECT_EQ (labelsOf (shownRoot (withoutProcessor)).joinIntoString (","), "Samples,Effects,Tracks");
    withoutProcessor.showAudio = false;
    withoutProcessor.refreshView();
    EXPECT_EQ (labelsOf (shownRoot (withoutProcessor)).joinIntoString (","), "Effects");
}

TEST_F (LibraryViewTest, ArtistGroupsKeepTheOrderOfSortedInsertion)
{
    struct Case
    {
        std::vector<const char*> artists; // nullptr: no "artist"
        const char* groups;
        const char* name;
    };
    // Each expected entry is a group label and its number of samples. A, B, C gives A, C, B
    // because a new group lands directly behind the first: A, then A,B, then A,C,B. Samples
    // without an artist share a group that has no "artist" property, so its label is the type name
    // "Artist".
    const Case cases[] = {
        {{"Bob", "Alice", "Bob"}, "Bob:2,Alice:1", "a repeated artist shares one group"},
        {{"Bob", "bob"}, "Bob:1,bob:1", "artists differing in case are apart"},
        {{"A", "B", "C"}, "A:1,C:1,B:1", "first group first, the others in reverse"},
        {{nullptr, "X", nullptr}, "Artist:2,X:1", "entries without an artist share a group"},
        {{}, "", "an empty library still shows the branch"},
    };
    LibraryView view (nullptr);
    for (const auto& c : cases)
    {
        library->clearAudio();
        for (const auto* artist : c.artists)
        {
            // Added straight to the library's tree, with no file behind it, so the insertion order
            // is exactly that of the case.
            juce::ValueTree sample ("Sample", {{"title", "t"}});
            if (artist != nullptr)
                sample.setProperty ("artist", artist, nullptr);
            library->samples.appendChild (sample, nullptr);
        }
        view.refreshView();
        auto* samples = open (shownRoot (view), "Samples");
        ASSERT_NE (samples, nullptr) << c.name;
        juce::StringArray groups;
        const auto labels = labelsOf (samples);
        // Counts the children of each group's node rather than its sub-items, because the groups
        // themselves are not opened.
        for (int i = 0; i < labels.size(); ++i)
            groups.add (
                labels[i] + ":" +
                juce::String (
                    static_cast<LibraryTreeItem*> (samples->getSubItem (i))->itemTree.getNumChildren()));
        EXPECT_EQ (groups.joinIntoString (","), c.groups) << c.name;
    }
}

TEST_F (LibraryViewTest, ItemsNameDragAndOpenByTheirNodes)
{
    struct Case
    {
        juce::ValueTree node;
        bool mightContain;
        const char* uniqueName;
        const char* drag;
        const char* name;
    };
    // The child makes this a real check: a node with children would normally open, but a preset
    // must not.
    juce::ValueTree presetWithChild ("preset", {{"name", "P"}});
    presetWithChild.appendChild (juce::ValueTree ("state"), nullptr);
    juce::ValueTree group ("Artist", {{"artist", "Bob"}});
    group.appendChild (juce::ValueTree ("Sample"), nullptr);
    // The unique name is the type followed by identifying properties, such as "Sample" +
    // "/a/b.wav" + "x". JUCE uses it to match items when openness is saved and restored, so
    // "owned" and "download_link", which change on a purchase, must stay out of it. The drag text
    // is the path if there is one, then the identString, then the type name.
    const Case cases[] = {
        {juce::ValueTree ("Sample", {{"path", "/a/b.wav"}, {"identString", "x"}, {"owned", true}}), false,
         "Sample/a/b.wavx", "/a/b.wav", "path first; owned is not part of the name"},
        {juce::ValueTree ("effect", {{"name", "Echo"}, {"identString", "Internal-Echo"}}), false,
         "effectEchoInternal-Echo", "Internal-Echo", "an effect drags its identifier"},
        {juce::ValueTree ("Preset", {{"name", "P"}, {"download_link", "http://x/p.fx"}, {"id", 7}}), false,
         "PresetP7", "Preset", "the download link is not part of the name"},
        {presetWithChild, false, "presetP", "preset", "a preset never shows children"},
        {group, true, "ArtistBob", "Artist", "a group with entries opens"},
        {juce::ValueTree ("Tracks"), false, "Tracks", "Tracks", "an empty branch does not open"},
    };
    for (const auto& c : cases)
    {
        LibraryTreeItem item (c.node);
        EXPECT_EQ (item.mightContainSubItems(), c.mightContain) << c.name;
        EXPECT_EQ (item.getUniqueName(), c.uniqueName) << c.name;
        EXPECT_EQ (item.getDragSourceDescription().toString(), c.drag) << c.name;
        EXPECT_FALSE (item.isInterestedInFileDrag ({"/a.wav"})) << c.name;
        // Works without a TreeView. An item that may contain others gets one sub-item per child
        // node, and the preset stays at zero despite its child.
        item.setOpen (true);
        EXPECT_EQ (item.getNumSubItems(), c.mightContain ? c.node.getNumChildren() : 0) << c.name;
    }
}

TEST_F (LibraryViewTest, TheSorterComparesNamesNaturallyIgnoringCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
        const char* name;
    };
    const Case cases[] = {
        {"Kick 2", "Kick 10", -1, "digit runs by value"},
        {"kick", "KICK", 0, "case ignored"},
        {nullptr, "A", -1, "no name before any name"},
        {nullptr, nullptr, 0, "two unnamed are equal"},
        {"b", "a", 1, "plain order"},
    };
    // Passing false reverses the order, so each case is also expected with its sign flipped; equal
    // names stay at 0 both ways.
    TreeViewSorter backwards ("name", false);
    for (const auto& c : cases)
    {
        juce::ValueTree a ("x"), b ("x");
        if (c.a != nullptr)
            a.setProperty ("name", c.a, nullptr);
        if (c.b != nullptr)
            b.setProperty ("name", c.b, nullptr);
        LibraryTreeItem itemA (a), itemB (b);
        // Reduces the result to -1, 0 or 1, since a comparison promises a sign and no particular
        // size: -8 becomes 0 - 1 = -1.
        const auto sign = [] (int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ (sign (sorter.compareElements (&itemA, &itemB)), c.sign) << c.name;
        EXPECT_EQ (sign (backwards.compareElements (&itemA, &itemB)), -c.sign) << c.name;
    }
}

TEST_F (LibraryViewTest, SearchShowsOnlyMatchesAndTheGroupsLeadingToThem)
{
    scanFolders();
    LibraryView view (&processor);
    view.setSize (1600, 1200);
    struct Case
    {
        const char* text;
        const char* expected; // top level | sample groups | sample titles
        const char* name;
    };
    // "kick" finds "Big KICK 01" by title and the snare by its "Kicks" folder, while the hat and
    // clap drop out. "alice" matches the artist, so both of Alice's samples return, as does the
    // Tracks branch holding her long file. With no match there is one empty level, and so no "|"
    // in the result.
    const Case cases[] = {
        {"kick", "Presets,Samples|Alice,Bob|Big KICK 01,snare", "title and path both match"},
        {"alice", "Tracks,Samples|Alice|hat,snare", "an artist's group comes back whole"},
        {"zzz-no-such", "", "no match leaves the tree empty"},
    };
    for (const auto& c : cases)
    {
        view.searchFor (c.text);
        auto* root = shownRoot (view);
        ASSERT_NE (root, nullptr) << c.name;
        juce::StringArray levels;
        levels.add (labelsOf (root).joinIntoString (","));
        if (root->getNumSubItems() > 0)
        {
            // Starts from the last top-level item so that the pointer is valid even if a result
            // had no Samples branch.
            auto* samples = root->getSubItem (root->getNumSubItems() - 1);
            if (labelsOf (root).contains ("Samples"))
                samples = open (root, "Samples");
            EXPECT_TRUE (samples->isOpen()) << c.name;
            auto groups = labelsOf (samples);
            groups.sort (false);
            levels.add (groups.joinIntoString (","));
            juce::StringArray entries;
            // Reads titles from the group nodes, so the groups need not be open. The lists are
            // sorted because scan order is not fixed.
            for (int i = 0; i < samples->getNumSubItems(); ++i)
                for (const auto& entry : static_cast<LibraryTreeItem*> (samples->getSubItem (i))->itemTree)
                    entries.add (entry.getProperty ("title").toString());
            entries.sort (false);
            levels.add (entries.joinIntoString (","));
        }
        EXPECT_EQ (levels.joinIntoString ("|"), c.expected) << c.name;
    }
}

TEST_F (LibraryViewTest, OpennessSurvivesRebuildsSearchesAndPurchases)
{
    scanFolders();
    LibraryView view (&processor);
    view.setSize (1600, 1200);
    auto* samples = open (shownRoot (view), "Samples");
    ASSERT_NE (samples, nullptr);
    ASSERT_NE (open (samples, "Bob"), nullptr);
    // Looks the items up afresh on every call, because a rebuild replaces them and kept pointers
    // would dangle. A label that is not found gives index -1, for which getSubItem() returns null.
    const auto isBobOpen = [&]
    {
        auto* shownSamples = shownRoot (view)->getSubItem (labelsOf (shownRoot (view)).indexOf ("Samples"));
        if (shownSamples == nullptr || !shownSamples->isOpen())
            return false;
        auto* bob = shownSamples->getSubItem (labelsOf (shownSamples).indexOf ("Bob"));
        return bob != nullptr && bob->isOpen();
    };

    view.searchFor ("hat");
    // Search results hang from a root of their own, so the full tree and its open branches remain
    // to return to.
    EXPECT_NE (shownRoot (view), view.getRootItem());
    view.searchFor ("");
    EXPECT_EQ (shownRoot (view), view.getRootItem()) << "an empty text shows the full tree";
    EXPECT_TRUE (isBobOpen()) << "with its openness";

    // This is a handle to the library's own node, so the property changes below reach whatever
    // listens to that tree.
    auto bobSample = library->samples.getChildWithProperty ("title", "clap");
    ASSERT_TRUE (bobSample.isValid());
    bobSample.setProperty ("owned", true, nullptr);
    bobSample.setProperty ("download_link", "http://127.0.0.1/clap.wav", nullptr);
    // The rebuild comes later from the message loop and not inside setProperty(), so this is still
    // the old root, and a different pointer marks the rebuild as done.
    auto* before = view.getRootItem();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return view.getRootItem() != before; }));
    EXPECT_TRUE (isBobOpen()) << "a purchase keeps the branch open";

    // Repeats the change while results are on display: the rebuild is expected to end the search
    // and show the full tree again.
    view.searchFor ("hat");
    bobSample.setProperty ("owned", false, nullptr);
    before = view.getRootItem();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return view.getRootItem() != before; }));
    EXPECT_EQ (shownRoot (view), view.getRootItem()) << "a library change shows the full tree";
}
