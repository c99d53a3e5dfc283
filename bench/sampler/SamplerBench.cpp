// Offline render against SoundTouch alone, and the resampler's cost for 16 stereo players.
#include "realtime/LiveResampler.h"
#include "sampler/bpmShifter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int sourceFrames = 441000; // ten seconds
constexpr float renderTempo = 1.25f;
constexpr float renderSemitones = 3.0f;

const juce::ScopedJuceInitialiser_GUI& messageManager()
{
    static juce::ScopedJuceInitialiser_GUI init;
    return init;
}

juce::AudioBuffer<float> makeSource()
{
    juce::AudioBuffer<float> b (2, sourceFrames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sourceFrames; ++i)
            b.setSample (c, i, 0.4f * (float)std::sin (0.0627 * i + c) + 0.1f * (float)std::sin (0.71 * i));
    return b;
}

/** The whole offline render as the renderer's thread runs it (synchronously here). */
void BM_ShiftRendererRender (benchmark::State& state)
{
    messageManager();
    const auto source = makeSource();
    ShiftRenderer renderer;
    for (auto _ : state)
    {
        renderer.source.makeCopyOf (source);
        renderer.tempo = renderTempo;
        renderer.pitch = renderSemitones;
        renderer.run();
        auto result = renderer.takeResult();
        benchmark::DoNotOptimize (result.get());
    }
}

/** SoundTouch by itself on the same input with the same settings: the reference. */
void BM_SoundTouchReference (benchmark::State& state)
{
    const auto source = makeSource();
    soundtouch::SoundTouch engine; // kept across runs, as the renderer keeps its own
    for (auto _ : state)
    {
        engine.clear();
        engine.setSampleRate ((juce::uint32)sampleRate);
        engine.setChannels (2);
        engine.setTempo (renderTempo);
        engine.setPitch (std::exp (0.69314718056 * renderSemitones / 12.0));

        std::vector<float> in ((size_t)sourceFrames * 2);
        for (int i = 0; i < sourceFrames; ++i)
        {
            in[(size_t)(2 * i)] = source.getSample (0, i);
            in[(size_t)(2 * i + 1)] = source.getSample (1, i);
        }
        for (int s = 0; s < sourceFrames; s += 1024)
            engine.putSamples (in.data() + 2 * s, (juce::uint32)juce::jmin (1024, sourceFrames - s));
        engine.flush();
        const auto expected = (size_t)(sourceFrames / renderTempo);
        std::vector<float> out (expected * 2);
        engine.receiveSamples (out.data(), (juce::uint32)expected);
        juce::AudioBuffer<float> result (2, (int)expected);
        for (size_t i = 0; i < expected; ++i)
        {
            result.setSample (0, (int)i, out[2 * i]);
            result.setSample (1, (int)i, out[2 * i + 1]);
        }
        benchmark::DoNotOptimize (result.getReadPointer (0));
    }
}

/** 16 stereo players reading 512-sample blocks at a drifting speed; reported as the
    fraction of real time the reading takes (rt_fraction). Argument: filters on (1) or off. */
void BM_ResamplerSixteenPlayers (benchmark::State& state)
{
    constexpr int players = 16;
    constexpr int block = 512;
    const auto source = makeSource();
    std::vector<LiveResampler> resamplers (players);
    for (auto& r : resamplers)
    {
        r.prepareToPlay ((int)sampleRate);
        r.filtersOn = state.range (0) != 0;
    }
    juce::AudioBuffer<float> out (2, block);
    juce::Array<float> speeds;
    speeds.resize (block);
    std::vector<double> positions (players, 1000.0);
    int blockIndex = 0;

    for (auto _ : state)
    {
        out.clear();
        for (int p = 0; p < players; ++p)
        {
            const float base = 0.8f + 0.025f * (float)p + 0.1f * (float)std::sin (0.01 * blockIndex);
            double advance = 0.0;
            for (int i = 0; i < block; ++i)
            {
                speeds.set (i, base + 0.0002f * (float)i);
                advance += speeds[i];
            }
            resamplers[(size_t)p].resample_Using_Freq_Array (&source, out, speeds,
                                                             (float)positions[(size_t)p]);
            positions[(size_t)p] += advance;
            if (positions[(size_t)p] > sourceFrames - 4000)
                positions[(size_t)p] = 1000.0;
        }
        ++blockIndex;
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    const double audioSeconds = (double)state.iterations() * block / sampleRate;
    state.counters["rt_fraction"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_ShiftRendererRender)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SoundTouchReference)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResamplerSixteenPlayers)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
