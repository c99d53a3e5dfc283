#include "online/JsonToJuceReader.h"

#include "globals/NumberText.h"

#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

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

/** Parses JSON text straight into a tree, with the shape ReadObject gives a parsed value: the
    same acceptance, value types and texts as juce::JSON::parse for every text that parser
    reads soundly. Where that parser reads past the text or overflows (a '-' not followed by a
    digit, an integer beyond 64 bits) this one refuses the '-' and reads the integer as a
    double. Nesting is bounded by the caller's check before parsing. */
class TreeParser
{
public:
    explicit TreeParser (const char* text) : position (text) {}

    /** The top level: white space only is success with nothing converted; an object or array
        fills tree; anything else fails. Text after the top-level value is ignored. */
    bool parseDocument (juce::ValueTree& tree)
    {
        skipWhitespace();
        if (*position == '{')
        {
            ++position;
            return parseObject (tree);
        }
        if (*position == '[')
        {
            ++position;
            return parseArray (tree);
        }
        return *position == 0;
    }

private:
    // One member of the object being read: a plain value, or a child tree for an object or
    // array member.
    struct Member
    {
        juce::Identifier name;
        juce::var value;
        juce::ValueTree child;
    };

    enum class Kind
    {
        plain,
        object,
        array,
        failed
    };

    static bool isSpace (char c) noexcept { return c == ' ' || (c <= 13 && c >= 9); }

    void skipWhitespace() noexcept
    {
        while (isSpace (*position))
            ++position;
    }

    bool match (const char* word) noexcept
    {
        for (; *word != 0; ++word, ++position)
            if (*position != *word)
                return false;
        return true;
    }

    // Reads one value after its first character has been looked at (not consumed). Objects and
    // arrays are read into child (made with childType); other values into plain.
    Kind parseValue (juce::var& plain, juce::ValueTree& child, const juce::Identifier& childType)
    {
        skipWhitespace();
        const char c = *position++;
        switch (c)
        {
        case '{':
            child = juce::ValueTree (childType);
            return parseObject (child) ? Kind::object : Kind::failed;
        case '[':
            child = juce::ValueTree (childType);
            return parseArray (child) ? Kind::array : Kind::failed;
        case '"':
        case '\'':
        {
            juce::String text;
            if (!parseString (c, text))
                return Kind::failed;
            plain = std::move (text);
            return Kind::plain;
        }
        case '-':
            skipWhitespace();
            return parseNumber (true, plain) ? Kind::plain : Kind::failed;
        case 't':
            plain = true;
            return match ("rue") ? Kind::plain : Kind::failed;
        case 'f':
            plain = false;
            return match ("alse") ? Kind::plain : Kind::failed;
        case 'n':
            plain = juce::var();
            return match ("ull") ? Kind::plain : Kind::failed;
        default:
            if (c >= '0' && c <= '9')
            {
                --position;
                return parseNumber (false, plain) ? Kind::plain : Kind::failed;
            }
            return Kind::failed;
        }
    }

    // Digits, as an int when the value fits 31 bits and a 64-bit int otherwise; a fraction or
    // exponent, or more digits than 64 bits hold, make it a double read from the first digit.
    bool parseNumber (bool negative, juce::var& result)
    {
        const char* const start = position;
        if (*position < '0' || *position > '9')
            return false;

        juce::int64 value = 0;
        bool overflow = false;
        for (;; ++position)
        {
            const char c = *position;
            if (c >= '0' && c <= '9')
            {
                const int digit = c - '0';
                if (value > (std::numeric_limits<juce::int64>::max() - digit) / 10)
                    overflow = true;
                else
                    value = value * 10 + digit;
                continue;
            }
            if (c == 'e' || c == 'E' || c == '.')
                overflow = true;
            else if (!(isSpace (c) || c == ',' || c == '}' || c == ']' || c == 0 || isWideSpace()))
                return false;
            break;
        }

        if (overflow)
        {
            double d = 0.0;
            const char* end = nullptr;
            if (gl::readExtremeNumber (start, d, end))
                position = end;
            else
            {
                juce::CharPointer_UTF8 text (start);
                d = juce::CharacterFunctions::readDoubleValue (text);
                position = text.getAddress();
            }
            result = negative ? -d : d;
            return true;
        }

        const auto corrected = negative ? -value : value;
        result = (value >> 31) != 0 ? juce::var (corrected) : juce::var ((int)corrected);
        return true;
    }

    // True when the character at position (not ASCII) counts as white space after a number.
    bool isWideSpace() const noexcept
    {
        if ((unsigned char)*position < 0x80)
            return false;
        return juce::CharacterFunctions::isWhitespace (juce::CharPointer_UTF8 (position).operator*());
    }

    // A string after its opening quote, up to the matching quote. Text without escapes or
    // non-ASCII bytes is copied as it is; other text is decoded and encoded again character by
    // character. An escaped or decoded character 0 fails, as does the end of the text.
    bool parseString (char quote, juce::String& result)
    {
        const char* const start = position;
        for (;; ++position)
        {
            const char c = *position;
            if (c == quote)
            {
                result = juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (position));
                ++position;
                return true;
            }
            if (c == 0)
                return false;
            if (c == '\\' || (unsigned char)c >= 0x80)
                break;
        }

