/*
 * Checks LibraryManager through its whole life: loading from disk, adding audio, looking items up,
 * saving and quitting. A test usually writes library files first, then calls loadedLibrary(),
 * which runs the message loop until the loaded trees are in place, and finally compares the trees
 * in memory or the files on disk. Writing goes on apart from save(), so waitForWrites() must come
 * between save() and a look at a file. The presets and packs roots are shared between libraries,
 * and the fixture empties them together with the application folder.
 */
#include "globals/BadFile.h"
#include "globals/BinaryTreeReader.h"
#include "globals/globals.h"
#include "library_model/LibraryManager.h"
#include "library_model/LibraryTestFiles.h"
#include "library_model/LibraryTrees.h"
#include "support/ChildProcess.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// The order matters: QuitWhileLoadingChangesNoFile compares the first four by index and leaves out
// the last, Settings.
const char* const allFiles[] = {"Samples", "Tracks", "Presets", "Packs", "Settings"};

juce::File audioDir()
{
    return appDir.getChildFile ("audio");
}

// The file goes into a folder named "Drums" because untagged audio takes its artist from the
// parent folder. Calling this again with the same name replaces the file, which the re-adding test
// uses to make a clip longer.
juce::File wavAt (const juce::String& name, double seconds, const juce::StringPairArray& tags = {})
{
    auto f = audioDir().getChildFile ("Drums").getChildFile (name);
    EXPECT_TRUE (gltest::writeShortWav (f, seconds, tags)) << name;
    return f;
}

// Loading ends on the message thread, so the loop has to run here. On a timeout the test is marked
// as failed, but the library is still returned.
std::unique_ptr<LibraryManager> loadedLibrary()
{
    auto library = std::make_unique<LibraryManager>();
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
    return library;
}

// Reads the file itself, so a result shows what reached the disk and not what a live library
// holds.
juce::ValueTree readBack (const char* name)
{
    return gl::BinaryTreeReader::readFile (libraryDir.getChildFile (name), {64u << 20, 64, 4096}).tree;
}

// The item type is the tree type without its last letter, "Samples" giving "Sample". Ids count up
// from firstUid, so 4 items from 20000 get 20000 to 20003; the root itself gets no UID.
juce::ValueTree itemsTree (const char* type, int count, int firstUid)
{
    juce::ValueTree tree (type);
    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree item (juce::String (type).dropLastCharacters (1));
        item.setProperty ("path", "/music/item" + juce::String (i) + ".wav", nullptr);
        item.setProperty ("UID", firstUid + i, nullptr);
        tree.appendChild (item, nullptr);
    }
    return tree;
}

// Has to run before the library is constructed, since that is when loading starts. A failed ASSERT
// leaves only this helper, not the calling test.
void writeLibraryFile (const char* name, const juce::MemoryBlock& bytes)
{
    libraryDir.createDirectory();
    ASSERT_TRUE (libraryDir.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
}

/** Every test starts from empty application folders and leaves the shared roots empty. */
class LibraryManagerTest : public ::testing::Test
{
protected:
    // Table tests also call this at the start of each row to get a fresh folder.
    void SetUp() override
    {
        appDir.deleteRecursively();
        for (auto* root : {&gl::library::presetsRoot(), &gl::library::packsRoot()})
        {
            root->removeAllChildren (nullptr);
            // Removing the children leaves a root's own properties in place, so they are cleared
            // separately.
            root->removeAllProperties (nullptr);
        }
    }
};
} // namespace

TEST_F (LibraryManagerTest, FirstStartMakesEmptyFilesAndTrees)
{
    auto library = loadedLibrary();
    for (auto* name : allFiles)
        EXPECT_TRUE (libraryDir.getChildFile (name).existsAsFile()) << name;
    juce::StringArray order;
    for (const auto& child : library->libraryTree)
    {
        order.add (child.getType().toString());
        EXPECT_EQ (child.getNumChildren(), 0) << child.getType().toString();
    }
    // Look-ups walk the trees in this order, so it decides which of two items with the same path
    // is found.
    EXPECT_EQ (order.joinIntoString (","), "Packs,Presets,Samples,Tracks");
    // With nothing loaded, 10000 is the first id to be given out.
    EXPECT_EQ (library->uidCounter, 10000);
    EXPECT_TRUE (appDir.getChildFile ("Samples/Downloads").isDirectory());
    // ValueTree's == compares the underlying node and not the content, so an equal copy of the
    // root would fail here.
    EXPECT_EQ (library->presets, gl::library::presetsRoot()) << "the registry's root is the library's child";
}

