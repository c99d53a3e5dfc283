/*
 * Feeds synthetic controller messages to a deck's platter input and checks the scratch speed they
 * give, the learning of ticks with its time-out, and the saving of the platter settings. The
 * fixture arms a learn and sends one matching message per direction, so the rig's decks enter each
 * test with both ticks mapped. A test passes a block straight to the deck, and also runs the whole
 * mix when the deck's own speed has to follow. Time is a counter in the fixture that moves only
 * when a test adds to it, which makes the time-out exact to the millisecond.
 */
#include "TurntableRig.h"

#include "turntable/TurntableMidiAdaptor.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
// Channel and controller number are the same for both directions, so the value alone tells a
// forward tick from a back tick.
juce::MidiMessage tick (int value)
{
    return juce::MidiMessage::controllerEvent (1, 16, value);
}

/** A platter in Position mode whose forward tick is CC 16 value 1 and back tick CC 16 value
    127, both learnt through the adaptor's own tick learn. */
class TurntableMidiAdaptorTest : public TurntableRig
{
protected:
    void SetUp() override
    {
        TurntableRig::SetUp();
        for (auto* d : manager.decks)
        {
            // The clock is replaced before the first learn, so that a learn's start and its
            // time-out are both measured on the fixture's counter.
            d->midiAdaptor->milliseconds = [this] { return now; };
            d->midiTouchMode = 1;
            learnTick (*d, true, 1);
            learnTick (*d, false, 127);
        }
        // Completed learns report to the user, so their messages are dropped here; the tests count
        // messages from zero.
        messages.clear();
    }

    /** One block of deck d's platter handling, with count messages of value spread over it. */
    void platterBlock (Turntable& d, int count, int value)
    {
        // Ten messages in a 512-sample block land at samples 0, 51, 102 and so on up to 460. A
        // count of 0 still runs the platter handling with an empty buffer, which the time-out test
        // relies on.
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
            midi.addEvent (tick (value), i * blockSize / juce::jmax (1, count));
        d.processVinylControl (silence, midi);
    }

    // Arms the learn, delivers the one message it waits for, then drains the message thread so
    // that the mapping can be read back as soon as this returns.
    void learnTick (Turntable& d, bool forward, int value)
    {
        d.midiAdaptor->startTickLearn (forward);
        platterBlock (d, 1, value);
        MessageThreadCarrier::drain();
    }

    // Gives the controller value when exactly one message is mapped. Otherwise the result is 0 for
    // none or a negative count, such as -2 for two, so a duplicate mapping fails a comparison with
    // 1, 126 or 127 instead of passing on its first entry.
    static int learntValue (MidiParam& p)
    {
        const auto learnt = p.getLearntMessages();
        return learnt.size() == 1 ? learnt.front().message.getControllerValue() : -(int)learnt.size();
    }

    // Milliseconds as the adaptors see them; the decks' clock lambdas read this member through the
    // fixture.
    juce::uint32 now = 1000;
    juce::AudioBuffer<float> silence = constantBuffer (2, blockSize, 0.0f);
};

// Each case runs on the same deck, so a case expecting 0 after a fast one also shows that the
// earlier speed dies away within the 40 blocks, about 0.46 s.
TEST_F (TurntableMidiAdaptorTest, TicksBecomeTheScratchSpeedWhileTouched)
{
    struct Case
    {
        int ticksPerBlock, value;
        bool useControl, touched;
        int mode;
        float expected; // the steady speed; NaN: only its sign matters
        const char* name;
    };
    // One tick per 512-sample block at 44.1 kHz: 1.8 s * 44100 / (128 * 512) turns.
    const float oneTickPerBlock = (float)(1.8 * rate / (128.0 * blockSize));
    // Ten ticks per block would be about 12 turns of the unit speed, so those cases check
    // direction and a minimum rather than an exact figure.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {10, 1, true, true, 1, nan, "ten forward ticks"},
        {10, 127, true, true, 1, nan, "ten back ticks"},
        {10, 64, true, true, 1, 0.0f, "value 64 is no tick"},
        {1, 1, false, true, 1, oneTickPerBlock, "one tick per block, raw"},
        {1, 127, true, true, 1, -oneTickPerBlock, "one back tick per block, filtered"},
        {10, 1, true, false, 1, 0.0f, "untouched"},
        {10, 1, true, true, 0, 0.0f, "Velocity mode"},
    };
    for (const auto& c : cases)
    {
        auto& d = deck (0);
        auto& target = d.parameter (Turntable::freqTargetIndex);
        // Clears the target left by the previous case; the untouched and Velocity cases expect it
        // to stay at 0.
        target.setPlainValue (0.0f);
        d.midiAdaptor->useControl = c.useControl;
        d.midiTouchMode = c.mode;
        d.parameter (Turntable::touchIndex).setPlainValue (c.touched ? 1.0f : 0.0f);
        for (int i = 0; i < 40; ++i)
        {
            // The platter block comes first because it sets the target that the deck's speed then
            // follows in the mix block.
            platterBlock (d, c.ticksPerBlock, c.value);
            runBlock (output);
        }
        // NaN compares unequal even to itself, so the marker has to be found with isnan.
        if (std::isnan (c.expected))
        {
            const float sign = c.value == 1 ? 1.0f : -1.0f;
            EXPECT_GT (sign * target.getPlainValue(), 1.0f) << c.name;
            EXPECT_GT (sign * d.freqShift->getPlainValue(), 0.5f) << c.name;
        }
        else
        {
            EXPECT_NEAR (target.getPlainValue(), c.expected, 1e-3f) << c.name;
            EXPECT_NEAR (d.midiAdaptor->getControlSpeed(), c.expected, 1e-3f) << c.name;
        }
    }
}

