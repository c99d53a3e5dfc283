/*
 * Keeps the samples, tracks, presets and packs trees under libraryTree, from loading to saving.
 * Loaded trees arrive through handOver and are merged by applyHandOvers and swapIn with whatever
 * was added meanwhile. The tree listener callbacks mark the owning file dirty and keep two caches
 * in step: the path indexes for lookups and the per-item streams for saving. save turns dirty
 * trees into byte chunks and gives them to Writer, whose thread does the disk work. Audio items
 * take their numbers from nextUid, one counter shared by samples and tracks.
 */
#include "library_model/LibraryManager.h"

#include "globals/AtomicFile.h"
#include "globals/BadFile.h"
#include "globals/BinaryTreeReader.h"
#include "globals/globals.h"
#include "globals/UserMessage.h"
#include "library_model/AudioTags.h"
#include "library_model/LibraryTrees.h"
#include "online/OnlineSettings.h"
#include "online/StoreAssetPaths.h"

#include <condition_variable>
#include <deque>

namespace
{
// These positions follow libraryFileNames and also index fileLoaded and dirty; a different order
// would write a tree into another tree's file.
constexpr int samplesIndex = 0;
constexpr int tracksIndex = 1;
constexpr int presetsIndex = 2;
constexpr int packsIndex = 3;

/** An item longer than this many whole seconds is a track. */
constexpr int longestSampleSeconds = 59;

juce::File libraryFile (const char* name)
{
    return libraryDir.getChildFile (name);
}

/** Moves every child of from to the end of to, in order. */
void moveChildren (juce::ValueTree& from, juce::ValueTree& to)
{
    // Children are taken from the back, so that no removal shifts the ones still to come, and
    // appended in reverse: a, b, c is collected as c, b, a and lands as a, b, c.
    std::vector<juce::ValueTree> children;
    children.reserve ((size_t)from.getNumChildren());
    for (int i = from.getNumChildren(); --i >= 0;)
    {
        children.push_back (from.getChild (i));
        from.removeChild (i, nullptr);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        to.appendChild (*it, nullptr);
}

void replaceProperties (juce::ValueTree& target, const juce::ValueTree& source)
{
    // Clearing first drops properties that source lacks instead of leaving stale ones.
    target.removeAllProperties (nullptr);
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        target.setProperty (name, source.getProperty (name), nullptr);
    }
}

void findFirst (const juce::ValueTree& node, const juce::Identifier& key, const juce::var& value,
                juce::ValueTree& result)
{
    // The node is tested before its children, so the first match in pre-order wins. result must
    // come in invalid, since a valid one ends the walk after the first child.
    if (const auto* v = node.getPropertyPointer (key); v != nullptr && *v == value)
    {
        result = node;
        return;
    }
    for (const auto& child : node)
    {
        findFirst (child, key, value, result);
        if (result.isValid())
            return;
    }
}
} // namespace

//==============================================================================
/** Writes the snapshots handed to it, one file at a time, each through a temporary file. */
class LibraryManager::Writer : private juce::Thread
{
public:
    // The thread starts in the constructor body, when the mutex, queue and flags it uses are
    // already built.
    Writer() : juce::Thread ("Library Writer") { startThread(); }
    ~Writer() override
    {
        {
            std::lock_guard<std::mutex> hold (mutex);
            // Set under the mutex, so the thread cannot miss it between testing its condition and
            // going to sleep.
            closing = true;
        }
        wake.notify_all();
        // Waits without a time limit. run returns only once the queue is empty, so destroying the
        // writer still works through everything submitted.
        stopThread (-1);
    }

    /** Message thread: queues files; a queued snapshot of the same file is replaced. */
    void submit (std::vector<std::pair<juce::File, Chunks>> files)
    {
        {
            std::lock_guard<std::mutex> hold (mutex);
            for (auto& f : files)
            {
                // A file whose write is under way has left the queue already, so its newer
                // snapshot is queued anew and written afterwards.
                auto same =
                    std::find_if (queue.begin(), queue.end(), [&] (auto& q) { return q.first == f.first; });
                if (same != queue.end())
                    same->second = std::move (f.second);
                else
                    queue.push_back (std::move (f));
            }
        }
        wake.notify_all();
    }

    /** Message thread: waits until the queue is written. */
    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> hold (mutex);
        // An empty queue alone is not enough: the last file leaves it before its bytes are
        // written, and writing covers that gap.
        idle.wait (hold, [this] { return queue.empty() && !writing; });
    }