TEST_F (LibraryManagerTest, TwoLifetimesKeepItemsFoldersAndIds)
{
    auto kick = wavAt ("kick.wav", 1.0);
    auto song = wavAt ("song.wav", 61.0);
    int largest = 0;
    {
        // The block ends without a call to save(), so the second library can only find these items
        // if the first one wrote them by itself.
        auto library = loadedLibrary();
        EXPECT_TRUE (library->addAudio (kick, false).isValid());
        EXPECT_TRUE (library->addAudio (song, false).isValid());
        // The counter holds the next free id, so the last one given out is one less.
        largest = library->uidCounter - 1;
        library->scanPaths.add (audioDir());
        library->presets.appendChild (juce::ValueTree ("Delay"), nullptr);
    }
    gltest::runMessageLoop (20);
    auto library = loadedLibrary();
    EXPECT_EQ (library->samples.getNumChildren(), 1);
    EXPECT_EQ (library->tracks.getNumChildren(), 1);
    EXPECT_TRUE (library->presets.getChildWithName ("Delay").isValid());
    ASSERT_EQ (library->scanPaths.getNumPaths(), 1);
    EXPECT_EQ (library->scanPaths[0], audioDir());
    // The counter is saved as the UID of the root, which lets the next start continue from it.
    EXPECT_EQ ((int)library->samples.getProperty ("UID"), largest + 1);
    auto snare = wavAt ("snare.wav", 1.0);
    // An id from the first lifetime must not be given out again in the second.
    EXPECT_GT ((int)library->addAudio (snare, false).getProperty ("UID"), largest);
}

TEST_F (LibraryManagerTest, DamagedFilesAreKeptAsideAndStartUpGoesOn)
{
    const auto good = gltest::treeBytes (itemsTree ("Samples", 2, 10000));
    // Cutting five bytes off the end breaks the data inside the last item.
    juce::MemoryBlock truncated (good.getData(), good.getSize() - 5);
    juce::MemoryOutputStream huge; // a root "Samples" without properties announcing 2^31 children
    huge.writeCompressedInt (0);
    huge.writeString ("Samples");
    huge.writeCompressedInt (0);
    // This is 2147483647, the largest int, and no child follows, so the announced count can never
    // be met.
    huge.writeCompressedInt (0x7fffffff);
    // The root has the wrong type but is well formed. Its three children and its "note" are
    // expected to move into the Samples tree, which keeps its own type.
    auto foreign = itemsTree ("Other", 3, 10000);
    foreign.setProperty ("note", "kept", nullptr);
    struct Case
    {
        juce::MemoryBlock bytes;
        bool keptAside;
        int samples;
        const char* name;
    };
    // Only unreadable content is kept aside. An empty file counts as an empty library and a
    // foreign tree is taken over, so neither leaves a bad file.
    const Case cases[] = {
        {juce::MemoryBlock ("garbage bytes\x01\x02", 15), true, 0, "garbage"},
        {truncated, true, 0, "truncated"},
        {huge.getMemoryBlock(), true, 0, "2^31 children announced"},
        {gltest::treeBytes (foreign), false, 3, "a tree of another type"},
        {{}, false, 0, "an empty file"},
    };
    for (const auto& c : cases)
    {
        // Without a fresh folder, the bad file of one row would still be there for the next and
        // upset its keptAside check.
        SetUp();
        writeLibraryFile ("Samples", c.bytes);
        // An intact second file shows that damage in Samples does not stop the other trees from
        // loading.
        writeLibraryFile ("Tracks", gltest::treeBytes (itemsTree ("Tracks", 4, 20000)));
        auto library = loadedLibrary();
        EXPECT_EQ (library->tracks.getNumChildren(), 4) << c.name;
        EXPECT_EQ (library->samples.getNumChildren(), c.samples) << c.name;
        EXPECT_EQ (library->samples.getType().toString(), "Samples") << c.name;
        const auto bad = gl::badFileFor (libraryDir.getChildFile ("Samples"), 0);
        EXPECT_EQ (bad.existsAsFile(), c.keptAside) << c.name;
        if (c.keptAside)
        {
            juce::MemoryBlock kept;
            bad.loadFileAsData (kept);
            EXPECT_EQ (kept, c.bytes) << c.name << ": kept byte-equal";
        }
        if (c.samples > 0)
        {
            EXPECT_EQ (library->samples.getProperty ("note").toString(), "kept") << c.name;
        }
        // Tracks holds ids 20000 to 20003, so the counter must have passed them even when Samples
        // gave nothing.
        EXPECT_GE (library->uidCounter, 20004) << c.name;
    }
}

