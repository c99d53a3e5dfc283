/*
 * Feeds synthetic quadrature carriers to the timecode decoder, first on its own and then as the
 * drive of a turntable deck. The deck tests hand each block to processVinylControl before the mix,
 * since the movement of the read position over that mix is what they measure. The fixture carries
 * the carrier's phase from block to block, so the decoder sees one continuous tone.
 */
#include "TurntableRig.h"

#include "turntable/TurntableMidiAdaptor.h"
#include "turntable/VinylAdaptor.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
// Setting s reads channels 2s and 2s + 1, so setting 1 needs a device with at least four. A
// carrier on the other pair must leave the record up and the speed at 0.
TEST (VinylAdaptorTest, ReadsOnlyTheChannelPairOfItsSetting)
{
    struct Case
    {
        int setting, channels, carrierPair;
        bool read;
        const char* name;
    };
    const Case cases[] = {
        {0, 2, 0, true, "Vinyl 1 on a stereo input"},
        {1, 4, 1, true, "Vinyl 2 on four channels"},
        {0, 4, 1, false, "Vinyl 1 ignores the second pair"},
        {1, 4, 0, false, "Vinyl 2 ignores the first pair"},
        {1, 2, 0, false, "Vinyl 2 on a device with two channels"},
    };
    for (const auto& c : cases)
    {
        VinylAdaptor vinyl;
        vinyl.prepare (rate, blockSize);
        vinyl.channel = c.setting;
        const auto input =
            makeQuadratureCarrier (blockSize, 1000.0, 1.0, rate, 0.5f, c.channels, 2 * c.carrierPair);
        for (int i = 0; i < 4; ++i)
            vinyl.process (input);
        EXPECT_EQ (vinyl.isRecordDown(), c.read) << c.name;
        EXPECT_NEAR (vinyl.getSpeed(), c.read ? 1.0f : 0.0f, 0.01f) << c.name;

        float left[VinylAdaptor::scopeCapacity], right[VinylAdaptor::scopeCapacity];
        const int kept = vinyl.copyScope (left, right);
        // The scope depends on the pair being there, not on a signal: Vinyl 1 with the carrier on
        // the second pair still fills it, while setting 1 on two channels would need 2 * 1 + 2 = 4
        // and keeps nothing.
        EXPECT_EQ (kept, c.channels >= 2 * c.setting + 2 ? VinylAdaptor::scopeCapacity : 0) << c.name;
        if (kept > 0)
        {
            EXPECT_EQ (left[10], input.getSample (2 * c.setting, 10)) << c.name;
        }
    }
}

/** Decks fed by timecode: each block hands the input to both decks' vinyl control before
    the mix, as the main processor does. */
class VinylDeckTest : public TurntableRig
{
protected:
    /** One block of vinyl input (a carrier at speed, or silence at 0) and the whole mix;
        returns the read-position change of p, unwrapped around the loop. */
    double vinylBlock (SamplePlayer& p, double speed)
    {
        auto input = speed == 0.0 ? constantBuffer (2, blockSize, 0.0f)
                                  : makeQuadratureCarrier (blockSize, 1000.0, speed, rate, 0.5f, 2, 0, phase);
        // The next carrier starts at the phase where this one ended, so block edges bring no phase
        // jump. Silence adds 0.
        phase += juce::MathConstants<double>::twoPi * 1000.0 * speed * blockSize / rate;
        juce::MidiBuffer midi;
        const double before = p.shifter.readPosition;
        for (auto* d : manager.decks)
            d->processVinylControl (input, midi);
        runBlock (output);
        double moved = p.shifter.readPosition - before;
        // A wrap at the loop end shows as a large negative jump, which adding the clip length
        // turns back into the true advance. Small backward moves stay negative.
        if (moved < -50000.0)
            moved += p.clip->buffer.getNumSamples();
        return moved;
    }

    double phase = 0.0;
};

TEST_F (VinylDeckTest, TheDecodedSpeedDrivesTheDeckOneToOneAndLiftingStopsIt)
{
    auto& p = startLinkedLoop (0);
    auto& d = deck (0);
    d.vinyl.enabled = true;
    // None of these scale a record's speed.
    d.parameter (Turntable::playIndex).setPlainValue (0.0f);
    d.parameter (Turntable::sensitivityIndex).setPlainValue (300.0f);
    d.parameter (Turntable::frictionIndex).setPlainValue (0.0f);

    // At speed 1.08 a block should advance 1.08 * 580.5 = 626.9 samples, give or take 5.8.
    constexpr double unitAdvance = 580.5; // the synced loop's samples per block at speed 1
    for (int i = 0; i < 4; ++i)
        vinylBlock (p, 1.08);
    EXPECT_NEAR (vinylBlock (p, 1.08), 1.08 * unitAdvance, 0.01 * unitAdvance) << "after 58 ms";
    EXPECT_NEAR (d.freqShift->getPlainValue(), 1.08f, 0.01f);
    EXPECT_NEAR (d.parameter (Turntable::freqTargetIndex).getPlainValue(), 1.08f, 0.01f)
        << "shown on Scratch";
    EXPECT_EQ (d.parameter (Turntable::touchIndex).getPlainValue(), 1.0f) << "held while the record is down";

    // Ten silent blocks leave time to notice the lifted record and to fade; the block after them
    // must not move the read position at all.
    for (int i = 0; i < 10; ++i)
        vinylBlock (p, 0.0);
    EXPECT_EQ (d.parameter (Turntable::touchIndex).getPlainValue(), 0.0f) << "lifted";
    EXPECT_EQ (d.freqShift->getPlainValue(), 0.0f) << "lifted";
    EXPECT_EQ (vinylBlock (p, 0.0), 0.0);
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f) << "faded out at standstill";

    d.vinyl.enabled = false;
    d.parameter (Turntable::playIndex).setPlainValue (1.0f);
    d.parameter (Turntable::frictionIndex).setPlainValue (1.0f);
    for (int i = 0; i < 60; ++i)
        vinylBlock (p, 0.0);
    EXPECT_NEAR (d.freqShift->getPlainValue(), 1.0f, 1e-3f) << "vinyl off: the motor drives the deck again";
}

TEST_F (VinylDeckTest, DecodingAndPlatterHandlingDoNotAllocate)
{
    // The mapping, the carrier and the MIDI events are built ahead of the guard, because building
    // them may allocate.
    auto& d = deck (0);
    d.vinyl.enabled = true;
    auto& adaptor = *d.midiAdaptor;
    MidiMessageParsed forward (juce::MidiMessage::controllerEvent (1, 16, 1), {});
    d.parameter (Turntable::tickForwardIndex).mapMidiCommand (forward);
    d.midiTouchMode = 1;
    adaptor.startTickLearn (false);

    auto input = makeQuadratureCarrier (blockSize, 1000.0, -1.0, rate, 0.5f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 16, i == 0 ? 127 : 1), i * 40);
    onAudioThread (
        [&]
        {
            AllocationGuard guard;
            for (int block = 0; block < 8; ++block)
            {
                deck (1).processVinylControl (input, midi);
                d.processVinylControl (input, midi);
                // Set after the block has run, so blocks 0 to 4 run with vinyl on and 5 to 7 with
                // it off; the guard covers both states and the switch between them.
                d.vinyl.enabled = block < 4;
            }
        });
    EXPECT_EQ (adaptor.getTickLearn(), TurntableMidiAdaptor::TickLearn::none) << "the learn was taken";
    EXPECT_LT (d.vinyl.getSpeed(), -0.9f);
}
} // namespace
