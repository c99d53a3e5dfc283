/*
 * Checks how a MidiLearner picks up a message, stores it in a settings tree, restores it and later
 * matches incoming events against it. Blocks are processed on a short-lived thread that is joined
 * before the results are read, so what a learner does away from the message thread is exercised
 * without a race in the test. Where a record is learnt on such a thread, the tree is written later
 * by the message loop, which has to be run before the tree is checked. Records mapped directly by
 * the test reach the tree at once.
 */
#include <gtest/gtest.h>

#include "core/MidiLearners.h"
#include "support/MessageLoop.h"

#include <thread>

namespace
{
/** Records every match. */
struct RecordingLearner : MidiLearner
{
    // Does not call the base class: the tests look at which events match and when, not at an
    // applied value.
    void onMidiMatched (float value, double time) override { matches.push_back ({value, time}); }
    std::vector<std::pair<float, double>> matches;
};

// Event i is placed at sample 10 * i, which is where the expected match times of 10 and 20 come
// from.
juce::MidiBuffer bufferOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer b;
    int t = 0;
    for (const auto& m : messages)
        b.addEvent (m, t++ * 10);
    return b;
}

/** Runs processMidi on a thread of its own, as the audio thread would. */
void processOnAudioThread (MidiLearner& l, juce::MidiBuffer& in, const juce::String& device = {})
{
    // Everything is captured by reference, which holds because the join comes before the return.
    // The output buffer is thrown away.
    std::thread (
        [&]
        {
            juce::MidiBuffer out;
            l.processMidi (in, out, device);
        })
        .join();
}

juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}
} // namespace

TEST (MidiLearnerTest, LearnsControllerAndRestoresItFromTheSavedTree)
{
    // Declared outside the inner block, so the tree outlives the first learner and the second can
    // restore from it.
    juce::ValueTree saved ("settings");
    {
        RecordingLearner learner;
        // The id comes before loadMap because it names the child of the tree in which the map is
        // looked up and stored.
        learner.setId ("Gain");
        learner.loadMap (saved);
        learner.mapNextMidi();
        ASSERT_TRUE (learner.isLearning());

        // Three steps in one block: the pitch wheel at 0 is passed over and leaves the learner
        // armed, the controller at 10 is learnt without counting as a match, and the one at 20
        // matches with 127 / 127 = 1.0.
        auto block = bufferOf ({juce::MidiMessage::pitchWheel (1, 100), cc (1, 7, 90), cc (1, 7, 127)});
        processOnAudioThread (learner, block);
        EXPECT_FALSE (learner.isLearning());
        ASSERT_EQ (learner.getNumLearntMessages(), 1);
        ASSERT_EQ (learner.matches.size(), 1u) << "the later event of the same block matches";
        EXPECT_FLOAT_EQ (learner.matches[0].first, 1.0f);
        EXPECT_EQ (learner.matches[0].second, 20.0);

        // The tree write is carried to the message thread.
        ASSERT_TRUE (gltest::runMessageLoopUntil (
            [&]
            { return saved.getChildWithName ("Gain").getChildWithName ("midiMap").getNumChildren() == 1; }));
    }

    const auto entry = saved.getChildWithName ("Gain").getChildWithName ("midiMap").getChild (0);
    EXPECT_EQ (entry.getType().toString(), "mapEntry");
    EXPECT_EQ (entry["type"].toString(), "Control");
    EXPECT_EQ ((int)entry["channel"], 1);
    EXPECT_EQ ((int)entry["number"], 7);
    EXPECT_EQ ((int)entry["controllerValue"], 90);
    // Despite the name of the property, a controller is stored with its raw value 90, not with 90
    // / 127. Notes are different, see the 0.5 in the loading test below.
    EXPECT_EQ ((double)entry["midiValueNormalized"], 90.0);

    RecordingLearner restored;
    restored.setId ("Gain");
    restored.loadMap (saved);
    ASSERT_EQ (restored.getNumLearntMessages(), 1);

    // Only the middle event fits both channel and number, so the match time is 10. Its value 0
    // also shows that a zero is delivered like other values.
    auto block = bufferOf ({cc (2, 7, 64), cc (1, 7, 0), cc (1, 8, 64)});
    processOnAudioThread (restored, block);
    ASSERT_EQ (restored.matches.size(), 1u);
    EXPECT_EQ (restored.matches[0].first, 0.0f);
    EXPECT_EQ (restored.matches[0].second, 10.0);
}

