#include "online/JsonToJuceReader.h"

#include "globals/NumberText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <cstddef>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
/** The property names of array items, "0" up to the largest array allowed. They are made when
    first needed, up to the next power of ten, and kept. juce::StringPool keeps its strings in
    one sorted array, so a new name moves every name sorted after it: a batch is made in sorted
    order (each name goes in after those made before it), once the pool has dropped the names
    nothing holds. */
class IndexNames
{
public:
    const juce::Identifier& operator[] (int i)
    {
        if (i >= made.load (std::memory_order_acquire))
            makeUpTo (i);
        return names[(size_t)i];
    }

private:
    void makeUpTo (int i)
    {
        const std::scoped_lock sl (lock);
        const int first = made.load();
        if (i < first)
            return;
        int last = 1000;
        while (last <= i)
            last *= 10;
        last = juce::jmin (JsonToJuceReader::maxMembers, last);
        juce::StringPool::getGlobalPool().garbageCollect();
        std::vector<juce::String> texts;
        texts.reserve ((size_t)(last - first));
        for (int k = first; k < last; ++k)
            texts.push_back (juce::String (k));
        std::vector<size_t> order (texts.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort (order.begin(), order.end(),
                   [&] (size_t a, size_t b) { return texts[a].compare (texts[b]) < 0; });
        for (auto k : order)
            names[(size_t)first + k] = juce::Identifier (texts[k]);
        made.store (last, std::memory_order_release);
    }

    std::unique_ptr<juce::Identifier[]> names =
        std::make_unique<juce::Identifier[]> (JsonToJuceReader::maxMembers);
    std::atomic<int> made{0};
    std::mutex lock;
};

const juce::Identifier& indexName (int i)
{
    static IndexNames names;
    return names[i];
}

/** Texts at least this long have their member names made ahead (TreeParser::poolNamesAhead). */
constexpr int namesAheadLength = 32 * 1024;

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

