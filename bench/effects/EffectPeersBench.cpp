// Our effects beside open LV2 effects of their kind (hosted through lilv) on the same stereo
// noise, 44.1 kHz, 512-sample blocks, interleaved block by block (the order swapped every round)
// so that both see the same load of the machine. Prints each pair's cost as a fraction of one
// core, the ratio ours / peer and the goal (1.0 x), for several runs. Run by hand, pinned:
//     taskset -c 3 build/bench/effects/gl_effect_peers_bench [--runs 3] [--blocks 3000] [filter]
// A peer that is not installed is named and skipped.
#include "core/CustomPlayHead.h"
#include "effects/ChorusProcessor.h"
#include "effects/CompressorProcessor.h"
#include "effects/ConvolutionProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/GraphicEQProcessor.h"
#include "effects/LimiterProcessor.h"
#include "effects/MBandCompressorProcessor.h"
#include "effects/OverdriveProcessor.h"
#include "effects/ParametricEQProcessor.h"
#include "effects/Vocoder.h"
#include "EffectBench.h"
#include "Lv2Host.h"
#include "NoiseIRFile.h"
#include "TemporaryDataRoot.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Sets the data root before main and before static objects that have no priority of their own,
// since lower constructor priorities run first and 101 is the lowest left to programs. Then main
// holds JUCE while run reads the options, builds the table of pairs, prepares each chosen peer and
// after it our side, and times the two in turn on one shared block. A pair carries a factory
// rather than a processor, so a skipped peer costs no build of ours. The prepared entries point
// into the table, which must stay unchanged and outlive them.
__attribute__ ((constructor (101))) static void useBenchDataRoot()
{
    glbench::useTemporaryDataRoot();
}

