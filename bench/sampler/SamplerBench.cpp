// The sampler's offline render and its real-time read path, each timed side by side with its
// peer in the same program (contenders take turns going first): the render against
// SoundTouch drained as it goes, the read against juce::ResamplingAudioSource, a linear
// reader with the same two-pole low-pass before or after. Ratios are ours over the peer's
// time; every benchmark prints its goal beside its figure.
#include "PeakMemory.h"
#include "realtime/LiveResampler.h"
#include "sampler/AudioFileDecoder.h"
#include "sampler/bpmShifter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int block = 512;
constexpr double blockSeconds = block / sampleRate;
constexpr float renderTempo = 1.25f;
constexpr float renderSemitones = 3.0f;
constexpr int renderChunk = 1024;
constexpr int players = 16;

juce::AudioBuffer<float> makeClip (double seconds)
{
    const int frames = (int)(seconds * sampleRate);
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
    {
        float* d = b.getWritePointer (c);
        for (int i = 0; i < frames; ++i)
            d[i] = 0.4f * (float)std::sin (0.0627 * i + c) + 0.1f * (float)std::sin (0.71 * i);
    }
    return b;
}

const juce::AudioBuffer<float>& clipOf (int seconds)
{
    static std::map<int, juce::AudioBuffer<float>> clips;
    auto& clip = clips[seconds];
    if (clip.getNumSamples() == 0)
        clip = makeClip (seconds);
    return clip;
}

double secondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** What the renderer's thread does (here on the calling thread) once its source is copied. */
std::unique_ptr<juce::AudioBuffer<float>> renderWithShiftRenderer (ShiftRenderer& renderer)
{
    renderer.tempo = renderTempo;
    renderer.pitch = renderSemitones;
    renderer.run();
    return renderer.takeResult();
}

/** The peer: SoundTouch with the same settings, fed in the same chunks, its output taken
    after every chunk straight into the result. */
std::unique_ptr<juce::AudioBuffer<float>> renderWithSoundTouch (const juce::AudioBuffer<float>& clip)
{
    soundtouch::SoundTouch engine;
    engine.setSampleRate ((juce::uint32)sampleRate);
    engine.setChannels (2);
    engine.setTempo (renderTempo);
    engine.setPitch (std::exp (0.69314718056 * renderSemitones / 12.0));

    const int n = clip.getNumSamples();
    const int expected = (int)((double)n / renderTempo);
    auto result = std::make_unique<juce::AudioBuffer<float>> (2, expected);
    std::vector<float> chunk ((size_t)renderChunk * 2);
    int received = 0;
    const auto drain = [&]
    {
        while (received < expected)
        {
            const auto got = (int)engine.receiveSamples (
                chunk.data(), (juce::uint32)juce::jmin (renderChunk, expected - received));
            if (got <= 0)
                break;
            for (int i = 0; i < got; ++i)
            {
                result->setSample (0, received + i, chunk[(size_t)(2 * i)]);
                result->setSample (1, received + i, chunk[(size_t)(2 * i + 1)]);
            }
            received += got;
        }
    };
    for (int s = 0; s < n && received < expected; s += renderChunk)
    {
        const int count = juce::jmin (renderChunk, n - s);
        for (int i = 0; i < count; ++i)
        {
            chunk[(size_t)(2 * i)] = clip.getSample (0, s + i);
            chunk[(size_t)(2 * i + 1)] = clip.getSample (1, s + i);
        }
        engine.putSamples (chunk.data(), (juce::uint32)count);
        if (s + count >= n)
            engine.flush();
        drain();
    }
    return result;
}

/** A render of a clip of state.range(0) seconds, side by side with the peer; prints the
    ratio of times, the message thread's copy of the source (not in the ratio) and the
    render's peak heap use, copy included, over the clip's size. */