private:
    void run() override
    {
        std::unique_lock<std::mutex> hold (mutex);
        for (;;)
        {
            wake.wait (hold, [this] { return closing || !queue.empty(); });
            // Once closing is set the wait no longer blocks, and the loop drains the queue before
            // it returns here.
            if (queue.empty())
                return;
            auto next = std::move (queue.front());
            queue.pop_front();
            writing = true;
            // The disk work runs unlocked, so that submit need not wait for it.
            hold.unlock();
            size_t total = 0;
            for (const auto& chunk : next.second)
                total += chunk->getSize();
            juce::MemoryBlock bytes;
            // Sized up front, because copyFrom cuts off what would lie beyond the block's end.
            bytes.ensureSize (total);
            size_t at = 0;
            for (const auto& chunk : next.second)
            {
                bytes.copyFrom (chunk->getData(), (int)at, chunk->getSize());
                at += chunk->getSize();
            }
            if (!gl::writeAtomically (next.first, bytes))
                juce::Logger::writeToLog ("Could not write " + next.first.getFullPathName());
            hold.lock();
            writing = false;
            idle.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::pair<juce::File, Chunks>> queue;
    bool writing = false;
    bool closing = false;
};

//==============================================================================
LibraryManager::LibraryManager()
    : samples ("Samples"), tracks ("Tracks"), presets (gl::library::presetsRoot()),
      packs (gl::library::packsRoot())
{
    appDir.getChildFile ("Samples").getChildFile ("Downloads").createDirectory();

    // A tree can have only one parent, and these roots come from functions and may still hang
    // below another tree.
    if (presets.getParent().isValid())
        presets.getParent().removeChild (presets, nullptr);
    if (packs.getParent().isValid())
        packs.getParent().removeChild (packs, nullptr);
    // Each tree goes in at the front, so these four stand as packs, presets, samples, tracks, and
    // getNodeWithProp searches them in that order.
    libraryTree.addChild (tracks, 0, nullptr);
    libraryTree.addChild (samples, 0, nullptr);
    libraryTree.addChild (presets, 0, nullptr);
    libraryTree.addChild (packs, 0, nullptr);
    // Added after the trees are in place, so that assembling them marks nothing dirty.
    libraryTree.addListener (this);

    writer = std::make_unique<Writer>();
    formatManager.registerBasicFormats();
    readSettings();

    // Started once the trees, the settings and the writer are ready, as hand-overs may follow from
    // then on.
    reader = std::make_unique<LibraryReader> (libraryTree, this);
    reader->startThread();

    // The weak reference turns the queued call into nothing when the manager is destroyed before
    // the message arrives.
    juce::WeakReference<LibraryManager> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
            if (auto* m = self.get())
            {
                m->api.addChangeListener (m);
                m->api.downloader.addChangeListener (m);
            }
        });
    presets.addListener (this);
}

LibraryManager::~LibraryManager()
{
    // The order matters. The scanner and the installer go first, then the reader is stopped. Its
    // last hand-overs are applied directly, since the cancelled update will not do it. Only then
    // does save see the merged trees, and destroying the writer waits until its queue is worked
    // off.
    scanner.reset();
    foundCall.cancelPendingUpdate();
    installer.reset();
    reader->stopThread (10000);
    handOverCall.cancelPendingUpdate();
    applyHandOvers();
    api.removeChangeListener (this);
    api.downloader.removeChangeListener (this);

    save();
    writer.reset();

    // The listeners go before the roots are detached; otherwise each removal would come back
    // through valueTreeChildRemoved.
    presets.removeListener (this);
    libraryTree.removeListener (this);
    libraryTree.removeChild (presets, nullptr);
    libraryTree.removeChild (packs, nullptr);
    reader.reset();
}

void LibraryManager::readSettings()
{
    if (libraryDir.existsAsFile())
        gl::keepBadFile (libraryDir, "a file stands where the library folder belongs");
    const auto file = libraryFile (gl::library::settingsFileName);
    if (!file.existsAsFile() && !file.isDirectory())
    {
        libraryDir.createDirectory();
        file.create();
    }
    // A folder in the settings file's place clears this flag, and snapshot then leaves the scan
    // folders unsaved.
    settingsLoaded = !file.isDirectory();
    if (!file.existsAsFile() || file.getSize() == 0)
        return;
    const auto read = gl::BinaryTreeReader::readFile (file, gl::library::libraryFileLimits());
    if (!read)
    {
        gl::keepBadFile (file, read.error);
        return;
    }
    scanPaths = gl::library::readScanPaths (read.tree);
    // readScanPaths drops folders that do not exist at the moment. Remembering the list as read
    // means that such a drop alone causes no rewrite, so the folder of an unplugged drive stays in
    // the file until the list changes otherwise.
    savedScanPaths = scanPaths.toString();
}

