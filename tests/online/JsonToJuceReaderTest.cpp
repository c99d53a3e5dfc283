/*
 * Checks how JsonToJuceReader turns JSON text into a juce::ValueTree by flattening the tree to one
 * line and comparing strings. Object members come out in reverse order, scalars as typed
 * properties and objects or arrays as children named after the member. Array items keep their
 * order, scalars as text properties named by index and the others as children called "object" or
 * "array". Where JUCE's parser can handle a text, the expected tree can be computed from its
 * result through ReadObject; other tests write the shape out. Limits on depth and size are tested
 * on both sides.
 */
#include "online/JsonToJuceReader.h"

#include <gtest/gtest.h>

namespace
{
// The tag is needed because toString hides the type: the integer 1, the boolean true and the text
// "1" all print as "1". Values of other kinds, such as arrays, give "?".
juce::String typeTag (const juce::var& v)
{
    if (v.isVoid())
        return "v";
    if (v.isBool())
        return "b";
    if (v.isInt())
        return "i";
    if (v.isInt64())
        return "l";
    if (v.isDouble())
        return "d";
    if (v.isString())
        return "s";
    return "?";
}

/** type{name=value:tag,...}[child,...], properties and children in tree order. */
juce::String describe (const juce::ValueTree& t)
{
    juce::StringArray props, children;
    for (int i = 0; i < t.getNumProperties(); ++i)
    {
        const auto name = t.getPropertyName (i);
        props.add (name.toString() + "=" + t[name].toString() + ":" + typeTag (t[name]));
    }
    for (const auto& c : t)
        children.add (describe (c));
    return t.getType().toString() + "{" + props.joinIntoString (",") + "}[" + children.joinIntoString (",") +
           "]";
}

// The number of levels is the nesting depth: nested (2, "[", "]") gives "[[]]".
juce::String nested (int levels, const char* open, const char* close)
{
    return juce::String::repeatedString (open, levels) + juce::String::repeatedString (close, levels);
}
} // namespace

TEST (JsonToJuceReader, ConvertsToTheFixedShape)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* shape;
    };
    // Empty or blank text counts as success and adds nothing, while a lone string is refused
    // although it is valid JSON. The index of an array item counts every item, so in [{"a": 1}, 7]
    // the 7 becomes property "1", although it is the only property. Reversal concerns members
    // only: "clips" comes before "pagination", but its items stay in the order 5, 6.
    const Case cases[] = {
        {"", true, "response{}[]"},
        {"   \n\t", true, "response{}[]"},
        {"abc", false, "response{}[]"},
        {"{\"a\": }", false, "response{}[]"},
        {"{\"a\": 1, \"b\": 2}", true, "response{b=2:i,a=1:i}[]"},
        {"{\"a\": {}, \"b\": []}", true, "response{}[b{}[],a{}[]]"},
        {"{}", true, "response{}[]"},
        {"[]", true, "response{}[]"},
        {"[1, \"x\", true, null]", true, "response{0=1:s,1=x:s,2=1:s,3=:s}[]"},
        {"[[1, 2]]", true, "response{}[array{0=1:s,1=2:s}[]]"},
        {"[{\"a\": 1}, 7]", true, "response{1=7:s}[object{a=1:i}[]]"},
        {"[1.5, -2]", true, "response{0=1.5:s,1=-2:s}[]"},
        {"{\"n\": 5000000000}", true, "response{n=5000000000:l}[]"},
        {"{\"x\": null, \"d\": 1.5, \"t\": true, \"s\": \"hi\"}", true,
         "response{s=hi:s,t=1:b,d=1.5:d,x=:v}[]"},
        {"{\"pagination\": {\"page\": 1, \"pages\": 3}, \"clips\": [{\"id\": 5}, {\"id\": 6}], \"ok\": true}",
         true,
         "response{ok=1:b}[clips{}[object{id=5:i}[],object{id=6:i}[]],pagination{pages=3:i,page=1:i}[]]"},
        {"[{\"product\": \"Gramo Lux\", \"version\": 7.3}]", true,
         "response{}[object{version=7.3:d,product=Gramo Lux:s}[]]"},
        {"{\"s\": \"[[[[{{{{\"}", true, "response{s=[[[[{{{{:s}[]"},
        {"\"just a string\"", false, "response{}[]"},
    };

    for (const auto& c : cases)
    {
        // A fresh tree for each row, because the reader adds to what a tree already holds.
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_EQ (reader.ReadJsonSynchronous (juce::String::fromUTF8 (c.text), tree), c.ok) << c.text;
        EXPECT_EQ (describe (tree), juce::String (c.shape)) << c.text;
    }
}

