// Matching one block of MIDI against many learnt parameters, as the processor frame does
// every block, reported as a fraction of a 512-sample block at 44.1 kHz.
#include <benchmark/benchmark.h>

#include "core/MidiLearnIndex.h"
#include "core/ParameterReferencer.h"

#include <chrono>
#include <random>

namespace
{
// The block lasts 512 / 44100 s, about 11.61 ms. Each case divides its mean seconds per iteration
// by this, so a result of 0.0025 means about 29 microseconds of work per block.
constexpr double blockSeconds = 512.0 / 44100.0;

// The generator's seed is fixed, so two instances in one run hold the same learnt maps and the
// same events. The index's callback captures this, so an instance must stay where it was built.
struct Fixture
{
    Fixture()
    {
        std::mt19937 rng (7);
        for (int i = 0; i < 500; ++i)
        {
            auto p =
                std::make_unique<MidiParam> ("Param" + juce::String (i), juce::NormalisableRange<float>());
            // Gives each parameter its own channel and controller pair by counting through 128
            // controllers per channel: i = 300 becomes channel 3, controller 44, and the last, i =
            // 499, channel 4, controller 115.
            MidiMessageParsed record (juce::MidiMessage::controllerEvent (1 + i / 128, i % 128, 0), "");
            p->mapMidiCommand (record);
            params.push_back (std::move (p));
        }
        std::uniform_int_distribution<int> controller (0, 127), channel (1, 4), value (0, 127);
        // The 64 events sit 8 samples apart, at positions 0 to 504, so they all fall inside the
        // 512-sample block. Their channels cover the same 1 to 4 as the learnt maps.
        for (int i = 0; i < 64; ++i)
            block.addEvent (juce::MidiMessage::controllerEvent (channel (rng), controller (rng), value (rng)),
                            i * 8);
    }

    std::vector<std::unique_ptr<MidiParam>> params;
    juce::MidiBuffer block, out;
    const juce::String device;
    // The callback hands out raw pointers while params keeps the ownership, so params must outlive
    // any use of the index and the index needs a rebuild after params changes.
    MidiLearnIndex index{[this] (std::vector<MidiLearner*>& learners)
                         {
                             for (auto& p : params)
                                 learners.push_back (p.get());
                         }};
};

// Only reported as a counter beside the measured fraction; exceeding it does not fail the case.
constexpr double lookupGoal = 0.0025;

// The costlier way, for comparison: each of the 500 learners is handed the raw MIDI buffer, so
// nothing read from an event is shared between them.
void matchBlockAgainstLearntParameters (benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count;
    // static storage builds the 500 learners once and keeps their state between those calls.
    static Fixture f;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (auto& p : f.params)
            p->processMidi (f.block, f.out, f.device);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["fraction_of_block"] = seconds / (double)state.iterations() / blockSeconds;
}

// As the processor frame does it: the block is parsed once, then every learner matches it.
void matchParsedBlockAgainstLearntParameters (benchmark::State& state)
{
    static Fixture f;
    double seconds = 0.0;
    MidiEventBlock parsed;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // Inside the timed span, so the single parse is charged to this case along with the
        // matching.
        parsed.fill (f.block.cbegin(), f.block.cend());
        for (auto& p : f.params)
            p->processMidi (parsed, f.device);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["fraction_of_block"] = seconds / (double)state.iterations() / blockSeconds;
}

// The frame's lookup beside the scan of every learner, each on its own identical set of
// learnt parameters, timed on the same parsed block in rotating order.
void matchThroughLookupBesideScan (benchmark::State& state)
{
    // Separate sets keep one path's changes to its learners from affecting the other. As both
    // blocks are equal, looked.block can feed both paths.
    static Fixture looked, scanned;
    looked.index.rebuild(); // after both sets learnt their maps
    MidiEventBlock parsed;
    double lookupSeconds = 0.0, scanSeconds = 0.0;
    bool served = true;
    int turn = 0;

    for (auto _ : state)
    {
        for (int k = 0; k < 2; ++k)
        {
            // On even turns the lookup runs first and on odd turns the scan, so neither path
            // always profits from caches the other has just warmed.
            const bool lookup = ((turn + k) & 1) == 0;
            const auto start = std::chrono::steady_clock::now();
            parsed.fill (looked.block.cbegin(), looked.block.cend());
            if (lookup)
            {
                // The call stands left of && so that it still runs after an earlier failure; with
                // served first, later turns would skip the work and time nothing. One false result
                // keeps served false to the end.
                served = looked.index.processMidi (parsed, looked.device,
                                                   [] (auto&& fn)
                                                   {
                                                       for (auto& p : looked.params)
                                                           fn (*p);
                                                   }) &&
                         served;
            }
            else
            {
                for (auto& p : scanned.params)
                    p->processMidi (parsed, scanned.device);
            }
            (lookup ? lookupSeconds : scanSeconds) +=
                std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }
        ++turn;
    }

    if (!served)
        state.SkipWithError ("the lookup was out of date");
    const auto iterations = (double)state.iterations();
    state.counters["fraction_of_block"] = lookupSeconds / iterations / blockSeconds;
    state.counters["scan_fraction_of_block"] = scanSeconds / iterations / blockSeconds;
    // Both sums cover the same number of iterations, so they divide directly; below 1 the lookup
    // is faster.
    state.counters["ratio_to_scan"] = lookupSeconds / scanSeconds;
    state.counters["goal_fraction"] = lookupGoal;
}
} // namespace

BENCHMARK (matchBlockAgainstLearntParameters);
BENCHMARK (matchParsedBlockAgainstLearntParameters);
BENCHMARK (matchThroughLookupBesideScan);