//==============================================================================
juce::ValueTree& LibraryManager::treeAt (int index)
{
    switch (index)
    {
    case samplesIndex:
        return samples;
    case tracksIndex:
        return tracks;
    case presetsIndex:
        return presets;
    default:
        return packs;
    }
}

// Only queues the tree under the mutex and triggers the update; the library's own trees are not
// touched here, so a loading thread can call it.
void LibraryManager::handOver (int index, juce::ValueTree tree, int largestUid)
{
    {
        std::lock_guard<std::mutex> hold (handOverMutex);
        handOvers.push_back ({index, std::move (tree), largestUid});
    }
    handOverCall.triggerAsyncUpdate();
}

void LibraryManager::applyHandOvers()
{
    std::vector<Loaded> ready;
    {
        // The queue is swapped out, so that the mutex is not held during the merge.
        std::lock_guard<std::mutex> hold (handOverMutex);
        ready.swap (handOvers);
    }
    if (ready.empty())
        return;
    // With both registrations lifted, merging sends this object no callbacks. swapIn therefore
    // sets the dirty flags of the audio trees itself, and the caches are thrown away below because
    // they missed the changes.
    libraryTree.removeListener (this);
    presets.removeListener (this);
    for (auto& next : ready)
        swapIn (next.index, next.tree, next.largestUid);
    // Samples and tracks draw from one counter, so early items get their final UID only when both
    // files are in; a number given after the first could already be taken in the second.
    if (fileLoaded[samplesIndex] && fileLoaded[tracksIndex])
    {
        for (auto& item : earlyItems)
            item.setProperty ("UID", nextUid(), nullptr);
        earlyItems.clear();
    }
    libraryTree.addListener (this);
    presets.addListener (this);
    for (auto& index : pathIndexes)
        index.clear();
    for (auto& streams : itemStreams)
        streams.valid = false;
    if (isLoaded())
        sendChangeMessage();
}

void LibraryManager::swapIn (int index, juce::ValueTree loaded, int largestUid)
{
    if (loaded.isValid() && (index == samplesIndex || index == tracksIndex))
    {
        auto& target = treeAt (index);
        // Items added before the hand-over stay: merged onto a loaded item of the same path
        // or appended, each with a fresh "UID" after the loaded ones.
        auto early = juce::ValueTree (target.getType());
        moveChildren (target, early);

        // The counter moves past the numbers in use: with a stored root UID of 10250 and a largest
        // item UID of 10300 it becomes 10301, unless it was higher already.
        const int largest = std::max ({uidCounter, gl::library::uidValue (loaded.getProperty ("UID", 0)),
                                       gl::library::uidAfter (largestUid)});
        if (loaded.getType() == target.getType())
        {
            // The loaded tree takes the old one's place whole: no child is moved.
            const int at = libraryTree.indexOf (target);
            libraryTree.removeChild (target, nullptr);
            libraryTree.addChild (loaded, at, nullptr);
            // target is a reference to the member, so samples or tracks itself now stands for the
            // loaded tree.
            target = loaded;
        }
        else
        {
            // A root of another type cannot take the place; its content is moved into the existing
            // root, which keeps its own type.
            replaceProperties (target, loaded);
            moveChildren (loaded, target);
        }
        {
            const juce::ScopedLock hold (lock);
            uidCounter = std::max (largest, gl::library::firstUid);
        }
        for (auto item : early)
        {
            auto same = target.getChildWithProperty ("path", item.getProperty ("path"));
            if (same.isValid())
            {
                // The early values win property by property, while loaded properties that the
                // early item lacks stay.
                for (int i = 0; i < item.getNumProperties(); ++i)
                    same.setProperty (item.getPropertyName (i), item.getProperty (item.getPropertyName (i)),
                                      nullptr);
            }
            else
            {
                // Copied because the original still belongs to early, and taking it out would
                // disturb the loop over it.
                same = item.createCopy();
                target.appendChild (same, nullptr);
            }
            earlyItems.push_back (same);
        }
        // A tree that took in no early items holds what was loaded and needs no save; one that did
        // has to be written again.
        dirty[(size_t)index] = early.getNumChildren() > 0;
    }
    else if (loaded.isValid())
    {
        // A processor's entry filled during this run is newer than its saved copy.
        auto& root = treeAt (index);
        for (int i = 0; i < loaded.getNumProperties(); ++i)
            root.setProperty (loaded.getPropertyName (i), loaded.getProperty (loaded.getPropertyName (i)),
                              nullptr);
        while (loaded.getNumChildren() > 0)
        {
            auto entry = loaded.getChild (0);
            loaded.removeChild (0, nullptr);
            // Entries are matched by type name. A missing one is added, an empty one is filled
            // from the saved copy, and one that already has content stays while the saved copy is
            // dropped.
            auto live = root.getChildWithName (entry.getType());
            if (!live.isValid())
                root.appendChild (entry, nullptr);
            else if (live.getNumChildren() == 0 && live.getNumProperties() == 0)
                live.copyPropertiesAndChildrenFrom (entry, nullptr);
        }
    }
    else if (index == samplesIndex || index == tracksIndex)
    {
        // There is no tree to merge, so the items stay where they are, keep their dirty mark and
        // only wait for a fresh UID.
        for (const auto& item : treeAt (index))
            earlyItems.push_back (item);
    }
    // Tested so that a second hand-over for the same index is not counted twice.
    if (!fileLoaded[(size_t)index])
    {
        fileLoaded[(size_t)index] = true;
        ++loadedCount;
    }
}

