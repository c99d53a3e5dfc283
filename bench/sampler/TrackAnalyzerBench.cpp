// The track analysis of a 60-second clip at 48 kHz (bursts every half second), as a fraction
// of the clip's duration, side by side with the same number of 500-point transforms through
// FFTKiss alone (timed in turns in the same run); the ratio is analysis / transforms. It runs
// on its own thread and does not count against the audio thread's budget.
#include "BenchSetUp.h"
#include "sampler/SamplePlayer.h"
#include "support/SignalTools.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double rate = 48000.0;
constexpr double clipSeconds = 60.0;
constexpr double ratioGoal = 1.5;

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
        auto start = std::chrono::steady_clock::now();
        player.analyser->run();
        analysisSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f)
        {
            fft.transformFrame (samples + (size_t)f * TrackAnalyzer::frameSize);
            benchmark::DoNotOptimize (fft.getSpectrum());
        }
        transformSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const double n = (double)state.iterations();
    state.counters["analysis_fraction_of_clip"] = analysisSeconds / n / clipSeconds;
    state.counters["transforms_fraction_of_clip"] = transformSeconds / n / clipSeconds;
    state.counters["ratio_to_transforms"] = transformSeconds > 0.0 ? analysisSeconds / transformSeconds : 0.0;
    state.counters["ratio_goal"] = ratioGoal;
    state.counters["tempo"] = player.analyser->data.tempo;
}
} // namespace

BENCHMARK (BM_TrackAnalysisOfAMinute)->Unit (benchmark::kMillisecond);
