#include "globals/SharedTransport.h"

#include <gtest/gtest.h>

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
        if (info.timeInSamples == 0)
            continue;
        if (info.ppqPosition != (double)info.timeInSamples || info.bpm != 2.0 * (double)info.timeInSamples)
            ++torn;
    }
    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (transport.readPositionInfo().timeInSamples, 200000);
}
