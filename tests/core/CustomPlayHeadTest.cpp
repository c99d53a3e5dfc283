/*
 * Checks the play head that acts as the master clock. processBlock advances the shared transport
 * record by the length of the block, getPosition reports that record to JUCE, and tempo changes
 * enter through the record, through masterBpm or through requestTempo. The sample rate comes from
 * SharedClock, which is set up before the head in these tests. Writing the record takes a claim; a
 * block that finds it taken postpones its work to a later block.
 */
#include <gtest/gtest.h>

#include "core/CustomPlayHead.h"
#include "support/ProcessorHarness.h"

#include <cmath>
#include <thread>

namespace
{
/** Quarter notes of one block at the shared tempo, with the clock's single-precision 1/60. */
double ppqOfBlock (int n, double rate, double bpm)
{
    // 512 samples at 44100 Hz and 120 BPM give about 0.0232 quarter notes. A double-precision 1/60
    // would differ too much for the tolerance of 1e-12 used below.
    return (double)n / rate * bpm * (double)(1.0f / 60.0f);
}

void runBlocks (CustomPlayHead& head, int blocks, int n)
{
    juce::AudioBuffer<float> b (2, n);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
        head.processBlock (b, midi);
}
} // namespace

TEST (CustomPlayHeadTest, StartsPlayingAt120BpmIn44)
{
    const gltest::SharedClock sr (44100.0);
    CustomPlayHead head;
    const auto pos = head.getPosition();
    ASSERT_TRUE (pos.hasValue());
    EXPECT_EQ (*pos->getBpm(), 120.0);
    EXPECT_EQ (pos->getTimeSignature()->numerator, 4);
    EXPECT_EQ (pos->getTimeSignature()->denominator, 4);
    EXPECT_EQ (*pos->getTimeInSamples(), 0);
    EXPECT_EQ (*pos->getPpqPosition(), 0.0);
    EXPECT_EQ (pos->getFrameRate()->getType(), juce::AudioPlayHead::fps30);
    EXPECT_TRUE (pos->getIsPlaying());
    EXPECT_FALSE (pos->getIsRecording());
    EXPECT_FALSE (pos->getIsLooping());
    EXPECT_FALSE (head.canControlTransport());
    EXPECT_EQ (head.masterBpm.id, "masterBpm");
    EXPECT_EQ (head.masterBpm.getName (100), "BPM");
    EXPECT_EQ (head.masterBpm.getNormalisableRange().start, 20.0f);
    EXPECT_EQ (head.masterBpm.getNormalisableRange().end, 250.0f);
}

TEST (CustomPlayHeadTest, ClockAdvancesByEveryBlock)
{
    struct Case
    {
        double rate;
        int n, blocks;
        double ppq, barStart, seconds;
        const char* name;
    };
    // 1000 blocks last 11.61 s, or 23.22 quarter notes, so the last 4/4 bar began at 20. In the
    // third row the seconds are counted with the rate cut to 44100, hence exactly 1.0 for 44100
    // samples.
    const Case cases[] = {
        {44100.0, 512, 1, 512.0 / 44100.0 * 2.0, 0.0, 512.0 / 44100.0, "one block"},
        {44100.0, 512, 1000, 23.2199, 20.0, 512000.0 / 44100.0, "1000 blocks"},
        {44100.5, 441, 100, 44100.0 / 44100.5 * 2.0, 0.0, 1.0, "seconds use the whole rate"},
        {0.0, 512, 10, 0.0, 0.0, 0.0, "rate 0 advances nothing"},
    };
    for (const auto& c : cases)
    {
        const gltest::SharedClock sr (c.rate);
        CustomPlayHead head;
        runBlocks (head, c.blocks, c.n);
        const auto info = head.transport->readPositionInfo();
        EXPECT_NEAR (info.ppqPosition, c.ppq, 1e-4) << c.name;
        EXPECT_EQ (info.ppqPositionOfLastBarStart, c.barStart) << c.name;
        EXPECT_NEAR (info.timeInSeconds, c.seconds, 1e-12) << c.name;
        EXPECT_EQ (info.timeInSamples, c.rate > 0.0 ? (juce::int64)c.n * c.blocks : 0) << c.name;
        EXPECT_TRUE (info.isPlaying) << c.name;
    }
}

