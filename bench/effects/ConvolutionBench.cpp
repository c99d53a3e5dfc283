// The convolution stage and the whole Vaultsong chain on stereo 512-sample blocks at 44.1 kHz
// with a 2 s stereo noise impulse response, beside juce::dsp::Convolution alone on the same IR
// and blocks (stage goal 1.05 x, bar 1.1 x; chain goal 1.3 x). Each reports its cost as a
// fraction of the block's real-time duration, its share of one core per instance.
#include "core/CustomPlayHead.h"
#include "effects/ConvolutionProcessor.h"
#include "effects/VaultsongProcessor.h"
#include "EffectBench.h"
#include "NoiseIRFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
using namespace glbench;

/** A 2 s stereo noise IR in the temporary folder, written once per run and removed at exit. */
const juce::File& noiseIRFile()
{
    static const NoiseIRFile ir ("gl-bench-ir-", 2.0);
    return ir.file;
}

void convolutionStage (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<ConvolutionProcessor> (head);
    p->loadImpulseResponseFile (noiseIRFile());
    p->prepareToPlay (rate, blockSize); // takes the IR at once
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { p->processBlock (b, midi); });
}

void vaultsong (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<VaultsongProcessor> (head);
    p->loadImpulseFromFile (noiseIRFile());
    p->prepareToPlay (rate, blockSize);
    p->getControlParameter (VaultsongProcessor::preDelayIndex)->setPlainValue (20.0f);
    juce::MidiBuffer midi;
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    p->processBlock (b, midi);
                    p->feedbackDetected = false; // noise at this level may trip the guard
                });
}

void convolutionPeer (benchmark::State& state)
{
    juce::dsp::Convolution peer;
    peer.loadImpulseResponse (noiseIRFile(), juce::dsp::Convolution::Stereo::yes,
                              juce::dsp::Convolution::Trim::yes, (size_t)(4.0 * rate),
                              juce::dsp::Convolution::Normalise::yes);
    peer.prepare ({rate, (juce::uint32)blockSize, 2});
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    juce::dsp::AudioBlock<float> block (b);
                    peer.process (juce::dsp::ProcessContextReplacing<float> (block));
                });
}
} // namespace

BENCHMARK (convolutionStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (vaultsong)->Unit (benchmark::kMicrosecond);
BENCHMARK (convolutionPeer)->Unit (benchmark::kMicrosecond);
