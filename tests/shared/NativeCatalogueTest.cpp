/*
 * Checks how AddNativePlugs enters the built-in effects into a JUCE plugin list and how the shared
 * data splits that list into effects and instruments. The first tests work on a list of their own:
 * they fill it when empty, fill it a second time, and fill it when it already holds an outdated
 * entry. The last one uses the list of the shared data, adds an external instrument and takes it
 * out again. Comparisons go by name and order.
 */
#include "shared/SharedData.h"

#include <gtest/gtest.h>

namespace
{
// Counts change messages, so a test can tell an untouched list from one rewritten with equal
// contents.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

juce::StringArray names (const juce::Array<juce::PluginDescription>& types)
{
    juce::StringArray result;
    for (const auto& t : types)
        result.add (t.name);
    return result;
}
} // namespace

TEST (NativeCatalogue, FillsAnEmptyListInReverseOrder)
{
    juce::KnownPluginList list;
    AddNativePlugs (&list);
    // KnownPluginList puts a new type at the front, so the effect added last, Stutter, comes first
    // here.
    const juce::StringArray expected{"Stutter",        "Radeviv",     "Graphic Equalizer",
                                     "Gain",           "Overdrive 5", "RingMod",
                                     "Glitch Machine", "RodUdi",      "Delay",
                                     "Limiter",        "Chorus",      "BitCrusher",
                                     "Vaultsong",      "Vibrato",     "Tremolo",
                                     "Flanger",        "Reverb",      "Compressor",
                                     "Multi Band EQ",  "AutoFilter"};
    // Joined into one string, the names are compared together with their order, and a failure
    // prints both lists in full.
    EXPECT_EQ (names (list.getTypes()).joinIntoString (","), expected.joinIntoString (","));

    const auto gain = list.getTypes()[3];
    EXPECT_EQ (gain.uniqueId, 40);
    EXPECT_EQ (gain.pluginFormatName, "custom");
    EXPECT_EQ (gain.category, "Native");
    EXPECT_EQ (gain.manufacturerName, "Brindlewick Software");
    EXPECT_EQ (gain.fileOrIdentifier, "Gain");
    EXPECT_EQ (gain.numInputChannels, 2);
}

TEST (NativeCatalogue, SecondCallChangesNothing)
{
    juce::KnownPluginList list;
    AddNativePlugs (&list);
    const auto before = names (list.getTypes());
    ChangeCounter counter;
    // Registered after the first fill. A broadcaster without listeners queues no message, so
    // nothing from that fill can be counted later.
    list.addChangeListener (&counter);
    AddNativePlugs (&list);
    // Change messages are normally delivered later by the message loop; this delivers a pending
    // one now, so a count of 0 really means that none was sent.
    list.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (names (list.getTypes()), before);
    // The counter is destroyed before the list, so it must be taken off first.
    list.removeChangeListener (&counter);
}

TEST (NativeCatalogue, StoredEntryIsRefreshedInPlace)
{
    juce::KnownPluginList list;
    juce::PluginDescription stale;
    stale.name = stale.fileOrIdentifier = "Delay";
    stale.pluginFormatName = "custom";
    stale.uniqueId = 4;
    stale.manufacturerName = "Old Maker";
    // Differs from the stale entry in its id alone. JUCE tells types apart by identifier and id,
    // so the two are separate entries and this one must survive the refresh.
    juce::PluginDescription other = stale;
    other.uniqueId = 99;
    list.addType (other);
    list.addType (stale);

    AddNativePlugs (&list);
    // The 20 native effects, with the stored Delay of id 4 taking the place of a new one, plus the
    // entry with id 99.
    EXPECT_EQ (list.getNumTypes(), 21);
    int delays = 0;
    for (const auto& t : list.getTypes())
        if (t.name == "Delay")
        {
            ++delays;
            if (t.uniqueId == 4)
            {
                EXPECT_EQ (t.manufacturerName, "Brindlewick Software");
            }
        }
    EXPECT_EQ (delays, 2);
}

TEST (NativeCatalogue, FilteredListsSplitEffectsAndInstruments)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::PluginDescription synth;
    synth.name = synth.fileOrIdentifier = "Ext Synth";
    synth.pluginFormatName = "VST3";
    synth.uniqueId = 777;
    synth.isInstrument = true;
    // This list is shared by whoever holds the shared data, hence the removal at the end of the
    // test.
    shared->knownPluginList.addType (synth);

    const auto effects = names (shared->getEffectsList());
    EXPECT_EQ (effects.size(), 20);
    // The reverse of the list's own order, so the effects come as they were added. It is not
    // alphabetical, or Vibrato would be last.
    EXPECT_EQ (effects[0], "AutoFilter");
    EXPECT_EQ (effects[19], "Stutter");
    EXPECT_EQ (names (shared->getEffectsList()), effects) << "stable between calls";
    EXPECT_EQ (names (shared->getInstrumentsList()), juce::StringArray ("Ext Synth"));
    shared->knownPluginList.removeType (synth);
}
