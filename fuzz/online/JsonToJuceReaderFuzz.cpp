// Feeds arbitrary answer bodies through the same text conversion and tree building as the
// web client.
#include "online/JsonToJuceReader.h"
#include "online/WebRequest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = gl::online::textFromBytes (data, size);

    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    const bool ok = reader.ReadJsonSynchronous (text, tree);

    if (!ok && (tree.getNumChildren() != 0 || tree.getNumProperties() != 0))
        std::abort(); // a refused text must leave the tree untouched
    if (tree.getType() != juce::Identifier ("response"))
        std::abort();

    if (ok)
    {
        // Converting again adds every child once more.
        const int children = tree.getNumChildren();
        JsonToJuceReader again;
        if (!again.ReadJsonSynchronous (text, tree) || tree.getNumChildren() != 2 * children)
            std::abort();
    }
    return 0;
}