TEST (JsonToJuceReader, RefusesNestingDeeperThan64BeforeParsing)
{
    struct Case
    {
        juce::String text;
        bool ok;
        const char* name;
    };
    // Both kinds of bracket are tested at 64 and 65 levels. The text with 100000 levels would need
    // very deep recursion if it were parsed before being refused. Brackets inside strings do not
    // count, whether in double or single quotes, and the last row adds an escaped quote that must
    // not end its string.
    const Case cases[] = {
        {nested (64, "[", "]"), true, "64 arrays"},
        {nested (65, "[", "]"), false, "65 arrays"},
        {juce::String::repeatedString ("{\"a\":", 64) + "1" + juce::String::repeatedString ("}", 64), true,
         "64 objects"},
        {juce::String::repeatedString ("{\"a\":", 65) + "1" + juce::String::repeatedString ("}", 65), false,
         "65 objects"},
        {nested (100000, "[", "]"), false, "100000 arrays"},
        {"[\"" + juce::String::repeatedString ("[", 200) + "\"]", true, "brackets inside a string"},
        {"['" + juce::String::repeatedString ("{", 200) + "\\'']", true,
         "brackets inside a quoted string with escape"},
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("response");
        // Makes the tree non-empty, so that clearing or replacing it on refusal would show.
        tree.setProperty ("kept", 1, nullptr);
        JsonToJuceReader reader;
        EXPECT_EQ (reader.ReadJsonSynchronous (c.text, tree), c.ok) << c.name;
        if (!c.ok)
        {
            EXPECT_EQ (describe (tree), "response{kept=1:i}[]")
                << c.name << ": a refused text leaves the tree as it was";
        }
    }
}

TEST (JsonToJuceReader, AddsToWhatTheTreeHolds)
{
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    const juce::String text ("{\"a\": 1, \"list\": [{\"x\": 1}]}");
    ASSERT_TRUE (reader.ReadJsonSynchronous (text, tree));
    // Reading the same text again overwrites the property "a" but appends a second "list" child;
    // children of the same name are not merged.
    ASSERT_TRUE (reader.ReadJsonSynchronous (text, tree));
    EXPECT_EQ (describe (tree), "response{a=1:i}[list{}[object{x=1:i}[]],list{}[object{x=1:i}[]]]");
}

TEST (JsonToJuceReader, FillsTheCallersTreeObject)
{
    juce::ValueTree tree ("response");
    // Copying a ValueTree shares the underlying node. The alias sees "k" only if the reader fills
    // that node instead of assigning a new tree to its argument.
    auto alias = tree;
    JsonToJuceReader reader;
    ASSERT_TRUE (reader.ReadJsonSynchronous ("{\"k\": \"v\"}", tree));
    EXPECT_EQ (alias["k"].toString(), "v");
}

// The reader parses the text itself; for every text JUCE's parser reads soundly the tree equals
// that parser's value converted by ReadObject.
TEST (JsonToJuceReader, GivesTheTreeOfJucesParseConverted)
{
    // Accepted and refused texts are mixed and not marked, since JUCE's parser decides at run
    // time. They cover repeated names whose value changes between scalar and object, integers
    // around the 32-bit limits, escapes, single quotes, stray commas and text that ends too early.
    const char* const texts[] = {
        "{\"a\": 1, \"a\": {\"x\": 2}, \"b\": [3, {\"c\": []}], \"a\": \"again\"}",
        "{\"a\": {}, \"a\": 5}",
        "[1, 2.5, -3, 1e3, -0.5E-2, 2147483647, 2147483648, -2147483648, 9223372036854775807]",
        "{\"big\": -9223372036854775807, \"small\": - 4, \"f\": 0.1}",
        "{ \"s\" : \"tab\\t quote\\\" slash\\/ back\\\\ u\\u00e9\\u4e2d x\\q\" , }",
        "['single \"quoted\"', \"caf\xc3\xa9 \xe4\xb8\xad\", true, false, null,]",
        "{\"caf\xc3\xa9\": 1, \"esc\\u0041ped\": 2, \"\\n\": 3}",
        "{\"nested\": [[[]], [{}], {\"deep\": [1, [2, [3]]]}]}",
        "{\"a\": 1} trailing text is ignored",
        "[1 , 2\n,\t3\r]",
        "{\"a\": tru}",
        "{\"a\": 1,, \"b\": 2}",
        "{'a': 1}",
        "{\"\": 1}",
        "[1 2]",
        "{\"a\" 1}",
        "{\"a\": \"unterminated}",
        "[\"bad escape \\u12g4\"]",
        "[\"nul \\u0000 inside\"]",
        "[12abc]",
        "[1.5.5]",
        "[",
        "{\"a\":",
    };

    for (const auto* text : texts)
    {
        // Some texts hold UTF-8 bytes beyond ASCII, which have to be decoded explicitly.
        const auto source = juce::String::fromUTF8 (text);
        juce::var parsed;
        const bool juceOk = juce::JSON::parse (source, parsed).wasOk();
        juce::ValueTree expected ("response");
        JsonToJuceReader converter;
        // For a refused text the expected tree stays empty, so the comparison below also requires
        // that the reader wrote nothing before it failed.
        if (juceOk)
            converter.ReadObject (parsed, expected, 0);

        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_EQ (reader.ReadJsonSynchronous (source, tree), juceOk) << text;
        EXPECT_EQ (describe (tree), describe (expected)) << text;
    }
}

