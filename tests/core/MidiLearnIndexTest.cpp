/*
 * Runs the same MIDI block through two identical sets of parameters, one matched by asking each
 * parameter in turn and one through an index, and requires the same calls, values and records from
 * both. A case describes the learnt records, the events and the special states; a ParamSet turns
 * it into live parameters that write to one shared log, so the order across parameters is compared
 * too. The index has to be rebuilt after the maps are filled and again after a parameter learns or
 * is removed. A second test sends larger blocks through the lookup under an allocation guard.
 */
#include <gtest/gtest.h>

#include "core/MidiLearnIndex.h"
#include "core/ParameterReferencer.h"
#include "support/AllocationGuard.h"

#include <memory>
#include <thread>
#include <vector>

namespace
{
// One match as it was delivered. Floats are compared exactly on purpose: both sets run the same
// arithmetic on the same input, so a difference in the last bit already means a different path.
struct Call
{
    int param;
    float value;
    double time;
    bool operator== (const Call& o) const { return param == o.param && value == o.value && time == o.time; }
};

/** A parameter that logs every match before applying it, so that two runs compare call
    by call. */
struct LoggingParam : MidiParam
{
    // The log is held by reference and has to outlive the parameter. The position is fixed here,
    // so a parameter keeps its number in the log even when an earlier one is erased from the
    // vector.
    LoggingParam (int pos, std::vector<Call>& l)
        : MidiParam ("P" + juce::String (pos), juce::NormalisableRange<float>()), position (pos), log (l)
    {
    }
    // Hands the other parameter to the MidiParam constructor, which makes the two share one value;
    // the log still tells which of them was called.
    LoggingParam (int pos, std::vector<Call>& l, MidiParam& other)
        : MidiParam ("P" + juce::String (pos), other), position (pos), log (l)
    {
    }
    void onMidiMatched (float v, double t) override
    {
        // Logged before the base class applies the value, so a call that the base triggers on a
        // linked parameter would appear after its cause.
        log.push_back ({position, v, t});
        MidiParam::onMidiMatched (v, t);
    }
    int position;
    std::vector<Call>& log;
};

// One record to be learnt by the parameter at index param. The empty device name is the default,
// for cases in which devices play no part.
struct Learnt
{
    int param;
    juce::MidiMessage message;
    const char* device = "";
};

struct Case
{
    const char* name;
    int numParams;
    std::vector<Learnt> learnt;
    std::vector<juce::MidiMessage> events;
    juce::String device{};
    /** Parameter 1 shares parameter 0's value. */
    bool linked = false;
    int midiMode = MidiParam::normalMode;
    // Indices into the parameters, -1 for none. The removed index is not handled by ParamSet: the
    // test erases that parameter itself, after the index has been built.
    int armed = -1, disabled = -1, removed = -1;
};

/** The parameters of one case with their maps, matched by scanning or through an index. */
struct ParamSet
{
    // The order matters: the records are mapped before a parameter is disabled or armed, so the
    // setup itself runs on ordinary parameters and the armed one is still waiting when the first
    // block arrives.
    explicit ParamSet (const Case& c)
    {
        // Room for 4 blocks of 64 events, 256 calls, which is what the allocation test logs. With
        // less room push_back would allocate inside the guarded loop and fail that test for the
        // wrong reason.
        log.reserve (256);
        for (int i = 0; i < c.numParams; ++i)
        {
            // Parameter 1 is built from parameter 0, which exists by then because the loop runs
            // upwards.
            params.push_back (c.linked && i == 1 ? std::make_unique<LoggingParam> (i, log, *params[0])
                                                 : std::make_unique<LoggingParam> (i, log));
            params.back()->midiMode = c.midiMode;
        }
        for (const auto& l : c.learnt)
        {
            MidiMessageParsed record (l.message, l.device);
            params[(size_t)l.param]->mapMidiCommand (record);
        }
        if (c.disabled >= 0)
            params[(size_t)c.disabled]->midiLearnDisabled = true;
        if (c.armed >= 0)
            params[(size_t)c.armed]->mapNextMidi();
    }

    void scan (const MidiEventBlock& block, const juce::String& device)
    {
        for (auto& p : params)
            p->processMidi (block, device);
    }

    // Passes on the result of the index, true when the block was served from its table. The lambda
    // gives the index a way to visit the parameters as they are now, not as they were at the last
    // rebuild.
    bool lookUp (const MidiEventBlock& block, const juce::String& device)
    {
        return index.processMidi (block, device,
                                  [this] (auto&& fn)
                                  {
                                      for (auto& p : params)
                                          fn (*p);
                                  });
    }

