// Full paints of the effects rack with two effects loaded, of an effect row's meter while its
// effect plays and of the mixing row, each as a fraction of the meters' 40 ms period (goal
// below 0.02).
#include "../panels/PlayingPlayer.h"
#include "BenchSetUp.h"
#include "effects_host/EffectHost.h"
#include "effect_views/EffectRowUI.h"
#include "effect_views/EffectsRack.h"
#include "panels/AudioNodeUI.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double meterPeriod = AudioLevelIndicator::timerPeriodMs / 1000.0;
constexpr double paintGoal = 0.02;
constexpr int gainType = 40;

/** A chain at the benchmark's rate with count gain effects that has run a few loud blocks. */
struct PlayingChain
{
    explicit PlayingChain (int count)
    {
        glbench::redirectWebService();
        StyleSheetProvider::install();
        host.prepareToPlay (glbench::rate, glbench::blockSize);
        juce::KnownPluginList list;
        AddNativePlugs (&list);
        for (const auto& d : list.getTypes())
            if (d.uniqueId == gainType)
                for (int i = 0; i < count; ++i)
                    host.loadEffect (std::make_unique<juce::PluginDescription> (d));
        juce::AudioBuffer<float> block (2, glbench::blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 20; ++i)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.4f, glbench::blockSize);
            host.applyEffects (block, midi);
        }
    }

    juce::SharedResourcePointer<MySharedData> shared = glbench::publishDeviceRate();
    EffectsHost host;
};

void BM_EffectsRackPaint (benchmark::State& state)
{
    PlayingChain chain (2);
    EffectsRack rack (&chain.host);
    measurePaints (state, rack, meterPeriod, paintGoal);
}

void BM_EffectRowMeterPaint (benchmark::State& state)
{
    PlayingChain chain (1);
    EffectRowUI row (chain.host.getSlot (0).get(), 0);
    if (row.meter == nullptr)
    {
        state.SkipWithError ("the row built no meter");
        return;
    }
    measurePaints (state, *row.meter, meterPeriod, paintGoal);
}

void BM_MixingRowPaint (benchmark::State& state)
{
    PlayingChain chain (0);
    AudioNode node;
    juce::AudioBuffer<float> block (2, glbench::blockSize);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.4f, glbench::blockSize);
    node.calculateOutputLevelsFrom (&block);
    AudioNodeUI row (&node, juce::Value (juce::var ("Sampler 1")));
    measurePaints (state, row, meterPeriod, paintGoal);
}
} // namespace

BENCHMARK (BM_EffectsRackPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EffectRowMeterPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MixingRowPaint)->Unit (benchmark::kMillisecond);
