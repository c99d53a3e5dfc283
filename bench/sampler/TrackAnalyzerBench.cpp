// The track analysis of a 60-second clip at 48 kHz (bursts every half second), as a fraction
// of the clip's duration, side by side with the same number of 500-point transforms through
// FFTKiss alone (timed in turns in the same run); the ratio is analysis / transforms. Then the
// analysis of a three-minute drum pattern at 44.1 kHz side by side with SoundTouch's BPMDetect
// on the same clip; the ratio is analysis / BPMDetect. It runs on its own thread and does not
// count against the audio thread's budget.
#include "BenchSetUp.h"
#include "sampler/SamplePlayer.h"
#include "support/SignalTools.h"

#include <benchmark/benchmark.h>
#include <soundtouch/BPMDetect.h>

#include <chrono>

namespace
{
constexpr double rate = 48000.0;
constexpr double clipSeconds = 60.0;
/** The analysis beside BPMDetect: at most as slow. */
constexpr double ratioGoal = 1.0;

template <typename Work> double secondsOf (Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void BM_TrackAnalysisOfAMinute (benchmark::State& state)
{
    glbench::redirectWebService();
    const auto shared = glbench::publishDeviceRate (rate);

    SamplePlayer player;
    player.autoLoadDefaultProgram = false;
    player.clip->buffer = gltest::makeBursts (2, (int)(rate * clipSeconds), 0, 24000, 11);
    const int frames = player.clip->buffer.getNumSamples() / TrackAnalyzer::frameSize;

    FFTKiss fft;
    fft.setResolution (TrackAnalyzer::frameSize);
    const float* samples = player.clip->buffer.getReadPointer (0);

    double analysisSeconds = 0.0, transformSeconds = 0.0;
    for (auto _ : state)
    {
        analysisSeconds += secondsOf ([&] { player.analyser->run(); });
        transformSeconds += secondsOf (
            [&]
            {
                for (int f = 0; f < frames; ++f)
                {
                    fft.transformFrame (samples + (size_t)f * TrackAnalyzer::frameSize);
                    benchmark::DoNotOptimize (fft.getSpectrum());
                }
            });
    }
    const double n = (double)state.iterations();
    state.counters["analysis_fraction_of_clip"] = analysisSeconds / n / clipSeconds;
    state.counters["transforms_fraction_of_clip"] = transformSeconds / n / clipSeconds;
    state.counters["ratio_to_transforms"] = transformSeconds > 0.0 ? analysisSeconds / transformSeconds : 0.0;
    state.counters["tempo"] = player.analyser->data.tempo;
}

/** SoundTouch's tempo detector over a whole interleaved clip, fed in blocks. */
float bpmDetectTempo (const std::vector<float>& interleaved, int channels, double sampleRate)
{
    soundtouch::BPMDetect detector (channels, (int)sampleRate);
    constexpr int block = 4096;
    const int frames = (int)(interleaved.size() / (size_t)channels);
    for (int at = 0; at < frames; at += block)
        detector.inputSamples (interleaved.data() + (size_t)at * (size_t)channels,
                               std::min (block, frames - at));
    return detector.getBpm();
}

void BM_TrackAnalysisBesideBPMDetect (benchmark::State& state)
{
    constexpr double peerRate = 44100.0, seconds = 180.0;
    glbench::redirectWebService();
    const auto shared = glbench::publishDeviceRate (peerRate);

    SamplePlayer player;
    player.autoLoadDefaultProgram = false;
    player.clip->buffer =
        gltest::makeDrumTrack (126.0, gltest::DrumStyle::drums, peerRate, 0.0, seconds).audio;
    const auto& clip = player.clip->buffer;
    std::vector<float> interleaved ((size_t)clip.getNumSamples() * 2);
    for (int i = 0; i < clip.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            interleaved[(size_t)i * 2 + (size_t)c] = clip.getSample (c, i);

    double analysisSeconds = 0.0, peerSeconds = 0.0;
    float peerTempo = 0.0f;
    for (auto _ : state)
    {
        analysisSeconds += secondsOf ([&] { player.analyser->run(); });
        peerSeconds += secondsOf ([&] { peerTempo = bpmDetectTempo (interleaved, 2, peerRate); });
    }
    const double n = (double)state.iterations();
    state.counters["analysis_fraction_of_clip"] = analysisSeconds / n / seconds;
    state.counters["bpmdetect_fraction_of_clip"] = peerSeconds / n / seconds;
    state.counters["ratio_to_bpmdetect"] = peerSeconds > 0.0 ? analysisSeconds / peerSeconds : 0.0;
    state.counters["ratio_goal"] = ratioGoal;
    state.counters["tempo"] = player.analyser->data.tempo;
    state.counters["bpmdetect_tempo"] = peerTempo;
}
} // namespace

BENCHMARK (BM_TrackAnalysisOfAMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TrackAnalysisBesideBPMDetect)->Unit (benchmark::kMillisecond);