//==============================================================================
void LibraryManager::changed (const juce::ValueTree& tree)
{
    // Climbs to the tree directly below libraryTree, so a change deep inside an item marks the
    // file that holds it. A change of libraryTree itself matches none of the four and only sends
    // the message.
    auto node = tree;
    while (node.isValid() && node.getParent().isValid() && node.getParent() != libraryTree)
        node = node.getParent();
    for (int i = 0; i < gl::library::numLibraryFiles; ++i)
        if (node == treeAt (i))
            dirty[(size_t)i] = true;
    sendChangeMessage();
}

void LibraryManager::PathIndex::clear()
{
    built = false;
    first.clear();
}

void LibraryManager::PathIndex::build (const juce::ValueTree& items)
{
    clear();
    // When an item cannot be indexed the loop stops, and built stays true with usable false, so
    // lookups walk the tree instead of trying to build again each time.
    usable = true;
    built = true;
    for (int i = 0; i < items.getNumChildren() && usable; ++i)
        usable = add (items.getChild (i), i);
}

bool LibraryManager::PathIndex::add (const juce::ValueTree& item, int position)
{
    // A node nested in an item could also match a search, and the map knows only direct children,
    // so such a tree is left to the full walk.
    if (item.getNumChildren() > 0)
        return false;
    const auto* value = item.getPropertyPointer (key);
    if (value == nullptr)
        return true;
    // Two vars of different types can be equal, as the number 5 and the text "5" are. The map
    // would miss that match, so a value that is not a string makes the index unusable.
    if (!value->isString())
        return false;
    // emplace leaves an existing entry alone, so among duplicates the lowest position stays, the
    // one a walk would find first.
    first.emplace (value->toString(), position);
    return true;
}

void LibraryManager::indexChildAdded (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    for (auto& index : pathIndexes)
    {
        const auto& items = index.audioTree == 0 ? samples : tracks;
        if (!index.built)
            continue;
        // An item appended at the end extends the index without a rebuild, which keeps a run of
        // additions cheap. Another kind of addition shifts positions or nests nodes, so the index
        // is dropped.
        const int last = items.getNumChildren() - 1;
        if (parent == items && items.getChild (last) == child && index.usable)
            index.usable = index.add (child, last);
        else if (parent == items || parent.isAChildOf (items))
            index.clear();
    }
}

void LibraryManager::indexChanged (const juce::ValueTree& tree)
{
    for (auto& index : pathIndexes)
        if (tree == (index.audioTree == 0 ? samples : tracks) ||
            tree.isAChildOf (index.audioTree == 0 ? samples : tracks))
            index.clear();
}

void LibraryManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    // Changes of other properties leave the indexes valid, as they map only the values of these
    // keys to positions.
    if (key == pathIndexes[0].key || key == pathIndexes[2].key)
        indexChanged (tree);
    streamsChanged (tree, false);
    changed (tree);
}
void LibraryManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    indexChildAdded (parent, child);
    streamsChildAdded (parent, child);
    changed (parent);
}
void LibraryManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int index)
{
    indexChanged (parent);
    streamsChildRemoved (parent, index);
    changed (parent);
}
void LibraryManager::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    indexChanged (parent);
    streamsChanged (parent, true);
    changed (parent);
}
void LibraryManager::valueTreeParentChanged (juce::ValueTree& tree)
{
    // The callback does not tell which items are affected, so the caches are dropped as a whole.
    for (auto& index : pathIndexes)
        index.clear();
    for (auto& streams : itemStreams)
        streams.valid = false;
    changed (tree);
}
void LibraryManager::valueTreeRedirected (juce::ValueTree& tree)
{
    for (auto& index : pathIndexes)
        index.clear();
    for (auto& streams : itemStreams)
        streams.valid = false;
    changed (tree);
}

//==============================================================================
std::vector<std::pair<juce::File, LibraryManager::Chunks>> LibraryManager::snapshot()
{
    std::vector<std::pair<juce::File, Chunks>> files;
    for (int i = 0; i < gl::library::numLibraryFiles; ++i)
    {
        // A file that has not been handed over yet is skipped even when dirty: writing it now
        // would replace the stored library with only the items of this run.
        if (!fileLoaded[(size_t)i] || !dirty[(size_t)i])
            continue;
        auto& tree = treeAt (i);
        Chunks chunks;
        if (i == samplesIndex || i == tracksIndex)
        {
            {
                const juce::ScopedLock hold (lock);
                // Excluding this listener keeps the save from passing through
                // valueTreePropertyChanged and sending a change message.
                tree.setPropertyExcludingListener (this, "UID", uidCounter, nullptr);
            }
            // The stream of the tree: its head, then each item's stream, kept between saves.
            auto& streams = itemStreams[(size_t)i];
            if (!streams.valid || (int)streams.items.size() != tree.getNumChildren())
                streams.items.assign ((size_t)tree.getNumChildren(), nullptr);
            streams.valid = true;
            juce::MemoryOutputStream head;
            // The same layout as ValueTree::writeToStream: type, property count, names with
            // values, child count, then the children's streams. Joined by the writer, head and
            // items read back as one tree, so the order here must not change.
            head.writeString (tree.getType().toString());
            head.writeCompressedInt (tree.getNumProperties());
            for (int p = 0; p < tree.getNumProperties(); ++p)
            {
                head.writeString (tree.getPropertyName (p).toString());
                tree.getProperty (tree.getPropertyName (p)).writeToStream (head);
            }
            head.writeCompressedInt (tree.getNumChildren());
            chunks.reserve (streams.items.size() + 1);
            chunks.push_back (std::make_shared<const juce::MemoryBlock> (head.getMemoryBlock()));
            for (size_t c = 0; c < streams.items.size(); ++c)
            {
                // Only items without a kept stream are serialised. The blocks are const and
                // shared, so the writer may still read an old one while a changed item gets a new
                // block here.
                if (streams.items[c] == nullptr)
                    streams.items[c] = std::make_shared<const juce::MemoryBlock> (
                        gl::library::serialise (tree.getChild ((int)c)));
                chunks.push_back (streams.items[c]);
            }
        }
        else
        {
            chunks.push_back (std::make_shared<const juce::MemoryBlock> (gl::library::serialise (tree)));
        }
        files.emplace_back (libraryFile (gl::library::libraryFileNames[i]), std::move (chunks));
        dirty[(size_t)i] = false;
    }
    if (settingsLoaded && savedScanPaths != juce::var (scanPaths.toString()))
    {
        files.push_back ({libraryFile (gl::library::settingsFileName),
                          {std::make_shared<const juce::MemoryBlock> (
                              gl::library::serialise (gl::library::makeSettingsTree (scanPaths)))}});
        savedScanPaths = scanPaths.toString();
    }
    return files;
}