TEST_F (LibraryManagerTest, ASaveOverTheFileSizeLimitKeepsTheOldLibrary)
{
    auto library = loadedLibrary();
    const auto addItems = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            library->samples.appendChild (
                juce::ValueTree ("Sample", {{"path", "/music/item" + juce::String (i) + ".wav"}}), nullptr);
    };
    addItems (3);
    library->save();
    library->waitForWrites();
    juce::MemoryBlock old;
    libraryDir.getChildFile ("Samples").loadFileAsData (old);
    // The first save must fit under the limit used below, otherwise a failure there would say
    // nothing about the added items.
    ASSERT_LT (old.getSize(), 4096u);

    // Each path has at least 16 characters, so 500 of them need at least 8000 bytes and cannot fit
    // into 4096.
    addItems (500);
    // Created after the successful save, so it records only what the failing one reports.
    gltest::MessageRecorder messages;
    {
        // The wait belongs inside this scope: the limit has to hold until the write has been
        // tried, and it must be lifted before the library is destroyed.
        const gltest::ScopedFileSizeLimit limit (4096);
        library->save();
        library->waitForWrites();
    }
    juce::MemoryBlock now;
    libraryDir.getChildFile ("Samples").loadFileAsData (now);
    EXPECT_EQ (now, old);
    EXPECT_TRUE (messages.get().contains ("Could not save Samples")) << messages.get().joinIntoString ("|");
    juce::StringArray names;
    for (const auto& f : libraryDir.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    // The order in which a folder lists its files is not fixed, so the names are sorted before the
    // comparison.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({"Packs", "Presets", "Samples", "Settings", "Tracks"}))
        << "no temporary file stays";
}

TEST_F (LibraryManagerTest, UidsAtTheTopOfTheRangeLoadAndNewItemsAreAdded)
{
    struct Case
    {
        juce::var stored;
        int counter;
        const char* name;
    };
    // Numbers too large for an int are clamped: 1 << 40 is 1099511627776 and becomes 2147483647.
    // Text is no id at all, so the counter stays at its starting value of 10000.
    const Case cases[] = {
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), "the largest int"},
        {(juce::int64)1 << 40, std::numeric_limits<int>::max(), "a wider number"},
        {1.0e20, std::numeric_limits<int>::max(), "a huge double"},
        {"text", 10000, "not a number"},
    };
    for (const auto& c : cases)
    {
        SetUp();
        auto samples = itemsTree ("Samples", 1, 0);
        samples.getChild (0).setProperty ("UID", c.stored, nullptr);
        // The value is stored on the root as well as on the item, the two places where a saved
        // library keeps ids.
        samples.setProperty ("UID", c.stored, nullptr);
        writeLibraryFile ("Samples", gltest::treeBytes (samples));
        auto library = loadedLibrary();
        EXPECT_EQ (library->uidCounter, c.counter) << c.name;
        // Two files are needed: the first may still take the largest int, but no higher one is
        // left for the second.
        for (auto* name : {"one.wav", "two.wav"})
        {
            auto file = wavAt (name, 1.0);
            const auto item = library->addAudio (file, false);
            ASSERT_TRUE (item.isValid()) << c.name;
            // The minimum is 10000 in every row. A counter that wrapped past the largest int would
            // give a negative id and fail here.
            EXPECT_GE ((int)item["UID"], std::min (c.counter, 10000)) << c.name;
        }
        EXPECT_EQ (library->samples.getNumChildren(), 3) << c.name;
    }
}

TEST_F (LibraryManagerTest, LocalPathsKeepTheirOwnFiles)
{
    // Each folder name, read as an address and cleaned, would name another file or none.
    struct Case
    {
        const char* folder;
        const char* decoy; // the file the cleaned path would name, or nullptr
        const char* name;
    };
    const Case cases[] = {
        {"C:", "long.wav", "a drive prefix"},
        {"a\\b", nullptr, "a backslash"},
        {"x%20y", nullptr, "an escaped space"},
        {"take #2", nullptr, "a hash"},
    };
    auto library = loadedLibrary();
    for (const auto& c : cases)
    {
        for (const bool readTags : {false, true})
        {
            // Each mode gets its own folder, so the second pass adds a new path and does not
            // refresh the item of the first.
            const auto root = audioDir().getChildFile (readTags ? "tags" : "plain");
            auto file = root.getChildFile (c.folder).getChildFile ("long.wav");
            ASSERT_TRUE (gltest::writeShortWav (file, 61.0)) << c.name;
            if (c.decoy != nullptr)
            {
                // The decoy lasts 65 s and the real file 61 s, so the length checked below tells
                // which of them was opened.
                ASSERT_TRUE (gltest::writeShortWav (root.getChildFile (c.decoy), 65.0)) << c.name;
            }
            const auto item = library->addAudio (file, readTags);
            ASSERT_TRUE (item.isValid()) << c.name;
            EXPECT_NEAR ((double)item["length"], 61.0, 0.01) << c.name << (readTags ? " with tags" : "");
            EXPECT_EQ (item["source"].toString(), file.getFullPathName()) << c.name;
        }
    }
}

