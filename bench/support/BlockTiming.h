#pragma once

// The timing of one block as a fraction of its real-time duration, which is also its share of
// one core per instance.
#include "BenchSetUp.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace glbench
{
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
