// The fixed frame of one processor whose own hook does nothing, for a stereo 512-sample block
// at 44.1 kHz, reported as a fraction of the block's real-time duration (the system runs
// about 40 processors per block; the goal is below 0.001 each).
#include <benchmark/benchmark.h>

#include "core/InternalPlugin.h"
#include "support/ProcessorHarness.h"

#include <chrono>

namespace
{
using gltest::blockSize;
using gltest::rate;
constexpr double blockSeconds = blockSize / rate;

using gltest::IdleProcessor;

struct Fixture
{
    Fixture()
    {
        gltest::redirectWebService();
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
                input.setSample (c, k, 0.5f * std::sin (0.01f * (float)k));
    }

    gltest::ProcessorEnvironment environment;
    juce::AudioBuffer<float> input{2, blockSize};
};

void runFrame (benchmark::State& state, bool main)
{
    static Fixture f;
    IdleProcessor p;
    p.isMainProcessor = main;
    f.environment.prepare (p);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    for (auto _ : state)
    {
        block.makeCopyOf (f.input, true);
        const auto start = std::chrono::steady_clock::now();
        p.processBlock (block, midi);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["fraction_of_realtime"] = seconds / (double)state.iterations() / blockSeconds;
}

void frameOfAnEffect (benchmark::State& state)
{
    runFrame (state, false);
}

// The main processor's frame also copies the position and applies the mix and the channel strip.
void frameOfTheMainProcessor (benchmark::State& state)
{
    runFrame (state, true);
}
} // namespace

BENCHMARK (frameOfAnEffect);
BENCHMARK (frameOfTheMainProcessor);