TEST_F (LibraryManagerTest, AFileWhereTheFolderBelongsIsKeptAside)
{
    // The fixture has deleted this folder, and the file that stands in for the library folder
    // needs a parent.
    appDir.createDirectory();
    ASSERT_TRUE (libraryDir.replaceWithText ("not a folder"));
    auto library = loadedLibrary();
    // The obstacle is moved to a bad-file name with its text intact, which frees the path for the
    // real folder.
    EXPECT_EQ (gl::badFileFor (libraryDir, 0).loadFileAsString(), "not a folder");
    EXPECT_TRUE (libraryDir.getChildFile ("Samples").existsAsFile());
}

TEST_F (LibraryManagerTest, QuitWhileLoadingChangesNoFile)
{
    // So many items keep the loader busy, so that the library below is destroyed while it is still
    // at work.
    writeLibraryFile ("Samples", gltest::treeBytes (itemsTree ("Samples", 100000, 10000)));
    writeLibraryFile ("Tracks", gltest::treeBytes (itemsTree ("Tracks", 3, 10000)));
    juce::StringArray before;
    for (auto* name : allFiles)
        before.add (juce::String (libraryDir.getChildFile (name).hashCode64()) + ":" +
                    juce::String (libraryDir.getChildFile (name).getSize()));
    {
        // The message loop does not run in this block, so the loaded trees are never swapped in.
        // Writing at destruction would then replace full files with empty trees.
        LibraryManager library;
        library.scanPaths.add (appDir); // a change that must not reach a file not loaded
    }
    // Covers Samples, Tracks, Presets and Packs; Settings is not compared.
    for (int i = 0; i < 4; ++i)
    {
        const auto f = libraryDir.getChildFile (allFiles[i]);
        EXPECT_EQ (juce::String (f.hashCode64()) + ":" + juce::String (f.getSize()), before[i])
            << allFiles[i];
    }
    EXPECT_EQ (readBack ("Samples").getNumChildren(), 100000);
}

TEST_F (LibraryManagerTest, SaveDuringTheRunReachesTheDisk)
{
    auto library = loadedLibrary();
    auto kick = wavAt ("kick.wav", 1.0);
    library->addAudio (kick, false);
    library->save();
    library->waitForWrites();
    // The library is still alive here, so the file can only come from the save() above and not
    // from shutting down.
    const auto samples = readBack ("Samples");
    ASSERT_EQ (samples.getNumChildren(), 1);
    EXPECT_EQ (samples.getChild (0).getProperty ("path").toString(), kick.getFullPathName());
    EXPECT_EQ ((int)samples.getProperty ("UID"), library->uidCounter);
    EXPECT_EQ (readBack ("Tracks").getNumChildren(), 0) << "an unchanged tree is not rewritten";
}

TEST_F (LibraryManagerTest, EarlyAdditionSurvivesTheHandOverAndEarlySaveWritesNothing)
{
    // Loaded ids are 10000 to 10002 here and 10010 to 10011 in Tracks, so the first free one is
    // 10012.
    writeLibraryFile ("Samples", gltest::treeBytes (itemsTree ("Samples", 3, 10000)));
    writeLibraryFile ("Tracks", gltest::treeBytes (itemsTree ("Tracks", 2, 10010)));
    juce::MemoryBlock tracksBefore;
    libraryDir.getChildFile ("Tracks").loadFileAsData (tracksBefore);

    // Built directly and not through loadedLibrary(), which would run the loop and finish loading
    // before the early calls.
    LibraryManager library;
    auto kick = wavAt ("kick.wav", 1.0);
    library.addAudio (kick, false); // before the message thread swapped anything in
    // In memory there is only the new item so far; writing that out would lose the three samples
    // on disk.
    library.save();
    library.waitForWrites();
    juce::MemoryBlock tracksAfter;
    libraryDir.getChildFile ("Tracks").loadFileAsData (tracksAfter);
    EXPECT_EQ (tracksAfter, tracksBefore);
    EXPECT_EQ (readBack ("Samples").getNumChildren(), 3);

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library.isLoaded(); }));
    // Three loaded samples and the one added early: the hand-over has to merge the two and not
    // replace either.
    ASSERT_EQ (library.samples.getNumChildren(), 4);
    const auto early = library.samples.getChildWithProperty ("path", kick.getFullPathName());
    ASSERT_TRUE (early.isValid());
    EXPECT_GE ((int)early.getProperty ("UID"), 10012) << "a fresh id after the loaded ones of both trees";
}

