#pragma once

// The soak's state of the main processor at 128-sample blocks: a generated track on each deck
// (on players 1 and 6), a generated two-bar clip looping on each of the other fourteen players
// and a pair of catalogue effects in each of the 18 chains; and the timing of its blocks as they
// play. gl_soak_state saves it as the application's preset, gl_mix_bench times it in process.
#include "app_main/GramoLuxProcessor.h"
#include "effects/VaultsongProcessor.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/AudioFiles.h"
#include "turntable/TurntableEffectsHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace glbench::soak
{
inline constexpr double rate = 44100.0;
inline constexpr int blockSize = 128;
inline constexpr double blockSeconds = blockSize / rate;
inline constexpr double tempo = 120.0;
inline constexpr double twoPi = 6.283185307179586;
/** The default pair of effects in every chain: the two heaviest that fit in one core with the
    rest (gl_soak_state rank). */
inline constexpr int defaultTypes[] = {radevivType, graphicEQType};
/** The players the decks' tracks go to: addAudio takes the first empty player linked to the
    deck (0-2 and 8-10 are linked to deck 1, 5-7 and 13-15 to deck 2). */
inline constexpr int trackPlayers[] = {0, 5};
inline constexpr int loadTimeoutMs = 180000;

using Clock = std::chrono::steady_clock;

/** Pumps the message loop until done() or ms have passed; returns done(). */
template <typename Done> bool pumpUntil (Done&& done, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds (ms);
    while (!done() && Clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return done();
}

/** Writes frames of stereo audio made by fill (buffer, frames, first frame) in chunks as 16-bit WAV. */
template <typename Fill> bool writeGenerated (const juce::File& file, juce::int64 frames, Fill&& fill)
{
    auto writer = gltest::openWavWriter (file, rate, 2, 16);
    if (writer == nullptr)
        return false;
    juce::AudioBuffer<float> chunk (2, 65536);
    for (juce::int64 done = 0; done < frames;)
    {
        const int n = (int)std::min<juce::int64> (chunk.getNumSamples(), frames - done);
        chunk.clear();
        fill (chunk, n, done);
        if (!writer->writeFromAudioSampleBuffer (chunk, 0, n))
            return false;
        done += n;
    }
    return true;
}

/** A track: a kick on every beat, a bass note per bar and hats on the off-beats, in key. */
inline bool writeTrack (const juce::File& file, double seconds, double key)
{
    const double beat = rate * 60.0 / tempo;
    juce::Random random (juce::roundToInt (key));
    return writeGenerated (file, (juce::int64) (seconds * rate),
                           [&] (juce::AudioBuffer<float>& b, int n, juce::int64 first)
                           {
                               for (int i = 0; i < n; ++i)
                               {
                                   const double t = (double)(first + i);
                                   const double inBeat = std::fmod (t, beat) / rate;
                                   const int bar = (int)(t / (4.0 * beat));
                                   const double bass = key * (bar % 4 == 3 ? 1.5 : 1.0);
                                   const double kick = std::sin (twoPi * 55.0 * inBeat *
                                                                 (1.0 + 2.0 * std::exp (-30.0 * inBeat))) *
                                                       std::exp (-8.0 * inBeat);
                                   const double offBeat = std::fmod (t + beat * 0.5, beat) / rate;
                                   const double hat =
                                       (random.nextFloat() * 2.0f - 1.0f) * std::exp (-60.0 * offBeat);
                                   const double low = std::sin (twoPi * bass * t / rate);
                                   b.setSample (0, i, (float)(0.35 * kick + 0.12 * low + 0.08 * hat));
                                   b.setSample (1, i, (float)(0.35 * kick + 0.12 * low - 0.08 * hat));
                               }
                           });
}

/** A loop of two bars: eight notes per bar of a pentatonic run starting on root. */
inline bool writeClip (const juce::File& file, double root)
{
    static constexpr double steps[] = {1.0,       9.0 / 8.0, 5.0 / 4.0, 3.0 / 2.0,
                                       5.0 / 3.0, 2.0,       5.0 / 3.0, 3.0 / 2.0};
    const double note = rate * 60.0 / tempo / 2.0;
    return writeGenerated (
        file, (juce::int64) (16 * note),
        [&] (juce::AudioBuffer<float>& b, int n, juce::int64 first)
        {
            for (int i = 0; i < n; ++i)
            {
                const double t = (double)(first + i);
                const int step = (int)(t / note) % 8;
                const double inNote = std::fmod (t, note) / rate;
                const double f = root * steps[step];
                const double v = 0.2 * std::exp (-6.0 * inNote) * std::sin (twoPi * f * t / rate);
                b.setSample (0, i, (float)v);
                b.setSample (1, i, (float)(0.8 * v + 0.05 * std::sin (twoPi * 2.0 * f * t / rate)));
            }
        });
}

/** A 2 s stereo impulse response: noise decaying by 60 dB, 32-bit float. */
inline bool writeImpulse (const juce::File& file)
{
    juce::Random random (7);
    juce::AudioBuffer<float> ir (2, (int)(2.0 * rate));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i,
                          0.5f * (2.0f * random.nextFloat() - 1.0f) *
                              (float)std::pow (10.0, -3.0 * i / ir.getNumSamples()));
    return gltest::writeWav (file, ir, rate, 32);
}

inline juce::File impulseFile (const juce::File& media)
{
    return media.getChildFile ("soak-impulse.wav");
}

/** The catalogue's description of effect type number type (from the shared plug-in list). */
inline std::unique_ptr<juce::PluginDescription> catalogueEntry (MySharedData& shared, int type)
{
    for (const auto& d : shared.knownPluginList.getTypes())
        if (d.category == "Native" && d.uniqueId == type)
            return std::make_unique<juce::PluginDescription> (d);
    return nullptr;
}

/** The 18 chains: the sixteen players' hosts, then the two decks'. */
inline std::vector<EffectsHost*> chainsOf (GramoLuxProcessor& main)
{
    std::vector<EffectsHost*> hosts;
    for (auto* p : main.players)
        hosts.push_back (p->playerEffectsHost);
    for (auto* d : main.deckManager->decks)
        hosts.push_back (d->deckEffectsHost.get());
    return hosts;
}

/** Writes the soak's media into the folder media (a track of trackSeconds per deck, a clip per
    other player, the impulse response where withImpulse) and returns the players' files; empty
    with a message on stderr where one could not be written. */
inline std::vector<juce::File> writeMedia (const juce::File& media, double trackSeconds, bool withImpulse)
{
    media.createDirectory();
    std::vector<juce::File> files ((size_t)GramoLuxProcessor::numPlayers);
    for (int k = 0; k < GramoLuxProcessor::numPlayers; ++k)
    {
        const bool track = k == trackPlayers[0] || k == trackPlayers[1];
        auto& f = files[(size_t)k];
        f = media.getChildFile (track ? "soak track " + juce::String (k == trackPlayers[0] ? 1 : 2) + ".wav"
                                      : "soak loop " + juce::String (k + 1) + ".wav");
        const bool written = track ? writeTrack (f, trackSeconds, k == trackPlayers[0] ? 55.0 : 49.0)
                                   : writeClip (f, 220.0 * std::exp2 ((k % 12) / 12.0) * (k < 8 ? 1.0 : 0.5));
        if (!written)
        {
            std::fprintf (stderr, "soak: cannot write %s\n", f.getFullPathName().toRawUTF8());
            return {};
        }
    }
    if (withImpulse && !writeImpulse (impulseFile (media)))
    {
        std::fprintf (stderr, "soak: cannot write the impulse response\n");
        return {};
    }
    return files;
}

/** Prepares main (its play head set) at 128-sample blocks and loads the soak's state into it from
    files (writeMedia's, in media): the tracks through the decks, the clips through the players set
    looping, an effect of each of types in every chain, the decks paused. Pumps the message loop
    until it is all loaded; false with a message on stderr where something did not load. */
inline bool prepare (GramoLuxProcessor& main, MySharedData& shared, const std::vector<juce::File>& files,
                     const juce::File& media, const int (&types)[2])
{
    for (int type : types)
        if (catalogueEntry (shared, type) == nullptr)
        {
            std::fprintf (stderr, "soak: type %d is not in the effect catalogue\n", type);
            return false;
        }
    main.autoLoadDefaultProgram = false;
    main.prepareToPlay (rate, blockSize); // the settings: the players' deck links

    for (int d = 0; d < GramoLuxProcessor::numDecks; ++d)
    {
        auto track = files[(size_t)trackPlayers[d]];
        main.deck (d).addAudio (track, false);
    }
    for (int k = 0; k < GramoLuxProcessor::numPlayers; ++k)
        if (k != trackPlayers[0] && k != trackPlayers[1])
        {
            main.player (k).setLooping (true);
            main.player (k).loadAudio (files[(size_t)k]);
        }

    const auto allLoaded = [&main]
    {
        for (auto* p : main.players)
            if (!p->isLoaded() || p->clip->loading.load() || p->isLoading())
                return false;
        return true;
    };
    if (!pumpUntil (allLoaded, loadTimeoutMs))
    {
        for (int k = 0; k < GramoLuxProcessor::numPlayers; ++k)
            std::fprintf (stderr, "player %d: loaded %d, clip frames %d\n", k + 1,
                          (int)main.player (k).isLoaded(), main.player (k).getClipLength());
        std::fprintf (stderr, "soak: the files did not load within %d s\n", loadTimeoutMs / 1000);
        return false;
    }
    pumpUntil ([] { return false; }, 500); // the loads' change messages

    for (int k = 0; k < GramoLuxProcessor::numPlayers; ++k)
    {
        auto& p = main.player (k);
        const bool track = k == trackPlayers[0] || k == trackPlayers[1];
        const int wanted = track ? SamplePlayer::trackMode : SamplePlayer::loopMode;
        if (p.playMode.load() != wanted || p.isLooping() == track)
        {
            std::fprintf (stderr, "soak: player %d is in mode %d, not %d\n", k + 1, p.playMode.load(),
                          wanted);
            return false;
        }
    }

    const auto hosts = chainsOf (main);
    for (auto* host : hosts)
        for (int type : types)
            if (!host->loadEffect (catalogueEntry (shared, type)))
            {
                std::fprintf (stderr, "soak: effect type %d did not load\n", type);
                return false;
            }
    if (types[0] == vaultsongType || types[1] == vaultsongType)
        for (auto* host : hosts)
            for (int slot = 0; slot < host->getNumSlots(); ++slot)
                if (auto* vaultsong = dynamic_cast<VaultsongProcessor*> (host->getSlot (slot)->getPlugin()))
                    vaultsong->loadImpulseFromFile (impulseFile (media));
    pumpUntil ([] { return false; }, 1000);

    // Paused, so that the decks' play buttons start them.
    for (int d = 0; d < GramoLuxProcessor::numDecks; ++d)
        main.deck (d).parameter (Turntable::playIndex).setPlainValue (0.0f);
    return true;
}

/** Starts the shared transport, both decks and every player. */
inline void start (GramoLuxProcessor& main, MySharedData& shared)
{
    auto info = gl::SharedTransport::defaultPositionInfo();
    info.isPlaying = true;
    shared.writePositionInfo (info);
    for (int d = 0; d < GramoLuxProcessor::numDecks; ++d)
        main.deck (d).parameter (Turntable::playIndex).setPlainValue (1.0f);
    for (auto* p : main.players)
        p->play (-1);
}

/** The times of a run of blocks, each as a fraction of the block's real-time duration. */
struct BlockTimes
{
    double mean = 0.0, p99 = 0.0, p999 = 0.0, maximum = 0.0;
    int playing = 0;
    /** The page faults the timing thread took while it ran the blocks. */
    long pageFaults = 0;
};

/** Times blocks 128-sample blocks of main, the message loop run briefly every 64 blocks; paced,
    each block starts at its period's start as a device calls it (the thread sleeps in between),
    else they run back to back. */
inline BlockTimes timeBlocks (GramoLuxProcessor& main, int blocks, bool paced = false)
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> block (4, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> times ((size_t)blocks);
    const auto faults = []
    {
        rusage usage{};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };
    const auto faultsBefore = faults();
    const auto first = Clock::now();
    for (int k = 0; k < blocks; ++k)
    {
        if (paced)
            std::this_thread::sleep_until (first + std::chrono::duration_cast<Clock::duration> (
                                                       std::chrono::duration<double> (k * blockSeconds)));
        block.clear();
        const auto begun = Clock::now();
        main.processBlock (block, midi);
        times[(size_t)k] = std::chrono::duration<double> (Clock::now() - begun).count() / blockSeconds;
        if (k % 64 == 0 && !paced)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    BlockTimes result;
    result.pageFaults = faults() - faultsBefore;
    for (auto* p : main.players)
        result.playing += p->isPlaying() ? 1 : 0;
    for (double t : times)
        result.mean += t;
    result.mean /= blocks;
    std::sort (times.begin(), times.end());
    const auto at = [&] (double q) { return times[(size_t)(q * (blocks - 1))]; };
    result.p99 = at (0.99);
    result.p999 = at (0.999);
    result.maximum = times.back();
    return result;
}
} // namespace glbench::soak