void BM_RenderSideBySide (benchmark::State& state)
{
    const auto& clip = clipOf ((int)state.range (0));
    const double clipBytes = (double)clip.getNumSamples() * 2 * sizeof (float);
    ShiftRenderer renderer;
    double ours = 0.0, peer = 0.0, copy = 0.0, peak = 0.0;
    bool ourTurnFirst = true;
    for (auto _ : state)
    {
        const auto runOurs = [&]
        {
            const auto before = peakmemory::live();
            peakmemory::resetPeak();
            copy += secondsOf ([&] { renderer.source.makeCopyOf (clip); });
            ours += secondsOf ([&] { benchmark::DoNotOptimize (renderWithShiftRenderer (renderer)); });
            peak = juce::jmax (peak, (double)(peakmemory::peak() - before) / clipBytes);
        };
        const auto runPeer = [&]
        { peer += secondsOf ([&] { benchmark::DoNotOptimize (renderWithSoundTouch (clip)); }); };
        if (ourTurnFirst)
            runOurs(), runPeer();
        else
            runPeer(), runOurs();
        ourTurnFirst = !ourTurnFirst;
    }
    state.counters["ratio"] = ours / peer;
    state.counters["ratio_goal"] = 1.05;
    state.counters["copy_ms"] = 1000.0 * copy / (double)state.iterations();
    state.counters["peak_over_clip"] = peak;
    state.counters["peak_goal"] = 2.0;
}

/** The render's cost against the clip's length: a 300 s clip over a 10 s clip. */
void BM_RenderLengthRatio (benchmark::State& state)
{
    ShiftRenderer renderer;
    double shortTime = 0.0, longTime = 0.0;
    for (auto _ : state)
    {
        const auto render = [&] (int seconds)
        {
            renderer.source.makeCopyOf (clipOf (seconds));
            return secondsOf ([&] { renderWithShiftRenderer (renderer); });
        };
        for (int k = 0; k < 5; ++k)
            shortTime += render (10) / 5.0;
        longTime += render (300);
    }
    state.counters["ratio_300s_over_10s"] = longTime / shortTime;
    state.counters["ratio_goal"] = 35.0;
}

//==============================================================================
/** Per-player speeds: constant, a ramp across each block, or a scratch (±2 within a block). */
enum class Motion
{
    constant,
    ramp,
    scratch
};

float playerSpeed (int player) noexcept
{
    // About 0.8 .. 1.175, both sides of unit speed, in steps of 1/2048 with an odd numerator:
    // the blocks the outputs are compared on start a quarter or a half between two source
    // samples, positions a float holds exactly and never a whole one (where the resampler,
    // unlike JUCE's reader, feeds the sample at the block's start a second time).
    return (2.0f * std::round ((0.8f + 0.025f * (float)player) * 1024.0f) + 1.0f) / 2048.0f;
}

void fillSpeeds (std::vector<float>& speeds, Motion motion, int player, int blockIndex)
{
    const float base = playerSpeed (player);
    for (int i = 0; i < block; ++i)
    {
        switch (motion)
        {
        case Motion::constant:
            speeds[(size_t)i] = base;
            break;
        case Motion::ramp:
            speeds[(size_t)i] =
                base + 0.2f * (float)std::sin (0.05 * blockIndex) + 0.0002f * (float)(i - block / 2);
            break;
        case Motion::scratch:
            speeds[(size_t)i] = 2.0f * (float)std::sin (juce::MathConstants<double>::twoPi * i / block);
            break;
        }
    }
}

/** 16 readers through juce::ResamplingAudioSource, each over its own region of a looping
    memory source; per block a ratio (the block's mean speed). */
struct JucePlayers
{
    explicit JucePlayers (juce::AudioBuffer<float>& clip)
    {
        for (int p = 0; p < players; ++p)
        {
            memory.push_back (std::make_unique<juce::MemoryAudioSource> (clip, false, true));
            readers.push_back (std::make_unique<juce::ResamplingAudioSource> (memory.back().get(), false, 2));
            readers.back()->setResamplingRatio (playerSpeed (p));
            readers.back()->prepareToPlay (block, sampleRate);
            memory.back()->setNextReadPosition (44100 + p * 88200);
        }
    }

    void read (int player, const std::vector<float>& speeds, juce::AudioBuffer<float>& mix)
    {
        double total = 0.0;
        for (auto s : speeds)
            total += s;
        readers[(size_t)player]->setResamplingRatio (juce::jmax (0.01, std::abs (total) / block));
        readers[(size_t)player]->getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, block));
        for (int c = 0; c < 2; ++c)
            mix.addFrom (c, 0, scratch, c, 0, block);
    }

    std::vector<std::unique_ptr<juce::MemoryAudioSource>> memory;
    std::vector<std::unique_ptr<juce::ResamplingAudioSource>> readers;
    juce::AudioBuffer<float> scratch{2, block};
};

