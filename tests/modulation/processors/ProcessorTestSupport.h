#pragma once

#include "core/CustomPlayHead.h"
#include "core/InternalPlugin.h"
#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"
#include "support/MessageLoop.h"
#include "support/TestWebServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace proctest
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** Runs f on a thread of its own, as an audio thread would. */
inline void onAudioThread (const std::function<void()>& f)
{
    std::thread (f).join();
}

/** Fills every channel of b with amplitude * sin (2 pi hz t) from sample start on. */
inline void fillSine (juce::AudioBuffer<float>& b, double hz, float amplitude, long long start = 0)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int k = 0; k < b.getNumSamples(); ++k)
            b.setSample (c, k,
                         amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * hz *
                                                      (double)(start + k) / rate));
}

/** Processors own a web client: it is pointed at the loopback server. The shared device rate
    is 44100 with 512-sample blocks, the shared transport stopped at 120 BPM in 4/4. */
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                          gl::online::settingKeys::webSite})
            gl::DeploymentSettings::set (key, server.baseUrl());
        setDeviceRate (rate);
        setTransport (120.0, 4, 0.0, false);
    }

    void TearDown() override
    {
        setDeviceRate (rate);
        setTransport (120.0, 4, 0.0, false);
        gltest::runMessageLoop (20);
    }

    void setDeviceRate (double r)
    {
        juce::AudioDeviceManager::AudioDeviceSetup s;
        s.sampleRate = r;
        s.bufferSize = blockSize;
        shared->setDeviceSetup (s);
    }

    void setTransport (double bpm, int numerator, double ppq, bool playing)
    {
        auto info = shared->readPositionInfo();
        info.bpm = bpm;
        info.timeSigNumerator = numerator;
        info.ppqPosition = ppq;
        info.isPlaying = playing;
        shared->writePositionInfo (info);
    }

    /** The play head, then the frame's preparation. */
    void prepare (InternalPlugin& p, double r = rate, int size = blockSize)
    {
        p.setPlayHead (&playHead);
        p.prepareToPlay (r, size);
    }

    gltest::TestWebServer server;
    juce::SharedResourcePointer<MySharedData> shared;
    CustomPlayHead playHead;
};
} // namespace proctest
