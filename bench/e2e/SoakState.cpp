// The soak benchmark's prepared state, written into the application folders of
// GRAMOLUX_DATA_ROOT before the application starts (app_play_bench.sh runs it).
//
//   gl_soak_state rank
//       Times every effect of the application's catalogue at its defaults on stereo 128-sample
//       blocks at 44.1 kHz (the Vaultsong with a generated 2 s impulse response) and prints
//       them, heaviest first, as fractions of one core per instance.
//   gl_soak_state write MEDIA PRESET TRACK_SECONDS TYPE_A TYPE_B [TIMED_SECONDS]
//       Writes generated WAV files into the folder MEDIA (a track of TRACK_SECONDS per deck, a
//       clip of two bars at 120 BPM for each other player), loads the tracks through the decks
//       and the clips through the players set looping, puts an effect of type number TYPE_A
//       and one of TYPE_B into each of the 18 chains, pauses the decks and saves it all as the
//       main processor's preset PRESET. With TIMED_SECONDS, then starts the decks and every
//       player and times that many seconds of the processor's 128-sample blocks in process.
#include "BenchSetUp.h"
#include "TemporaryDataRoot.h"
#include "app_main/GramoLuxProcessor.h"
#include "core/CustomPlayHead.h"
#include "effects/VaultsongProcessor.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/AudioFiles.h"
#include "turntable/TurntableEffectsHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Without GRAMOLUX_DATA_ROOT the program works in a temporary set of application folders, so
// that it never writes into the real user's; "write" then refuses, as its preset would be lost.
const char* temporaryRoot = "";

__attribute__ ((constructor (101))) void useTemporaryRootWithoutOne()
{
    if (std::getenv ("GRAMOLUX_DATA_ROOT") == nullptr)
        temporaryRoot = glbench::useTemporaryDataRoot();
}

constexpr double rate = 44100.0;
constexpr int blockSize = 128;
constexpr double blockSeconds = blockSize / rate;
constexpr double tempo = 120.0;
constexpr double twoPi = 6.283185307179586;
/** The players the decks' tracks go to: addAudio takes the first empty player linked to the
    deck (0-2 and 8-10 are linked to deck 1, 5-7 and 13-15 to deck 2). */
constexpr int trackPlayers[] = {0, 5};
constexpr int loadTimeoutMs = 180000;

using Clock = std::chrono::steady_clock;

