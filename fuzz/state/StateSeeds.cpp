// Writes the seed corpus of the state fuzzer into the folder given: preset files, state
// blocks and effects chains as the program writes them.
#include "effects/GainProcessor.h"
#include "effects_host/EffectHost.h"

// Exits with 2 and writes nothing unless exactly one argument, the target folder, is given.
int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the working directory; an absolute path is used as
    // it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    GainProcessor gain;
    gain.getMidiParam (GainProcessor::gainIndex)->setPlainValue (-6.0f);
    juce::MemoryBlock state;
    gain.getStateInformation (state);
    folder.getChildFile ("gain.state").replaceWithData (state.getData(), state.getSize());

    juce::XmlElement preset (gain.getPlugID());
    preset.setAttribute ("name", "Quieter");
    preset.setAttribute ("product_name", gain.getName());
    preset.setAttribute ("product_version", "7.28");
    // Group size 0 writes the hexadecimal digits without spaces between the bytes. The block is
    // the one already saved in gain.state, so the preset carries the same state one layer deeper,
    // behind the hexadecimal decoding.
    preset.setAttribute ("state", juce::String::toHexString (state.getData(), (int)state.getSize(), 0));
    folder.getChildFile ("gain.fx").replaceWithText (preset.toString());

    juce::PluginDescription gainType;
    gainType.name = gainType.descriptiveName = gainType.fileOrIdentifier = "Gain";
    gainType.pluginFormatName = "custom";
    gainType.category = "Native";
    gainType.uniqueId = 40;
    EffectsHost chain;
    for (int i = 0; i < 2; ++i)
        if (auto slot = chain.addSlot())
            slot->loadPlugin (gainType, false);
    juce::ValueTree scene ("scene");
    chain.saveEffectsChain (scene);
    if (auto xml = scene.createXml())
    {
        folder.getChildFile ("chain.xml").replaceWithText (xml->toString());
        juce::MemoryBlock block;
        // The same scene is stored twice: as plain text for the text reader and in JUCE's binary
        // wrapping for the state-block reader.
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        folder.getChildFile ("chain.state").replaceWithData (block.getData(), block.getSize());
    }

    // Packs several XML constructs into one small document: attribute a decodes to "<" and a line
    // feed, followed by a CDATA section, bare text, a comment and an empty element.
    folder.getChildFile ("cdata.xml").replaceWithText ("<r a=\"&lt;&#10;\"><![CDATA[x]]>t<!-- c --><c/></r>");
    return 0;
}
