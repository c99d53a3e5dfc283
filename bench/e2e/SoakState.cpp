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
#include "SoakSetUp.h"
#include "TemporaryDataRoot.h"
#include "core/CustomPlayHead.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using namespace glbench::soak;

// Without GRAMOLUX_DATA_ROOT the program works in a temporary set of application folders, so
// that it never writes into the real user's; "write" then refuses, as its preset would be lost.
const char* temporaryRoot = "";

__attribute__ ((constructor (101))) void useTemporaryRootWithoutOne()
{
    if (std::getenv ("GRAMOLUX_DATA_ROOT") == nullptr)
        temporaryRoot = glbench::useTemporaryDataRoot();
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

int write (const juce::StringArray& args)
{
    const juce::File media (args[2]);
    const auto presetName = args[3];
    const double trackSeconds = args[4].getDoubleValue();
    const int types[] = {args[5].getIntValue(), args[6].getIntValue()};
    const double timedSeconds = args.size() > 7 ? args[7].getDoubleValue() : 0.0;

    juce::SharedResourcePointer<MySharedData> shared;
    const auto started = Clock::now();
    const auto files =
        writeMedia (media, trackSeconds, types[0] == vaultsongType || types[1] == vaultsongType);
    if (files.empty())
        return 1;
    std::printf ("files written in %.1f s\n", std::chrono::duration<double> (Clock::now() - started).count());

    CustomPlayHead playHead;
    GramoLuxProcessor main;
    main.setPlayHead (&playHead);
    if (!prepare (main, *shared, files, media, types))
        return 1;

    main.metaTree.setProperty ("name", presetName, nullptr);
    if (!main.saveCurrentPreset())
    {
        std::fprintf (stderr, "gl_soak_state: the preset %s could not be saved\n", presetName.toRawUTF8());
        return 1;
    }
    std::printf ("preset %s\n", main.getSaveFileForCurrentPreset().getFullPathName().toRawUTF8());

    if (timedSeconds <= 0.0)
        return 0;

    start (main, *shared);
    const auto times = timeBlocks (main, (int)(timedSeconds / blockSeconds));
    std::printf ("in process, %d of 16 players playing: mean %.3f of one core per 128-sample block, 99th "
                 "percentile %.3f, 99.9th %.3f, maximum %.3f; %ld page faults\n",
                 times.playing, times.mean, times.p99, times.p999, times.maximum, times.pageFaults);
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