TEST (MidiLearnerTest, MatchingRules)
{
    struct Case
    {
        // The learnt message and recordDevice form the record; incoming and incomingDevice are
        // what arrives later. The two device names are not interchangeable: an empty one is a
        // wildcard on the incoming side and no wildcard in the record.
        juce::MidiMessage learnt;
        juce::String recordDevice, incomingDevice;
        juce::MidiMessage incoming;
        bool matches;
        const char* name;
    };
    const Case cases[] = {
        {cc (1, 7, 10), "", "", cc (1, 7, 100), true, "controller on channel and number, any value"},
        {cc (1, 7, 10), "", "", cc (2, 7, 100), false, "other channel"},
        {juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), "", "", juce::MidiMessage::noteOff (1, 60),
         true, "note on matches the note off of the key"},
        {juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), "", "",
         juce::MidiMessage::noteOn (1, 61, (juce::uint8)1), false, "other key"},
        {cc (1, 7, 10), "Pad", "", cc (1, 7, 1), true, "empty incoming device matches every device"},
        {cc (1, 7, 10), "", "Pad", cc (1, 7, 1), false, "a record of no device needs an empty incoming name"},
        {cc (1, 7, 10), "Pad", "Pad", cc (1, 7, 1), true, "same device"},
        {juce::MidiMessage::pitchWheel (1, 300), "", "", juce::MidiMessage::pitchWheel (1, 300), false,
         "pitch wheel is never matched"},
        {juce::MidiMessage::programChange (1, 5), "", "", juce::MidiMessage::programChange (1, 5), false,
         "program change is never matched"},
    };

    for (const auto& c : cases)
    {
        RecordingLearner learner;
        MidiMessageParsed record (c.learnt, c.recordDevice);
        learner.mapMidiCommand (record);
        auto block = bufferOf ({c.incoming});
        processOnAudioThread (learner, block, c.incomingDevice);
        // Compares for exactly one match, so a record that fired twice for one event would fail a
        // case that expects a match.
        EXPECT_EQ (learner.matches.size() == 1, c.matches) << c.name;
    }
}

TEST (MidiLearnerTest, OnlyTheFirstMatchingRecordFires)
{
    RecordingLearner learner;
    // Same controller, different devices. The block arrives without a device name, so both records
    // fit and the order of learning has to decide.
    MidiMessageParsed a (cc (1, 7, 1), "A"), b (cc (1, 7, 2), "B");
    learner.mapMidiCommand (a);
    learner.mapMidiCommand (b);
    auto block = bufferOf ({cc (1, 7, 127)});
    processOnAudioThread (learner, block);
    ASSERT_EQ (learner.matches.size(), 1u);
    const auto records = learner.getLearntMessages();
    EXPECT_EQ (records[0].lastValue.load(), 1.0f);
    // Still -1, the value of a record that has not matched: the search ended at the first one and
    // left this one untouched.
    EXPECT_EQ (records[1].lastValue.load(), -1.0f);
}

TEST (MidiLearnerTest, NamesAndIds)
{
    struct Case
    {
        // A null second string means there is no second call. The flags choose between setId and
        // setName for each call.
        const char* first;
        bool firstIsId;
        const char* second;
        bool secondIsId;
        const char* expectedId;
        const char* expectedName;
        const char* name;
    };
    const Case cases[] = {
        {"Cut Off", false, nullptr, false, "CutOff", "Cut Off", "setName drops the blank from the id"},
        {"Cut Off", false, "Other", false, "CutOff", "Other", "a later setName keeps the id"},
        {"!!!", true, nullptr, false, "none", "none", "setId of punctuation does nothing"},
        {"Gain 2", true, nullptr, false, "Gain2", "Gain 2", "setId names a fresh learner"},
    };
    for (const auto& c : cases)
    {
        MidiLearner l;
        c.firstIsId ? l.setId (c.first) : l.setName (c.first);
        if (c.second != nullptr)
            c.secondIsId ? l.setId (c.second) : l.setName (c.second);
        EXPECT_EQ (l.id, c.expectedId) << c.name;
        EXPECT_EQ (l.name, c.expectedName) << c.name;
    }
}

TEST (MidiLearnerTest, LoadMapStopsAtADuplicateAndRebuildsMessages)
{
    // Builds an entry with the four properties the cases need. There is no device and no
    // controllerValue, so loading has to cope with their absence.
    auto entry = [] (const char* type, int channel, int number, double value)
    {
        juce::ValueTree e ("mapEntry");
        e.setProperty ("type", type, nullptr);
        e.setProperty ("channel", channel, nullptr);
        e.setProperty ("number", number, nullptr);
        e.setProperty ("midiValueNormalized", value, nullptr);
        return e;
    };

    juce::ValueTree settings ("settings");
    auto map =
        settings.getOrCreateChildWithName ("Cut", nullptr).getOrCreateChildWithName ("midiMap", nullptr);
    // The third entry repeats type, channel and number of the first and differs in its value
    // alone, which still counts as a duplicate. Loading ends there, so the Program entry is not
    // reached and two records remain.
    map.appendChild (entry ("NoteOn", 3, 60, 0.5), nullptr);
    map.appendChild (entry ("Control", 20, 7, 0.0), nullptr);
    map.appendChild (entry ("NoteOn", 3, 60, 1.0), nullptr);
    map.appendChild (entry ("Program", 1, 4, 0.0), nullptr);

    MidiLearner l;
    l.setId ("Cut");
    l.loadMap (settings);
    const auto records = l.getLearntMessages();
    ASSERT_EQ (records.size(), 2u);
    EXPECT_TRUE (records[0].message.isNoteOn());
    // A note value is stored as a fraction: 0.5 * 127 = 63.5, which is expected as velocity 64.
    EXPECT_EQ (records[0].message.getVelocity(), 64);
    EXPECT_EQ (records[0].message.getChannel(), 3);
    EXPECT_EQ (records[1].message.getChannel(), 16) << "channel limited to 16";

    // The very first entry is now a duplicate, so this load ends before adding anything.
    l.loadMap (settings);
    EXPECT_EQ (l.getNumLearntMessages(), 2) << "the same messages again load nothing";
}

