/*
 * Checks which plug-in copies the updater removes from a user's library folder, and that merely
 * constructing an updater changes no files and starts no thread. The removal tests build small
 * trees in a scratch folder, pass the application file and the two library folders in explicitly,
 * and compare what is left, so real plug-in folders are not involved. The construction test uses
 * the platform's own folders and compares the application folder before and after.
 */
#include "globals/globals.h"
#include "online/AutoUpdater.h"

#include <gtest/gtest.h>

namespace
{
/** Every file and folder below root, as relative paths, sorted. */
juce::StringArray listing (const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
        names.add (f.getRelativePathFrom (root));
    // Case-sensitive sorting puts `.VST` before `.vst3`, the order in which the expected lists are
    // written.
    names.sort (false);
    return names;
}

void makeFile (const juce::File& f)
{
    // Writing the file needs its folder to exist, so missing parents are created first.
    f.getParentDirectory().createDirectory();
    f.replaceWithText ("x");
}

/** An empty scratch folder below the test process's own application folder. */
juce::File scratchFolder()
{
    const auto root = appDir.getChildFile ("updaterTree");
    root.deleteRecursively();
    root.createDirectory();
    return root;
}
} // namespace

TEST (AutoUpdaterTest, DuplicateCopiesGoOnlyForABundleBelowTheCommonFolder)
{
    const auto root = scratchFolder();
    // Common and user folders are separate trees, so a bundle in one can have its duplicate in the
    // other.
    const auto common = root.getChildFile ("Library");
    const auto user = root.getChildFile ("Users/u/Library");
    const auto plugIns = user.getChildFile ("Audio/Plug-Ins");

    struct Case
    {
        juce::File applicationFile;
        juce::StringArray expectedLeft;
        const char* name;
    };
    const juce::StringArray all{"Audio",
                                "Audio/Plug-Ins",
                                "Audio/Plug-Ins/Components",
                                "Audio/Plug-Ins/Components/BW Gramo Lux.component",
                                "Audio/Plug-Ins/Components/BW Gramo Lux.component/Contents",
                                "Audio/Plug-Ins/Components/BW Gramo Lux.component/Contents/Info.plist",
                                "Audio/Plug-Ins/Components/Other.component",
                                "Audio/Plug-Ins/VST",
                                "Audio/Plug-Ins/VST/BW Gramo Lux.VST",
                                "Audio/Plug-Ins/VST/BW Gramo Lux.VST/Contents",
                                "Audio/Plug-Ins/VST/BW Gramo Lux.VST/Contents/Info.plist",
                                "Audio/Plug-Ins/VST/BW Gramo Lux.vst3",
                                "Audio/Plug-Ins/VST/Other.VST"};
    // The `.VST` and `.component` bundles go with their contents, 6 of the 13 entries. The `.vst3`
    // file and the differently named plug-ins stay.
    const juce::StringArray withoutCopies{"Audio",
                                          "Audio/Plug-Ins",
                                          "Audio/Plug-Ins/Components",
                                          "Audio/Plug-Ins/Components/Other.component",
                                          "Audio/Plug-Ins/VST",
                                          "Audio/Plug-Ins/VST/BW Gramo Lux.vst3",
                                          "Audio/Plug-Ins/VST/Other.VST"};
    // Only the second row lies strictly below the common folder. The common folder itself does not
    // count as below, and an empty file disables the removal.
    const Case cases[] = {
        {root.getChildFile ("Applications/BW Gramo Lux.app"), all, "application outside the common folder"},
        {common.getChildFile ("Audio/Plug-Ins/VST/BW Gramo Lux.vst"), withoutCopies,
         "bundle in the common VST folder"},
        {common, all, "the common folder itself"},
        {juce::File(), all, "no application file"},
    };
    for (const auto& c : cases)
    {
        // Each row starts from a full tree, since the second one deletes part of it.
        user.deleteRecursively();
        for (auto* path : {"VST/BW Gramo Lux.VST/Contents/Info.plist",
                           "Components/BW Gramo Lux.component/Contents/Info.plist", "VST/BW Gramo Lux.vst3",
                           "VST/Other.VST", "Components/Other.component"})
            makeFile (plugIns.getChildFile (path));

        AutoUpdater::removeDuplicateCopies ({c.applicationFile, common, user});
        EXPECT_EQ (listing (user), c.expectedLeft) << c.name;
    }
}

TEST (AutoUpdaterTest, LinkedCopyIsRemovedWithoutTouchingItsTarget)
{
    const auto root = scratchFolder();
    const auto outside = root.getChildFile ("outside/keep.txt");
    makeFile (outside);
    const auto user = root.getChildFile ("user");
    const auto link = user.getChildFile ("Audio/Plug-Ins/VST/X.VST");
    link.getParentDirectory().createDirectory();
    // Called on the target, with the link's location as the argument. The link points to a folder,
    // so a recursive delete that followed it would destroy `keep.txt`.
    ASSERT_TRUE (outside.getParentDirectory().createSymbolicLink (link, true));

    // The application file is never created, so the decision rests on its path alone.
    AutoUpdater::removeDuplicateCopies (
        {root.getChildFile ("common/X.vst"), root.getChildFile ("common"), user});

    // Asks about the link itself; an existence check could follow it and report on the target
    // instead.
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_TRUE (outside.existsAsFile());
}

TEST (AutoUpdaterTest, ARealConstructionDeletesNothingAndNeverStartsItsThread)
{
#if !JUCE_MAC
    // An empty application file is the case from the table above in which nothing is removed.
    EXPECT_EQ (AutoUpdater::platformFolders().applicationFile, juce::File())
        << "this platform supplies no folders";
#endif
    // A file laid out like a user's plug-in copy, which would vanish if construction cleaned up
    // below the application folder.
    makeFile (appDir.getChildFile ("Audio/Plug-Ins/VST/BW Gramo Lux.VST/x"));
    const auto before = listing (appDir);
    {
        // The inner scope ends before the second listing, so destruction is covered as well.
        AutoUpdater updater;
        EXPECT_EQ (updater.getThreadName(), juce::String ("AutoUpdater Thread"));
        EXPECT_FALSE (updater.isThreadRunning());
        EXPECT_FALSE (updater.downloader.isThreadRunning());
    }
    EXPECT_EQ (listing (appDir), before);
}
