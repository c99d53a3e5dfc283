// A chain of four Gain effects on a stereo 512-sample block at 44.1 kHz, reported as a
// fraction of the block's real-time duration (the goal is below 0.002).
#include <benchmark/benchmark.h>

#include "core/CustomPlayHead.h"
#include "effects_host/EffectHost.h"
#include "BenchSetUp.h"

#include <chrono>

namespace
{
// Four effects are loaded into one host and the same sine block is sent through them again and
// again, with only the host's call on the clock. The fixture is built once and kept for the whole
// program, while each run of the benchmark builds its own host.
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
// About 11.61 ms, so a mean of 23.2 us for the chain comes out as a fraction of 0.002.
constexpr double blockSeconds = blockSize / rate;

struct Fixture
{
    Fixture()
    {
        glbench::redirectWebService();
        shared->playHead = &playHead;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
                input.setSample (c, k, 0.5f * std::sin (0.01f * (float)k));
    }

    juce::SharedResourcePointer<MySharedData> shared;
    CustomPlayHead playHead;
    juce::AudioBuffer<float> input{2, blockSize};
};

void fourGainChain (benchmark::State& state)
{
    static Fixture f;
    EffectsHost host;
    host.prepareToPlay (rate, blockSize);
    for (int i = 0; i < 4; ++i)
    {
        auto d = std::make_unique<juce::PluginDescription>();
        d->name = d->fileOrIdentifier = "Gain";
        d->pluginFormatName = "custom";
        d->category = "Native";
        d->uniqueId = gainType;
        host.loadEffect (std::move (d));
        // Control ids of neighbouring slots lie 50 apart, so i = 3 reaches the first id plus 150.
        // A slot without such a control is left as it loaded.
        if (auto* p = host.getControlParameter (EffectsHost::firstSlotControlId + 50 * i))
            p->updateValue (p->convertTo0to1 (-3.0f), false, 0.0);
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    for (auto _ : state)
    {
        // The chain works in place, so without a new copy each pass would process the previous
        // pass's output. The copy stays outside the clock.
        block.makeCopyOf (f.input, true);
        const auto start = std::chrono::steady_clock::now();
        host.applyEffects (block, midi);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["fraction_of_block"] = seconds / (double)state.iterations() / blockSeconds;
}
} // namespace

BENCHMARK (fourGainChain);
