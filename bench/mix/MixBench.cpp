// The whole mix the audio thread runs per block, built from stand-ins until the real parts
// land: 18 time-stretcher reads (sixteen players, two decks), two RBJ low-passes on each of
// those 18 chains, 55 processor frames (three per chain and the main processor) and the
// master sum; a stereo 512-sample block at 44.1 kHz, reported as the fraction of one core.
// Argument glide: 1 adds an LFO-driven frequency glide to one filter of every chain.
// Argument players: 1 runs sixteen sample players on synced loops in place of the stand-in's
// sixteen player reads and player frames.
// Argument decks: 1 runs the turntable manager with its two decks in place of one stand-in
// frame of each deck chain: the manager's block first, each deck chain's read and remaining
// frames into its deck, and the manager's mix (which clears the master) before the players'
// chains are added.
// Argument autofilters: 1 runs two AutoFilters in place of each chain's two low-passes, one at
// rest ("LFO %" 0: a steady biquad), one sweeping at its defaults (an LFO-driven glide).
//
// BM_FullMixMainProcessor runs the real main processor's block in place of every stand-in:
// its two decks, sixteen sample players on synced loops (linked as the settings link them,
// four unlinked) and two AutoFilters in each of the 18 chains, one at rest and one sweeping at
// its defaults, as the stand-in's AutoFilter run has them.
// Argument playing: 0 runs the same processor with nothing loaded and empty chains, which is
// the main processor's own part (its sums, soft clip, meter and idle preview) with the 19
// frames it drives.
//
// BM_FullMixSoak runs the main processor in the end-to-end soak's state (SoakSetUp.h) at
// 128-sample blocks: both decks playing generated tracks, fourteen players looping, Radeviv and
// Graphic Equalizer in all 18 chains. It times seconds of blocks (the argument) once and reports
// the mean as a fraction of one core and the 99.9th-percentile block time against the period.
#include "BenchSetUp.h"
#include "SoakSetUp.h"
#include "app_main/GramoLuxProcessor.h"
#include "core/InternalPlugin.h"
#include "dsp_filters/FilterDesign.h"
#include "dsp_filters/RBJ.h"
#include "effects/AutoFilterProcessor.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/ProcessorHarness.h"
#include "turntable/TurntableEffectsHost.h"
#include "turntable/TurntableManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using glbench::blockSeconds;
using glbench::blockSize;
using glbench::rate;
constexpr int chains = 18;
constexpr int playerChains = 16;
constexpr int framesPerChain = 3;
constexpr double goal = 0.03;
/** The whole full-mix budget, of one core. */
constexpr double fullMixGoal = 0.10;

using gltest::IdleProcessor;

using LowPass = Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::LowPass, 2, Dsp::DirectFormI>;

struct Chain
{
    BPMShifter shifter;
    std::unique_ptr<LowPass> filters[2];
    /** The chain's AutoFilters (null while the low-passes stand in). */
    std::unique_ptr<AutoFilterProcessor> autoFilters[2];
    std::vector<std::unique_ptr<IdleProcessor>> frames;
    juce::AudioBuffer<float> block{2, blockSize};
    /** The chain's sample player (null for a stand-in read). */
    std::unique_ptr<SamplePlayer> player;
};

