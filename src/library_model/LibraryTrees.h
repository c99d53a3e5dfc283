#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace gl::library
{
/** The process-wide "Presets" root: one child per processor, typed with its name. The preset
    registry fills it and the library stores it as its "Presets" child, so both hold the same
    tree object. Message thread. */
juce::ValueTree& presetsRoot();
/** The process-wide "Packs" root, shared the same way. Message thread. */
juce::ValueTree& packsRoot();
} // namespace gl::library
