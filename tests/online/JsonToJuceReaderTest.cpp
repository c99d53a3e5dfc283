#include "online/JsonToJuceReader.h"

#include <gtest/gtest.h>

namespace
{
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
    ASSERT_TRUE (reader.ReadJsonSynchronous (text, tree));
    EXPECT_EQ (describe (tree), "response{a=1:i}[list{}[object{x=1:i}[]],list{}[object{x=1:i}[]]]");
}

TEST (JsonToJuceReader, FillsTheCallersTreeObject)
{
    juce::ValueTree tree ("response");
    auto alias = tree;
    JsonToJuceReader reader;
    ASSERT_TRUE (reader.ReadJsonSynchronous ("{\"k\": \"v\"}", tree));
    EXPECT_EQ (alias["k"].toString(), "v");
}
