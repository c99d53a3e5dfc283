#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "globals/AtomicFile.h"
#include "library_model/LibraryTrees.h"

#include <functional>

/** File rules and the process-wide preset registry shared by every processor.

    Names that reach the disk come from web answers, downloads and the user, so each one is
    made a legal file name and every path is checked to lie inside its processor's preset
    folder before anything is written or deleted.
*/
namespace gl::presets
{
/** The ".fx" format's own version. */
inline constexpr const char* productVersion = "7.28";
inline constexpr const char* presetExtension = ".fx";

/** A preset file: its name ends in presetExtension and is not hidden (a save in progress
    writes a hidden temporary file of the same extension beside its target). */
inline bool isPresetFile (const juce::File& file)
{
    const auto name = file.getFileName();
    return name.endsWithIgnoreCase (presetExtension) && !name.startsWithChar ('.');
}

/** name as one legal file or folder name (no separators, wildcards, "." or ".." parts);
    empty when nothing legal is left. Any thread. */
juce::String legalName (const juce::String& name);

/** True when file lies strictly below folder (after ".." parts are resolved). Any thread. */
bool isInside (const juce::File& folder, const juce::File& file);

using gl::writeAtomically;

/** The per-processor preset and pack trees, keyed by processor name, shared by every
    processor of that name. Message thread. */
class PresetRegistry
{
public:
    static PresetRegistry& get();

    /** The "presets" tree of processorName (a child of the "Presets" root, created when
        missing). */
    juce::ValueTree getPresetsTree (const juce::String& processorName);
    /** The pack tree of processorName (a child of the "Packs" root, created and appended
        when missing). */
    juce::ValueTree getPacksTree (const juce::String& processorName);

    /** Replaces the contents of a processor's trees by freshly scanned ones, so that every
        holder of the shared trees sees them. */
    void adopt (const juce::String& processorName, const juce::ValueTree& presets,
                const juce::ValueTree& packs);

    /** The library's "Presets" and "Packs" roots (the same tree objects). */
    juce::ValueTree& presetsRoot = gl::library::presetsRoot();
    juce::ValueTree& packsRoot = gl::library::packsRoot();

private:
    static juce::ValueTree childFor (juce::ValueTree root, const juce::String& processorName);
};

/** Reads the ".fx" files below folder into a "presets" tree (one "Preset" per file with
    "name", "id", "preset_name", "path" and "pack") and a "packs" tree (one child per pack
    folder with "name" and "presets"). Stops early when shouldStop returns true. Any thread. */
void scanPresetFolder (const juce::File& folder, juce::ValueTree& presets, juce::ValueTree& packs,
                       const std::function<bool()>& shouldStop = {});

/** The root of a ".fx" file as a tree, or an invalid tree when the file cannot be parsed,
    has no attributes or does not convert; why is then set when given. Any thread. */
juce::ValueTree readPresetFile (const juce::File& file, juce::String* why = nullptr);
} // namespace gl::presets