TEST_F (LibraryManagerTest, AddAudioSortsAndRefusesFiles)
{
    auto library = loadedLibrary();
    auto garbage = audioDir().getChildFile ("bad.wav");
    garbage.replaceWithText ("not audio at all");
    const auto specialFolder = audioDir().getChildFile ("special");
    const auto special = gltest::makeSpecialAudioNames (specialFolder);
    // The table below uses the indices 0 to 2, so a shorter list has to end the test here.
    ASSERT_EQ (special.size(), 3u);
    struct Case
    {
        juce::File file;
        const char* type;
        const char* name;
        const char* message = nullptr;
    };
    // The audio files are written while this table is built. The border between the types lies at
    // 60 s: 59.9 s gives a Sample and exactly 60.0 s a Track.
    const Case cases[] = {
        {special[0], nullptr, "a named pipe", "Not An Audio File: pipe.wav"},
        {special[1], nullptr, "a socket", "Not An Audio File: socket.wav"},
        {special[2], nullptr, "a link to a device", "Not An Audio File: device.wav"},
        {wavAt ("kick_p.wav", 1.0), nullptr, "a store preview is refused"},
        {wavAt ("kick_P.wav", 1.0), "Sample", "upper-case P is added"},
        {wavAt ("long.wav", 59.9), "Sample", "59.9 s"},
        {wavAt ("minute.wav", 60.0), "Track", "60.0 s"},
        {garbage, nullptr, "an unreadable file"},
        {audioDir(), nullptr, "a folder"},
    };
    for (auto c : cases)
    {
        // A new recorder for each row keeps earlier messages out of the comparison.
        gltest::MessageRecorder messages;
        const auto before = library->samples.getNumChildren() + library->tracks.getNumChildren();
        const auto item = library->addAudio (c.file, false);
        const auto after = library->samples.getNumChildren() + library->tracks.getNumChildren();
        // Rows without a message expect none at all, so a preview, an unreadable file and a folder
        // have to be refused silently.
        EXPECT_EQ (messages.get(), c.message != nullptr ? juce::StringArray (c.message) : juce::StringArray())
            << c.name;
        if (c.type == nullptr)
        {
            EXPECT_FALSE (item.isValid()) << c.name;
            EXPECT_EQ (after, before) << c.name;
            continue;
        }
        EXPECT_EQ (item.getType().toString(), c.type) << c.name;
        EXPECT_EQ (after, before + 1) << c.name;
        EXPECT_EQ (item.getProperty ("artist").toString(), "Drums") << c.name;
        EXPECT_EQ (library->getItemWithPath (c.file.getFullPathName()).getType().toString(), c.type)
            << c.name;
    }
    gltest::removeSpecialAudioNames (specialFolder);
}

TEST_F (LibraryManagerTest, ReAddingRefreshesOneItemAndGrownFilesBecomeTracks)
{
    auto library = loadedLibrary();
    auto clip = wavAt ("clip.wav", 50.0);
    const auto first = library->addAudio (clip, false);
    // This is the node inside the library, so the two edits below change the stored item itself.
    auto live = library->samples.getChild (0);
    live.setProperty ("name", "renamed", nullptr);
    live.setProperty ("title", "retitled", nullptr);
    const auto again = library->addAudio (clip, false);
    EXPECT_EQ (library->samples.getNumChildren(), 1);
    EXPECT_EQ (again, live) << "a known file gives the library's node";
    // Adding a known file again gives its item a new, higher id.
    EXPECT_GT ((int)again["UID"], (int)first["UID"]);
    EXPECT_EQ (again["name"].toString(), "renamed") << "set only when missing";
    EXPECT_EQ (again["title"].toString(), "clip") << "set again";
    EXPECT_DOUBLE_EQ ((double)again["length"], 50.0);

    // The same path now holds 70 s, past the 60 s border, so it is added as a Track. Both trees
    // then contain an item with this path.
    wavAt ("clip.wav", 70.0);
    const auto track = library->addAudio (clip, false);
    EXPECT_EQ (track.getType().toString(), "Track");
    EXPECT_EQ (library->samples.getNumChildren(), 1) << "the old sample stays";
    EXPECT_EQ (library->tracks.getNumChildren(), 1);
}

