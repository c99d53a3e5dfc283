#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** Turns JSON text into a juce::ValueTree: objects and arrays become child trees, every
    other value a property.

    An object's members are visited last to first: a member holding an object or an array
    becomes a child whose type is the member's name (appended before its contents are
    read, so an empty one still leaves a child); any other member becomes a property of
    that name keeping its type. An array's items become, in order, "object" and "array"
    children, and its plain items text properties named by their index ("0", "1" ...).
    A top-level array fills the given tree directly.

    Text nested deeper than maxNesting objects and arrays is refused before parsing, and text
    with more than maxMembers members in one object or items in one array while it is read.
    The text is parsed straight into trees with juce::JSON::parse's rules (see
    ReadJsonSynchronous), in time linear in its length.

    The thread and the broadcaster are never started or used: make one reader on the stack
    per answer and convert synchronously on the calling thread (any thread).
*/
class JsonToJuceReader : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    /** The deepest nesting of objects and arrays that is parsed. */
    static constexpr int maxNesting = 64;
    /** The most members of one object, or items of one array, that are read. */
    static constexpr int maxMembers = 100000;

    JsonToJuceReader();
    ~JsonToJuceReader() override;

    /** Parses text and converts it into tree, adding to what the tree already holds. An empty
        tree that no other handle or parent shares is replaced by the converted one (nothing
        can see the difference, and nothing is copied); any other tree object is filled in
        place. Empty or white-space text succeeds and adds nothing. Returns false, leaving the
        tree unchanged, for malformed, too deeply nested or too large text.
        The tree equals that of juce::JSON::parse converted by ReadObject, except where that
        parser is unsound: integers beyond 64 bits become doubles, and a '-' without a digit
        is refused. The parsed value is not kept, so run() converts nothing afterwards.
    */
    bool ReadJsonSynchronous (juce::String text, juce::ValueTree& tree);

    /** Converts one parsed value into tree (see the class comment). */
    void ReadObject (juce::var value, juce::ValueTree& tree, juce::uint16 depth);

    /** Converts the items of one array into tree. */
    void ReadArray (juce::var value, juce::ValueTree& tree, juce::uint16 depth);

    /** Converts the parsed value into the destination, under the lock when one is set. */
    void run() override;

    /** True when text nests objects and arrays no deeper than limit (strings are skipped). */
    static bool isNestingWithin (const juce::String& text, int limit);

private:
    juce::CriticalSection* lock = nullptr;
    juce::ValueTree destination;
    juce::var parsedValue;

    JUCE_DECLARE_NON_COPYABLE (JsonToJuceReader)
};