void BM_FullMixStandIn (benchmark::State& state)
{
    glbench::redirectWebService();
    const auto shared = glbench::publishDeviceRate();
    CustomPlayHead playHead;

    const bool glide = state.range (0) != 0;
    const bool realPlayers = state.range (1) != 0;
    const bool realDecks = state.range (2) != 0;
    TurntableManager manager;
    manager.createTurntables (2);
    for (auto* deck : manager.decks)
    {
        deck->setPlayHead (&playHead);
        deck->prepareToPlay (rate, blockSize);
    }
    const bool realFilters = state.range (3) != 0;
    glbench::startTransport (*shared);
    auto clip = glbench::twoSineClip ((int)(60 * rate));

    std::vector<std::unique_ptr<Chain>> mix;
    for (int k = 0; k < chains; ++k)
    {
        auto& chain = *mix.emplace_back (std::make_unique<Chain>());
        chain.shifter.prepareToPlay (rate, blockSize);
        chain.shifter.setInputBuffer (&clip);
        chain.shifter.resampler.filtersOn = false; // as the players read
        chain.shifter.readPosition = 44100.0f + 100000.0f * (float)k;
        for (auto& f : chain.filters)
        {
            f = std::make_unique<LowPass> (1024);
            f->copyParamsFrom (nullptr);
            f->setParamByIdent (Dsp::ParamIdent::Frequency, 6000.0);
        }
        if (realFilters)
            for (int i = 0; i < 2; ++i)
            {
                auto& f = *(chain.autoFilters[i] = std::make_unique<AutoFilterProcessor>());
                f.setPlayHead (&playHead);
                f.prepareToPlay (rate, blockSize);
                if (i == 0)
                    f.getControlParameter (AutoFilterProcessor::lfoAmpIndex)->setPlainValue (0.0f);
            }
        if (realPlayers && k < playerChains)
        {
            auto& p = *(chain.player = std::make_unique<SamplePlayer>());
            p.autoLoadDefaultProgram = false;
            p.setPlayHead (&playHead);
            p.prepareToPlay (rate, blockSize);
            p.clip->buffer.setSize (2, 100000);
            for (int c = 0; c < 2; ++c)
                p.clip->buffer.copyFrom (c, 0, clip, c, 100000 * k, 100000);
            p.setLooping (true);
            p.parameter (SamplePlayer::syncedLengthIndex).setPlainValue (1.0f);
            p.play (0);
        }
        const bool realFrame = chain.player != nullptr || (realDecks && k >= playerChains);
        for (int i = realFrame ? 1 : 0; i < framesPerChain; ++i)
        {
            auto& p = *chain.frames.emplace_back (std::make_unique<IdleProcessor>());
            p.setPlayHead (&playHead);
            p.prepareToPlay (rate, blockSize);
        }
    }
    IdleProcessor mainProcessor;
    mainProcessor.isMainProcessor = true;
    mainProcessor.setPlayHead (&playHead);
    mainProcessor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> master (2, blockSize), playerSum (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> speeds (blockSize);
    double seconds = 0.0;
    int blockIndex = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        master.clear();
        playerSum.clear();
        if (realDecks)
            manager.processBlock (master, midi);
        for (int k = 0; k < chains; ++k)
        {
            auto& chain = *mix[(size_t)k];
            const float speed = 0.9f + 0.0123f * (float)k;
            std::fill (speeds.begin(), speeds.end(), speed);
            chain.block.clear();
            if (chain.player != nullptr)
            {
                chain.player->processBlock (chain.block, midi);
                chain.block.clear();
                chain.player->mixOutput (chain.block);
            }
            else
            {
                chain.shifter.getBlock (speeds.data(), blockSize, chain.block, 0);
                chain.shifter.readPosition += speed * blockSize;
                if (chain.shifter.readPosition > (float)clip.getNumSamples() - 20000.0f)
                    chain.shifter.readPosition = 44100.0f;
            }

            if (realFilters)
            {
                for (auto& f : chain.autoFilters)
                    f->processBlock (chain.block, midi);
            }
            else
            {
                if (glide)
                    chain.filters[0]->setParamByIdent (Dsp::ParamIdent::Frequency,
                                                       3000.0 + 2000.0 * std::sin (0.05 * blockIndex + k));
                for (auto& f : chain.filters)
                    f->process (blockSize, chain.block.getArrayOfWritePointers());
            }
            for (auto& p : chain.frames)
                p->processBlock (chain.block, midi);
            if (realDecks && k >= playerChains)
                manager.decks[k - playerChains]->addToCurrentAudio (chain.block);
            else
                for (int c = 0; c < 2; ++c)
                    (realDecks ? playerSum : master).addFrom (c, 0, chain.block, c, 0, blockSize);
        }
        if (realDecks)
        {
            manager.mixTurntables (master, midi);
            for (int c = 0; c < 2; ++c)
                master.addFrom (c, 0, playerSum, c, 0, blockSize);
        }
        mainProcessor.processBlock (master, midi);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (master.getReadPointer (0));
        ++blockIndex;
    }
    state.counters["fraction_of_core"] = seconds / (double)state.iterations() / blockSeconds;
    state.counters["goal"] = goal;
}

