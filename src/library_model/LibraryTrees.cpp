/*
 * Each function builds its root tree on the first call and returns that same object afterwards.
 */
#include "library_model/LibraryTrees.h"

namespace gl::library
{
juce::ValueTree& presetsRoot()
{
    static juce::ValueTree root{"Presets"};
    return root;
}

juce::ValueTree& packsRoot()
{
    static juce::ValueTree root{"Packs"};
    return root;
}
} // namespace gl::library
