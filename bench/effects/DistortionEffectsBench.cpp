// The multiband compressor, the overdrive and the bit crusher on stereo 512-sample blocks at
// 44.1 kHz, each reported as a fraction of the block's real-time duration (its share of one core
// per instance). The multiband compressor runs beside its peer, three juce::dsp::Compressor
// behind juce::dsp::LinkwitzRileyFilter splits at the same 200 Hz and 8 kHz, the compressors at
// the stages' settings (-15 dB, 2:1, attack 1 ms, release 10 ms) (goal 1.5 x); its construction
// through the factory (fifteen processors) is timed too. The overdrive runs with all four
// shapers at 50 % (goal 3 % of one core), the bit crusher at its construction values (goal
// 0.5 %).
#include "core/CustomPlayHead.h"
#include "effects/BitCrusherProcessor.h"
#include "effects/MBandCompressorProcessor.h"
#include "effects/OverdriveProcessor.h"
#include "EffectBench.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <chrono>
#include <memory>

namespace
{
using namespace glbench;

void multibandCompressor (benchmark::State& state)
{
    CustomPlayHead head;
    auto mb = preparedEffect<MBandCompressorProcessor> (head);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { mb->processBlock (b, midi); });
}

/** Three compressors behind two Linkwitz-Riley splits, the low band through the upper all-pass. */
class MultibandPeer
{
public:
    MultibandPeer()
    {
        const juce::dsp::ProcessSpec spec{rate, (juce::uint32)blockSize, 2};
        using Type = juce::dsp::LinkwitzRileyFilterType;
        const std::array<std::pair<Type, float>, 5> designs{{{Type::lowpass, 200.0f},
                                                             {Type::highpass, 200.0f},
                                                             {Type::lowpass, 8000.0f},
                                                             {Type::highpass, 8000.0f},
                                                             {Type::allpass, 8000.0f}}};
        for (size_t i = 0; i < filters.size(); ++i)
        {
            filters[i].setType (designs[i].first);
            filters[i].setCutoffFrequency (designs[i].second);
            filters[i].prepare (spec);
        }
        for (auto& c : compressors)
        {
            c.setThreshold (-15.0f);
            c.setRatio (2.0f);
            c.setAttack (1.0f);
            c.setRelease (10.0f);
            c.prepare (spec);
        }
        for (auto& b : bands)
            b.setSize (2, blockSize);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        auto& [low, mid, high] = bands;
        low.makeCopyOf (block, true);
        high.makeCopyOf (block, true);
        run (filters[0], low);
        run (filters[4], low);
        run (filters[1], high);
        mid.makeCopyOf (high, true);
        run (filters[2], mid);
        run (filters[3], high);
        block.clear();
        for (size_t k = 0; k < bands.size(); ++k)
        {
            juce::dsp::AudioBlock<float> b (bands[k]);
            compressors[k].process (juce::dsp::ProcessContextReplacing<float> (b));
            for (int c = 0; c < 2; ++c)
                block.addFrom (c, 0, bands[k], c, 0, blockSize);
        }
    }

private:
    static void run (juce::dsp::LinkwitzRileyFilter<float>& f, juce::AudioBuffer<float>& b)
    {
        juce::dsp::AudioBlock<float> block (b);
        f.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    std::array<juce::dsp::LinkwitzRileyFilter<float>, 5> filters;
    std::array<juce::dsp::Compressor<float>, 3> compressors;
    std::array<juce::AudioBuffer<float>, 3> bands;
};

void multibandPeer (benchmark::State& state)
{
    MultibandPeer peer;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { peer.process (b); });
}

void multibandConstruction (benchmark::State& state)
{
    redirectWebService();
    const auto shared = publishDeviceRate();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<InternalPlugin> mb (InternalPlugin::CreatePluginInstance (multibandCompressorType));
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (mb.get());
    }
    state.counters["construction_ms"] = 1000.0 * seconds / (double)state.iterations();
}

void overdriveShapersAtHalf (benchmark::State& state)
{
    CustomPlayHead head;
    auto od = preparedEffect<OverdriveProcessor> (head);
    for (int k = 0; k < OverdriveProcessor::numShapers; ++k)
        od->getControlParameter (OverdriveProcessor::distBIndex + k)->setPlainValue (50.0f);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { od->processBlock (b, midi); });
}

void bitCrusher (benchmark::State& state)
{
    CustomPlayHead head;
    auto crusher = preparedEffect<BitCrusherProcessor> (head);
    const auto shared = publishDeviceRate(); // the crusher passes blocks while no rate is known
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { crusher->processBlock (b, midi); });
}
} // namespace

BENCHMARK (multibandCompressor);
BENCHMARK (multibandPeer);
BENCHMARK (multibandConstruction)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (overdriveShapersAtHalf);
BENCHMARK (bitCrusher);