// Integers beyond 64 bits become doubles read from their digits, exponents beyond 9 digits give
// infinity or 0, and a '-' without a digit is refused: JUCE's parser overflows on the first two
// and reads past the text on the last.
TEST (JsonToJuceReader, ReadsNumbersJucesParserCannot)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* shape;
    };
    // The shapes are written out because JUCE's parser cannot supply them. The first number is
    // 2^63, one more than the largest 64-bit integer, so it becomes a double. Zero with a huge
    // exponent stays 0.0, a negative number that vanishes keeps its sign as -0.0, and leading
    // zeros in an exponent do not count towards its size, so the row with many zeros still means
    // 1e-5.
    const Case cases[] = {
        {"{\"n\": 9223372036854775808}", true, "response{n=9.223372036854776e18:d}[]"},
        {"{\"n\": -123456789012345678901234567890}", true, "response{n=-1.234567890123457e29:d}[]"},
        {"[99999999999999999999]", true, "response{0=1.0e20:s}[]"},
        {"{\"n\": 12345678901234567890.5}", true, "response{n=1.234567890123457e19:d}[]"},
        {"{\"n\": 1.5e99999999999}", true, "response{n=inf:d}[]"},
        {"{\"n\": -2e-99999999999, \"z\": 0.0e+99999999999}", true, "response{z=0.0:d,n=-0.0:d}[]"},
        {"[1e-00000000000000000005]", true, "response{0=1.0e-5:s}[]"},
        {"[-]", false, "response{}[]"},
        {"[-x]", false, "response{}[]"},
        {"[-", false, "response{}[]"},
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_EQ (reader.ReadJsonSynchronous (c.text, tree), c.ok) << c.text;
        EXPECT_EQ (describe (tree), juce::String (c.shape)) << c.text;
    }
}

// Objects and arrays large enough to be made in bulk give the trees of the small ones: member
// order reversed, repeated names in their first place with the last value, types kept, index
// properties as text, children in order; in a tree of any type, at the top or nested.
TEST (JsonToJuceReader, LargeObjectsAndArraysGiveTheSameTrees)
{
    // Writes members whose names partly repeat: every third index is halved, so 3 gives the name 1
    // already used by index 1, and 9 gives the 4 used by index 4. With prefix "k", "k1" is first a
    // text, then true and finally null, and null must win in the place of the first.
    const auto members = [] (int count, const juce::String& prefix)
    {
        juce::StringArray m;
        for (int i = 0; i < count; ++i)
        {
            const auto name = "\"" + prefix + juce::String (i % 3 == 0 ? i / 2 : i) + "\": ";
            switch (i % 6)
            {
            case 0:
                m.add (name + juce::String (i));
                break;
            case 1:
                m.add (name + "\"text " + juce::String (i) + "\"");
                break;
            case 2:
                // This is 2^32 + 17, which would shrink to 17 if it were cut to 32 bits.
                m.add (name + "4294967313");
                break;
            case 3:
                // One step writes the same name twice in a row, the closest repetition possible.
                m.add (name + "true, " + name + "null");
                break;
            case 4:
                m.add (name + "{\"x\": " + juce::String (i) + "}");
                break;
            default:
                m.add (name + "[1, \"two\", {\"three\": 3}, [4]]");
                break;
            }
        }
        return m.joinIntoString (", ");
    };
    // Cycles through an object, a number, a text and a boolean, so children and index properties
    // alternate within one large array.
    const auto items = [] (int count)
    {
        juce::StringArray m;
        for (int i = 0; i < count; ++i)
            m.add (i % 4 == 0   ? "{\"n\": " + juce::String (i) + "}"
                   : i % 4 == 1 ? "2.5"
                   : i % 4 == 2 ? "\"s\""
                                : "false");
        return m.joinIntoString (", ");
    };
    // Besides plain names there are names with spaces and one that starts with a digit. The fourth
    // text puts large containers inside others, and the last repeats "page" first as an array and
    // then as an object.
    const juce::String texts[] = {
        "{" + members (300, "k") + "}",
        "{" + members (300, "key with space ") + "}",
        "[" + items (300) + "]",
        "{\"rows\": [{" + members (100, "a") + "}, [" + items (200) + "]], \"9 lives\": {" +
            members (90, "b") + "}}",
        "{\"page\": [" + items (70) + "], \"page\": {" + members (70, "c") + "}}",
    };

    for (const auto& text : texts)
        for (const auto* type : {"response", "not an xml name"})
        {
            juce::var parsed;
            // Stops the test if JUCE refuses the text, because the expected tree would then have
            // no basis.
            ASSERT_TRUE (juce::JSON::parse (text, parsed).wasOk()) << text.substring (0, 60);
            juce::ValueTree expected (type);
            JsonToJuceReader converter;
            converter.ReadObject (parsed, expected, 0);

            juce::ValueTree tree (type);
            JsonToJuceReader reader;
            EXPECT_TRUE (reader.ReadJsonSynchronous (text, tree)) << text.substring (0, 60);
            EXPECT_EQ (describe (tree), describe (expected)) << text.substring (0, 60);
        }
}

