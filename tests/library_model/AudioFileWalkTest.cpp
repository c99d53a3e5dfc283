/*
 * Checks the wildcard list made from JUCE's registered audio formats, and a walk that finds
 * matching files below several folders. The caller drives the walk by calling next() until it
 * returns false, and may ask for the estimated progress in between. The test files are written
 * below appDir.
 */
#include "globals/globals.h"
#include "library_model/AudioFileWalk.h"

#include <gtest/gtest.h>

TEST (AudioFileWalkTest, WildcardsListEachFormatExtensionOnce)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::StringArray patterns;
    patterns.addTokens (gl::library::audioWildcards (formats), ";", {});
    for (auto* expected : {"*.wav", "*.aiff", "*.flac", "*.mp3"})
        EXPECT_TRUE (patterns.contains (expected)) << expected;
    // The argument true ignores case, so "*.WAV" beside "*.wav" would count as a repeat and shrink
    // the copy.
    auto unique = patterns;
    unique.removeDuplicates (true);
    EXPECT_EQ (unique.size(), patterns.size());
}

TEST (AudioFileWalkTest, OverlappingFoldersAreWalkedOnceWithRisingProgress)
{
    const auto root = appDir.getChildFile ("walk");
    // Files left by an earlier run would otherwise appear in the walk without being expected.
    root.deleteRecursively();
    juce::StringArray expected;
    for (auto* name : {"a.wav", "x/b.wav", "x/y/c.wav", "x/y/z/d.wav", "x/skip.txt"})
    {
        const auto file = root.getChildFile (name);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("-"));
        if (juce::String (name).endsWith (".wav"))
            expected.add (file.getFullPathName());
    }
    // The inner folder listed first and the outer one after it: the inner files come once.
    gl::library::AudioFileWalk walk ({root.getChildFile ("x/y").getFullPathName(), root.getFullPathName(),
                                      root.getChildFile ("none").getFullPathName()},
                                     "*.wav");
    juce::StringArray walked;
    double last = 0.0;
    juce::File file;
    while (walk.next (file))
    {
        walked.add (file.getFullPathName());
        EXPECT_GE (walk.getEstimatedProgress(), last) << file.getFullPathName();
        last = walk.getEstimatedProgress();
    }
    // The folder "none" does not exist, and it must not keep the progress from reaching 1.
    EXPECT_DOUBLE_EQ (walk.getEstimatedProgress(), 1.0);
    // Sorting both lists leaves the order of the walk open, while a file visited twice still makes
    // them differ.
    walked.sort (false);
    expected.sort (false);
    EXPECT_EQ (walked, expected);
}