        scratch.reset();
        scratch.write (start, (size_t)(position - start));
        juce::CharPointer_UTF8 text (position);
        for (;;)
        {
            if (*text.getAddress() == 0)
                return false;
            auto c = text.getAndAdvance();
            if (c == (juce::juce_wchar)quote)
                break;
            if (c == '\\')
            {
                if (*text.getAddress() == 0)
                    return false;
                c = text.getAndAdvance();
                switch (c)
                {
                case 'a':
                    c = '\a';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'u':
                {
                    c = 0;
                    for (int i = 0; i < 4; ++i)
                    {
                        const int digitValue = juce::CharacterFunctions::getHexDigitValue (*text);
                        if (digitValue < 0)
                            return false;
                        ++text;
                        c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar)digitValue);
                    }
                    break;
                }
                default:
                    break;
                }
            }
            if (c == 0)
                return false;
            scratch.appendUTF8Char (c);
        }
        position = text.getAddress();
        result = scratch.toUTF8();
        return true;
    }

    // A member name: the pooled identifier, looked up once per distinct spelling.
    bool parseName (juce::Identifier& name)
    {
        const char* const start = position;
        const char* end = start;
        while (*end != '"' && *end != 0 && *end != '\\' && (unsigned char)*end < 0x80)
            ++end;

        if (*end == '"')
        {
            const std::string_view spelling (start, (size_t)(end - start));
            if (auto found = names.find (spelling); found != names.end())
            {
                name = found->second;
                position = end + 1;
                return !spelling.empty();
            }
        }

        juce::String text;
        if (!parseString ('"', text) || text.isEmpty())
            return false;
        name = juce::Identifier (text);
        if (*end == '"')
            names.emplace (std::string_view (start, (size_t)(end - start)), name);
        return true;
    }

    // An object after its '{': members are gathered (a repeated name replaces the earlier
    // value in its place), then converted into tree from the last to the first.
    bool parseObject (juce::ValueTree& tree)
    {
        const size_t first = members.size();
        bool ok = false;
        for (;;)
        {
            skipWhitespace();
            const char c = *position++;
            if (c == '}')
            {
                ok = true;
                break;
            }
            if (c != '"')
                break;

            juce::Identifier name;
            if (!parseName (name))
                break;
            skipWhitespace();
            if (*position++ != ':')
                break;

            Member member{name, {}, {}};
            const Kind kind = parseValue (member.value, member.child, name);
            if (kind == Kind::failed)
                break;

            size_t slot = first;
            while (slot < members.size() && members[slot].name != name)
                ++slot;
            if (slot < members.size())
                members[slot] = std::move (member);
            else
                members.push_back (std::move (member));

            skipWhitespace();
            if (*position == ',')
            {
                ++position;
                continue;
            }
            if (*position == '}')
            {
                ++position;
                ok = true;
            }
            break;
        }

        if (ok)
            for (size_t i = members.size(); i-- > first;)
            {
                auto& m = members[i];
                if (m.child.isValid())
                    tree.appendChild (m.child, nullptr);
                else
                    tree.setProperty (m.name, std::move (m.value), nullptr);
            }
        members.resize (first);
        return ok;
    }

    // An array after its '[': items in order, objects and arrays as children, other values as
    // text properties named by their index.
    bool parseArray (juce::ValueTree& tree)
    {
        for (int index = 0;; ++index)
        {
            skipWhitespace();
            if (*position == ']')
            {
                ++position;
                return true;
            }
            if (*position == 0)
                return false;

            juce::var plain;
            juce::ValueTree child;
            const Kind kind = parseValue (plain, child, (*position == '[') ? arrayType : objectType);
            if (kind == Kind::failed)
                return false;
            if (kind == Kind::plain)
                tree.setProperty (indexName (index), plain.toString(), nullptr);
            else
                tree.appendChild (child, nullptr);

            skipWhitespace();
            if (*position == ',')
            {
                ++position;
                continue;
            }
            if (*position == ']')
            {
                ++position;
                return true;
            }
            return false;
        }
    }

    const char* position;
    std::vector<Member> members;
    std::unordered_map<std::string_view, juce::Identifier> names;
    juce::MemoryOutputStream scratch;
};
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

    // Converted into a detached tree first, so that a refused text leaves the caller's tree as
    // it was.
    juce::ValueTree converted (tree.getType());
    TreeParser parser (text.toRawUTF8());
    if (!parser.parseDocument (converted))
        return false;

    for (int i = 0; i < converted.getNumProperties(); ++i)
    {
        const auto name = converted.getPropertyName (i);
        tree.setProperty (name, converted[name], nullptr);
    }
    juce::Array<juce::ValueTree> children;
    children.ensureStorageAllocated (converted.getNumChildren());
    for (const auto& child : converted)
        children.add (child);
    converted.removeAllChildren (nullptr);
    for (auto& child : children)
        tree.appendChild (child, nullptr);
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