void BM_FullMixMainProcessor (benchmark::State& state)
{
    glbench::redirectWebService();
    juce::SharedResourcePointer<MySharedData> shared;
    CustomPlayHead playHead;
    const bool playing = state.range (0) != 0;

    GramoLuxProcessor main;
    main.autoLoadDefaultProgram = false;
    if (playing)
    {
        const auto autoFilter = []
        {
            auto d = std::make_unique<juce::PluginDescription>();
            d->name = d->fileOrIdentifier = "AutoFilter";
            d->pluginFormatName = "custom";
            d->category = "Native";
            d->uniqueId = autoFilterType;
            return d;
        };
        for (int i = 0; i < 2; ++i)
        {
            for (auto* p : main.players)
                p->loadEffect (autoFilter());
            for (auto* d : main.deckManager->decks)
                d->deckEffectsHost->loadEffect (autoFilter());
        }
        // As in the stand-in's AutoFilter run: the first filter of each chain at rest.
        std::vector<EffectsHost*> hosts;
        for (auto* p : main.players)
            hosts.push_back (p->playerEffectsHost);
        for (auto* d : main.deckManager->decks)
            hosts.push_back (d->deckEffectsHost.get());
        for (auto* h : hosts)
            if (auto* lfo = h->getControlParameter (EffectsHost::firstSlotControlId +
                                                    AutoFilterProcessor::lfoAmpIndex))
                lfo->setPlainValue (0.0f);
    }
    main.setPlayHead (&playHead);
    main.prepareToPlay (
        rate, blockSize); // loads the settings: players 0-2 and 8-10 on deck 1, 5-7 and 13-15 on deck 2

    if (playing)
    {
        glbench::startTransport (*shared);
        for (int d = 0; d < GramoLuxProcessor::numDecks; ++d)
        {
            main.deck (d).parameter (Turntable::playIndex).setPlainValue (1.0f);
            main.deck (d).parameter (Turntable::frictionIndex).updateValue (1.0f, true, 0.0);
        }
        for (int k = 0; k < GramoLuxProcessor::numPlayers; ++k)
        {
            auto& p = main.player (k);
            p.clip->buffer.setSize (2, 100000);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 100000; ++i)
                    p.clip->buffer.setSample (c, i, 0.3f * (float)std::sin (0.031 * (i + 7919 * k) + c));
            p.setLooping (true);
            p.parameter (SamplePlayer::syncedLengthIndex).setPlainValue (1.0f);
            p.play (0);
        }
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    for (auto _ : state)
    {
        block.clear();
        const auto start = std::chrono::steady_clock::now();
        main.processBlock (block, midi);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["fraction_of_core"] = seconds / (double)state.iterations() / blockSeconds;
    state.counters["goal"] = fullMixGoal;
}

void BM_FullMixSoak (benchmark::State& state)
{
    namespace soak = glbench::soak;
    glbench::redirectWebService();
    juce::SharedResourcePointer<MySharedData> shared;
    const double seconds = (double)state.range (0);
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("gl-mix-soak", "");
    const auto files = soak::writeMedia (media, std::max (180.0, seconds + 30.0), false);
    CustomPlayHead playHead;
    auto main = std::make_unique<GramoLuxProcessor>();
    main->setPlayHead (&playHead);
    if (files.empty() || !soak::prepare (*main, *shared, files, media, soak::defaultTypes))
    {
        state.SkipWithError ("the soak's state did not load");
        media.deleteRecursively();
        return;
    }
    soak::start (*main, *shared);
    soak::BlockTimes times;
    for (auto _ : state)
        times = soak::timeBlocks (*main, (int)(seconds / soak::blockSeconds), state.range (1) != 0);
    const double periodMs = 1000.0 * soak::blockSeconds;
    state.counters["fraction_of_core"] = times.mean;
    state.counters["p99_ms"] = times.p99 * periodMs;
    state.counters["p99.9_ms"] = times.p999 * periodMs;
    state.counters["max_ms"] = times.maximum * periodMs;
    state.counters["period_ms"] = periodMs;
    state.counters["playing"] = times.playing;
    state.counters["page_faults"] = (double)times.pageFaults;
    main.reset();
    media.deleteRecursively();
}
} // namespace

BENCHMARK (BM_FullMixSoak)
    ->ArgNames ({"seconds", "paced"})
    ->Args ({30, 0})
    ->Args ({30, 1})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_FullMixMainProcessor)->ArgName ("playing")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_FullMixStandIn)
    ->ArgNames ({"glide", "players", "decks", "autofilters"})
    ->ArgsProduct ({{0, 1}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit (benchmark::kMicrosecond);