TEST (JsonToJuceReader, RefusesMoreThanOneHundredThousandMembersOrItems)
{
    // The wrapper is an opening text or empty, and the matching bracket is added at the end:
    // object (2, "[") gives [{"m0": 0, "m1": 1}]. All names differ, so the number of members
    // equals the number of properties.
    const auto object = [] (int count, const char* wrapper)
    {
        juce::MemoryOutputStream out;
        out << wrapper << "{";
        for (int i = 0; i < count; ++i)
            out << (i > 0 ? ", \"m" : "\"m") << i << "\": " << i;
        out << "}" << (*wrapper != 0 ? "]" : "");
        return out.toString();
    };
    // Works like object, but here the wrapper opens an object: array (3, "{\"a\": ") gives {"a":
    // [0, 1, 2]}.
    const auto array = [] (int count, const char* wrapper)
    {
        juce::MemoryOutputStream out;
        out << wrapper << "[";
        for (int i = 0; i < count; ++i)
            out << (i > 0 ? ", " : "") << i;
        out << "]" << (*wrapper != 0 ? "}" : "");
        return out.toString();
    };

    struct Case
    {
        juce::String text;
        bool ok;
        // Also selects the checks below: a name containing "members" expects keys such as "m77",
        // any other expects plain indices.
        const char* name;
    };
    const Case cases[] = {
        {object (100000, ""), true, "100 000 members"},
        {object (100001, ""), false, "100 001 members"},
        {object (100001, "["), false, "100 001 members inside an array"},
        {array (100000, ""), true, "100 000 items"},
        {array (100001, ""), false, "100 001 items"},
        {array (100001, "{\"a\": "), false, "100 001 items inside an object"},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree ("response");
        // Accepted rows start from an empty tree so that the count is exactly 100000; refused rows
        // need something that must survive.
        if (!c.ok)
            tree.setProperty ("kept", 1, nullptr);
        JsonToJuceReader reader;
        EXPECT_EQ (reader.ReadJsonSynchronous (c.text, tree), c.ok) << c.name;
        if (c.ok)
        {
            EXPECT_EQ (tree.getNumProperties(), 100000) << c.name;
            // The first property shows the order: the last member "m99999" for an object, but item
            // "0" for an array.
            EXPECT_EQ (tree.getPropertyName (0).toString(),
                       juce::String (c.name).contains ("members") ? "m99999" : "0")
                << c.name;
            EXPECT_EQ (tree[juce::String (c.name).contains ("members") ? "m77" : "77"].toString(), "77")
                << c.name;
        }
        else
        {
            EXPECT_EQ (tree.getNumProperties(), 1) << c.name << ": the tree is left as it was";
        }
    }
}

TEST (JsonToJuceReader, ReplacesOnlyAnEmptyTreeNothingElseHolds)
{
    // Nothing but this variable holds the tree, so the reader is free to put a new one in its
    // place, provided the type stays "response".
    juce::ValueTree alone ("response");
    JsonToJuceReader reader;
    ASSERT_TRUE (reader.ReadJsonSynchronous ("{\"k\": 1}", alone));
    EXPECT_EQ (alone.getType().toString(), "response");
    EXPECT_EQ ((int)alone["k"], 1);

    juce::ValueTree parent ("parent");
    juce::ValueTree child ("response");
    parent.appendChild (child, nullptr);
    ASSERT_TRUE (reader.ReadJsonSynchronous ("{\"k\": 2}", child));
    // Read through the parent and not through child: had the variable been given a new tree, the
    // parent would still hold the empty one.
    EXPECT_EQ ((int)parent.getChild (0)["k"], 2) << "a child is filled in place";
}