/** 16 readers through LiveResampler directly, each at its own position. */
struct ResamplerPlayers
{
    explicit ResamplerPlayers (const juce::AudioBuffer<float>& clip, bool filtersOn) : source (clip)
    {
        for (int p = 0; p < players; ++p)
        {
            auto& r = resamplers.emplace_back();
            r.prepareToPlay ((int)sampleRate);
            r.filtersOn = filtersOn;
            positions.push_back (44100.0 + p * 88200.0);
        }
    }

    void read (int player, const std::vector<float>& speeds, juce::AudioBuffer<float>& mix)
    {
        auto& position = positions[(size_t)player];
        resamplers[(size_t)player].resample_Using_Freq_Array (&source, mix, 0, speeds.data(), block,
                                                              position);
        for (auto s : speeds)
            position += s;
        if (position < 10000.0 || position > source.getNumSamples() - 10000.0)
            position = 44100.0 + player * 88200.0;
    }

    const juce::AudioBuffer<float>& source;
    std::vector<LiveResampler> resamplers;
    std::vector<double> positions;
};

/** 16 players' time-stretchers read as the players read them (BPMShifter::getBlock). */
struct ShifterPlayers
{
    ShifterPlayers (juce::AudioBuffer<float>& clip, bool filtersOn)
    {
        for (int p = 0; p < players; ++p)
        {
            auto& s = *shifters.emplace_back (std::make_unique<BPMShifter>());
            s.prepareToPlay (sampleRate, block);
            s.setInputBuffer (&clip);
            s.resampler.filtersOn = filtersOn;
            s.readPosition = 44100.0f + (float)p * 88200.0f;
        }
        length = clip.getNumSamples();
    }

    void read (int player, const std::vector<float>& speeds, juce::AudioBuffer<float>& mix)
    {
        auto& s = *shifters[(size_t)player];
        s.getBlock (speeds.data(), block, mix, 0);
        double position = s.readPosition;
        for (auto v : speeds)
            position += v;
        if (position < 10000.0 || position > length - 10000.0)
            position = 44100.0 + player * 88200.0;
        s.readPosition = (float)position;
    }

    std::vector<std::unique_ptr<BPMShifter>> shifters;
    int length = 0;
};

juce::AudioBuffer<float>& readClip()
{
    static auto clip = makeClip (60.0);
    return clip;
}

/** Largest difference between our first blocks and JUCE's at constant speed, after the
    first block (where both filters settle from silence the same way). */
template <typename Ours> double differenceFromJuce (Ours& ours, JucePlayers& peer)
{
    double worst = 0.0;
    std::vector<float> speeds (block);
    juce::AudioBuffer<float> a (2, block), b (2, block);
    for (int blockIndex = 0; blockIndex < 4; ++blockIndex)
        for (int p = 0; p < players; ++p)
        {
            fillSpeeds (speeds, Motion::constant, p, blockIndex);
            a.clear();
            b.clear();
            ours.read (p, speeds, a);
            peer.read (p, speeds, b);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    if (blockIndex > 0)
                        worst =
                            juce::jmax (worst, (double)std::abs (a.getSample (c, i) - b.getSample (c, i)));
        }
    return worst;
}

/** Ours against JUCE's reader for 16 players, timed block by block in turns. */
template <typename Ours> void sideBySide (benchmark::State& state, Ours& ours, Motion motion, double goal)
{
    JucePlayers peer (readClip());
    if (motion == Motion::constant)
    {
        const double difference = differenceFromJuce (ours, peer);
        state.counters["max_difference"] = difference;
        if (difference > 1e-3)
            state.SkipWithError ("outputs differ from JUCE's reader");
    }

    std::vector<std::vector<float>> speeds (players, std::vector<float> (block));
    juce::AudioBuffer<float> mix (2, block);
    double ourTime = 0.0, peerTime = 0.0;
    int blockIndex = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int p = 0; p < players; ++p)
            fillSpeeds (speeds[(size_t)p], motion, p, blockIndex);
        state.ResumeTiming();
        const auto run = [&] (auto& reader, double& time)
        {
            mix.clear();
            time += secondsOf (
                [&]
                {
                    for (int p = 0; p < players; ++p)
                        reader.read (p, speeds[(size_t)p], mix);
                });
            benchmark::DoNotOptimize (mix.getReadPointer (0));
        };
        if (blockIndex % 2 == 0)
            run (ours, ourTime), run (peer, peerTime);
        else
            run (peer, peerTime), run (ours, ourTime);
        ++blockIndex;
    }
    const double blocks = (double)state.iterations();
    state.counters["ours_rt_fraction"] = ourTime / blocks / blockSeconds;
    state.counters["juce_rt_fraction"] = peerTime / blocks / blockSeconds;
    state.counters["ratio"] = ourTime / peerTime;
    state.counters["ratio_goal"] = goal;
}

