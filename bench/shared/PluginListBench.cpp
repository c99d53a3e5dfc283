// Reading a large "plugins.xml": the text parsed by the XML reader and the known-plug-in list
// rebuilt from it in one pass, against the same list built by adding one entry at a time
// (a search of the whole list per entry, as the list was read before); and the list written
// back as text, as a start does next.
#include "globals/XmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <map>

namespace
{
/** The text of a plug-in list of count VST3 entries as the list writes it (about 330 bytes
    an entry), with one blacklisted file in every hundred. */
juce::String pluginListText (int count)
{
    juce::XmlElement root ("KNOWNPLUGINS");
    for (int i = 0; i < count; ++i)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = "Plugin " + juce::String (i);
        d.pluginFormatName = "VST3";
        d.category = "Fx|Delay";
        d.manufacturerName = "Maker " + juce::String (i % 97);
        d.version = "1.2." + juce::String (i % 10);
        d.fileOrIdentifier =
            "/usr/lib/vst3/Maker " + juce::String (i % 97) + "/Plugin " + juce::String (i) + ".vst3";
        d.uniqueId = d.deprecatedUid = (int)(0x12340000u + (juce::uint32)i);
        d.numInputChannels = d.numOutputChannels = 2;
        root.addChildElement (d.createXml().release());
        if (i % 100 == 0)
            root.createNewChildElement ("BLACKLISTED")->setAttribute ("id", d.fileOrIdentifier + ".old");
    }
    return root.toString();
}

const juce::String& listText (int count)
{
    static std::map<int, juce::String> texts;
    auto& text = texts[count];
    if (text.isEmpty())
        text = pluginListText (count);
    return text;
}

void BM_ReadListOnePass (benchmark::State& state)
{
    const auto& text = listText ((int)state.range (0));
    for (auto _ : state)
    {
        auto read = gl::XmlReader::parse (text, gl::XmlReader::listOrState);
        juce::KnownPluginList list;
        list.recreateFromXml (*read.element);
        benchmark::DoNotOptimize (list.getNumTypes());
    }
    state.counters["MB"] = (double)text.getNumBytesAsUTF8() / 1.0e6;
}

void BM_ReadListEntryByEntry (benchmark::State& state)
{
    const auto& text = listText ((int)state.range (0));
    for (auto _ : state)
    {
        auto read = gl::XmlReader::parse (text, gl::XmlReader::listOrState);
        juce::KnownPluginList list;
        for (auto* e : read.element->getChildIterator())
        {
            juce::PluginDescription d;
            if (e->hasTagName ("BLACKLISTED"))
                list.addToBlacklist (e->getStringAttribute ("id"));
            else if (d.loadFromXml (*e))
                list.addType (d);
        }
        benchmark::DoNotOptimize (list.getNumTypes());
    }
    state.counters["MB"] = (double)text.getNumBytesAsUTF8() / 1.0e6;
}
/** What follows reading at a start: the list written back as text. */
void BM_WriteList (benchmark::State& state)
{
    const auto read = gl::XmlReader::parse (listText ((int)state.range (0)), gl::XmlReader::listOrState);
    juce::KnownPluginList list;
    list.recreateFromXml (*read.element);
    for (auto _ : state)
        benchmark::DoNotOptimize (list.createXml()->toString().length());
}
} // namespace

BENCHMARK (BM_WriteList)->Arg (30000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadListOnePass)->Arg (1000)->Arg (8000)->Arg (30000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadListEntryByEntry)->Arg (1000)->Arg (8000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadListEntryByEntry)->Arg (30000)->Iterations (1)->Unit (benchmark::kMillisecond);