    std::vector<Call> log;
    std::vector<std::unique_ptr<LoggingParam>> params;
    // The lambda captures this, so a ParamSet has to stay where it was built. As the last member
    // the index is destroyed first, while the parameters it was built from still exist.
    MidiLearnIndex index{[this] (std::vector<MidiLearner*>& learners)
                         {
                             for (auto& p : params)
                                 learners.push_back (p.get());
                         }};
};

// Places the events at samples 0, 10, 20 and so on, so the times are distinct and a swapped order
// shows up in the log.
MidiEventBlock blockOf (const std::vector<juce::MidiMessage>& events)
{
    juce::MidiBuffer buffer;
    for (size_t i = 0; i < events.size(); ++i)
        buffer.addEvent (events[i], (int)i * 10);
    MidiEventBlock block;
    block.fill (buffer.cbegin(), buffer.cend());
    return block;
}

juce::MidiMessage cc (int channel, int number, int value = 0)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

juce::MidiMessage note (int channel, int number, int velocity)
{
    return juce::MidiMessage::noteOn (channel, number, (juce::uint8)velocity);
}
} // namespace

TEST (MidiLearnIndexTest, LookupAppliesWhatTheScanApplies)
{
    const juce::MidiMessage shortController (0xb0, 7); // two bytes
    // Parameter 2 holds a record for both devices, B learnt first. With no device given both fit
    // the event, so the lookup has to pick the same record as the scan, which the lastValue check
    // below reveals.
    const std::vector<Learnt> twoDevices{
        {0, cc (1, 7), "A"}, {1, cc (1, 7), "B"}, {2, cc (1, 7), "B"}, {2, cc (1, 7), "A"}};
    const std::vector<juce::MidiMessage> twoValues{cc (1, 7, 10), cc (1, 7, 99)};

    const std::vector<Case> cases{
        {.name = "same controller on two channels",
         .numParams = 2,
         .learnt = {{0, cc (1, 7)}, {1, cc (2, 7)}},
         .events = {cc (1, 7, 10), cc (2, 7, 20), cc (3, 7, 30), cc (1, 8, 40)}},
        {.name = "a note and a controller",
         .numParams = 2,
         .learnt = {{0, note (1, 60, 100)}, {0, cc (1, 1)}, {1, note (2, 60, 1)}},
         .events = {note (1, 60, 100), cc (1, 1, 64), juce::MidiMessage::noteOff (1, 60), note (1, 61, 90),
                    note (2, 60, 50), note (1, 60, 0)}},
        {.name = "two devices, any device", .numParams = 3, .learnt = twoDevices, .events = twoValues},
        {.name = "two devices, device B",
         .numParams = 3,
         .learnt = twoDevices,
         .events = twoValues,
         .device = "B"},
        {.name = "a device no record names",
         .numParams = 3,
         .learnt = twoDevices,
         .events = twoValues,
         .device = "C"},
        {.name = "linked parameters hear each parameter's events in turn",
         .numParams = 2,
         .learnt = {{0, cc (1, 2)}, {1, cc (1, 1)}},
         .events = {cc (1, 1, 10), cc (1, 2, 20)},
         .linked = true},
        {.name = "momentary parameter on two controllers",
         .numParams = 1,
         .learnt = {{0, cc (1, 1)}, {0, cc (1, 2)}},
         .events = {cc (1, 1, 127), cc (1, 2, 127), cc (1, 1, 0), cc (1, 2, 0)},
         .midiMode = MidiParam::momentaryMode},
        {.name = "toggle parameter, note on and off",
         .numParams = 1,
         .learnt = {{0, note (1, 60, 127)}, {0, juce::MidiMessage::noteOff (1, 60)}},
         .events = {note (1, 60, 127), juce::MidiMessage::noteOff (1, 60), note (1, 60, 127)},
         .midiMode = MidiParam::toggleMode},
        {.name = "records that never match, and a short controller",
         .numParams = 3,
         .learnt = {{0, juce::MidiMessage::programChange (1, 5)},
                    {0, juce::MidiMessage::pitchWheel (1, 8000)},
                    {1, shortController},
                    {2, cc (1, 7)}},
         .events = {juce::MidiMessage::programChange (1, 5), juce::MidiMessage::pitchWheel (1, 8000),
                    shortController, cc (1, 7, 64)}},
        {.name = "an armed parameter learns while the others match",
         .numParams = 3,
         .learnt = {{0, cc (1, 7)}, {2, cc (1, 9)}},
         .events = {juce::MidiMessage::pitchWheel (1, 0), cc (1, 7, 10), cc (1, 9, 20), cc (1, 7, 30)},
         .armed = 1},
        {.name = "a disabled parameter",
         .numParams = 2,
         .learnt = {{0, cc (1, 7)}, {1, cc (1, 7)}},
         .events = {cc (1, 7, 5)},
         .disabled = 0},
        {.name = "a learnt parameter removed while its map is in use",
         .numParams = 3,
         .learnt = {{0, cc (1, 7)}, {1, cc (1, 7)}, {2, cc (1, 8)}},
         .events = {cc (1, 7, 10), cc (1, 8, 20)},
         .removed = 1},
    };

    for (const auto& c : cases)
    {
        ParamSet scanned (c), indexed (c);
        indexed.index.rebuild();
        ASSERT_TRUE (indexed.index.isCurrent()) << c.name;
        // Erased after the rebuild, so the index was built from a learner that no longer exists.
        // Both sets lose the same one, which keeps their positions comparable.
        if (c.removed >= 0)
            for (auto* set : {&scanned, &indexed})
                set->params.erase (set->params.begin() + c.removed);

        const auto block = blockOf (c.events);
        // The second round starts from the values and toggle states the first one left, and runs
        // on a rebuilt index where the maps have changed.
        for (int round = 0; round < 2; ++round)
        {
            // Looked up first: a learner of either set that learns changes the maps' generation.
            const bool lookedUp = indexed.lookUp (block, c.device);
            scanned.scan (block, c.device);
            // With a parameter removed, round 0 has to report false, yet the logs must still
            // agree: the events reach the remaining parameters even when the table cannot be used.
            // After the rebuild round 1 reports true.
            EXPECT_EQ (lookedUp, round > 0 || c.removed < 0) << c.name << ", round " << round;
            // The armed parameter changes its map when it learns in round 0; without a rebuild
            // here round 1 would not be served from the table.
            if (!indexed.index.isCurrent())
                indexed.index.rebuild();
        }

        EXPECT_EQ (indexed.log, scanned.log) << c.name;
        for (size_t i = 0; i < scanned.params.size(); ++i)
        {
            EXPECT_EQ (indexed.params[i]->getPlainValue(), scanned.params[i]->getPlainValue()) << c.name;
            const auto a = indexed.params[i]->getLearntMessages(), b = scanned.params[i]->getLearntMessages();
            // An assertion rather than an expectation, because the loop below indexes both lists
            // with one counter.
            ASSERT_EQ (a.size(), b.size()) << c.name;
            for (size_t r = 0; r < a.size(); ++r)
                EXPECT_EQ (a[r].lastValue.load(), b[r].lastValue.load()) << c.name << ", record " << r;
        }
    }
}