void BM_ReadResamplerVsJuce (benchmark::State& state)
{
    ResamplerPlayers ours (readClip(), true);
    sideBySide (state, ours, (Motion)state.range (0), 1.0);
}

void BM_ReadShifterVsJuce (benchmark::State& state)
{
    ShifterPlayers ours (readClip(), true);
    sideBySide (state, ours, (Motion)state.range (0), 1.1);
}

/** One deck's read while scratching over the same read at a steady speed of 1, timed in
    turns. Argument: filters on (1) or off (0, as the players read). */
void BM_ScratchOverSteady (benchmark::State& state)
{
    ShifterPlayers scratching (readClip(), state.range (0) != 0), steady (readClip(), state.range (0) != 0);
    std::vector<float> scratchSpeeds (block), steadySpeeds (block, 1.0f);
    fillSpeeds (scratchSpeeds, Motion::scratch, 0, 0);
    juce::AudioBuffer<float> mix (2, block);
    double scratchTime = 0.0, steadyTime = 0.0;
    bool scratchFirst = true;
    for (auto _ : state)
    {
        const auto runScratch = [&]
        { scratchTime += secondsOf ([&] { scratching.read (0, scratchSpeeds, mix); }); };
        const auto runSteady = [&] { steadyTime += secondsOf ([&] { steady.read (0, steadySpeeds, mix); }); };
        if (scratchFirst)
            runScratch(), runSteady();
        else
            runSteady(), runScratch();
        scratchFirst = !scratchFirst;
        benchmark::DoNotOptimize (mix.getReadPointer (0));
    }
    state.counters["ratio"] = scratchTime / steadyTime;
    state.counters["ratio_goal"] = 1.5;
}

/** 16 stereo players reading 512-sample blocks at a drifting speed; reported as the
    fraction of real time the reading takes (rt_fraction). Argument: filters on (1) or off. */
void BM_ResamplerSixteenPlayers (benchmark::State& state)
{
    const auto& source = readClip();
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
            if (positions[(size_t)p] > source.getNumSamples() - 4000)
                positions[(size_t)p] = 1000.0;
        }
        ++blockIndex;
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    const double audioSeconds = (double)state.iterations() * block / sampleRate;
    state.counters["rt_fraction"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** A 60 s stereo 16-bit WAV at 48 kHz decoded into a clip at 44.1 kHz (the rate conversion):
    the decode's peak heap use over the converted clip's size. The file is read from memory,
    whose bytes are not counted. */
void BM_ClipDecodePeakMemory (benchmark::State& state)
{
    juce::MemoryBlock file;
    {
        const auto source = makeClip (60.0);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream> (file, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples());
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    double peak = 0.0;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (file, false)));
        juce::AudioBuffer<float> clip;
        const auto before = peakmemory::live();
        peakmemory::resetPeak();
        AudioFileDecoder (sampleRate, (juce::int64)sampleRate * 3600)
            .decode (*reader, (juce::int64)file.getSize(), clip);
        const double clipBytes = (double)clip.getNumSamples() * clip.getNumChannels() * sizeof (float);
        peak = juce::jmax (peak, (double)(peakmemory::peak() - before) / clipBytes);
        benchmark::DoNotOptimize (clip.getReadPointer (0));
    }
    state.counters["peak_over_clip"] = peak;
    state.counters["peak_goal"] = 1.25;
}
} // namespace

BENCHMARK (BM_RenderSideBySide)->Arg (10)->Arg (300)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ClipDecodePeakMemory)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderLengthRatio)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadResamplerVsJuce)
    ->ArgName ("motion")
    ->Arg ((int)Motion::constant)
    ->Arg ((int)Motion::ramp)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReadShifterVsJuce)
    ->ArgName ("motion")
    ->Arg ((int)Motion::constant)
    ->Arg ((int)Motion::ramp)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ScratchOverSteady)->ArgName ("filters")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ResamplerSixteenPlayers)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
