// The compressor and the limiter on stereo 512-sample blocks at 44.1 kHz, each reported as a
// fraction of the block's real-time duration (its share of one core per instance), beside JUCE's
// peers: the compressor at the peer's work (-20 dB, 4:1, attack 1 ms, release 10 ms; detector
// equaliser off, no lookahead, a 256-sample window, no automatic options) against
// juce::dsp::Compressor (goal 1 x, bar 1.5 x), and at its defaults (detector equaliser on); the
// limiter (three compressor stages) against juce::dsp::Limiter (goal 2 x).
#include "core/CustomPlayHead.h"
#include "effects/CompressorProcessor.h"
#include "effects/LimiterProcessor.h"
#include "EffectBench.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace
{
using namespace glbench;

void compressorAtPeerWork (benchmark::State& state)
{
    CustomPlayHead head;
    auto comp = preparedEffect<CompressorProcessor> (head);
    struct Setting
    {
        int index;
        float value;
    };
    for (const auto& s :
         {Setting{CompressorProcessor::thresholdIndex, -20.0f},
          Setting{CompressorProcessor::ratioIndex, 0.75f}, Setting{CompressorProcessor::attackIndex, 1.0f},
          Setting{CompressorProcessor::releaseIndex, 10.0f},
          Setting{CompressorProcessor::detectorEnabledIndex, 0.0f},
          Setting{CompressorProcessor::windowIndex, 256.0f}})
        comp->getControlParameter (s.index)->setPlainValue (s.value);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { comp->processBlock (b, midi); });
}

void compressorDefaults (benchmark::State& state)
{
    CustomPlayHead head;
    auto comp = preparedEffect<CompressorProcessor> (head);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { comp->processBlock (b, midi); });
}

void compressorPeer (benchmark::State& state)
{
    juce::dsp::Compressor<float> comp;
    comp.setThreshold (-20.0f);
    comp.setRatio (4.0f);
    comp.setAttack (1.0f);
    comp.setRelease (10.0f);
    comp.prepare ({rate, (juce::uint32)blockSize, 2});
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    juce::dsp::AudioBlock<float> block (b);
                    comp.process (juce::dsp::ProcessContextReplacing<float> (block));
                });
}

void limiter (benchmark::State& state)
{
    CustomPlayHead head;
    auto lim = preparedEffect<LimiterProcessor> (head);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { lim->processBlock (b, midi); });
}

void limiterPeer (benchmark::State& state)
{
    juce::dsp::Limiter<float> lim;
    lim.setThreshold (-15.0f);
    lim.setRelease (70.0f);
    lim.prepare ({rate, (juce::uint32)blockSize, 2});
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    juce::dsp::AudioBlock<float> block (b);
                    lim.process (juce::dsp::ProcessContextReplacing<float> (block));
                });
}
} // namespace

BENCHMARK (compressorAtPeerWork);
BENCHMARK (compressorPeer);
BENCHMARK (compressorDefaults);
BENCHMARK (limiter);
BENCHMARK (limiterPeer);
