#include "online/JsonToJuceReader.h"

#include <array>

namespace
{
const juce::Identifier& indexName (int i)
{
    static const auto names = []
    {
        std::array<juce::Identifier, 256> n;
        for (size_t k = 0; k < n.size(); ++k)
            n[k] = juce::Identifier (juce::String ((int)k));
        return n;
    }();
    thread_local juce::Identifier spare;
    if (i < (int)names.size())
        return names[(size_t)i];
    spare = juce::Identifier (juce::String (i));
    return spare;
}

const juce::Identifier objectType ("object");
const juce::Identifier arrayType ("array");
} // namespace

JsonToJuceReader::JsonToJuceReader() : juce::Thread ("json reader thread") {}

JsonToJuceReader::~JsonToJuceReader() = default;

bool JsonToJuceReader::isNestingWithin (const juce::String& text, int limit)
{
    int depth = 0;
    juce::juce_wchar quote = 0;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p[1] == 0)
                    break;
                ++p;
            }
            else if (c == (char)quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > limit)
                return false;
        }
        else if (c == '}' || c == ']')
        {
            --depth;
        }
    }
    return true;
}

bool JsonToJuceReader::ReadJsonSynchronous (juce::String text, juce::ValueTree& tree)
{
    destination = tree;
    parsedValue = juce::var();

    if (!isNestingWithin (text, maxNesting))
        return false;

    if (juce::JSON::parse (text, parsedValue).failed())
    {
        parsedValue = juce::var();
        return false;
    }

    ReadObject (parsedValue, tree, 0);
    return true;
}

void JsonToJuceReader::ReadObject (juce::var value, juce::ValueTree& tree, juce::uint16 depth)
{
    if (auto* object = value.getDynamicObject())
    {
        const auto& members = object->getProperties();
        if (members.isEmpty())
            return;

        ++depth;
        for (int i = members.size(); --i >= 0;)
        {
            const auto name = members.getName (i);
            const auto& member = *members.getVarPointerAt (i);

            if (member.isArray())
            {
                juce::ValueTree child (name);
                tree.appendChild (child, nullptr);
                ReadArray (member, child, depth);
            }
            else if (member.isObject())
            {
                juce::ValueTree child (name);
                tree.appendChild (child, nullptr);
                ReadObject (member, child, depth);
            }
            else
            {
                tree.setProperty (name, member, nullptr);
            }
        }
    }
    else if (value.isArray())
    {
        ReadArray (value, tree, depth);
    }
}

void JsonToJuceReader::ReadArray (juce::var value, juce::ValueTree& tree, juce::uint16 depth)
{
    auto* items = value.getArray();
    if (items == nullptr || items->isEmpty())
        return;

    const auto itemDepth = (juce::uint16) (depth + 1);
    for (int i = 0; i < items->size(); ++i)
    {
        const auto& item = items->getReference (i);
        if (item.isArray())
        {
            juce::ValueTree child (arrayType);
            tree.appendChild (child, nullptr);
            ReadArray (item, child, itemDepth);
        }
        else if (item.isObject())
        {
            juce::ValueTree child (objectType);
            tree.appendChild (child, nullptr);
            ReadObject (item, child, itemDepth);
        }
        else
        {
            tree.setProperty (indexName (i), item.toString(), nullptr);
        }
    }
}

void JsonToJuceReader::run()
{
    if (lock != nullptr)
    {
        const juce::ScopedLock sl (*lock);
        ReadObject (parsedValue, destination, 0);
        return;
    }
    ReadObject (parsedValue, destination, 0);
}
