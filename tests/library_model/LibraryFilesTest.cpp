/*
 * Checks the settings tree that stores the library's scan folders, and the reading of those
 * folders from it. makeSettingsTree puts one pathType entry per folder below PathList, and
 * readScanPaths turns such entries into a search path, leaving out those it cannot use. The first
 * test creates real folders in the temporary directory, because only existing ones are kept.
 */
#include "library_model/LibraryFiles.h"
#include "library_model/LibraryTestFiles.h"

#include <gtest/gtest.h>

TEST (LibraryFilesTest, ScanPathsKeepExistingFoldersOnceIgnoringCase)
{
    const auto root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gl-scanpaths");
    root.deleteRecursively();
    const auto music = root.getChildFile ("Music");
    // Where the file system ignores case this is the same folder as music, and elsewhere it is a
    // second one. The expected result is the first spelling in both situations.
    const auto lowerMusic = root.getChildFile ("music");
    const auto other = root.getChildFile ("Other");
    music.createDirectory();
    lowerMusic.createDirectory();
    other.createDirectory();
    const auto gone = root.getChildFile ("Gone");

    struct Case
    {
        juce::StringArray paths;
        juce::StringArray expected;
        const char* name;
    };
    const Case cases[] = {
        {{music.getFullPathName(), lowerMusic.getFullPathName()},
         {music.getFullPathName()},
         "case variants give one entry"},
        {{gone.getFullPathName()}, {}, "a deleted folder gives none"},
        {{""}, {}, "an empty path gives none"},
        {{"relative/path"}, {}, "a relative path gives none"},
        {{other.getFullPathName(), music.getFullPathName()},
         {other.getFullPathName(), music.getFullPathName()},
         "order is kept"},
    };
    for (const auto& c : cases)
    {
        auto settings = gl::library::makeSettingsTree ({});
        // A ValueTree refers to shared data, so entries appended to pathList also appear in
        // settings. Adding them by hand lets empty and relative paths reach readScanPaths as they
        // are.
        auto pathList = settings.getChildWithName ("PathList");
        for (const auto& p : c.paths)
        {
            juce::ValueTree entry ("pathType");
            entry.setProperty ("path", p, nullptr);
            pathList.appendChild (entry, nullptr);
        }
        const auto read = gl::library::readScanPaths (settings);
        juce::StringArray got;
        for (int i = 0; i < read.getNumPaths(); ++i)
            got.add (read[i].getFullPathName());
        EXPECT_EQ (got, c.expected) << c.name;
    }
    root.deleteRecursively();
}

TEST (LibraryFilesTest, SettingsTreeHoldsLibraryThenPathList)
{
    juce::FileSearchPath paths;
    // The folder need not exist, because writing the tree keeps the path as given and only reading
    // filters it.
    paths.add (juce::File ("/a/b"));
    const auto settings = gl::library::makeSettingsTree (paths);
    ASSERT_EQ (settings.getNumChildren(), 2);
    EXPECT_EQ (settings.getChild (0).getType().toString(), "Library");
    EXPECT_EQ (settings.getChild (1).getType().toString(), "PathList");
    EXPECT_EQ (settings.getChild (1).getChild (0).getProperty ("path").toString(), "/a/b");
    EXPECT_EQ (settings.getChild (1).getChild (0).getType().toString(), "pathType");
}
