#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "library_model/AudioFileWalk.h"
#include "library_model/LibraryFiles.h"
#include "library_model/LibraryReader.h"
#include "library_model/MyScanner.h"
#include "library_model/PackInstaller.h"
#include "online/API_Adaptor.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

/** The process-wide audio library: the user's samples and tracks and the processors' preset
    and pack entries as trees, the folders to scan, the library's web client and a cache of
    40 thumbnails. Made and owned by the shared state (MySharedData::getLibrary).

    Every change of the trees happens on the message thread (or, from a worker, while it holds
    the message-manager lock), and every change is announced by one coalesced change message.
    The reader fills the trees at start; save() hands what changed to a writer thread, and the
    destructor waits for it and writes the rest. A file whose tree was never loaded is never
    written.
*/
class LibraryManager : public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::ComponentListener
{
public:
    /** Builds the trees, reads the scan folders and starts the reader. Any thread. */
    LibraryManager();
    /** Stops the reader, waits for a running write and writes every loaded tree that changed,
        and the settings. Message thread. */
    ~LibraryManager() override;

    //==============================================================================
    // Message thread.

    /** A finished transfer of api's downloader is judged once: a readable audio file is
        added with its tags and "onlineLocation" = the address, a whole ".zip" archive is
        installed as a pack; then the next queued download starts. An answer of api drops
        the "downloaded" answers of packs taken for installing and is passed on as a change
        message (none for an empty answer list). Anything else is passed on. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The item for file, or an invalid tree when it is not added (a "_p" preview, no audio,
        missing, a folder). A new item comes back as a detached copy; a known one as the
        library's node. Message thread, or a worker (which then takes the message-manager
        lock for the change). */
    juce::ValueTree addAudio (juce::File& file, bool readTags);
    /** Fills the metadata keys of item from the file at its "path". Any thread, on a tree
        that thread owns. */
    void buildBasicMetData (juce::ValueTree& item, bool readTags);

    /** The first node, in pre-order over the whole library, whose "path" equals path, else the
        first whose "audioFile" does. Message thread. */
    juce::ValueTree getItemWithPath (juce::String path);
    /** Sets every property of node (not its children) on the library item of the file at path
        (getItemWithPath); nothing when there is none. A sample player's scene writer calls it
        with its "samplePlayer" node, so the library remembers the player's settings for the
        file. Message thread, or a worker (which then takes the message-manager lock). */
    void copyPlayerSettings (const juce::String& path, const juce::ValueTree& node);
    /** The first node, in pre-order over the whole library, whose key equals value. */
    juce::ValueTree getNodeWithProp (juce::Identifier key, juce::var value);
    /** The first sample, else the first track, whose "id" equals id. */
    juce::ValueTree getAudioWith_CM_ID (juce::int64 id);

    //==============================================================================
    // Folder scanning, message thread.

    /** Remembers folder in "directories" and scans every remembered folder that exists, then
        the downloads folder, behind a progress dialog. A call while a scan runs is served by
        the next scan, which starts when the running one has ended. Each scan ends with
        "Scan Complete" (also when cancelled; the files found stay) and a save. Returns at once. */
    void scanDirectory (juce::File& folder);
    /** True while a scan runs or one is waiting to run. */
    bool isScanning() const noexcept { return scanRunning || scanWaiting; }
    /** The running or the last scan's scanner; null before the first. */
    MyScanner* getScanner() const noexcept { return scanner.get(); }
    /** Removes every sample and track and gives ids from the first again. */
    void clearAudio();
    /** The folders the next scan walks: each remembered folder that exists, then the downloads
        folder when it exists. */
    juce::StringArray foldersToScan();
    /** The scanner's end: inserts what is still queued, saves, shows "Scan Complete" and
        starts the waiting scan, if any. */
    void scanEnded();
    /** Inserts up to maxItems queued found files; true when more are queued. */
    bool applyFound (size_t maxItems);

    //==============================================================================
    // Downloads, message thread.

    /** Downloads url below the downloads folder, at subPath (a relative path) or, when it is
        empty, at the URL's unescaped path (gl::online::localFileForURL). An address that is
        not a web address, or a refused path, starts nothing and writes one log line. Downloads
        run one after another in the order asked for. At its start a folder at the target
        refuses the download; a file there that is not readable audio is replaced only by a
        whole new body, a readable audio file stays. */
    void downloadFile (juce::URL url, juce::String subPath);
    /** downloadFile with the path from the URL. */
    void downloadFile (juce::URL url);
    /** downloadFile; the downloader argument is ignored (the library has its own). */
    void downloadFile (juce::URL url, juce::String subPath, Downloader* ignored);
    /** Downloads asked for whose outcome is not judged yet. */
    int pendingDownloads() const noexcept { return (int)downloadQueue.size() + (downloadRunning ? 1 : 0); }
    /** True while a pack is being unpacked or waits to be. */
    bool isInstallingPack() const noexcept { return installer != nullptr || !packQueue.empty(); }

    /** Bounds on what a pack archive may unpack to. */
    gl::library::PackLimits packLimits;

    //==============================================================================
    /** Hands a snapshot of every loaded tree that changed since the last save, and the
        settings, to the writer; returns at once. Message thread. */
    void save();
    /** True once the reader's four trees have been swapped in. Message thread. */
    bool isLoaded() const noexcept { return loadedCount == gl::library::numLibraryFiles; }
    /** Blocks until the writer has written every snapshot handed to it. Message thread. */
    void waitForWrites();
    /** Swaps in the trees the reader has handed over; runs by itself soon after each
        hand-over. Message thread. */
    void applyHandOvers();

    //==============================================================================
    // Reader thread.

