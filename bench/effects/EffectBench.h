#pragma once

// What the effect benchmarks share: the block format, a noise input, a web service that goes
// nowhere, and the timing of one block as a fraction of its real-time duration.
#include "core/CustomPlayHead.h"
#include "globals/DeploymentSettings.h"
#include "core/InternalPlugin.h"
#include "online/OnlineSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace glbench
{
inline constexpr double rate = 44100.0;
inline constexpr int blockSize = 512;
inline constexpr double blockSeconds = blockSize / rate;

inline juce::AudioBuffer<float> noiseInput()
{
    juce::Random random (1);
    juce::AudioBuffer<float> b (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < blockSize; ++k)
            b.setSample (c, k, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

inline void redirectWebService()
{
    for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                      gl::online::settingKeys::webSite})
        gl::DeploymentSettings::set (key, "http://127.0.0.1:9/");
}

/** The shared device at the benchmark's rate (the filters design at it). */
inline void publishDeviceRate()
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.sampleRate = rate;
    setup.bufferSize = blockSize;
    shared->setDeviceSetup (setup);
}

/** A Processor with head, prepared at the benchmark's format, the web service unreachable. */
template <typename Processor> std::unique_ptr<Processor> preparedEffect (CustomPlayHead& head)
{
    redirectWebService();
    publishDeviceRate();
    auto p = std::make_unique<Processor>();
    p->setPlayHead (&head);
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** Times fn (block) per iteration on a fresh copy of the input. */
template <typename Fn> void timeBlocks (benchmark::State& state, Fn&& fn)
{
    juce::ScopedNoDenormals noDenormals;
    const auto input = noiseInput();
    juce::AudioBuffer<float> block (2, blockSize);
    double seconds = 0.0;
    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        const auto start = std::chrono::steady_clock::now();
        fn (block);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["fraction_of_core"] = seconds / (double)state.iterations() / blockSeconds;
}

} // namespace glbench
