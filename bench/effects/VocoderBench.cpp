// The vocoder at its defaults (80 bands, "FFT Res" 10000) on stereo 512-sample blocks at 44.1 kHz,
// as a fraction of the block's real-time duration, which is also its share of one core per
// instance (goal 5 %); the analysis alone (the analyser's note response) is timed beside it.
#include "EffectBench.h"

#include "effects/Vocoder.h"

#include <array>

namespace
{
using namespace glbench;

void vocoderDefaults (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<Vocoder> (head);
    // On the message thread the analyser takes the new size at once.
    auto* resolution = p->getControlParameter (Vocoder::fftResIndex);
    resolution->setPlainValue (9999.0f);
    resolution->setPlainValue (10000.0f);
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { p->processBlock (b, midi); });
    state.counters["fft_size"] = p->analyser.getFftSize();
}

void vocoderAnalysisOnly (benchmark::State& state)
{
    CustomPlayHead head;
    auto p = preparedEffect<Vocoder> (head);
    auto* resolution = p->getControlParameter (Vocoder::fftResIndex);
    resolution->setPlainValue (9999.0f);
    resolution->setPlainValue (10000.0f);
    juce::MidiBuffer midi;
    std::array<float, Vocoder::maxBands> response{};
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& b)
                {
                    p->analyser.processBlock (b, midi);
                    p->analyser.getNoteResponse (40, 120, 1, response.data(), (int)response.size());
                });
}
} // namespace

BENCHMARK (vocoderDefaults)->Unit (benchmark::kMicrosecond);
BENCHMARK (vocoderAnalysisOnly)->Unit (benchmark::kMicrosecond);