namespace
{
using namespace glbench;
using Block = std::function<void (juce::AudioBuffer<float>&)>;

// Four seconds are 176400 samples at 44.1 kHz. The convolution pair's printed name states this
// length too, so change both together.
constexpr double irSeconds = 4.0;

/** One of our effects with what keeps it alive, and the block it runs. */
struct Ours
{
    // Type-erased owner of whatever run points to; the shared_ptr still calls the right
    // destructor. It must live as long as run is called.
    std::shared_ptr<void> keep;
    Block run;
};

/** A processor through its frame, as the chains run it; setUp adjusts it after preparation. */
template <typename Processor> Ours framed (std::function<void (Processor&)> setUp = {})
{
    // Members are destroyed in reverse order, so the processor goes before the play head it was
    // given a pointer to.
    struct Held
    {
        CustomPlayHead head;
        std::unique_ptr<Processor> processor;
        juce::MidiBuffer midi;
    };
    auto held = std::make_shared<Held>();
    held->processor = preparedEffect<Processor> (held->head);
    if (setUp)
        setUp (*held->processor);
    // The raw pointer stays valid when the Ours is moved, because Held sits on the heap and keep
    // owns it.
    auto* h = held.get();
    return {held, [h] (juce::AudioBuffer<float>& b) { h->processor->processBlock (b, h->midi); }};
}

struct Setting
{
    const char* symbol;
    float value;
};

// One row of the comparison. The factory in ours is called once the peer has proved usable;
// loadsIR makes run feed the peer the impulse response file as well.
struct Pair
{
    const char* name;
    std::function<Ours()> ours;
    const char* peerUri;
    std::vector<Setting> peerSettings;
    bool loadsIR = false;
};

// Returns a pointer that lasts until exit, because the static vector keeps every string. Growing
// the vector moves the strings, but this prefix alone is too long for the usual inline buffers, so
// the characters stay on the heap and earlier pointers hold.
const char* lsp (const char* id)
{
    static std::vector<std::string> uris;
    return uris.emplace_back (std::string ("http://lsp-plug.in/plugins/lv2/") + id).c_str();
}

std::vector<Pair> pairs (const juce::File& irFile)
{
    // Captured by value where it is used, since the factories run after this function has
    // returned.
    const auto setPlain = [] (InternalPlugin& p, int index, float value)
    { p.getControlParameter (index)->setPlainValue (value); };
    std::vector<Pair> list;
    list.push_back (
        {"overdrive",
         []
         {
             return framed<OverdriveProcessor> (
                 [] (OverdriveProcessor& od)
                 {
                     for (int k = 0; k < OverdriveProcessor::numShapers; ++k)
                         od.getControlParameter (OverdriveProcessor::distBIndex + k)->setPlainValue (50.0f);
                 });
         },
         "http://calf.sourceforge.net/plugins/Saturator",
         {}});
    list.push_back ({"limiter", [] { return framed<LimiterProcessor>(); }, lsp ("limiter_stereo"), {}});
    list.push_back ({"parametric EQ (4 bands)",
                     [] { return framed<ParametricEQProcessor>(); },
                     lsp ("para_equalizer_x16_stereo"),
                     {{"ft_0", 5.0f},
                      {"f_0", 21.6f},
                      {"g_0", 1.001f},
                      {"q_0", 0.707f},
                      {"ft_1", 1.0f},
                      {"f_1", 100.7f},
                      {"g_1", 1.001f},
                      {"q_1", 0.7f},
                      {"ft_2", 1.0f},
                      {"f_2", 469.0f},
                      {"g_2", 1.001f},
                      {"q_2", 0.7f},
                      {"ft_3", 3.0f},
                      {"f_3", 4730.0f},
                      {"g_3", 1.001f},
                      {"q_3", 0.707f}}});
    list.push_back (
        {"convolution (4 s IR)",
         [irFile]
         {
             // The impulse response can only be loaded into an existing processor, so this runs
             // after the first preparation and prepares a second time.
             return framed<ConvolutionProcessor> (
                 [irFile] (ConvolutionProcessor& p)
                 {
                     p.loadImpulseResponseFile (irFile);
                     p.prepareToPlay (rate, blockSize); // takes the IR at once
                 });
         },
         lsp ("impulse_reverb_stereo"),
         {{"csf0", 1.0f}, {"cst0", 0.0f}, {"csf1", 1.0f}, {"cst1", 1.0f}, {"dry", 0.0f}, {"wet", 1.0f}},
         true});
    list.push_back ({"delay",
                     [] { return framed<DelayProcessor>(); },
                     "http://calf.sourceforge.net/plugins/VintageDelay",
                     {}});
    list.push_back (
        {"compressor", [] { return framed<CompressorProcessor>(); }, lsp ("compressor_stereo"), {}});
    list.push_back ({"multiband compressor",
                     [] { return framed<MBandCompressorProcessor>(); },
                     lsp ("mb_compressor_stereo"),
                     {}});
    list.push_back ({"chorus",
                     [] { return framed<ChorusProcessor>(); },
                     "http://calf.sourceforge.net/plugins/MultiChorus",
                     {}});
    list.push_back ({"graphic EQ (31 bands)",
                     [setPlain]
                     {
                         return framed<GraphicEQProcessor> (
                             [setPlain] (GraphicEQProcessor& eq)
                             {
                                 // The 31 bands alternate, i = 0 at 6, i = 1 at -6 and so on to i
                                 // = 30 at 6, so no band is left at zero.
                                 for (int i = 0; i < 31; ++i)
                                 {
                                     setPlain (eq, GraphicEQProcessor::bandIndex + i,
                                               i % 2 == 0 ? 6.0f : -6.0f);
                                     eq.parameterValueChanged (GraphicEQProcessor::bandIndex + i, 0.0f);
                                 }
                             });
                     },
                     lsp ("graph_equalizer_x32_stereo"),
                     {}});
    list.push_back ({"vocoder",
                     []
                     {
                         return framed<Vocoder> (
                             [] (Vocoder& v)
                             {
                                 auto* resolution = v.getControlParameter (Vocoder::fftResIndex);
                                 // Stepping through 9999 makes the second call ask for a different
                                 // value, whatever the parameter held before.
                                 resolution->setPlainValue (9999.0f);
                                 resolution->setPlainValue (10000.0f);
                             });
                     },
                     "http://calf.sourceforge.net/plugins/Vocoder",
                     {}});
    return list;
}

/** Gives the plug-in file as its first impulse response and runs it until its output is no
    longer silent (at most ten seconds); false when it never sounds. */
bool loadImpulseResponse (Lv2Plugin& peer, const juce::File& file, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> b (2, blockSize);
    b.clear();
    // 20 blocks of 512 samples are about 0.23 s of audio.
    for (int k = 0; k < 20; ++k) // settled before the message
        peer.process (b.getWritePointer (0), b.getWritePointer (1), blockSize);
    if (!peer.setPathProperty ("ifn0", file.getFullPathName().toStdString()))
        return false;
    // Each try needs fresh noise because the peer overwrites the block. The test for sound relies
    // on the peer's controls being set beforehand with the dry level at 0; dry signal in the
    // output would pass it at once.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        b.makeCopyOf (input, true);
        peer.process (b.getWritePointer (0), b.getWritePointer (1), blockSize);
        if (b.getMagnitude (0, blockSize) > 0.0f)
            return true;
        // Gives the peer real time to load; without the pause the 1000 tries would be used up far
        // sooner.
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

struct Prepared
{
    const Pair* pair;
    Ours ours;
    std::unique_ptr<Lv2Plugin> peer;
};

int run (int argc, char** argv)
{
    int runs = 3, blocks = 3000;
    std::string filter;
    // A count that is not a number reads as 0 and is raised to the minimum, 1 run or 10 blocks.
    // Any other argument becomes the filter, and the last one wins.
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max (1, std::atoi (argv[++i]));
        else if (a == "--blocks" && i + 1 < argc)
            blocks = std::max (10, std::atoi (argv[++i]));
        else
            filter = a;
    }

    juce::ScopedNoDenormals noDenormals;
    redirectWebService();
    // Held for the whole run, because preparedEffect drops its own handle on returning and a
    // shared resource goes with its last holder.
    const auto shared = publishDeviceRate();
    const NoiseIRFile ir ("gl-peer-ir-", irSeconds, 1.5f); // decaying noise
    const auto input = noiseInput();
    const auto list = pairs (ir.file);

    std::vector<Prepared> prepared;
    for (const auto& p : list)
    {
        // The filter matches any part of the name, case included: "compressor" picks the multiband
        // compressor too.
        if (!filter.empty() && std::string (p.name).find (filter) == std::string::npos)
            continue;
        auto peer = std::make_unique<Lv2Plugin> (p.peerUri, rate, blockSize);
        if (!peer->isValid())
        {
            std::printf ("%-26s peer %s %s: skipped\n", p.name, p.peerUri, peer->why().c_str());
            continue;
        }
        // An unknown control is reported but the pair still runs, with the peer's own value there.
        for (const auto& s : p.peerSettings)
            if (!peer->setControl (s.symbol, s.value))
                std::printf ("%-26s peer has no control %s\n", p.name, s.symbol);
        if (p.loadsIR && !loadImpulseResponse (*peer, ir.file, input))
        {
            std::printf ("%-26s peer %s did not load the impulse response: skipped\n", p.name, p.peerUri);
            continue;
        }
        prepared.push_back ({&p, p.ours(), std::move (peer)});
    }

    std::printf ("%d runs of %d blocks of %d samples at %.0f Hz, interleaved block by block\n", runs, blocks,
                 blockSize, rate);
    std::printf ("%-26s %-34s %9s %9s %7s %5s\n", "effect", "peer", "ours", "peer", "ratio", "goal");
    juce::AudioBuffer<float> block (2, blockSize);
    using Clock = std::chrono::steady_clock;
    // Runs are the outer loop, so the repeats of one pair are spread over the whole session and a
    // passing disturbance is less likely to hit them all.
    for (int r = 1; r <= runs; ++r)
    {
        for (auto& p : prepared)
        {
            const auto ours = [&] { p.ours.run (block); };
            const auto peer = [&]
            { p.peer->process (block.getWritePointer (0), block.getWritePointer (1), blockSize); };
            const auto timed = [&] (const auto& fn)
            {
                // Both sides work in place, so the input is restored before each call, outside the
                // timed span.
                block.makeCopyOf (input, true);
                const auto start = Clock::now();
                fn();
                return std::chrono::duration<double> (Clock::now() - start).count();
            };
            // Warm-up with the times thrown away: 50 blocks a side, about 0.58 s of audio, to fill
            // caches and get past the first blocks.
            for (int k = 0; k < 50; ++k)
            {
                timed (ours);
                timed (peer);
            }
            double oursSeconds = 0.0, peerSeconds = 0.0;
            for (int k = 0; k < blocks; ++k)
            {
                // Even rounds start with ours and odd ones with the peer, so neither side gains
                // from always following the other.
                if (k % 2 == 0)
                {
                    oursSeconds += timed (ours);
                    peerSeconds += timed (peer);
                }
                else
                {
                    peerSeconds += timed (peer);
                    oursSeconds += timed (ours);
                }
            }
            // The audio time one side processed: 3000 blocks of 512 samples last about 34.8 s, so
            // 0.348 s of work prints as 1 %. A ratio below 1 means ours is cheaper.
            const double audio = blocks * blockSeconds;
            std::printf ("%-26s %-34s %8.2f%% %8.2f%% %6.2fx %4.1fx  run %d\n", p.pair->name,
                         p.peer->name().c_str(), 100.0 * oursSeconds / audio, 100.0 * peerSeconds / audio,
                         oursSeconds / peerSeconds, 1.0, r);
            // Shows each result as it comes, even when the output goes to a pipe or file.
            std::fflush (stdout);
        }
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive run, whose processors and other JUCE objects are all destroyed before it
    // returns.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (argc, argv);
}
