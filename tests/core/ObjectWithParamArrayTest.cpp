/*
 * Checks the parameter list that an object carries and the menu that links a parameter to one of
 * its entries. Asking for a missing index can create placeholders, and linking makes two
 * parameters share one value object, which the tests prove by comparing object pointers. The last
 * test sends learnt mappings through a value tree and XML into a new array. There the message loop
 * has to run before saving, because the learnt mapping reaches the tree only after the MIDI thread
 * has finished its block.
 */
#include <gtest/gtest.h>

#include "core/ObjectWithParamArray.h"
#include "core/ParamLinkableComponent.h"
#include "support/MessageLoop.h"

#include <thread>

namespace
{
/** An array declaring the named parameters 0..1 in order. */
struct NamedParams : ObjectWithParamArray
{
    // A parameter's index is its position in the list, which the tests rely on when they compare
    // slots.
    explicit NamedParams (std::initializer_list<const char*> names)
    {
        for (const auto* n : names)
            addParam (new MidiParam (n, {0.0f, 1.0f}));
    }
};

struct MenuItem
{
    int id;
    juce::String text;
    bool ticked;
};

// Copies the fields out, so the result outlives a menu passed as a temporary. Only the top level
// is walked, since the iterator does not enter submenus by default.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({item.itemID, item.text, item.isTicked});
    }
    return items;
}
} // namespace

TEST (ObjectWithParamArrayTest, AccessByIndexAndPlaceholders)
{
    ObjectWithParamArray empty;
    // Asking an empty array for index 3 fills every slot up to it, so four placeholders exist
    // afterwards.
    auto* last = empty.getMidiParam (3);
    ASSERT_EQ (empty.getNumParams(), 4);
    EXPECT_EQ (last, empty.getControlParameter (3));
    for (int i = 0; i < 4; ++i)
    {
        auto* p = empty.getControlParameter (i);
        ASSERT_NE (p, nullptr) << i;
        EXPECT_EQ (p->getName (100), "Parameter" + juce::String (i));
        EXPECT_EQ (p->getNormalisableRange().start, 0.0f);
        EXPECT_EQ (p->getNormalisableRange().end, 1.0f);
        EXPECT_EQ (p->getNormalisableRange().interval, 0.0f);
        EXPECT_EQ (p->getNormalisableRange().skew, 1.0f);
        EXPECT_FALSE (p->isRegistered());
        EXPECT_EQ (empty.getParamAsValue (i), p->getParamObject());
    }

    struct Case
    {
        int index;
        const char* name;
    };
    // These lookups do not create anything: outside 0..3 they give null, or a fixed fallback text
    // for the name.
    for (const auto& c : {Case{-1, "negative"}, Case{4, "at the count"}, Case{99, "far beyond"}})
    {
        EXPECT_EQ (empty.getControlParameter (c.index), nullptr) << c.name;
        EXPECT_EQ (empty.getParamAsValue (c.index), nullptr) << c.name;
        EXPECT_EQ (empty.getControlParameterName (c.index), "gah") << c.name;
    }
    // Even the lookup that can grow the list refuses a negative index.
    EXPECT_EQ (empty.getMidiParam (-1), nullptr);
    EXPECT_EQ (empty.getNumParams(), 4) << "looking up does not grow the list";
}

TEST (ObjectWithParamArrayTest, OverlappingGroupsNameByTheLastAdded)
{
    ObjectWithParamArray a;
    a.addParamGroup (0, 3, "A");
    a.addParamGroup (4, 7, "B");
    a.addParamGroup (2, 5, "C");

    struct Case
    {
        int index;
        const char* expected;
    };
    // Both ends of a group are inclusive. Index 2 lies in A and C, and index 5 in B and C; C was
    // added last and wins both. Index 6 is in B alone, and 8 and -1 are in no group.
    for (const auto& c : {Case{0, "A"}, Case{2, "C"}, Case{5, "C"}, Case{6, "B"}, Case{8, ""}, Case{-1, ""}})
        EXPECT_EQ (a.getParameterGroup (c.index), juce::String (c.expected)) << "index " << c.index;
}