    /** The top level: white space only is success with nothing converted (tree stays
        invalid); an object or array becomes a tree of the given type; anything else fails. Text
        after the top-level value is ignored. */
    bool parseDocument (const juce::Identifier& type, juce::ValueTree& tree)
    {
        skipWhitespace();
        if (*position == '{')
        {
            ++position;
            return parseObject (type, tree);
        }
        if (*position == '[')
        {
            ++position;
            return parseArray (type, tree);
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

    struct Property
    {
        juce::Identifier name;
        juce::var value;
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
            return parseObject (childType, child) ? Kind::object : Kind::failed;
        case '[':
            return parseArray (childType, child) ? Kind::array : Kind::failed;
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

public:
    /** Makes the identifiers of the plain (ASCII, unescaped) member names of the whole text
        ahead, in sorted order. juce::StringPool keeps its strings in a sorted array, so names
        made in the order they are met would each move the names sorted after them; made in
        sorted order, each goes in after those made before it. Worth it for long texts only. */
    void poolNamesAhead()
    {
        std::vector<std::string_view> spellings;
        const char* p = position;
        for (; *p != 0; ++p)
        {
            if (*p != '"' && *p != '\'')
                continue;
            const char quote = *p;
            const char* const start = ++p;
            bool plain = true;
            for (; *p != quote && *p != 0; ++p)
            {
                if (*p == '\\' && p[1] != 0)
                {
                    plain = false;
                    ++p;
                }
                else if ((unsigned char)*p >= 0x80)
                {
                    plain = false;
                }
            }
            if (*p == 0)
                break;
            const char* after = p + 1;
            while (isSpace (*after))
                ++after;
            if (plain && quote == '"' && *after == ':' && p > start)
                spellings.emplace_back (start, (size_t)(p - start));
        }

        std::sort (spellings.begin(), spellings.end());
        spellings.erase (std::unique (spellings.begin(), spellings.end()), spellings.end());
        if (spellings.size() >= manyNames)
            juce::StringPool::getGlobalPool().garbageCollect();
        names.reserve (spellings.size());
        for (const auto& spelling : spellings)
            names.emplace (spelling, juce::Identifier (juce::String (
                                         juce::CharPointer_UTF8 (spelling.data()),
                                         juce::CharPointer_UTF8 (spelling.data() + spelling.size()))));
    }

private:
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
    // value in its place), then the tree is made with them from the last to the first.
    bool parseObject (const juce::Identifier& type, juce::ValueTree& tree)
    {
        const size_t first = members.size();
        // Where each name of this object sits in members; kept once the object is large.
        std::unordered_map<const void*, size_t> slots;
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

            const size_t count = members.size() - first;
            size_t slot = members.size();
            const void* key = name.getCharPointer().getAddress();
            if (count <= linearSearchLimit)
            {
                for (size_t k = first; k < members.size(); ++k)
                    if (members[k].name == name)
                        slot = k;
            }
            else
            {
                if (slots.empty())
                    for (size_t k = first; k < members.size(); ++k)
                        slots.emplace (members[k].name.getCharPointer().getAddress(), k);
                if (auto found = slots.find (key); found != slots.end())
                    slot = found->second;
            }

            if (slot < members.size())
                members[slot] = std::move (member);
            else if (count >= (size_t)JsonToJuceReader::maxMembers)
                break;
            else
            {
                if (!slots.empty())
                    slots.emplace (key, members.size());
                members.push_back (std::move (member));
            }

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
        {
            const size_t firstProperty = properties.size();
            for (size_t i = members.size(); i-- > first;)
                if (!members[i].child.isValid())
                    properties.push_back ({members[i].name, std::move (members[i].value)});
            tree = treeWithProperties (type, firstProperty);
            for (size_t i = members.size(); i-- > first;)
                if (members[i].child.isValid())
                    tree.appendChild (members[i].child, nullptr);
        }
        members.resize (first);
        return ok;
    }

    // An array after its '[': items in order, objects and arrays as children, other values as
    // text properties named by their index.
    bool parseArray (const juce::Identifier& type, juce::ValueTree& tree)
    {
        const size_t firstProperty = properties.size();
        const size_t firstChild = children.size();
        const auto finish = [&] (bool ok)
        {
            if (ok)
            {
                tree = treeWithProperties (type, firstProperty);
                for (size_t i = firstChild; i < children.size(); ++i)
                    tree.appendChild (children[i], nullptr);
            }
            properties.resize (firstProperty);
            children.resize (firstChild);
            return ok;
        };

        for (int index = 0;; ++index)
        {
            skipWhitespace();
            if (*position == ']')
            {
                ++position;
                return finish (true);
            }
            if (*position == 0 || index >= JsonToJuceReader::maxMembers)
                return finish (false);

            juce::var plain;
            juce::ValueTree child;
            const Kind kind = parseValue (plain, child, (*position == '[') ? arrayType : objectType);
            if (kind == Kind::failed)
                return finish (false);
            if (kind == Kind::plain)
                properties.push_back ({indexName (index), plain.toString()});
            else
                children.push_back (std::move (child));

            skipWhitespace();
            if (*position == ',')
            {
                ++position;
                continue;
            }
            if (*position == ']')
            {
                ++position;
                return finish (true);
            }
            return finish (false);
        }
    }

    // A new tree of the given type holding properties[first...] in order (their names are
    // distinct), which are then dropped from the list.
    juce::ValueTree treeWithProperties (const juce::Identifier& type, size_t first)
    {
        const size_t count = properties.size() - first;
        juce::ValueTree tree;
        if (count >= bulkPropertyCount)
            tree = placeholderTree (type, count);
        if (!fillInPlace (tree, first))
        {
            tree = juce::ValueTree (type);
            for (size_t i = first; i < properties.size(); ++i)
                tree.setProperty (properties[i].name, std::move (properties[i].value), nullptr);
        }
        properties.resize (first);
        return tree;
    }

    // ValueTree adds a property only after looking for its name among those it holds, so n
    // properties set one by one cost n * n / 2 comparisons. A tree with n placeholder
    // properties is read from XML instead (linear: the XML reader appends attributes without a
    // search), and then filled in place (fillInPlace). Types that are not plain XML names go
    // the slow way. Invalid when the text cannot be made.
    static juce::ValueTree placeholderTree (const juce::Identifier& type, size_t count)
    {
        const auto typeName = type.toString();
        if (!isPlainXmlName (typeName))
            return {};
        juce::MemoryOutputStream xml;
        xml.preallocate (count * 6 + 64);
        xml << "<" << typeName;
        // One name for all: neither the XML reader nor the tree looks for repeated attributes.
        for (size_t i = 0; i < count; ++i)
            xml << " " << placeholderName().toString() << "=\"\"";
        xml << "/>";
        const auto element = juce::XmlDocument::parse (xml.toString());
        if (element == nullptr)
            return {};
        auto tree = juce::ValueTree::fromXml (*element);
        if (tree.getType() != type || tree.getNumProperties() != (int)count)
            return {};
        return tree;
    }

    // Writes properties[first...] over the placeholders of tree. A tree keeps its properties
    // in one juce::NamedValueSet, a juce::Array of NamedValueSet::NamedValue, so the first
    // property's value leads to all of them. False (nothing written) when tree is invalid or
    // does not hold exactly the placeholders.
    bool fillInPlace (juce::ValueTree& tree, size_t first)
    {
        using NamedValue = juce::NamedValueSet::NamedValue;
        const size_t count = properties.size() - first;
        if (!tree.isValid() || count == 0 || tree.getNumProperties() != (int)count)
            return false;

        const auto* firstValue = tree.getPropertyPointer (placeholderName());
        if (firstValue == nullptr || tree.getPropertyName (0) != placeholderName() ||
            tree.getPropertyName ((int)count - 1) != placeholderName())
            return false;
        auto* slots = reinterpret_cast<NamedValue*> (
            const_cast<char*> (reinterpret_cast<const char*> (firstValue) - offsetof (NamedValue, value)));

        for (size_t i = 0; i < count; ++i)
        {
            slots[i].name = properties[first + i].name;
            slots[i].value = std::move (properties[first + i].value);
        }
        jassert (tree.getPropertyName ((int)count - 1) == slots[count - 1].name);
        return true;
    }

    static const juce::Identifier& placeholderName()
    {
        static const juce::Identifier name ("_");
        return name;
    }

    // An ASCII XML name: a letter, '_' or ':' and then letters, digits and "_:.-".
    static bool isPlainXmlName (const juce::String& name)
    {
        const auto* p = name.toRawUTF8();
        const auto isStart = [] (char c)
        { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; };
        if (!isStart (*p))
            return false;
        for (++p; *p != 0; ++p)
            if (!(isStart (*p) || (*p >= '0' && *p <= '9') || *p == '.' || *p == '-'))
                return false;
        return true;
    }

    // Texts with this many distinct member names let the string pool drop unheld names first.
    static constexpr size_t manyNames = 4096;
    // Objects up to this many members look for a repeated name by a scan.
    static constexpr size_t linearSearchLimit = 16;
    // Trees with at least this many properties are made through placeholderTree.
    static constexpr size_t bulkPropertyCount = 64;

    const char* position;
    std::vector<Member> members;
    // The properties and array children of the trees being read, innermost last.
    std::vector<Property> properties;
    std::vector<juce::ValueTree> children;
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

    // Read into a tree of its own first, so that a refused text leaves the caller's tree as it
    // was.
    juce::ValueTree converted;
    {
        TreeParser parser (text.toRawUTF8());
        if (text.length() >= namesAheadLength)
            parser.poolNamesAhead();
        if (!parser.parseDocument (tree.getType(), converted))
            return false;
    }
    if (!converted.isValid())
        return true;

    // An empty tree that nothing else shares (no parent, no other handle) is replaced by the
    // converted one: nobody can tell the difference, and its properties need no copying.
    destination = juce::ValueTree();
    const bool alone = tree.getReferenceCount() == 1 && !tree.getParent().isValid();
    if (alone && tree.getNumProperties() == 0 && tree.getNumChildren() == 0)
    {
        tree = converted;
        destination = tree;
        return true;
    }
    destination = tree;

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
