// Sixteen sample players on synced loops with empty chains, block by block at 44.1 kHz / 512,
// as the fraction of one core, side by side with the sixteen bare time-stretcher reads the
// players are built on, advancing as the synced players do (timed in turns in the same run);
// the ratio is players / reads.
#include "PlayerSetUp.h"
#include "core/CustomPlayHead.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using glbench::blockSeconds;
using glbench::blockSize;
using glbench::rate;
constexpr int players = 16;
constexpr double goal = 0.025;
constexpr double ratioGoal = 1.5;
/** A one-bar 100000-sample loop at 120 BPM advances this far per block, as the players do. */
constexpr float syncAdvance = (float)(100000.0 / 88200.0 * blockSize);

void BM_SixteenSamplePlayers (benchmark::State& state)
{
    glbench::redirectWebService();
    const auto shared = glbench::publishDeviceRate();
    glbench::startTransport (*shared);
    CustomPlayHead playHead;

    const auto loop = glbench::twoSineClip (100000);
    auto mix = glbench::syncedLoopPlayers (playHead, loop, players);
    std::vector<std::unique_ptr<BPMShifter>> reads;
    for (int k = 0; k < players; ++k)
    {
        auto& p = *mix[(size_t)k];
        auto& s = *reads.emplace_back (std::make_unique<BPMShifter>());
        s.prepareToPlay (rate, blockSize);
        s.setInputBuffer (&p.clip->buffer);
        s.resampler.filtersOn = false;
        s.readPosition = 1000.0f * (float)k + 50000.0f; // away from what the players just read
    }

    juce::AudioBuffer<float> input (2, blockSize), master (2, blockSize), readMix (2, blockSize);
    juce::MidiBuffer midi;
    const std::vector<float> speeds (blockSize, 1.0f);
    double playerSeconds = 0.0, readSeconds = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        master.clear();
        for (auto& p : mix)
        {
            input.clear();
            p->processBlock (input, midi);
            p->mixOutput (master);
        }
        playerSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        readMix.clear();
        for (auto& s : reads)
        {
            s->getBlock (speeds.data(), blockSize, readMix, 0);
            s->readPosition = std::fmod (s->readPosition + syncAdvance, 100000.0f);
        }
        readSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (master.getReadPointer (0));
        benchmark::DoNotOptimize (readMix.getReadPointer (0));
    }
    const double n = (double)state.iterations();
    state.counters["players_fraction_of_core"] = playerSeconds / n / blockSeconds;
    state.counters["reads_fraction_of_core"] = readSeconds / n / blockSeconds;
    state.counters["ratio_to_reads"] = readSeconds > 0.0 ? playerSeconds / readSeconds : 0.0;
    state.counters["goal"] = goal;
    state.counters["ratio_goal"] = ratioGoal;
}
} // namespace

BENCHMARK (BM_SixteenSamplePlayers)->Unit (benchmark::kMicrosecond);
