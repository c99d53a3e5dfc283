// The convolution stage and the whole Vaultsong chain on stereo 512-sample blocks at 44.1 kHz
// with a 2 s stereo noise impulse response, beside juce::dsp::Convolution alone on the same IR
// and blocks (stage goal 1.05 x, bar 1.1 x; chain goal 1.3 x). Each reports its cost as a
// fraction of the block's real-time duration, its share of one core per instance.
#include "core/CustomPlayHead.h"
#include "effects/ConvolutionProcessor.h"
#include "effects/VaultsongProcessor.h"
#include "EffectBench.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
using namespace glbench;

/** A 2 s stereo noise IR in the temporary folder, written once per run and removed at exit. */
struct NoiseIR
{
    NoiseIR() : file (write()) {}
    ~NoiseIR() { file.deleteFile(); }

    static juce::File write()
    {
        const auto f =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("gl-bench-ir-" + juce::String (juce::Time::currentTimeMillis()) + ".wav");
        juce::Random random (3);
        juce::AudioBuffer<float> ir (2, (int)(2.0 * rate));
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < ir.getNumSamples(); ++k)
                ir.setSample (c, k, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        juce::WavAudioFormat wav;
        auto stream = f.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
        }
        return f;
    }

    const juce::File file;
};

const juce::File& noiseIRFile()
{
    static const NoiseIR ir;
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
