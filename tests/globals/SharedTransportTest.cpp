/*
 * Checks a transport record that several holders share and that one thread may read while another
 * writes, and the calculation of a bar's length in samples. The first test works on the shared
 * instance and puts its values back at the end. The threading test uses a local object, so its
 * 200000 writes reach no other holder.
 */
#include "globals/SharedTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

TEST (SharedTransportTest, EveryHolderSharesOneRecord)
{
    juce::SharedResourcePointer<gl::SharedTransport> a, b;
    const auto info = a->readPositionInfo();
    EXPECT_EQ (info.bpm, 120.0);
    EXPECT_EQ (info.timeSigNumerator, 4);
    EXPECT_EQ (info.timeSigDenominator, 4);
    EXPECT_EQ (info.ppqPosition, 0.0);

    a->setDeviceFormat (48000.0, 256);
    auto moved = info;
    moved.ppqPosition = 7.5;
    a->writePositionInfo (moved);
    EXPECT_EQ (b->getSampleRate(), 48000.0);
    EXPECT_EQ (b->getBlockSize(), 256);
    EXPECT_EQ (b->readPositionInfo().ppqPosition, 7.5);
    // Another holder can keep the shared instance alive beyond this test, so the changed values
    // are taken back.
    a->setDeviceFormat (0.0, 0);
    a->writePositionInfo (gl::SharedTransport::defaultPositionInfo());
}

TEST (SharedTransportTest, ReaderNeverSeesHalfAWrite)
{
    gl::SharedTransport transport;
    std::atomic<bool> done{false};
    std::thread writer (
        [&]
        {
            auto info = gl::SharedTransport::defaultPositionInfo();
            for (int i = 1; i <= 200000; ++i)
            {
                // Each write keeps the three fields in the ratio i, i, 2i. A read that mixed two
                // writes, such as 5 samples with a tempo of 12, would break the ratio and count as
                // torn.
                info.timeInSamples = i;
                info.ppqPosition = (double)i;
                info.bpm = 2.0 * i;
                transport.writePositionInfo (info);
            }
            done = true;
        });

    int torn = 0;
    while (!done)
    {
        const auto info = transport.readPositionInfo();
        // The writer starts at 1, so 0 means that no write has been seen yet, and the default
        // tempo would not fit the ratio.
        if (info.timeInSamples == 0)
            continue;
        if (info.ppqPosition != (double)info.timeInSamples || info.bpm != 2.0 * (double)info.timeInSamples)
            ++torn;
    }
    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (transport.readPositionInfo().timeInSamples, 200000);
}

TEST (SharedTransportTest, SamplesPerBarUsesTheFallBacks)
{
    struct Case
    {
        double bpm;
        int numerator;
        double rate;
        double expected;
        const char* name;
    };
    // A bar lasts numerator * 60 / bpm seconds: 3 beats at 90 BPM take 2 s, or 96000 samples at 48
    // kHz. An unusable rate gives 44100 whatever the tempo; 7 beats at 60 BPM would otherwise last
    // 7 s.
    const Case cases[] = {
        {120.0, 4, 44100.0, 88200.0, "120 BPM 4/4"},
        {90.0, 3, 48000.0, 96000.0, "90 BPM 3/4"},
        {0.0, 4, 44100.0, 88200.0, "tempo 0 counts as 120"},
        {-60.0, 4, 44100.0, 88200.0, "negative tempo counts as 120"},
        {std::nan (""), 4, 44100.0, 88200.0, "tempo not a number counts as 120"},
        {120.0, 0, 48000.0, 96000.0, "numerator 0 counts as 4"},
        {60.0, 7, 0.0, 44100.0, "rate 0 gives a bar of 44100"},
        {60.0, 7, std::nan (""), 44100.0, "rate not a number gives a bar of 44100"},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (gl::samplesPerBar (c.bpm, c.numerator, c.rate), c.expected) << c.name;
}