/** Pumps the message loop until done() or ms have passed; returns done(). */
template <typename Done> bool pumpUntil (Done&& done, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds (ms);
    while (!done() && Clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return done();
}

/** Writes frames of stereo audio made by fill (buffer, first frame) in chunks as 16-bit WAV. */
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
bool writeTrack (const juce::File& file, double seconds, double key)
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
bool writeClip (const juce::File& file, double root)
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
bool writeImpulse (const juce::File& file)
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

juce::File impulseFile (const juce::File& media)
{
    return media.getChildFile ("soak-impulse.wav");
}

/** The catalogue's description of effect type number type (from the shared plug-in list). */
std::unique_ptr<juce::PluginDescription> catalogueEntry (MySharedData& shared, int type)
{
    for (const auto& d : shared.knownPluginList.getTypes())
        if (d.category == "Native" && d.uniqueId == type)
            return std::make_unique<juce::PluginDescription> (d);
    return nullptr;
}

int rank()
{
    const auto shared = glbench::publishDeviceRate (rate);
    glbench::startTransport (*shared);
    const auto media =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gl-soak-rank");
    media.createDirectory();
    writeImpulse (impulseFile (media));
    CustomPlayHead head;
    const auto input = glbench::noiseInput (blockSize, 0.25f);
    struct Cost
    {
        juce::String name;
        int type;
        double fraction;
    };
    std::vector<Cost> costs;
    for (const auto& d : shared->knownPluginList.getTypes())
    {
        if (d.category != "Native" || d.isInstrument)
            continue;
        std::unique_ptr<InternalPlugin> effect (
            InternalPlugin::CreatePluginInstance ((INTERNAL_PLUGIN_TYPE)d.uniqueId));
        if (effect == nullptr)
            continue;
        effect->setPlayHead (&head);
        effect->prepareToPlay (rate, blockSize);
        if (auto* vaultsong = dynamic_cast<VaultsongProcessor*> (effect.get()))
        {
            vaultsong->loadImpulseFromFile (impulseFile (media));
            vaultsong->prepareToPlay (rate, blockSize); // takes the impulse response at once
        }
        juce::ScopedNoDenormals noDenormals;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const int blocks = (int)(3.0 / blockSeconds);
        double seconds = 0.0;
        for (int k = 0; k < blocks; ++k)
        {
            block.makeCopyOf (input, true);
            const auto start = Clock::now();
            effect->processBlock (block, midi);
            seconds += std::chrono::duration<double> (Clock::now() - start).count();
            if (auto* vaultsong = dynamic_cast<VaultsongProcessor*> (effect.get()))
                vaultsong->feedbackDetected = false; // noise at this level may trip the guard
        }
        costs.push_back ({d.name, d.uniqueId, seconds / blocks / blockSeconds});
    }
    std::sort (costs.begin(), costs.end(),
               [] (const Cost& a, const Cost& b) { return a.fraction > b.fraction; });
    std::printf (
        "effect cost at its defaults, 128-sample stereo blocks, fraction of one core per instance:\n");
    for (const auto& c : costs)
        std::printf ("  %-18s type %2d  %.4f  (36 instances: %.3f)\n", c.name.toRawUTF8(), c.type, c.fraction,
                     36.0 * c.fraction);
    media.deleteRecursively();
    return 0;
}

/** The 18 chains: the sixteen players' hosts, then the two decks'. */
std::vector<EffectsHost*> chainsOf (GramoLuxProcessor& main)
{
    std::vector<EffectsHost*> hosts;
    for (auto* p : main.players)
        hosts.push_back (p->playerEffectsHost);
    for (auto* d : main.deckManager->decks)
        hosts.push_back (d->deckEffectsHost.get());
    return hosts;
}

int write (const juce::StringArray& args)
{
    const juce::File media (args[2]);
    const auto presetName = args[3];
    const double trackSeconds = args[4].getDoubleValue();
    const int types[] = {args[5].getIntValue(), args[6].getIntValue()};
    const double timedSeconds = args.size() > 7 ? args[7].getDoubleValue() : 0.0;

    juce::SharedResourcePointer<MySharedData> shared;
    for (int type : types)
        if (catalogueEntry (*shared, type) == nullptr)
        {
            std::fprintf (stderr, "gl_soak_state: type %d is not in the effect catalogue\n", type);
            return 1;
        }

    const auto started = Clock::now();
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
            std::fprintf (stderr, "gl_soak_state: cannot write %s\n", f.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    const bool withImpulse = types[0] == vaultsongType || types[1] == vaultsongType;
    if (withImpulse && !writeImpulse (impulseFile (media)))
        return 1;
    std::printf ("files written in %.1f s\n", std::chrono::duration<double> (Clock::now() - started).count());

    CustomPlayHead playHead;
    GramoLuxProcessor main;
    main.autoLoadDefaultProgram = false;
    main.setPlayHead (&playHead);
    main.prepareToPlay (rate, blockSize); // the settings: the players' deck links

    for (int d = 0; d < GramoLuxProcessor::numDecks; ++d)
        main.deck (d).addAudio (files[(size_t)trackPlayers[d]], false);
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
        std::fprintf (stderr, "gl_soak_state: the files did not load within %d s\n", loadTimeoutMs / 1000);
        return 1;
    }
    pumpUntil ([] { return false; }, 500); // the loads' change messages

    for (int k = 0; k < GramoLuxProcessor::numPlayers; ++k)
    {
        auto& p = main.player (k);
        const bool track = k == trackPlayers[0] || k == trackPlayers[1];
        const int wanted = track ? SamplePlayer::trackMode : SamplePlayer::loopMode;
        if (p.playMode.load() != wanted || p.isLooping() == track)
        {
            std::fprintf (stderr, "gl_soak_state: player %d is in mode %d, not %d\n", k + 1,
                          p.playMode.load(), wanted);
            return 1;
        }
    }

    auto hosts = chainsOf (main);
    for (auto* host : hosts)
        for (int type : types)
            if (!host->loadEffect (catalogueEntry (*shared, type)))
            {
                std::fprintf (stderr, "gl_soak_state: effect type %d did not load\n", type);
                return 1;
            }
    if (withImpulse)
        for (auto* host : hosts)
            for (int slot = 0; slot < host->getNumSlots(); ++slot)
                if (auto* vaultsong = dynamic_cast<VaultsongProcessor*> (host->getSlot (slot)->getPlugin()))
                    vaultsong->loadImpulseFromFile (impulseFile (media));
    pumpUntil ([] { return false; }, 1000);

    // Paused, so that the decks' play buttons start them.
    for (int d = 0; d < GramoLuxProcessor::numDecks; ++d)
        main.deck (d).parameter (Turntable::playIndex).setPlainValue (0.0f);

    main.metaTree.setProperty ("name", presetName, nullptr);
    if (!main.saveCurrentPreset())
    {
        std::fprintf (stderr, "gl_soak_state: the preset %s could not be saved\n", presetName.toRawUTF8());
        return 1;
    }
    std::printf ("preset %s\n", main.getSaveFileForCurrentPreset().getFullPathName().toRawUTF8());

    if (timedSeconds <= 0.0)
        return 0;

    glbench::startTransport (*shared);
    for (int d = 0; d < GramoLuxProcessor::numDecks; ++d)
        main.deck (d).parameter (Turntable::playIndex).setPlainValue (1.0f);
    for (auto* p : main.players)
        p->play (-1);
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> block (4, blockSize);
    juce::MidiBuffer midi;
    const int blocks = (int)(timedSeconds / blockSeconds);
    std::vector<double> times ((size_t)blocks);
    for (int k = 0; k < blocks; ++k)
    {
        block.clear();
        const auto start = Clock::now();
        main.processBlock (block, midi);
        times[(size_t)k] = std::chrono::duration<double> (Clock::now() - start).count();
        if (k % 64 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    int playing = 0;
    for (auto* p : main.players)
        playing += p->isPlaying() ? 1 : 0;
    double sum = 0.0;
    for (double t : times)
        sum += t;
    std::sort (times.begin(), times.end());
    std::printf ("in process, %d of 16 players playing: mean %.3f of one core per 128-sample block, 99th "
                 "percentile %.3f, maximum %.3f\n",
                 playing, sum / blocks / blockSeconds, times[(size_t)(0.99 * (blocks - 1))] / blockSeconds,
                 times.back() / blockSeconds);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add (argv[i]);
    int result = 2;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        glbench::redirectWebService();
        if (args[1] == "rank")
            result = rank();
        else if (args[1] == "write" && args.size() >= 7 && *temporaryRoot != 0)
            std::fprintf (stderr, "gl_soak_state: set GRAMOLUX_DATA_ROOT to the application's data "
                                  "root, where the preset is saved\n");
        else if (args[1] == "write" && args.size() >= 7)
            result = write (args);
        else
            std::fprintf (stderr,
                          "usage: gl_soak_state rank | write MEDIA PRESET TRACK_SECONDS TYPE_A TYPE_B "
                          "[TIMED_SECONDS]\n");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return result;
}
