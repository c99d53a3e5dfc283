// The reverb on stereo 512-sample blocks at 44.1 kHz beside juce::dsp::Reverb with the same
// parameters on the same blocks (goal 1.3 x, bar 1.5 x); ours adds the AutoFilter on the wet
// path and the pre-delay ring; reverbCore is our reverb stage alone (bit for bit juce::Reverb's),
// the peer's work. Each reports its cost as a fraction of the block's real-time
// duration, which is also its share of one core per instance.
#include "core/CustomPlayHead.h"
#include "effects/ReverbProcessor.h"
#include "EffectBench.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
using namespace glbench;

void reverb (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<ReverbProcessor> (head);
    p->getControlParameter (ReverbProcessor::preDelayIndex)->setPlainValue (20.0f);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { p->processBlock (b, midi); });
}

void reverbCore (benchmark::State& state)
{
    CombAllPassReverb core;
    core.setSampleRate (rate);
    core.setParameters (ReverbProcessor::parametersFor (50.0f, 50.0f, 50.0f, 0.0f));
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b)
                { core.processStereo (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples()); });
}

void reverbPeer (benchmark::State& state)
{
    juce::dsp::Reverb peer;
    peer.prepare ({rate, (juce::uint32)blockSize, 2});
    peer.setParameters (ReverbProcessor::parametersFor (50.0f, 50.0f, 50.0f, 0.0f));
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    juce::dsp::AudioBlock<float> block (b);
                    peer.process (juce::dsp::ProcessContextReplacing<float> (block));
                });
}
} // namespace

BENCHMARK (reverb)->Unit (benchmark::kMicrosecond);
BENCHMARK (reverbCore)->Unit (benchmark::kMicrosecond);
BENCHMARK (reverbPeer)->Unit (benchmark::kMicrosecond);