// Fills the cache ahead of a save: with 1000 items and a count of 50, items 950 to 999 are
// serialised unless they already are, and the next snapshot finds them ready.
void LibraryManager::serialiseLastItems (int index, int count)
{
    auto& streams = itemStreams[(size_t)index];
    const auto& tree = treeAt (index);
    if (!streams.valid || (int)streams.items.size() != tree.getNumChildren())
        streams.items.assign ((size_t)tree.getNumChildren(), nullptr);
    streams.valid = true;
    for (int c = std::max (0, tree.getNumChildren() - count); c < tree.getNumChildren(); ++c)
        if (streams.items[(size_t)c] == nullptr)
            streams.items[(size_t)c] =
                std::make_shared<const juce::MemoryBlock> (gl::library::serialise (tree.getChild (c)));
}

void LibraryManager::streamsChanged (const juce::ValueTree& tree, bool structure)
{
    for (int i : {samplesIndex, tracksIndex})
    {
        auto& streams = itemStreams[(size_t)i];
        const auto& root = treeAt (i);
        if (!streams.valid)
            continue;
        // The root's own properties sit in the head, which snapshot writes anew each time, so only
        // a structural change invalidates the item streams.
        if (tree == root)
        {
            if (structure)
                streams.valid = false;
            continue;
        }
        if (!tree.isAChildOf (root))
            continue;
        // A node at whatever depth is part of its item's stream, so the climb stops at the direct
        // child of root and clears that one slot.
        auto item = tree;
        while (item.getParent() != root)
            item = item.getParent();
        const auto at = root.indexOf (item);
        if (juce::isPositiveAndBelow (at, (int)streams.items.size()))
            streams.items[(size_t)at] = nullptr;
        else
            streams.valid = false;
    }
}

void LibraryManager::streamsChildAdded (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    for (int i : {samplesIndex, tracksIndex})
    {
        auto& streams = itemStreams[(size_t)i];
        const auto& root = treeAt (i);
        if (streams.valid && parent == root)
        {
            // The cache follows only a single append, with an empty slot to be serialised later;
            // an insertion elsewhere would pair streams with the wrong items.
            if ((int)streams.items.size() == root.getNumChildren() - 1 &&
                root.getChild (root.getNumChildren() - 1) == child)
                streams.items.push_back (nullptr);
            else
                streams.valid = false;
        }
    }
    // Covers a child added inside an item; when parent is the root itself, this call changes
    // nothing.
    streamsChanged (parent, false);
}

void LibraryManager::streamsChildRemoved (const juce::ValueTree& parent, int index)
{
    for (int i : {samplesIndex, tracksIndex})
    {
        auto& streams = itemStreams[(size_t)i];
        if (streams.valid && parent == treeAt (i))
        {
            // The child is already gone when this runs: 10 kept streams must meet 9 remaining
            // children, or the two were out of step before.
            if ((int)streams.items.size() == treeAt (i).getNumChildren() + 1 &&
                juce::isPositiveAndBelow (index, (int)streams.items.size()))
                streams.items.erase (streams.items.begin() + index);
            else
                streams.valid = false;
        }
    }
    streamsChanged (parent, false);
}

void LibraryManager::save()
{
    if (libraryDir.existsAsFile())
        gl::keepBadFile (libraryDir, "a file stands where the library folder belongs");
    // The snapshot is taken on the calling thread, so later edits do not reach it; the disk work
    // follows on the writer's thread, and waitForWrites waits for it.
    auto files = snapshot();
    if (!files.empty())
        writer->submit (std::move (files));
}

void LibraryManager::waitForWrites()
{
    writer->waitUntilIdle();
}

//==============================================================================
int LibraryManager::nextUid()
{
    const juce::ScopedLock hold (lock);
    // A fresh counter starts at 1, and swapIn later lifts it to at least firstUid; items numbered
    // before that are numbered again in applyHandOvers.
    if (uidCounter == 0)
        uidCounter = 1;
    const auto uid = uidCounter;
    uidCounter = gl::library::uidAfter (uidCounter);
    return uid;
}

juce::ValueTree LibraryManager::addAudio (juce::File& file, bool readTags)
{
    // A pipe, socket or device may block on opening: refused without being opened.
    if (gl::library::isSpecialFile (file))
    {
        gl::showMessage ("Not An Audio File: " + file.getFileName());
        return {};
    }
    gl::library::AudioFileFacts facts;
    // The file is opened and measured before the lock is taken, so a slow file does not hold up
    // the message thread from here.
    if (!gl::library::probeAudioFile (formatManager, file, facts))
        return {};

    // Off the message thread the change is made while holding the message-manager lock.
    std::unique_ptr<juce::MessageManagerLock> messageLock;
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // Naming the current thread lets the wait give up when that thread is asked to stop; the
        // file is then not added.
        messageLock = std::make_unique<juce::MessageManagerLock> (juce::Thread::getCurrentThread());
        if (!messageLock->lockWasGained())
            return {};
    }
    return insertAudio (file, facts.lengthInSamples, facts.sampleRate, readTags);
}

