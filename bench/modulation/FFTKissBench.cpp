#include "modulation/FFTKiss.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The analyser at its construction resolution (16000), reported as "realtime": CPU seconds
// per second of audio at 44.1 kHz in 512-sample blocks. Three loads: the audio thread's
// share alone (level and queue), a view's refresh (one transform every 40 ms of audio), and
// a consumer that asks for a note response after every block. Without a consumer the
// queue fills up and further samples are dropped, as in the analyser itself.

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> toneBlock()
{
    juce::AudioBuffer<float> b (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, (float)std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    return b;
}

void analyser (benchmark::State& state)
{
    const int analyseEvery = (int)state.range (0); // blocks per transform; 0: never
    FFTKiss a;
    const auto block = toneBlock();
    float notes[128];
    int count = 0;

    for (auto _ : state)
    {
        a.processBlock (block);
        if (analyseEvery > 0 && ++count % analyseEvery == 0)
            benchmark::DoNotOptimize (a.getNoteResponse (0, 128, 1, rate, notes, 128));
    }
    state.counters["realtime"] = benchmark::Counter (
        blockSize / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (analyser)->Arg (0)->Arg (3)->Arg (1)->ArgNames ({"blocksPerFFT"});
