// Feeds arbitrary bytes through the readers of processor state and ".fx" text: the XML
// reader, the state block, the hexadecimal "state", the processor's state and scene
// restoring and the effects chain tree.
#include "effects/GainProcessor.h"
#include "effects_host/EffectHost.h"
#include "globals/HexText.h"
#include "globals/XmlReader.h"

#include <cstdint>
#include <cstdlib>

namespace
{
struct Targets
{
    juce::ScopedJuceInitialiser_GUI juce;
    GainProcessor gain;
    EffectsHost chain;
};

Targets& targets()
{
    static auto* t = new Targets(); // lives for the whole run
    return *t;
}

void restore (const juce::XmlElement& xml)
{
    auto& t = targets();
    const auto tree = juce::ValueTree::fromXml (xml);
    if (!tree.isValid())
        return;
    for (int i = 0; i < t.gain.getNumParams(); ++i)
        t.gain.getMidiParam (i)->loadScene (tree);
    t.gain.loadScene (tree);
    t.chain.loadEffectsChain (tree);
    t.gain.LoadXml (const_cast<juce::XmlElement*> (&xml));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    targets();

    // Host and effect-slot state.
    if (auto block = gl::XmlReader::parseStateBlock (data, size))
        restore (*block.element);

    // ".fx" text: the root's attributes, then the state it carries.
    auto fx = gl::XmlReader::parse (data, size, gl::XmlReader::listOrState);
    if (!fx)
    {
        if (fx.error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    juce::MemoryBlock state;
    if (gl::decodeHex (fx.element->getStringAttribute ("state"), state) && state.getSize() > 0)
        if (auto inner = gl::XmlReader::parseStateBlock (state.getData(), state.getSize()))
            restore (*inner.element);
    restore (*fx.element);
    return 0;
}