    /** Queues the tree read from library file index (invalid: a fresh start), with the
        largest "UID" of its items, for the message thread. */
    void handOver (int index, juce::ValueTree tree, int largestUid);

    //==============================================================================
    // Scanner thread.

    /** Queues files found by the scan for insertion on the message thread. */
    void handOverFound (std::vector<gl::library::AudioFileFacts> found);
    /** Found files handed over and not yet inserted. Any thread. */
    size_t pendingFound();

    //==============================================================================
    juce::FileSearchPath scanPaths;
    juce::ValueTree libraryTree{"Library"};
    juce::ValueTree samples;
    juce::ValueTree tracks;
    juce::ValueTree presets;
    juce::ValueTree packs;
    std::unique_ptr<LibraryReader> reader;
    API_Adaptor api;
    juce::AudioFormatManager formatManager;
    int uidCounter = gl::library::firstUid;
    juce::CriticalSection lock;
    /** Thumbnails of library items, shared by the browser rows. Message thread. */
    juce::AudioThumbnailCache thumbnailCache{40};

private:
    class Writer;
    struct HandOver : juce::AsyncUpdater
    {
        explicit HandOver (LibraryManager& m) : manager (m) {}
        void handleAsyncUpdate() override { manager.applyHandOvers(); }
        LibraryManager& manager;
    };

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** The first item of one audio tree for each text value of one key ("path" or
        "audioFile"), kept up to date on appends and rebuilt after other changes; not usable
        while an item has children or a non-text value for the key. Message thread. */
    struct PathIndex
    {
        struct Hash
        {
            size_t operator() (const juce::String& s) const noexcept { return (size_t)s.hash(); }
        };
        juce::Identifier key;
        int audioTree = 0; // 0 samples, 1 tracks
        bool built = false;
        bool usable = false;
        std::unordered_map<juce::String, int, Hash> first;

        void clear();
        void build (const juce::ValueTree& items);
        /** Adds item at position unless its value is already known; false when the index
            cannot serve this tree. */
        bool add (const juce::ValueTree& item, int position);
    };

    struct FoundCall : juce::AsyncUpdater
    {
        explicit FoundCall (LibraryManager& m) : manager (m) {}
        void handleAsyncUpdate() override;
        LibraryManager& manager;
    };
    struct Download
    {
        juce::URL url;
        juce::File target;
    };

    /** The item for file from its measured facts, inserted or refreshed in one step. Message
        thread, or a worker holding the message-manager lock. */
    juce::ValueTree insertAudio (const juce::File& file, juce::int64 lengthInSamples, double sampleRate,
                                 bool readTags);
    /** The first item of samples (0) or tracks (1) whose "path" equals path. */
    juce::ValueTree firstItemWithPath (int audioTree, const juce::String& path);
    void fillBasicMetData (juce::ValueTree& item, const juce::File& file, juce::int64 lengthInSamples,
                           double sampleRate);
    void startScan();
    void startNextDownload();
    void downloadFinished();
    void installNextPack();
    void changed (const juce::ValueTree& tree);
    void indexChildAdded (const juce::ValueTree& parent, const juce::ValueTree& child);
    void indexChanged (const juce::ValueTree& tree);
    juce::ValueTree& treeAt (int index);
    void swapIn (int index, juce::ValueTree loaded, int largestUid);
    int nextUid();
    void readSettings();
    /** One file's stream as shared pieces, joined by the writer. */
    using Chunks = std::vector<std::shared_ptr<const juce::MemoryBlock>>;
    /** The streams of an audio tree's items from the last save, by position; an empty
        entry is written again. Message thread. */
    struct ItemStreams
    {
        bool valid = false;
        Chunks items;
    };
    std::vector<std::pair<juce::File, Chunks>> snapshot();
    /** Writes the streams of the last count items of audio tree index ahead of the next save. */
    void serialiseLastItems (int index, int count);
    void streamsChanged (const juce::ValueTree& tree, bool structure);
    void streamsChildAdded (const juce::ValueTree& parent, const juce::ValueTree& child);
    void streamsChildRemoved (const juce::ValueTree& parent, int index);

    std::array<bool, gl::library::numLibraryFiles> fileLoaded{};
    std::array<bool, gl::library::numLibraryFiles> dirty{};
    std::array<ItemStreams, 2> itemStreams;
    int loadedCount = 0;
    bool settingsLoaded = false;
    /** The scan folders as the settings file holds them; void until it holds a readable tree. */
    juce::var savedScanPaths;

    /** Items added before their tree was swapped in; they get fresh ids once both audio trees are. */
    std::vector<juce::ValueTree> earlyItems;
    std::mutex handOverMutex;
    struct Loaded
    {
        int index;
        juce::ValueTree tree;
        int largestUid;
    };
    std::vector<Loaded> handOvers;
    HandOver handOverCall{*this};

    std::unique_ptr<MyScanner> scanner;
    bool scanRunning = false;
    bool scanWaiting = false;
    std::mutex foundMutex;
    std::deque<gl::library::AudioFileFacts> foundFiles;
    FoundCall foundCall{*this};

    std::deque<Download> downloadQueue;
    Download currentDownload;
    bool downloadRunning = false;
    /** Addresses of downloaded packs taken for installing, whose "downloaded" answers go. */
    juce::StringArray takenPackAddresses;
    std::deque<juce::File> packQueue;
    std::unique_ptr<gl::library::PackInstaller> installer;
    std::unique_ptr<Writer> writer;
    std::array<PathIndex, 4> pathIndexes{{{"path", 0, {}, {}, {}},
                                          {"path", 1, {}, {}, {}},
                                          {"audioFile", 0, {}, {}, {}},
                                          {"audioFile", 1, {}, {}, {}}}};

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