TEST_F (LibraryManagerTest, TagsReplaceTitleArtistAndAlbum)
{
    auto library = loadedLibrary();
    // In the order set below, the keys supply title, artist, album and genre.
    juce::StringPairArray full, titleOnly;
    full.set ("INAM", "Tagged Title");
    full.set ("IART", "Tag Artist");
    full.set ("IPRD", "Tag Album");
    full.set ("GENR", "House");
    titleOnly.set ("INAM", "Only Title");
    struct Case
    {
        juce::StringPairArray tags;
        double seconds;
        bool readTags;
        const char *title, *artist, *album, *genre;
        const char* name;
        bool inRoot = false;
    };
    // A sample with some metadata gets "unknown" for a missing artist or album, while one with no
    // metadata keeps its folder name and an empty album. A track takes title, album and genre from
    // the tags but always keeps its folder as artist. In the root folder there is no folder name,
    // so the artist starts out empty.
    const Case cases[] = {
        {full, 1.0, true, "Tagged Title", "Tag Artist", "Tag Album", "House", "all tags"},
        {titleOnly, 1.0, true, "Only Title", "unknown", "unknown", "", "no artist or album tag"},
        {{}, 1.0, true, "s", "Drums", "", "", "no metadata keeps the folder"},
        {full, 1.0, false, "s", "Drums", "", "", "without tags nothing is replaced"},
        {full, 61.0, true, "Tagged Title", "Drums", "Tag Album", "House",
         "a track keeps its folder as artist"},
        {{}, 1.0, false, "s", "", "", "", "a sample in the root folder", true},
        {{}, 1.0, true, "s", "unknown", "", "", "a sample in the root folder read with tags", true},
        {{}, 61.0, true, "s", "", "", "", "a track in the root folder", true},
    };
    for (const auto& c : cases)
    {
        // The file name is the same in every row, so old files and items have to go first.
        SetUp();
        library = loadedLibrary();
        auto file = wavAt ("s.wav", c.seconds, c.tags);
        if (c.inRoot)
        {
            const auto rootFile = juce::File ("/").getChildFile ("s.wav");
            // The exists() test comes first, so a file that already stands there is never replaced
            // by the move. On failure only this row is skipped.
            if (rootFile.exists() || !file.moveFileTo (rootFile))
            {
                ADD_FAILURE() << c.name << ": cannot place a file in the root folder";
                continue;
            }
            file = rootFile;
        }
        const auto item = library->addAudio (file, c.readTags);
        // This file lies outside the application folder, so the fixture's clean-up would not reach
        // it.
        if (c.inRoot)
            file.deleteFile();
        EXPECT_EQ (item["title"].toString(), c.title) << c.name;
        EXPECT_EQ (item["artist"].toString(), c.artist) << c.name;
        EXPECT_EQ (item["album"].toString(), c.album) << c.name;
        EXPECT_EQ (item["genre"].toString(), c.genre) << c.name;
    }
}

TEST_F (LibraryManagerTest, AnMp3GivesItsId3Tags)
{
    // A half-second 440 Hz tone, mono at 16 kbit/s, encoded once with lame and ID3v2 tags only.
    const auto mp3 = juce::File (GL_LIBRARY_FIXTURES).getChildFile ("tagged_tone.mp3");
    // The folder name is what the untagged row expects as its artist.
    auto file = audioDir().getChildFile ("Drums").getChildFile ("tagged_tone.mp3");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (mp3.copyFileTo (file));
    auto library = loadedLibrary();
    struct Case
    {
        bool readTags;
        const char *title, *artist, *album, *genre;
        const char* name;
    };
    const Case cases[] = {
        {true, "Fixture Title", "Fixture Artist", "Fixture Album", "House", "read with tags"},
        {false, "tagged_tone", "Drums", "", "", "read without tags"},
    };
    for (const auto& c : cases)
    {
        // Without this the second row would refresh the tagged item of the first and not create a
        // new one.
        library->samples.removeAllChildren (nullptr);
        const auto item = library->addAudio (file, c.readTags);
        EXPECT_EQ (item.getType().toString(), "Sample") << c.name;
        EXPECT_EQ (item["title"].toString(), c.title) << c.name;
        EXPECT_EQ (item["artist"].toString(), c.artist) << c.name;
        EXPECT_EQ (item["album"].toString(), c.album) << c.name;
        EXPECT_EQ (item["genre"].toString(), c.genre) << c.name;
    }
}