TEST (CustomPlayHeadTest, BarStartMovesOnlyPastTheBar)
{
    const gltest::SharedClock sr (44100.0);
    CustomPlayHead head;
    const double step = ppqOfBlock (512, 44100.0, 120.0);

    // A position that one block carries exactly onto 4.0.
    double start = 4.0 - step;
    // Rounding may put start + step just beside 4.0. Moving start by the smallest possible double
    // steps makes the sum exactly 4.0, which the strict comparison with the bar end needs.
    while (start + step < 4.0)
        start = std::nextafter (start, 5.0);
    while (start + step > 4.0)
        start = std::nextafter (start, 0.0);
    ASSERT_EQ (start + step, 4.0);

    auto info = head.transport->readPositionInfo();
    info.ppqPosition = start;
    head.transport->writePositionInfo (info);

    runBlocks (head, 1, 512);
    EXPECT_EQ (head.transport->readPositionInfo().ppqPosition, 4.0);
    EXPECT_EQ (head.transport->readPositionInfo().ppqPositionOfLastBarStart, 0.0) << "strictly past the bar";

    // The bar start moves in the block that passes 4.0, one block after the position has landed on
    // it.
    runBlocks (head, 1, 512);
    EXPECT_EQ (head.transport->readPositionInfo().ppqPositionOfLastBarStart, 4.0);
}

TEST (CustomPlayHeadTest, TempoChangeTakesEffectFromTheNextBlock)
{
    const gltest::SharedClock sr (44100.0);
    CustomPlayHead head;
    runBlocks (head, 10, 512);
    const double before = head.transport->readPositionInfo().ppqPosition;

    auto info = head.transport->readPositionInfo();
    info.bpm = 60.0;
    head.transport->writePositionInfo (info);
    runBlocks (head, 1, 512);
    // The block adds its length at 60 BPM to the old position. Deriving the position from the
    // total sample count would shift the ten earlier blocks to the new tempo and make it jump.
    EXPECT_NEAR (head.transport->readPositionInfo().ppqPosition - before, ppqOfBlock (512, 44100.0, 60.0),
                 1e-12)
        << "the position is never recomputed from the sample count";

    head.masterBpm.updateValue (head.masterBpm.convertTo0to1 (90.0f), true, 0.0);
    // The callback is called directly, so the test need not wait for the message loop to deliver
    // the change of masterBpm.
    head.changeListenerCallback (nullptr);
    EXPECT_EQ (head.transport->readPositionInfo().bpm, 90.0);
}

TEST (CustomPlayHeadTest, BlockClockAllocatesNothing)
{
    const gltest::SharedClock sr (44100.0);
    CustomPlayHead head;
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 3, 5), 0);
    std::thread (
        [&]
        {
            // The guard covers the query as well as the block, since a host may ask for the
            // position during its audio callback.
            gltest::AllocationGuard guard;
            for (int i = 0; i < 50; ++i)
            {
                head.processBlock (b, midi);
                const auto pos = head.getPosition();
                EXPECT_TRUE (pos.hasValue());
            }
        })
        .join();
}

TEST (CustomPlayHeadTest, TempoRequestsWhileABlockHoldsTheRecordAreAppliedByTheBlock)
{
    const gltest::SharedClock sr (44100.0);
    CustomPlayHead head;
    auto& transport = *head.transport;

    // Claiming the record here plays the part of another writer in the middle of its work.
    ASSERT_TRUE (transport.tryClaimWriter());
    transport.requestTempo (95.0);
    EXPECT_EQ (transport.readPositionInfo().bpm, 120.0) << "a held record is never written twice";
    runBlocks (head, 1, 512);
    EXPECT_EQ (transport.readPositionInfo().ppqPosition, 0.0) << "a held record skips the block";
    transport.releaseWriter();

    runBlocks (head, 1, 512);
    const auto info = transport.readPositionInfo();
    EXPECT_EQ (info.bpm, 95.0) << "the request survives until a block applies it";
    // Two blocks of 512 samples were run and one was skipped, so the next successful block has to
    // advance by both lengths.
    EXPECT_EQ (info.timeInSamples, 1024) << "the skipped block's length is carried, not lost";

    transport.requestTempo (140.0);
    EXPECT_EQ (transport.readPositionInfo().bpm, 140.0) << "no block runs: applied at once";
}
