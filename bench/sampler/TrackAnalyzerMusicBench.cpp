// The tempo of real music: tracker modules from Debian game-data packages rendered at 44.1 and
// 48 kHz (bench/sampler/music/render.sh lays them out; GL_MUSIC_BENCH names the folder,
// build/music-bench by default), their tempo from their own data. Per file and rate, the
// analyser's tempo and SoundTouch's BPMDetect's beside the truth, a file counting as right
// within 1 BPM of the truth, its half or its double; then the counts, for the steady files
// and for all, and the time ratio analyser / BPMDetect over the whole set. Run by hand.
#include "BenchSetUp.h"
#include "sampler/SamplePlayer.h"

#include <benchmark/benchmark.h>
#include <soundtouch/BPMDetect.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
// One line of truth.tsv: the name the rendered WAV is found by, the tempo to compare with, and
// whether that tempo holds throughout, which decides if the file also enters the steady counts.
struct Truth
{
    juce::String name;
    double bpm;
    bool steady;
};

// Keeps only lines that split on tabs into exactly three fields, so blank lines drop out. A
// missing or unreadable file gives an empty list, which the benchmark treats as an error.
std::vector<Truth> readTruth (const juce::File& folder)
{
    std::vector<Truth> truth;
    juce::StringArray lines;
    folder.getChildFile ("truth.tsv").readLines (lines);
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        // The folder part of the first field is dropped but the extension stays: "mods/song.xm"
        // becomes "song.xm", looked up later as "song.xm.wav".
        if (fields.size() == 3)
            truth.push_back (
                {juce::File (fields[0]).getFileName(), fields[1].getDoubleValue(), fields[2] == "steady"});
    }
    return truth;
}

// The tolerance stays 1 BPM at each multiple instead of scaling with it: a truth of 125 accepts
// 124 to 126, 61.5 to 63.5 and 249 to 251.
bool right (double found, double truth)
{
    for (double m : {1.0, 0.5, 2.0})
        if (std::abs (found - m * truth) <= 1.0)
            return true;
    return false;
}

template <typename Work> double secondsOf (Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void BM_TempoOfTrackerMusic (benchmark::State& state)
{
    // A relative GL_MUSIC_BENCH is resolved against the working directory; an absolute path is
    // taken as it is.
    const char* env = std::getenv ("GL_MUSIC_BENCH");
    const juce::File folder =
        juce::File::getCurrentWorkingDirectory().getChildFile (env != nullptr ? env : "build/music-bench");
    const auto truth = readTruth (folder);
    if (truth.empty())
    {
        state.SkipWithError ("no truth.tsv: run bench/sampler/music/render.sh first");
        return;
    }
    glbench::redirectWebService();

    // These totals run over both rates, so a file rendered at both counts twice. They are not
    // reset per iteration.
    int files = 0, steadyFiles = 0, ours = 0, peers = 0, oursSteady = 0, peersSteady = 0;
    double ourSeconds = 0.0, peerSeconds = 0.0;
    for (auto _ : state)
    {
        std::printf ("%-36s %6s %-8s %8s %8s\n", "file", "rate", "kind", "truth", "ours / BPMDetect");
        for (double rate : {44100.0, 48000.0})
        {
            const auto shared = glbench::publishDeviceRate (rate);
            for (const auto& t : truth)
            {
                const auto wav =
                    folder.getChildFile (juce::String ((int)rate)).getChildFile (t.name + ".wav");
                // Skipped renders never reach the counts, so the printed denominators cover only
                // files that were analysed.
                if (!wav.existsAsFile())
                    continue;
                // The reader takes ownership of the released stream; the true argument has the
                // stream deleted if no reader can be made.
                std::unique_ptr<juce::AudioFormatReader> reader (
                    juce::WavAudioFormat().createReaderFor (wav.createInputStream().release(), true));
                if (reader == nullptr)
                    continue;
                SamplePlayer player;
                player.autoLoadDefaultProgram = false;
                // The buffer must have its full size before the read, which fills it but does not
                // resize it.
                player.clip->buffer.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
                reader->read (&player.clip->buffer, 0, (int)reader->lengthInSamples, 0, true, true);
                const auto& clip = player.clip->buffer;

                // BPMDetect wants interleaved samples: in stereo, frame 3's right sample lands at
                // index 7. Building them outside the timed work keeps that cost out of the peer's
                // time.
                std::vector<float> interleaved ((size_t)clip.getNumSamples() * (size_t)clip.getNumChannels());
                for (int i = 0; i < clip.getNumSamples(); ++i)
                    for (int c = 0; c < clip.getNumChannels(); ++c)
                        interleaved[(size_t)(i * clip.getNumChannels() + c)] = clip.getSample (c, i);

                // Called directly, run() has finished when it returns, so the time is complete and
                // the tempo can be read below.
                ourSeconds += secondsOf ([&] { player.analyser->run(); });
                float peer = 0.0f;
                peerSeconds += secondsOf (
                    [&]
                    {
                        soundtouch::BPMDetect detector (clip.getNumChannels(), (int)rate);
                        constexpr int block = 4096;
                        const int channels = clip.getNumChannels(), length = clip.getNumSamples();
                        // Steps count frames while the pointer moves by frames times channels. The
                        // last block is cut short: 10000 frames go in as 4096, 4096 and 1808.
                        for (int at = 0; at < length; at += block)
                            detector.inputSamples (interleaved.data() + (size_t)at * (size_t)channels,
                                                   std::min (block, length - at));
                        // This belongs in the timed work because the tempo is estimated here. A
                        // failed detection gives 0, which counts as wrong for ordinary tempos.
                        peer = detector.getBpm();
                    });
                const double found = player.analyser->data.tempo;
                const bool ourRight = right (found, t.bpm), peerRight = right (peer, t.bpm);
                ++files;
                ours += ourRight ? 1 : 0;
                peers += peerRight ? 1 : 0;
                if (t.steady)
                {
                    ++steadyFiles;
                    oursSteady += ourRight ? 1 : 0;
                    peersSteady += peerRight ? 1 : 0;
                }
                std::printf ("%-36s %6d %-8s %8.2f %8.2f%s %8.2f%s\n", t.name.toRawUTF8(), (int)rate,
                             t.steady ? "steady" : "changing", t.bpm, found, ourRight ? " " : "x", peer,
                             peerRight ? " " : "x");
            }
        }
    }
    std::printf ("right: ours %d / %d, BPMDetect %d / %d; steady files: ours %d / %d, BPMDetect %d / %d\n",
                 ours, files, peers, files, oursSteady, steadyFiles, peersSteady, steadyFiles);
    state.counters["files"] = files;
    state.counters["ours_right"] = ours;
    state.counters["bpmdetect_right"] = peers;
    state.counters["steady_files"] = steadyFiles;
    state.counters["ours_right_steady"] = oursSteady;
    state.counters["bpmdetect_right_steady"] = peersSteady;
    // Total time over total time, so long files weigh more than short ones; 30 s against 40 s
    // gives 0.75. With nothing analysed it reports 0 instead of dividing by zero.
    state.counters["ratio_to_bpmdetect"] = peerSeconds > 0.0 ? ourSeconds / peerSeconds : 0.0;
}
} // namespace

// One fixed iteration keeps the library from repeating the set, which would print the table again
// and inflate the counts. The time it reports includes loading and interleaving; the ratio does
// not.
BENCHMARK (BM_TempoOfTrackerMusic)->Iterations (1)->Unit (benchmark::kSecond);
