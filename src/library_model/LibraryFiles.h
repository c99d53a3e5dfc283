#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "globals/BinaryTreeReader.h"

namespace gl::library
{
/** The library files, in the order the reader loads them. */
inline constexpr const char* libraryFileNames[] = {"Samples", "Tracks", "Presets", "Packs"};
inline constexpr int numLibraryFiles = 4;
/** The scan-folder settings file of the library folder. */
inline constexpr const char* settingsFileName = "Settings";
/** The first "UID" of a run's items. */
inline constexpr int firstUid = 10000;

/** A stored "UID" as an int: a wider or fractional number is clamped into int's range, and a
    value that is not a number gives 0. Any thread. */
int uidValue (const juce::var& value);

/** The "UID" that follows largest, which stays largest at the top of int's range. Any thread. */
int uidAfter (int largest);

/** What the library accepts of one library file: large libraries, bounded nesting. */
BinaryTreeLimits libraryFileLimits();

/** The outcome of reading one library file's bytes. */
struct LibraryFileContent
{
    /** The tree read; invalid for a fresh start or a refused file. */
    juce::ValueTree tree;
    /** Why the bytes were refused; empty for a tree or for a fresh start (no bytes). */
    juce::String error;
    /** The largest "UID" of the tree's direct children (0 without any). */
    int largestUid = 0;
};

/** Parses the bytes of a library file: no bytes are a fresh start, anything else must be
    one whole tree within libraryFileLimits. Any thread. */
LibraryFileContent parseLibraryFile (const void* data, size_t size);

/** The "settings" tree holding scan folders: "Library" and a "PathList" with one "pathType"
    child (its "path") per folder. Any thread. */
juce::ValueTree makeSettingsTree (const juce::FileSearchPath& scanPaths);
/** The folders of a settings tree's "PathList" that exist, in order, without entries whose
    full path equals an earlier one ignoring case. Any thread. */
juce::FileSearchPath readScanPaths (const juce::ValueTree& settings);

/** The tree's binary stream (juce::ValueTree::writeToStream). Any thread. */
juce::MemoryBlock serialise (const juce::ValueTree& tree);
} // namespace gl::library
