#pragma once

// What the effect benchmarks share beyond the common set-up: a prepared effect
// and the timing of one block as a fraction of its real-time duration.
#include "BenchSetUp.h"
#include "core/CustomPlayHead.h"
#include "core/InternalPlugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace glbench
{
/** A Processor with head, prepared at the benchmark's format, the web service unreachable. */
template <typename Processor> std::unique_ptr<Processor> preparedEffect (CustomPlayHead& head)
{
    redirectWebService();
    const auto shared = publishDeviceRate();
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