TEST (ObjectWithParamArrayTest, LinkingSkipsEnabledAndGrows)
{
    NamedParams effect ({"Enabled", "Drive", "Tone", "Mix"});
    ObjectWithParamArray mirror;
    // The mirror starts with a single placeholder, so linking has to both reuse a slot and add new
    // ones.
    mirror.getMidiParam (0);

    // "Enabled" is left out, so mirror slot j shares the value of effect parameter j + 1. The list
    // still grows to the effect's count of four, which leaves slot 3 as a plain placeholder.
    mirror.linkToOtherParamArray (&effect);
    ASSERT_EQ (mirror.getNumParams(), 4);
    const char* expected[] = {"Drive", "Tone", "Mix"};
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_EQ (mirror.getParamAsValue (j), effect.getParamAsValue (j + 1)) << "slot " << j;
        EXPECT_EQ (mirror.getMidiParam (j)->getName (100), expected[j]) << "slot " << j;
    }
    EXPECT_EQ (mirror.getMidiParam (3)->getName (100), "Parameter3") << "beyond the linked ones";

    effect.getParamAsValue (2)->storeValue (0.75f);
    EXPECT_EQ (mirror.getParamAsValue (1)->value.load(), 0.75f);

    // Null unlinks every slot, including the placeholder that was not linked, and gives each a
    // value the effect does not share. The slots themselves stay.
    mirror.linkToOtherParamArray (nullptr);
    for (int i = 0; i < mirror.getNumParams(); ++i)
    {
        EXPECT_EQ (mirror.getMidiParam (i)->getName (100), "none") << i;
        for (int k = 0; k < effect.getNumParams(); ++k)
            EXPECT_NE (mirror.getParamAsValue (i), effect.getParamAsValue (k)) << i << " still shares " << k;
    }

    ObjectWithParamArray nothing;
    // An array without parameters has nothing to link and must not shrink the mirror.
    mirror.linkToOtherParamArray (&nothing);
    EXPECT_EQ (mirror.getNumParams(), 4);
}

TEST (ObjectWithParamArrayTest, LinkMenuListsTheArrayAndTicksSharedValues)
{
    ParamLinkableComponent widget;
    MidiParam own ("Mod Depth", {0.0f, 1.0f});
    EXPECT_EQ (widget.getParamMenu (&own).getNumItems(), 0) << "no array, empty menu";

    NamedParams array ({"P0", "P1", "P2", "P3", "P4", "P5", "P6"});
    widget.paramArray = &array;
    // The tick depends on the shared value object and not on the name, so "Mod Depth" ticks P5.
    own.linkToParam (array.getMidiParam (5), false);

    const auto items = itemsOf (widget.getParamMenu (&own));
    ASSERT_EQ (items.size(), 7u);
    for (int i = 0; i < 7; ++i)
    {
        // The item id is 40000 plus the array index, the same number that linkFromMenuResult takes
        // back.
        EXPECT_EQ (items[(size_t)i].id, 40000 + i);
        EXPECT_EQ (items[(size_t)i].text, "P" + juce::String (i));
        EXPECT_EQ (items[(size_t)i].ticked, i == 5) << "item " << i;
    }

    // Without a parameter to compare, the entries are still listed but none is ticked.
    for (const auto& item : itemsOf (widget.getParamMenu (nullptr)))
        EXPECT_FALSE (item.ticked) << item.text;
}