TEST_F (LibraryManagerTest, LookUpsKeepWalkOrderAndVarEquality)
{
    auto library = loadedLibrary();
    juce::ValueTree preset ("Preset"), sample ("Sample"), track ("Track"), clip ("Sample");
    preset.setProperty ("path", "/same", nullptr);
    sample.setProperty ("path", "/same", nullptr);
    sample.setProperty ("id", "42", nullptr);
    track.setProperty ("id", 42, nullptr);
    clip.setProperty ("audioFile", "/clip", nullptr);
    juce::ValueTree processor ("Delay");
    // The preset sits one level below a processor, so the look-up has to descend past the direct
    // children of each tree.
    processor.appendChild (preset, nullptr);
    library->presets.appendChild (processor, nullptr);
    library->samples.appendChild (sample, nullptr);
    library->samples.appendChild (clip, nullptr);
    library->tracks.appendChild (track, nullptr);

    // The sample has the same path, but Presets comes before Samples in the walk.
    EXPECT_EQ (library->getItemWithPath ("/same"), preset);
    // This item has no "path" at all; its "audioFile" property is matched as well.
    EXPECT_EQ (library->getItemWithPath ("/clip"), clip);
    EXPECT_FALSE (library->getItemWithPath ("/SAME").isValid()) << "texts match case included";
    // The sample stores the text and the track the number. A var compares equal across the two, so
    // the earlier tree wins over the exact type.
    EXPECT_EQ (library->getAudioWith_CM_ID (42), sample) << "\"42\" equals 42, samples first";
    EXPECT_FALSE (library->getAudioWith_CM_ID (7).isValid());
    EXPECT_EQ (library->getNodeWithProp ("id", 42), sample);
}

TEST_F (LibraryManagerTest, APlayersSettingsLandOnTheItemOfItsFile)
{
    auto library = loadedLibrary();
    auto kick = wavAt ("kick.wav", 1.0);
    library->addAudio (kick, false);
    juce::ValueTree node ("samplePlayer",
                          {{"clipTempo", 124.0}, {"playMode", 0}, {"title", "from the player"}});
    // A child is added to show that the copy takes properties and leaves children behind.
    node.appendChild (juce::ValueTree ("cues"), nullptr);

    library->copyPlayerSettings (kick.getFullPathName(), node);
    // An unknown path and an empty one must both do nothing; the count at the end shows that no
    // item was created for them.
    library->copyPlayerSettings ("/nowhere.wav", node);
    library->copyPlayerSettings ({}, node);

    const auto item = library->getItemWithPath (kick.getFullPathName());
    EXPECT_EQ ((double)item["clipTempo"], 124.0);
    EXPECT_EQ ((int)item["playMode"], 0);
    EXPECT_EQ (item["title"].toString(), "from the player");
    EXPECT_EQ (item.getNumChildren(), 0) << "only the node's properties";
    EXPECT_EQ (item["path"].toString(), kick.getFullPathName()) << "the item keeps its own keys";
    EXPECT_EQ (library->samples.getNumChildren(), 1) << "no item for a file outside the library";
}

