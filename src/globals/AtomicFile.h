#pragma once

#include <juce_core/juce_core.h>

namespace gl
{
/** Writes data to a hidden temporary file beside target (folder scans skip hidden files),
    checking every write, syncing it to disk and checking its size, and only then moves it into
    place, so target holds either its old bytes or all of the new ones. Creates the parent
    folder. False when target is a folder or anything failed: target is then unchanged, the
    temporary file removed, and a failed save is told through the user-message hook. Any
    thread but the audio thread. */
bool writeAtomically (const juce::File& target, const juce::MemoryBlock& data);
/** The same for text: UTF-8, with each line feed not after a carriage return written as CR LF. */
bool writeAtomically (const juce::File& target, const juce::String& text);
} // namespace gl
