#pragma once

#include <juce_core/juce_core.h>

namespace gl
{
/** How many refused copies of one file are kept: "<name>.bad" (the newest), then
    "<name>.1.bad" up to "<name>.3.bad". */
inline constexpr int keptBadFiles = 4;

/** Moves a file that could not be read aside as "<name>.bad", after moving the earlier ones
    one number up (the oldest beyond keptBadFiles is deleted), and tells the user through the
    user-message hook what was done: renamed, or left in place when it could not be moved.
    A folder is never moved; the message says so. Nothing happens to a missing file.
    Returns the ".bad" file, or juce::File() when nothing was moved. Any thread but the
    audio thread. */
juce::File keepBadFile (const juce::File& file, const juce::String& why);

/** The name of the refused copy number n of file (0 is the newest, "<name>.bad"). */
juce::File badFileFor (const juce::File& file, int n);
} // namespace gl