TEST_F (LibraryManagerTest, PathLookUpsMatchAFullWalkAfterEveryChange)
{
    auto library = loadedLibrary();
    // The reference to compare with: a plain depth-first search that tests a node before its
    // children and returns the first match.
    const auto walk = [&] (const juce::var& value)
    {
        // A std::function is used because the search has to call itself by name.
        std::function<juce::ValueTree (const juce::ValueTree&)> first = [&] (const juce::ValueTree& node)
        {
            // A missing property reads as a void var, so hasProperty() makes sure that nodes
            // without a path never match.
            if (node.getProperty ("path") == value && node.hasProperty ("path"))
                return node;
            for (const auto& child : node)
                if (auto found = first (child); found.isValid())
                    return found;
            return juce::ValueTree();
        };
        return first (library->libraryTree);
    };
    const auto item = [] (const char* type, const juce::var& path)
    {
        juce::ValueTree t (type);
        t.setProperty ("path", path, nullptr);
        return t;
    };
    auto& samples = library->samples;
    auto& tracks = library->tracks;
    struct Step
    {
        std::function<void()> change;
        const char* name;
    };
    // The steps build on each other. After the rename, samples hold /c and /a, and /b is a track.
    // The insert puts a /b in front of that track, the removal gives the match back to the track,
    // and the later Marker takes it once more. The last step does the same to /a with a preset.
    const Step steps[] = {
        {[&] { samples.appendChild (item ("Sample", "/a"), nullptr); }, "append"},
        {[&] { samples.appendChild (item ("Sample", "/a"), nullptr); }, "append a second /a"},
        {[&] { tracks.appendChild (item ("Track", "/b"), nullptr); }, "append a track"},
        {[&] { samples.getChild (0).setProperty ("path", "/c", nullptr); }, "rename the first /a"},
        {[&] { samples.addChild (item ("Sample", "/b"), 0, nullptr); }, "insert at the front"},
        {[&] { samples.removeChild (0, nullptr); }, "remove the front"},
        {[&] { samples.moveChild (0, 1, nullptr); }, "reorder"},
        {[&] { samples.getChild (0).appendChild (item ("Marker", "/b"), nullptr); }, "an item with a child"},
        {[&] { samples.appendChild (item ("Sample", 42), nullptr); }, "a number as path"},
        {[&] { library->presets.appendChild (item ("Preset", "/a"), nullptr); },
         "a preset before the samples"},
    };
    const juce::var probes[] = {"/a", "/b", "/c", "42", 42, "/none"};
    for (const auto& step : steps)
    {
        step.change();
        // Every path is probed after every step, so a change to one item that disturbs the look-up
        // of another is noticed.
        for (const auto& probe : probes)
            EXPECT_EQ (library->getItemWithPath (probe.toString()), walk (probe.toString()))
                << step.name << ": " << probe.toString();
        // Asks with the number itself, as the loop above turns each probe into text.
        EXPECT_EQ (library->getNodeWithProp ("path", 42), walk (42)) << step.name;
    }
}

TEST_F (LibraryManagerTest, EverySaveWritesTheWholeTreeAfterAnyChange)
{
    // The tree starts with five items from disk, so changes to loaded items are covered as well as
    // changes to new ones.
    writeLibraryFile ("Samples", gltest::treeBytes (itemsTree ("Samples", 5, 10000)));
    auto library = loadedLibrary();
    auto& samples = library->samples;
    struct Step
    {
        std::function<void()> change;
        const char* name;
    };
    // Order counts here: the grandchild step changes the Marker that the step before it has added.
    // The number of items goes from 5 to 6, 5, 6 and at the end back to 5.
    const Step steps[] = {
        {[&] { samples.appendChild (juce::ValueTree ("Sample"), nullptr); }, "append"},
        {[&] { samples.getChild (2).setProperty ("title", "new", nullptr); }, "a property of an item"},
        {[&] { samples.removeChild (0, nullptr); }, "remove the front"},
        {[&] { samples.addChild (juce::ValueTree ("Sample"), 1, nullptr); }, "insert inside"},
        {[&] { samples.moveChild (0, 3, nullptr); }, "reorder"},
        {[&] { samples.getChild (1).appendChild (juce::ValueTree ("Marker"), nullptr); },
         "a child of an item"},
        {[&] { samples.getChild (1).getChild (0).setProperty ("at", 3, nullptr); },
         "a grandchild's property"},
        {[&] { samples.setProperty ("note", "x", nullptr); }, "a property of the tree"},
        {[&] { samples.removeChild (samples.getNumChildren() - 1, nullptr); }, "remove the last"},
    };
    for (const auto& step : steps)
    {
        step.change();
        library->save();
        library->waitForWrites();
        juce::MemoryBlock written;
        libraryDir.getChildFile ("Samples").loadFileAsData (written);
        // The file has to match a full serialisation of the tree byte for byte, whichever part of
        // it the step has changed.
        EXPECT_EQ (written, gltest::treeBytes (samples)) << step.name;
    }
}

TEST_F (LibraryManagerTest, ChangesGiveOneCoalescedMessage)
{
    // The counter is declared before the library, so it outlives the library it listens to.
    struct Counter : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } counter;
    auto library = loadedLibrary();
    // Lets messages left over from loading go out before the listener is attached, since they
    // would be counted too.
    gltest::runMessageLoop (20);
    library->addChangeListener (&counter);
    auto kick = wavAt ("kick.wav", 1.0);
    library->addAudio (kick, true);
    library->presets.appendChild (juce::ValueTree ("Delay"), nullptr);
    // Both changes are made before the loop runs again, so their pending notifications collapse
    // into the single call expected below.
    gltest::runMessageLoop (50);
    EXPECT_EQ (counter.calls, 1);
    library->removeChangeListener (&counter);
}
