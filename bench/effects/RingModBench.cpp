// The ring modulator with all three sections on (flanger, chorus, filter) on stereo 512-sample
// blocks at 44.1 kHz, as a fraction of the block's real-time duration (its share of one core per
// instance; goal 1 %), and the time to build one (nine processors: the ring modulator, its
// carrier, the flanger and the chorus with their LFOs, the filter with its LFO and analyser).
#include "EffectBench.h"

#include "effects/RingModProcessor.h"

#include <chrono>

namespace
{
using namespace glbench;

void ringModAllSections (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<RingModProcessor> (head);
    for (const int index : {RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex,
                            RingModProcessor::filterEnableIndex})
        p->getControlParameter (index)->setPlainValue (1.0f);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { p->processBlock (b, midi); });
}

void ringModConstruction (benchmark::State& state)
{
    redirectWebService();
    const auto shared = publishDeviceRate();
    for (auto _ : state)
    {
        auto p = std::make_unique<RingModProcessor>();
        benchmark::DoNotOptimize (p.get());
    }
}
} // namespace

BENCHMARK (ringModAllSections)->Unit (benchmark::kMicrosecond);
BENCHMARK (ringModConstruction)->Unit (benchmark::kMillisecond);