juce::ValueTree LibraryManager::firstItemWithPath (int audioTree, const juce::String& path)
{
    auto& items = audioTree == 0 ? samples : tracks;
    auto& index = pathIndexes[(size_t)audioTree];
    if (!index.built)
        index.build (items);
    // Without a usable index the direct children are searched one by one, which finds the same
    // first item.
    if (!index.usable)
        return items.getChildWithProperty ("path", path);
    const auto found = index.first.find (path);
    return found == index.first.end() ? juce::ValueTree() : items.getChild (found->second);
}

juce::ValueTree LibraryManager::insertAudio (const juce::File& file, juce::int64 lengthInSamples,
                                             double sampleRate, bool readTags)
{
    // The fraction is cut off: 59.9 seconds counts as 59 and makes a sample, 60 makes a track.
    const auto seconds = (int)((double)lengthInSamples / sampleRate);
    const bool isTrack = seconds > longestSampleSeconds;
    const auto path = file.getFullPathName();
    const auto folderName = file.getParentDirectory().getFileName();

    auto& parent = isTrack ? tracks : samples;
    auto item = firstItemWithPath (isTrack ? tracksIndex : samplesIndex, path);
    const bool isNew = !item.isValid();
    // A new item is filled while it has no parent, so its properties cause no callbacks and the
    // append below is a single change. A known item is updated in place, and its changes are
    // reported one by one.
    if (isNew)
        item = juce::ValueTree (isTrack ? "Track" : "Sample");

    // The file was measured already; it is opened again only for its tags.
    const bool measured = !readTags;
    if (isTrack)
    {
        // Set before the metadata, because buildBasicMetData finds the file through "path".
        item.setProperty ("path", path, nullptr);
        item.setProperty ("originalFile", path, nullptr);
        if (measured)
            fillBasicMetData (item, file, lengthInSamples, sampleRate);
        else
            buildBasicMetData (item, readTags);
        // Set last, so a track shows its folder as artist whatever its tags say; a sample gets it
        // before the metadata, where a tag can still replace it.
        item.setProperty ("artist", folderName, nullptr);
    }
    else
    {
        const auto title = juce::File::createLegalFileName (file.getFileNameWithoutExtension());
        item.setProperty ("title", title, nullptr);
        item.setProperty ("filename", title, nullptr);
        item.setProperty ("path", path, nullptr);
        item.setProperty ("source", path, nullptr);
        item.setProperty ("originalFile", path, nullptr);
        item.setProperty ("artist", folderName, nullptr);
        if (measured)
            fillBasicMetData (item, file, lengthInSamples, sampleRate);
        else
            buildBasicMetData (item, readTags);
    }
    // A known file that is added again gets a new UID as well.
    item.setProperty ("UID", nextUid(), nullptr);
    if (isNew)
        parent.appendChild (item.createCopy(), nullptr);
    sendChangeMessage();
    return item;
}

void LibraryManager::fillBasicMetData (juce::ValueTree& item, const juce::File& f,
                                       juce::int64 lengthInSamples, double sampleRate)
{
    const auto base = f.getFileNameWithoutExtension();
    const double seconds = (double)(float)lengthInSamples / sampleRate;
    const std::pair<const char*, juce::var> whenMissing[] = {
        {"filename", base},
        {"name", base},
        {"title", base},
        {"source", f.getFullPathName()},
        {"length", seconds},
        {"duration", seconds},
        {"artist", f.getParentDirectory().getFileName()}};
    // Only gaps are filled, so values set before the call stay, such as the title a sample was
    // given in insertAudio.
    for (const auto& [key, value] : whenMissing)
        if (!item.hasProperty (key))
            item.setProperty (key, value, nullptr);
}