// Both decks get the same four ticks in a single block. The comparison must be made this early,
// since with steady ticks the filtered speed settles at the same value as the raw one and the
// difference would vanish.
TEST_F (TurntableMidiAdaptorTest, AHigherFilterFrequencyFollowsTheTicksSooner)
{
    for (auto* d : manager.decks)
        d->parameter (Turntable::touchIndex).setPlainValue (1.0f);
    deck (0).midiAdaptor->parameter (TurntableMidiAdaptor::freqIndex).setPlainValue (10.0f);
    deck (1).midiAdaptor->parameter (TurntableMidiAdaptor::freqIndex).setPlainValue (50.0f);
    for (auto* d : manager.decks)
        platterBlock (*d, 4, 1);
    const float slow = deck (0).midiAdaptor->getControlSpeed();
    const float fast = deck (1).midiAdaptor->getControlSpeed();
    EXPECT_GT (slow, 0.0f);
    EXPECT_GT (fast, 1.5f * slow) << "the new Freq applies at the next block";
}

TEST_F (TurntableMidiAdaptorTest, TickLearnMapsOneTickAndTimesOut)
{
    auto& d = deck (0);
    auto& adaptor = *d.midiAdaptor;
    auto& forward = d.parameter (Turntable::tickForwardIndex);
    auto& back = d.parameter (Turntable::tickBackIndex);
    ASSERT_EQ (learntValue (forward), 1);
    ASSERT_EQ (learntValue (back), 127);

    // A forward learn then a back learn before any message: only the back learn is armed.
    adaptor.startTickLearn (true);
    now += 100;
    adaptor.startTickLearn (false);
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::back);
    juce::MidiBuffer midi;
    // The note comes before the controller in the same block, so a learn that accepted notes would
    // have taken it first.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    midi.addEvent (tick (126), 10);
    d.processVinylControl (silence, midi);
    MessageThreadCarrier::drain();
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::none);
    EXPECT_EQ (learntValue (forward), 1) << "the forward tick keeps its mapping";
    EXPECT_EQ (learntValue (back), 126) << "a note is not taken; the controller replaces the back tick";
    ASSERT_EQ (messages.get().size(), 1);
    EXPECT_EQ (messages.get()[0], "Success, mapped " + tick (126).getDescription());

    // No message for 5000 ms.
    adaptor.startTickLearn (true);
    // The wait counts from startTickLearn: at 4999 ms the learn is still armed, and one
    // millisecond more ends it. Nothing is sent in either block, so only the time can end it.
    now += 4999;
    platterBlock (d, 0, 0);
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::forward) << "4999 ms";
    now += 1;
    platterBlock (d, 0, 0);
    MessageThreadCarrier::drain();
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::none) << "5000 ms";
    ASSERT_EQ (messages.get().size(), 2);
    EXPECT_EQ (messages.get()[1], "No Messages Recieved - Try Again");
    EXPECT_EQ (learntValue (forward), 1) << "a time-out keeps the mapping";
}

// Checks the defaults on a deck outside the rig, then takes changed settings through XML into
// another new deck.
TEST_F (TurntableMidiAdaptorTest, PlatterSettingsSaveAndRestore)
{
    {
        Turntable fresh;
        auto& a = *fresh.midiAdaptor;
        EXPECT_TRUE (a.useControl.load());
        EXPECT_EQ (a.getPreferredDevice(), "all");
        EXPECT_FLOAT_EQ (a.parameter (TurntableMidiAdaptor::freqIndex).getPlainValue(), 25.0f);
        EXPECT_NEAR (a.parameter (TurntableMidiAdaptor::freqIndex).getValue(), 0.5f, 1e-4f)
            << "25 Hz at mid travel";
        EXPECT_FLOAT_EQ (a.parameter (TurntableMidiAdaptor::bandwidthIndex).getPlainValue(), 75.0f);
        EXPECT_EQ (a.parameter (TurntableMidiAdaptor::freqIndex).getParamObject()->getActiveSet().units,
                   "Hz");
    }

    auto& d = deck (0);
    auto& a = *d.midiAdaptor;
    // As at start-up: the deck adopts its settings node, then the user learns a tick.
    juce::ValueTree node ("turntable0");
    d.loadDeckSettings (node);
    learnTick (d, false, 127);
    // Values are chosen away from the defaults checked above, for example 40 against 25 and 20
    // against 75, so a setting that failed to travel would show up as its default.
    a.useControl = false;
    a.listenToDevice ("no inputs");
    a.parameter (TurntableMidiAdaptor::freqIndex).setPlainValue (40.0f);
    a.parameter (TurntableMidiAdaptor::bandwidthIndex).setPlainValue (20.0f);
    d.midiTouchMode = 1;
    d.saveDeckSettings (node);

    Turntable restored;
    // Going through XML text shows that the settings survive as a file would hold them, not just
    // as live values in a shared tree.
    restored.loadDeckSettings (juce::ValueTree::fromXml (node.toXmlString()));
    auto& r = *restored.midiAdaptor;
    EXPECT_FALSE (r.useControl.load());
    EXPECT_EQ (r.getPreferredDevice(), "no inputs");
    EXPECT_NEAR (r.parameter (TurntableMidiAdaptor::freqIndex).getPlainValue(), 40.0f, 1e-3f);
    EXPECT_NEAR (r.parameter (TurntableMidiAdaptor::bandwidthIndex).getPlainValue(), 20.0f, 1e-3f);
    EXPECT_EQ (restored.midiTouchMode.load(), 1);
    ASSERT_EQ (learntValue (restored.parameter (Turntable::tickBackIndex)), 127)
        << "the learnt ticks travel too";
}
} // namespace
