#pragma once

// What every benchmark program shares: the block format, a web service that goes nowhere and
// the shared device published at the benchmark's rate.
#include "shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace glbench
{
inline constexpr double rate = 44100.0;
inline constexpr int blockSize = 512;
inline constexpr double blockSeconds = blockSize / rate;

/** No request of a processor's web client may leave this machine. */
inline void redirectWebService()
{
    for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                      gl::online::settingKeys::webSite})
        gl::DeploymentSettings::set (key, "http://127.0.0.1:9/");
}

/** The shared device at sampleRate and blockSize (the filters design at it). Keep the returned
    pointer for the benchmark's length: the shared state lives only while someone holds it. */
[[nodiscard]] inline juce::SharedResourcePointer<MySharedData> publishDeviceRate (double sampleRate = rate)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.sampleRate = sampleRate;
    setup.bufferSize = blockSize;
    shared->setDeviceSetup (setup);
    return shared;
}

/** The shared transport playing from its start. */
inline void startTransport (MySharedData& shared)
{
    auto info = gl::SharedTransport::defaultPositionInfo();
    info.isPlaying = true;
    shared.writePositionInfo (info);
}

/** A stereo block of numSamples of white noise peaking at level, the same for every call. */
inline juce::AudioBuffer<float> noiseInput (int numSamples = blockSize, float level = 0.5f)
{
    juce::Random random (1);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < numSamples; ++k)
            b.setSample (c, k, level * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

/** A stereo clip of two sines, the second near the top of the band. */
inline juce::AudioBuffer<float> twoSineClip (int length)
{
    juce::AudioBuffer<float> clip (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            clip.setSample (c, i, 0.3f * (float)std::sin (0.031 * i + c) + 0.05f * (float)std::sin (0.9 * i));
    return clip;
}

} // namespace glbench