TEST (MidiLearnerTest, ClearShortcutsForgetsRecordsAndStoredEntries)
{
    juce::ValueTree settings ("settings");
    RecordingLearner l;
    l.setId ("Pan");
    // Loading from an empty tree adds no record but ties the learner to it, so the two calls of
    // mapMidiCommand below have a place to store their entries.
    l.loadMap (settings);
    MidiMessageParsed first (cc (1, 10, 5), ""), other (cc (1, 11, 5), "");
    l.mapMidiCommand (first);
    l.mapMidiCommand (other);
    ASSERT_EQ (settings.getChildWithName ("Pan").getChildWithName ("midiMap").getNumChildren(), 2);

    l.midiMenuCallback (MidiLearnMenu::clearShortcuts);
    EXPECT_EQ (l.getNumLearntMessages(), 0);
    EXPECT_EQ (settings.getChildWithName ("Pan").getChildWithName ("midiMap").getNumChildren(), 0);

    // Learn the first again: a reload now restores exactly what was learnt.
    l.mapMidiCommand (first);
    // A second learner with the same id reads what is really in the tree. If clearing had left the
    // old entries behind, it would come back with more than one record.
    MidiLearner reloaded;
    reloaded.setId ("Pan");
    reloaded.loadMap (settings);
    EXPECT_EQ (reloaded.getNumLearntMessages(), 1);
}

TEST (MidiLearnerTest, LearnMenuListsTheMappedMessages)
{
    MidiLearner l;
    // The two fixed entries that exist without a record.
    EXPECT_EQ (l.getMidiLearnMenu().getNumItems(), 2);
    MidiMessageParsed r (cc (1, 7, 1), "");
    l.mapMidiCommand (r);
    auto menu = l.getMidiLearnMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    std::vector<int> ids;
    while (it.next())
        ids.push_back (it.getItem().itemID);
    // Learning one message adds two rows: id 0, which JUCE uses for rows that cannot be chosen,
    // such as separators, and then the entry of the message.
    EXPECT_EQ (ids, (std::vector<int>{221, 222, 0, 3}));
}

TEST (MidiLearnerTest, FindLearntRecordVisitsInLearnOrderWithTheWaitingRecordLast)
{
    RecordingLearner learner;
    learner.midiLearnDisabled = true; // its owner matches the records itself
    // The first two differ in value alone. Ordinary matching would take them for the same
    // controller, so the callback below has to compare the whole message.
    MidiMessageParsed first (cc (1, 16, 1), {}), second (cc (1, 16, 127), {}), handedOver (cc (1, 17, 1), {});
    learner.mapMidiCommand (first);
    learner.mapMidiCommand (second);
    // The message loop is not run before the lookups, so this record is still waiting when they
    // visit it.
    std::thread ([&] { learner.mapMidiCommand (handedOver); }).join(); // waits in the hand-over slot

    struct Case
    {
        juce::MidiMessage message;
        int visits; // records visited until the match, 0: none matched after visiting all
        const char* name;
    };
    const Case cases[] = {
        {cc (1, 16, 1), 1, "the first record"},
        {cc (1, 16, 127), 2, "a full compare tells the values apart"},
        {cc (1, 17, 1), 3, "the waiting record, last"},
        {cc (1, 16, 64), 0, "no record"},
    };
    for (const auto& c : cases)
    {
        int visited = 0;
        // Returning true from the callback ends the visit, so the count shows how far the search
        // went.
        const bool found = learner.findLearntRecord (
            [&] (MidiMessageParsed& r)
            {
                ++visited;
                return r.isEqualTo (c.message, true);
            });
        EXPECT_EQ (found, c.visits != 0) << c.name;
        // Without a match the count is 3: the two learnt records and the waiting one.
        EXPECT_EQ (visited, c.visits != 0 ? c.visits : 3) << c.name;
    }
    // Looking up a record reports it to the callback alone and does not deliver a match.
    EXPECT_TRUE (learner.matches.empty());
}
