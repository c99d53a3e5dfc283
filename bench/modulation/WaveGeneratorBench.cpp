#include "modulation/WaveGenerator.h"

#include <benchmark/benchmark.h>

// Cost of rendering an LFO block (the per-sample step for every sample, then the mixing
// of the band-limited corrections), reported as "realtime": CPU seconds per second of
// audio at 44.1 kHz (0.001 means a thousandth of real time).

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

void renderShape (benchmark::State& state)
{
    const int type = (int)state.range (0);
    const double hz = (double)state.range (1);
    const bool sync = state.range (2) != 0;

    WaveGenerator g;
    g.prepare (rate, blockSize);
    g.setWaveType (type);
    g.blepMode = WaveGenerator::mixHere;
    if (sync)
        g.toneRatio = 1.5;
    g.setFrequency (hz, rate);
    g.blepGenerator.blepScale = juce::jlimit (0.0001, 1.0, 2.0 * hz / rate * 16.0);
    g.values.resize (blockSize);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            g.renderSample (i);
        g.blepGenerator.processBlock (g.values.data(), blockSize);
        benchmark::DoNotOptimize (g.values.data());
        benchmark::ClobberMemory();
    }

    state.counters["realtime"] = benchmark::Counter (
        blockSize / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void shapes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"shape", "hz", "sync"});
    for (int type = 0; type < 6; ++type)
        b->Args ({type, 5, 0});
    for (int type : {1, 4})
        b->Args ({type, 1000, 0}); // an edge every few dozen samples
    for (int type : {0, 4})
        b->Args ({type, 5, 1});
}
} // namespace

BENCHMARK (renderShape)->Apply (shapes);