void LibraryManager::buildBasicMetData (juce::ValueTree& item, bool readTags)
{
    // A path naming an existing file is used as it is; only an address-like text is cleaned.
    const auto stored = item.getProperty ("path").toString();
    const bool local = juce::File::isAbsolutePath (stored) && juce::File (stored).existsAsFile();
    const auto path = local ? stored : cleanFilePath (stored);
    if (!juce::File::isAbsolutePath (path))
        return;
    const juce::File f (path);
    if (!f.existsAsFile())
        return;
    std::unique_ptr<juce::AudioFormatReader> audio (formatManager.createReaderFor (f));
    if (audio == nullptr || audio->sampleRate <= 0)
        return;

    // Runs before the tags are read, so a file without tags still gets a name, a length and an
    // artist.
    fillBasicMetData (item, f, audio->lengthInSamples, audio->sampleRate);
    if (!readTags)
        return;
    const auto base = f.getFileNameWithoutExtension();
    const auto tags = gl::library::readAudioTags (f, *audio);
    if (tags.size() > 0)
    {
        const auto valueOr = [&tags] (const char* key, const juce::String& fallback)
        { return tags.containsKey (key) ? tags[key] : fallback; };
        // As soon as one tag exists, the missing ones get defaults: a file with only TPE1 "X" gets
        // the artist "X", its file name as title and "unknown" as album. Its genre comes out empty
        // and is skipped, so an existing one stays.
        const std::pair<const char*, juce::String> replaced[] = {{"title", valueOr ("TIT2", base)},
                                                                 {"album", valueOr ("TALB", "unknown")},
                                                                 {"artist", valueOr ("TPE1", "unknown")},
                                                                 {"genre", valueOr ("genre", {})}};
        for (const auto& [key, value] : replaced)
            if (value.isNotEmpty())
                item.setProperty (key, value, nullptr);
    }
    if (item.getProperty ("artist").toString().isEmpty())
        item.setProperty ("artist", "unknown", nullptr);
}

//==============================================================================
juce::ValueTree LibraryManager::getNodeWithProp (juce::Identifier key, juce::var value)
{
    juce::ValueTree result;
    // The indexes hold only string values of these keys; other searches take the full walk.
    if (!value.isString() || (key != pathIndexes[0].key && key != pathIndexes[2].key))
    {
        findFirst (libraryTree, key, value, result);
        return result;
    }
    // The same pre-order walk, with the audio trees' items found through their index.
    if (const auto* v = libraryTree.getPropertyPointer (key); v != nullptr && *v == value)
        return libraryTree;
    for (const auto& child : libraryTree)
    {
        PathIndex* index = nullptr;
        for (auto& candidate : pathIndexes)
            if (candidate.key == key && child == (candidate.audioTree == 0 ? samples : tracks))
                index = &candidate;
        if (index == nullptr)
        {
            findFirst (child, key, value, result);
        }
        else
        {
            // Gives the same answer as findFirst without visiting the items: the tree's own
            // property is tested first, then the map names the first matching child.
            if (!index->built)
                index->build (child);
            if (!index->usable)
                findFirst (child, key, value, result);
            else if (const auto* v = child.getPropertyPointer (key); v != nullptr && *v == value)
                result = child;
            else if (const auto found = index->first.find (value.toString()); found != index->first.end())
                result = child.getChild (found->second);
        }
        if (result.isValid())
            return result;
    }
    return result;
}

juce::ValueTree LibraryManager::getItemWithPath (juce::String path)
{
    // A "path" match anywhere in the library wins over an "audioFile" match.
    if (auto node = getNodeWithProp ("path", path); node.isValid())
        return node;
    return getNodeWithProp ("audioFile", path);
}

void LibraryManager::copyPlayerSettings (const juce::String& path, const juce::ValueTree& node)
{
    // A scene saved on a load-save thread changes the library under the message-manager lock.
    std::unique_ptr<juce::MessageManagerLock> messageLock;
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        messageLock = std::make_unique<juce::MessageManagerLock> (juce::Thread::getCurrentThread());
        if (!messageLock->lockWasGained())
            return;
    }
    auto item = getItemWithPath (path);
    if (!item.isValid())
        return;
    // Only properties are copied, not node's children. Changed values pass through
    // valueTreePropertyChanged, which marks the item's file for the next save.
    for (int i = 0; i < node.getNumProperties(); ++i)
        item.setProperty (node.getPropertyName (i), node.getProperty (node.getPropertyName (i)), nullptr);
}

juce::ValueTree LibraryManager::getAudioWith_CM_ID (juce::int64 id)
{
    // Walks the direct children one by one, samples before tracks. An item without "id" yields a
    // void var, which equals no number.
    for (const auto* parent : {&samples, &tracks})
        for (const auto& item : *parent)
            if (item.getProperty ("id") == juce::var (id))
                return item;
    return {};
}
