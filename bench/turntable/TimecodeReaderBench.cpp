// Timecode decoding for two decks (two readers, each on its own stereo carrier), block by block
// at 44.1 kHz / 512, as the fraction of one core, side by side with a stereo RBJ band-pass of
// the filter library on the same blocks (timed in turns in the same run); the ratio is
// decoders / band-passes.
#include "dsp_filters/RBJ.h"
#include "turntable/TimecodeReader.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
// A block lasts 512 / 44100 s, about 11.61 ms; dividing the mean seconds spent per block by this
// gives the fraction of one core.
constexpr double blockSeconds = blockSize / rate;
constexpr int decks = 2;
constexpr int blocksKept = 16;
constexpr double ratioGoal = 4.0;
// For both decks together this allows about 116 microseconds of decoding per block.
constexpr double coreGoal = 0.01;

/** blocksKept blocks of a carrier at speed with a little noise, left then right, per block. */
std::vector<std::array<std::vector<float>, 2>> makeCarrier (double speed)
{
    std::vector<std::array<std::vector<float>, 2>> blocks (blocksKept);
    // The fixed seed gives every run the same noise, so runs stay comparable.
    unsigned noise = 1u;
    double phase = 0.0;
    // A negative speed makes the step negative: the cosine stays the same and the sine changes
    // sign, so the right channel leads the left instead of lagging, as in reverse play.
    const double step = 2.0 * 3.14159265358979323846 * TimecodeReader::defaultCarrierFrequency * speed / rate;
    for (auto& b : blocks)
        for (int i = 0; i < blockSize; ++i)
        {
            // The generator relies on unsigned overflow wrapping around. Its top 24 bits fit a
            // float exactly, so the quotient lies in [0, 1) and n within about 0.005 of zero.
            noise = noise * 1664525u + 1013904223u;
            const float n = 0.01f * ((float)(noise >> 8) / (float)(1u << 24) - 0.5f);
            b[0].push_back (0.5f * (float)std::cos (phase) + n);
            b[1].push_back (0.5f * (float)std::sin (phase) - n);
            phase += step;
        }
    return blocks;
}

// One iteration is one block for both decks. The benchmark's own time covers decoders and
// band-passes together, so each part adds up its own clock readings for the counters.
void BM_TimecodeDecodingForTwoDecks (benchmark::State& state)
{
    const std::array<std::vector<std::array<std::vector<float>, 2>>, decks> input{makeCarrier (1.0),
                                                                                  makeCarrier (-0.92)};
    std::array<TimecodeReader, decks> readers;
    for (auto& r : readers)
        r.prepare (rate, blockSize);

    Dsp::RBJ::Design::BandPass2 bandPass;
    Dsp::Params p;
    p[0] = rate;
    p[1] = TimecodeReader::defaultCarrierFrequency;
    p[2] = TimecodeReader::bandQ;
    bandPass.setup (p);
    // The decks share one set of coefficients, but each channel of each deck needs its own filter
    // memory, carried from block to block.
    std::array<std::array<Dsp::BiquadBase::State<Dsp::DirectFormII>, 2>, decks> bandStates{};
    std::vector<float> left (blockSize), right (blockSize);

    double decodeSeconds = 0.0, bandSeconds = 0.0;
    int block = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int d = 0; d < decks; ++d)
        {
            const auto& b = input[(size_t)d][(size_t)block];
            readers[(size_t)d].process (b[0].data(), b[1].data(), blockSize);
        }
        decodeSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        for (int d = 0; d < decks; ++d)
        {
            const auto& b = input[(size_t)d][(size_t)block];
            // The band-pass overwrites its buffers, so it gets copies and the input stays intact
            // for later rounds. The copying counts towards the band-pass time.
            std::copy (b[0].begin(), b[0].end(), left.begin());
            std::copy (b[1].begin(), b[1].end(), right.begin());
            bandPass.processStereo (blockSize, left.data(), right.data(), bandStates[(size_t)d][0],
                                    bandStates[(size_t)d][1]);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
        bandSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (readers[0].getSpeed());
        // Moves on only after both parts have used the same block; block 15 is followed by block
        // 0.
        block = (block + 1) % blocksKept;
    }
    const double n = (double)state.iterations();
    state.counters["decoders_fraction_of_core"] = decodeSeconds / n / blockSeconds;
    state.counters["band_passes_fraction_of_core"] = bandSeconds / n / blockSeconds;
    state.counters["ratio_to_band_passes"] = bandSeconds > 0.0 ? decodeSeconds / bandSeconds : 0.0;
    // The goals are only reported beside the measurements; nothing here compares them.
    state.counters["ratio_goal"] = ratioGoal;
    state.counters["core_goal"] = coreGoal;
}
} // namespace

BENCHMARK (BM_TimecodeDecodingForTwoDecks)->Unit (benchmark::kMicrosecond);