TEST (ObjectWithParamArrayTest, LinkMenuResultLinksAndKeepsModNames)
{
    NamedParams array ({"Cutoff", "Resonance"});
    ParamLinkableComponent widget;
    widget.paramArray = &array;

    struct Case
    {
        const char* ownName;
        int result;
        bool handled;
        const char* expectedName;
        int sharedWith;
    };
    // 40001 minus 40000 selects index 1. "Knob" takes over the name of its target, while "Mod
    // Amount" is linked but keeps its own. With two parameters 40002 is one past the end, and
    // 39999 and 221 lie below the range, so those results are left to others and change nothing.
    const Case cases[] = {
        {"Knob", 40001, true, "Resonance", 1}, {"Mod Amount", 40000, true, "Mod Amount", 0},
        {"Knob", 40002, false, "Knob", -1},    {"Knob", 221, false, "Knob", -1},
        {"Knob", 39999, false, "Knob", -1},
    };
    for (const auto& c : cases)
    {
        MidiParam own (c.ownName, {0.0f, 1.0f});
        own.setName (c.ownName);
        EXPECT_EQ (widget.linkFromMenuResult (&own, c.result), c.handled) << c.result;
        EXPECT_EQ (own.getName (100), c.expectedName) << c.result;
        // Checks each index, so a parameter may share with the expected entry only; -1 equals no
        // index and means none at all.
        for (int i = 0; i < array.getNumParams(); ++i)
            EXPECT_EQ (own.getParamObject() == array.getParamAsValue (i), i == c.sharedWith) << c.result;
    }
}

TEST (ObjectWithParamArrayTest, MidiMapRoundTripKeepsInversionAndLearntMapping)
{
    juce::ValueTree settings ("settings");
    {
        NamedParams array ({"Cutoff", "Resonance", "Drive"});
        array.loadMidiMap (settings); // attaches every learner to the tree
        auto* resonance = array.getMidiParam (1);
        resonance->MidiLearner::inverted = true;
        resonance->mapNextMidi();

        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::controllerEvent (3, 21, 100), 0);
        std::thread (
            [&]
            {
                juce::MidiBuffer out;
                resonance->processMidi (in, out, {});
            })
            .join();
        // Saving has to wait until the mapping sits in the tree as the one child of
        // Resonance/midiMap.
        ASSERT_TRUE (gltest::runMessageLoopUntil (
            [&] {
                return settings.getChildWithName ("Resonance")
                           .getChildWithName ("midiMap")
                           .getNumChildren() == 1;
            }));
        array.saveMidiMap (settings);
    }

    // Going through XML text gives a tree that shares no nodes with the first one, so the new
    // array can depend only on what was written out.
    const auto restoredTree = juce::ValueTree::fromXml (settings.toXmlString());
    NamedParams array ({"Cutoff", "Resonance", "Drive"});
    array.loadMidiMap (restoredTree);

    struct Case
    {
        int index;
        bool inverted;
        int learnt;
    };
    // The neighbours must come back without inversion or mapping, which shows that entries are
    // found by parameter and do not spill over.
    for (const auto& c : {Case{0, false, 0}, Case{1, true, 1}, Case{2, false, 0}})
    {
        auto* p = array.getMidiParam (c.index);
        EXPECT_EQ (p->MidiLearner::inverted.load(), c.inverted) << p->getName (100);
        EXPECT_EQ (p->getNumLearntMessages(), c.learnt) << p->getName (100);
    }
    const auto learnt = array.getMidiParam (1)->getLearntMessages();
    ASSERT_EQ (learnt.size(), 1u);
    EXPECT_TRUE (learnt[0].message.isControllerOfType (21));
    EXPECT_EQ (learnt[0].message.getChannel(), 3);

    // The restored mapping drives the inverted parameter.
    array.getParamAsValue (1)->storeValue (0.5f);
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::controllerEvent (3, 21, 127), 0);
    std::thread (
        [&]
        {
            juce::MidiBuffer out;
            array.getMidiParam (1)->processMidi (in, out, {});
        })
        .join();
    // Value 127 is position 1, which inversion stores as 0, while getValue turns it back into 1.
    EXPECT_FLOAT_EQ (array.getParamAsValue (1)->value.load(), 0.0f);
    EXPECT_FLOAT_EQ (array.getMidiParam (1)->getValue(), 1.0f);
}
