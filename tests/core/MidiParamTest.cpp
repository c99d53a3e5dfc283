/*
 * Checks how a MidiParam turns edits into a stored value and tells others about it. Edits arrive
 * as normalised positions, plain values, text or MIDI events, pass through range, skew, inversion
 * and rounding, and land in a value object that linked parameters share. The tests then read that
 * object, a listener in the place of the host, or a change listener. MIDI blocks run on a
 * short-lived thread that is joined before the results are checked, while change messages and
 * timed gesture ends need the test to pump the message loop.
 */
#include <gtest/gtest.h>

#include "core/ParameterReferencer.h"
#include "support/TestHostProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
using TestProcessor = gltest::TestHostProcessor;

/** Records what a host would hear. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float v) override
    {
        ++valueChanges;
        lastValue = v;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        ++begins;
        beginTime = juce::Time::getMillisecondCounter();
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
    {
        ++ends;
        endTime = juce::Time::getMillisecondCounter();
    }
    // Atomic because the callbacks can come from the thread that runs processMidi as well as from
    // the message loop.
    std::atomic<int> valueChanges{0}, begins{0}, ends{0};
    // Starts outside the normalised 0..1, so a value that was not reported cannot pass for a real
    // one.
    std::atomic<float> lastValue{-1.0f};
    std::atomic<juce::uint32> beginTime{0}, endTime{0};
};

// A plain int is enough here: JUCE delivers change messages on the message thread, which is also
// the thread that reads the count.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

// Joins before returning, so f may capture locals by reference and its writes are visible to the
// checks that follow. Each call gets a fresh thread, so nothing thread-local carries over from one
// block to the next.
void onThread (const std::function<void()>& f)
{
    std::thread (f).join();
}

// Puts the messages at samples 0, 1, 2 and so on, which keeps the list order as the processing
// order.
juce::MidiBuffer bufferOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer b;
    int t = 0;
    for (const auto& m : messages)
        b.addEvent (m, t++);
    return b;
}

// Maps the message directly, without arming the learner and running a block. The value inside m
// does not limit the mapping: one made from value 1 is later driven by value 64.
void learn (MidiParam& p, const juce::MidiMessage& m)
{
    MidiMessageParsed r (m, "");
    p.mapMidiCommand (r);
}
} // namespace

// Two ways of linking are covered: with a name of its own, and by passing only the other
// parameter. In both the displayed name comes from the shared object, while the id belongs to the
// parameter.
TEST (MidiParamTest, LinkedParametersShareOneValue)
{
    auto a = std::make_unique<MidiParam> ("Cut Off", juce::NormalisableRange<float> (0.0f, 100.0f));
    MidiParam b ("Copy", *a);
    EXPECT_EQ (b.getParamObject(), a->getParamObject());
    EXPECT_EQ (b.getName (10), "Cut Off");
    EXPECT_EQ (b.id, "Copy");

    // On the range 0..100 the position 0.25 is the plain value 25, written through b and read
    // through a.
    b.updateValue (0.25f, true, 0.0);
    EXPECT_EQ (a->getPlainValue(), 25.0f);
    a->updateValue (0.75f, true, 0.0);
    EXPECT_FLOAT_EQ (b.getValue(), 0.75f);

    // Without a name of its own the proxy builds its id from the shared name with the blank taken
    // out.
    MidiParam proxy (*a);
    EXPECT_EQ (proxy.id, "CutOff");
    EXPECT_EQ (proxy.getName (10), "Cut Off");

    // The parameter that created the value goes away first. The remaining two must keep the object
    // alive between them and still see each other's edits.
    a.reset();
    b.updateValue (0.5f, true, 0.0);
    EXPECT_EQ (b.getPlainValue(), 50.0f);
    EXPECT_EQ (proxy.getPlainValue(), 50.0f);

    // Linking to null gives b a value apart from the others, so driving b to its maximum leaves
    // the proxy at 50.
    b.linkToParam (nullptr, true);
    EXPECT_EQ (b.getName (10), "none");
    b.updateValue (1.0f, true, 0.0);
    EXPECT_EQ (proxy.getPlainValue(), 50.0f);
}

// mapNextMidi arms the learner; the first controller event is used up as the mapping, and only the
// next one moves the value.
TEST (MidiParamTest, TwoLinkedParametersFollowALearntController)
{
    MidiParam a ("Volume", juce::NormalisableRange<float> (0.0f, 1.0f));
    MidiParam b ("Mirror", a);
    a.mapNextMidi();
    auto block = bufferOf ({juce::MidiMessage::controllerEvent (1, 7, 127)});
    onThread (
        [&]
        {
            juce::MidiBuffer out;
            a.processMidi (block, out, {});
        });
    EXPECT_EQ (a.getNumLearntMessages(), 1);
    EXPECT_EQ (a.getValue(), 0.0f) << "the learnt event itself sets nothing";

    auto move = bufferOf ({juce::MidiMessage::controllerEvent (1, 7, 127)});
    onThread (
        [&]
        {
            juce::MidiBuffer out;
            a.processMidi (move, out, {});
        });
    EXPECT_EQ (a.getValue(), 1.0f);
    EXPECT_EQ (b.getValue(), 1.0f);

    // The channel 2 event comes second and would put the value back to 1 if the channel were
    // ignored. Ending at 0 shows that only channel 1 matches.
    auto next = bufferOf (
        {juce::MidiMessage::controllerEvent (1, 7, 0), juce::MidiMessage::controllerEvent (2, 7, 127)});
    onThread (
        [&]
        {
            juce::MidiBuffer out;
            a.processMidi (next, out, {});
        });
    EXPECT_EQ (b.getValue(), 0.0f);
}

TEST (MidiParamTest, UpdatingAndMatchingAllocateNothingAndListenersStillHear)
{
    MidiParam a ("Drive", juce::NormalisableRange<float> (0.0f, 10.0f));
    MidiParam b ("Linked", a);
    learn (a, juce::MidiMessage::controllerEvent (1, 7, 1));
    ChangeCounter listener;
    b.addChangeListener (&listener);
    // Recording is switched on before the guard exists, so the guarded edits run with it active.
    a.getParamObject()->startRecordingPoints();

    // One event matches the mapping and one does not, so both outcomes of the matching run under
    // the guard.
    auto block =
        bufferOf ({juce::MidiMessage::controllerEvent (1, 7, 64), juce::MidiMessage::noteOn (1, 3, 1.0f)});
    juce::MidiBuffer out;
    onThread (
        [&]
        {
            a.updateValue (0.1f, true, 0.0); // the first carried work of this thread
            // Everything from here to the end of the lambda is watched. The output buffer is
            // created outside, which keeps its own set-up out of the guarded part.
            const gltest::AllocationGuard guard;
            a.updateValue (0.3f, true, 5.0);
            a.processMidi (block, out, {});
            (void)a.getParamObject()->buildAutomationCurve (512, 44100);
        });

    // The MIDI event is the last edit, so 64/127, about 0.504, replaces the 0.3 set before it.
    EXPECT_NEAR (b.getValue(), 64.0f / 127.0f, 1.0e-5f);
    // The edits went through a but the listener sits on b, so the message has to travel by way of
    // the shared value.
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return listener.calls > 0; }, 2000));
    // The listener is destroyed before b, so it must be taken off while both still exist.
    b.removeChangeListener (&listener);
}

// A gesture begins when gestureValue is raised and ends only after it has been lowered and 100 ms
// have passed since the last edit.
TEST (MidiParamTest, HostGestureEndsOneHundredMillisecondsAfterTheLastEdit)
{
    TestProcessor processor;
    // addParameter takes ownership, so the processor deletes the parameter and the test must not.
    auto* p = new MidiParam ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
    processor.addParameter (p);
    HostListener host;
    processor.addListener (&host);

    p->getParamObject()->gestureValue = true;
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return host.begins.load() == 1; }, 2000));

    juce::uint32 lastEdit = 0;
    for (float v : {0.2f, 0.4f, 0.6f})
    {
        // Read before the edit: the parameter stamps its edit inside updateValue, in the same clock.
        lastEdit = juce::Time::getMillisecondCounter();
        p->updateValue (v, true, 0.0);
        gltest::runMessageLoop (30);
    }
    // The edits are spread over about 90 ms with the flag still raised, so no end may have been
    // sent.
    EXPECT_EQ (host.ends.load(), 0);
    EXPECT_GE (host.valueChanges.load(), 3);

    p->getParamObject()->gestureValue = false;
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return host.ends.load() == 1; }, 2000));
    // lastEdit is read before the edit is stamped, so the measured gap can only be longer than the
    // real one, and a correct 100 ms hold cannot fail here. The unsigned difference also survives
    // a wrap of the millisecond counter.
    EXPECT_GE (host.endTime.load() - lastEdit, 100u);
    gltest::runMessageLoop (50);
    EXPECT_EQ (host.begins.load(), 1);
    EXPECT_EQ (host.ends.load(), 1);
    processor.removeListener (&host);
}

// A MIDI edit sends its begin and end from inside processMidi, which is why both counts are
// checked before the message loop has run.
TEST (MidiParamTest, MidiEditsOpenAndCloseBalancedHostGestures)
{
    TestProcessor processor;
    auto* p = new MidiParam ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
    processor.addParameter (p);
    HostListener host;
    processor.addListener (&host);
    learn (*p, juce::MidiMessage::controllerEvent (1, 1, 0));

    auto block = bufferOf ({juce::MidiMessage::controllerEvent (1, 1, 100)});
    onThread (
        [&]
        {
            juce::MidiBuffer out;
            p->processMidi (block, out, {});
        });
    EXPECT_EQ (host.begins.load(), 1);
    EXPECT_EQ (host.ends.load(), 1);
    EXPECT_NEAR (host.lastValue.load(), 100.0f / 127.0f, 1.0e-5f);
    // Well beyond the 100 ms hold, so a late end from the timer would have shown up by now.
    gltest::runMessageLoop (250);
    EXPECT_EQ (host.ends.load(), 1) << "the gesture timer sends no second end";
    processor.removeListener (&host);
}

TEST (MidiParamTest, MidiModes)
{
    struct Step
    {
        int controller, value;
        float expected;
    };
    struct Case
    {
        int mode;
        std::vector<Step> steps;
        const char* name;
    };
    // Mode 1 ignores releases, so 127, 0, 127, 0 gives 1, 1, 0, 0. Mode 2 stays at 1 when
    // controller 1 is released because controller 2 is still at 127, and drops once that one
    // reaches 0 too. Mode 0 simply copies the value.
    const Case cases[] = {
        {1, {{1, 127, 1.0f}, {1, 0, 1.0f}, {1, 127, 0.0f}, {1, 0, 0.0f}}, "toggle flips on press only"},
        {2,
         {{1, 127, 1.0f}, {2, 127, 1.0f}, {1, 0, 1.0f}, {2, 0, 0.0f}},
         "momentary holds while another trigger is at full value"},
        {0, {{1, 127, 1.0f}, {1, 0, 0.0f}}, "normal follows the value"},
    };

    for (const auto& c : cases)
    {
        MidiParam p ("Trigger", buttonRange);
        p.midiMode = c.mode;
        // Both controllers are learnt in every case, since the momentary mode has to tell its
        // triggers apart.
        learn (p, juce::MidiMessage::controllerEvent (1, 1, 0));
        learn (p, juce::MidiMessage::controllerEvent (1, 2, 0));
        int stepIndex = 0;
        for (const auto& s : c.steps)
        {
            auto block = bufferOf ({juce::MidiMessage::controllerEvent (1, s.controller, s.value)});
            onThread (
                [&]
                {
                    juce::MidiBuffer out;
                    p.processMidi (block, out, {});
                });
            EXPECT_EQ (p.getPlainValue(), s.expected) << c.name << ", step " << stepIndex;
            ++stepIndex;
        }
    }
}

TEST (MidiParamTest, SetRangeCases)
{
    struct Case
    {
        float fullStart, fullEnd, value, min, max;
        float expectedFullStart, expectedFullEnd, expectedValue;
        const char* name;
    };
    // A full range of 0..1 counts as not yet set and gives way to 20..20000, which lifts the value
    // 0 to 20. With 0..50 inside 0..100 only the current range shrinks and 80 becomes 50. With
    // -10..50 the lower bound lies outside, so the full range becomes -10..50, although 50 alone
    // would have fitted.
    const Case cases[] = {
        {0, 1, 0, 20, 20000, 20, 20000, 20, "the 0..1 placeholder is replaced"},
        {0, 100, 80, 0, 50, 0, 100, 50, "narrowing keeps the full range and pulls the value in"},
        {0, 100, 80, -10, 50, -10, 50, 50, "exceeding one bound replaces both"},
    };
    for (const auto& c : cases)
    {
        MidiParam p ("Range", juce::NormalisableRange<float> (c.fullStart, c.fullEnd));
        // Written straight into the value object, so the starting value is a plain one and needs
        // no conversion.
        p.getParamObject()->value = c.value;
        p.setRange (c.min, c.max);
        const auto& set = p.getParamObject()->unqSet;
        EXPECT_EQ (set.fullRange.start, c.expectedFullStart) << c.name;
        EXPECT_EQ (set.fullRange.end, c.expectedFullEnd) << c.name;
        EXPECT_EQ (set.currentRange.start, c.min) << c.name;
        EXPECT_EQ (set.currentRange.end, c.max) << c.name;
        EXPECT_EQ (p.getPlainValue(), c.expectedValue) << c.name;
    }
}

TEST (MidiParamTest, ValueFlowCases)
{
    {
        MidiParam p ("Steps", juce::NormalisableRange<float> (0.0f, 10.0f, 1.0f));
        p.getParamObject()->integerValues = true;
        // 0.37 of 0..10 is 3.7, which the interval of 1 snaps to 4. Truncating first would have
        // given 3.
        p.updateValue (0.37f, true, 0.0);
        EXPECT_EQ (p.getPlainValue(), 4.0f) << "interval snap before truncation";
    }
    {
        // A whole number set through a skewed range is kept (within the mapping's rounding),
        // not truncated to the one below; values between whole numbers still truncate.
        juce::NormalisableRange<float> skewed (1.0f, 200.0f);
        skewed.skew = 0.2239f;
        MidiParam p ("Hold", skewed);
        p.getParamObject()->integerValues = true;
        for (const float whole : {2.0f, 4.0f, 7.0f, 10.0f, 199.0f})
        {
            p.setPlainValue (whole);
            // The tolerance is a thousandth of the value, at most 0.199, so falling to the next
            // lower whole number still fails.
            EXPECT_NEAR (p.getPlainValue(), whole, 1.0e-3f * whole) << whole;
        }
        p.updateValue (skewed.convertTo0to1 (4.6f), true, 0.0);
        EXPECT_NEAR (p.getPlainValue(), 4.0f, 1.0e-3f) << "4.6 truncates";
    }
    {
        juce::NormalisableRange<float> skewed (100.0f, 1000.0f);
        skewed.skew = 0.3f;
        MidiParam p ("Rate", skewed);
        // Half of 100..1000 taken linearly is 550, while the skewed mapping puts the same position
        // near 189.
        p.setValueByAutomation (0.5f);
        EXPECT_FLOAT_EQ (p.getPlainValue(), 550.0f) << "automation is linear";
        p.updateValue (0.5f, true, 0.0);
        EXPECT_FLOAT_EQ (p.getPlainValue(), skewed.convertFrom0to1 (0.5f)) << "updateValue follows the skew";
    }
    {
        MidiParam p ("Freq", juce::NormalisableRange<float> (20.0f, 20000.0f));
        EXPECT_FLOAT_EQ (p.getValueForText ("440 Hz"), (440.0f - 20.0f) / 19980.0f);
        EXPECT_FALSE (p.isBoolean());
        p.setName ("");
        EXPECT_EQ (p.getName (10), "none");
    }
    {
        MidiParam p ("Switch", juce::NormalisableRange<float> (0.0f, 1.0f));
        // A range of 0..1 alone does not make a switch; the values must be whole numbers too.
        EXPECT_FALSE (p.isBoolean());
        p.getParamObject()->integerValues = true;
        EXPECT_TRUE (p.isBoolean());
    }
    {
        MidiParam p ("Flip", juce::NormalisableRange<float> (0.0f, 1.0f));
        p.MidiLearner::inverted = true;
        // Inversion is applied on the way in and undone on the way out: 0.2 is stored as 0.8 and
        // reported to the host as 0.2.
        p.updateValue (0.2f, true, 0.0);
        EXPECT_FLOAT_EQ (p.getPlainValue(), 0.8f);
        EXPECT_FLOAT_EQ (p.getValue(), 0.2f);
    }
}

TEST (MidiParamTest, UnchangedValueNotifiesTheHostButSendsNoChangeMessage)
{
    TestProcessor processor;
    auto* p = new MidiParam ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
    processor.addParameter (p);
    HostListener host;
    processor.addListener (&host);
    ChangeCounter changes;
    p->addChangeListener (&changes);

    p->updateValue (0.0f, true, 0.0);
    EXPECT_EQ (host.valueChanges.load(), 1);
    // Gives a change message that was queued by mistake the time to arrive.
    gltest::runMessageLoop (50);
    EXPECT_EQ (changes.calls, 0);

    p->updateValue (0.5f, true, 0.0);
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return changes.calls == 1; }, 2000));
    p->removeChangeListener (&changes);
    processor.removeListener (&host);
}

TEST (MidiParamTest, ModulationBaseIsHostNormalisedOnASkewedRange)
{
    juce::NormalisableRange<float> skewed (20.0f, 20000.0f);
    skewed.skew = 0.25f;
    MidiParam p ("Cutoff", skewed);
    p.updateValue (0.5f, true, 0.0);
    const float halfWay = p.getPlainValue();

    p.setMod (0.00005, false);
    EXPECT_FLOAT_EQ (p.modBase.load(), 0.5f);
    EXPECT_FLOAT_EQ (p.getPlainValue(), halfWay) << "a tiny amount is no modulation";

    p.setMod (0.2, false);
    EXPECT_FLOAT_EQ (p.getValue(), 0.6f);

    p.updateValue (0.3f, true, 0.0);
    // Position 0.3 is a plain value of about 181.8 here, whose linear position is only 0.0081. The
    // base must hold the first number and not the second.
    EXPECT_FLOAT_EQ (p.modBase.load(), 0.3f) << "the base is the host position, not a re-skewed one";
    EXPECT_FLOAT_EQ (p.getValue(), 0.6f) << "only the base moves until the next modulation";

    // With the amount back at zero the value returns to the base, including the edit made
    // meanwhile.
    p.setMod (0.0, false);
    EXPECT_NEAR (p.getValue(), 0.3f, 1.0e-6f);
}

TEST (MidiParamTest, PostedHostNotificationFindsADeletedParameterGone)
{
    // With this flag set, notifications go through the message loop. It is switched back at the
    // end because other tests expect the host to hear an edit at once.
    DawSupportsSyncAutomation = true;
    {
        TestProcessor processor;
        auto* p = new MidiParam ("Posted", juce::NormalisableRange<float> (0.0f, 1.0f));
        processor.addParameter (p);
        HostListener host;
        processor.addListener (&host);
        p->updateValue (0.5f, true, 0.0);
        EXPECT_EQ (host.valueChanges.load(), 0) << "posted, not sent at once";
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return host.valueChanges.load() == 1; }, 2000));

        // Leaves a notification pending while the closing scope destroys the processor and its
        // parameter.
        p->updateValue (0.7f, true, 0.0);
        processor.removeListener (&host);
    }
    gltest::runMessageLoop (50); // the pending call must find nothing
    DawSupportsSyncAutomation = false;
}

TEST (MidiParamTest, NonFiniteValuesAreRefusedOnEveryRoad)
{
    struct Road
    {
        std::function<void (MidiParam&, float)> apply;
        const char* name;
    };
    // Four ways into the parameter. The text one parses first and hands the result to setValue,
    // and the learnt one runs on another thread, as a MIDI match would.
    const Road roads[] = {
        {[] (MidiParam& p, float x) { p.setValue (x); }, "host setValue"},
        {[] (MidiParam& p, float x) {
             p.setValue (p.getValueForText (std::isnan (x) ? "nan" : x > 0 ? "inf" : "-inf"));
         },
         "typed text"},
        {[] (MidiParam& p, float x) { p.setPlainValue (x); }, "plain value"},
        {[] (MidiParam& p, float x) { onThread ([&] { p.onMidiMatched (x, 0.0); }); }, "learnt source"},
    };
    const float inputs[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};

    for (const int beat : {0, (int)BeatQuantizations::straight})
        for (const auto& road : roads)
            for (const float x : inputs)
            {
                MidiParam p ("Length", juce::NormalisableRange<float> (0.25f, 8.0f));
                p.getParamObject()->beatIndex = beat;
                // 2 lies inside the range and on neither bound, so limiting an infinity to 0.25 or
                // 8 would fail just like storing it.
                p.setPlainValue (2.0f);
                road.apply (p, x);
                EXPECT_EQ (p.getPlainValue(), 2.0f) << road.name << ", input " << x << ", beat " << beat;
            }
}