TEST (MidiLearnIndexTest, BlocksThroughTheLookupAllocateNothing)
{
    Case many{.name = "500 controllers", .numParams = 500, .learnt = {}, .events = {}};
    // Spreads the controllers over channels of 128 numbers: i = 300 gives channel 3, number 44,
    // and the last, 499, gives channel 4, number 115.
    for (int i = 0; i < many.numParams; ++i)
        many.learnt.push_back ({i, cc (1 + i / 128, i % 128)});
    ParamSet set (many);
    set.index.rebuild();

    std::vector<MidiEventBlock> blocks;
    for (int b = 0; b < 4; ++b)
    {
        std::vector<juce::MidiMessage> events;
        // Channels 1 to 3 with numbers 0 to 127 are fully covered by the 500 records, so an event
        // hits exactly one parameter. The factor 37 jumps about in the numbers instead of walking
        // through them in learn order.
        for (int i = 0; i < 64; ++i)
            events.push_back (cc (1 + (i + b) % 3, (i * 37 + b) % 128, (i + b) % 128));
        blocks.push_back (blockOf (events));
    }

    int served = 0;
    std::thread (
        [&]
        {
            // Created inside the thread, so that starting the thread and building the blocks lie
            // outside the guarded span.
            gltest::AllocationGuard guard;
            for (const auto& block : blocks)
                served += set.lookUp (block, {}) ? 1 : 0;
        })
        .join();

    // Read after the join, so the plain int needs no synchronisation.
    EXPECT_EQ (served, (int)blocks.size());
    EXPECT_EQ (set.log.size(), blocks.size() * 64) << "every event names one learnt controller";
}
