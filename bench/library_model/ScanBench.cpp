// Folder scans and pack installs: scanning a tree of 10 000 short WAV files (per file, as a
// ratio to opening each file with the format manager alone, and the longest message-thread
// step during the scan, its save included), and unpacking an archive of 1000 small files (as a
// ratio to JUCE's ZipFile::uncompressTo of the same archive). The scan shows its progress
// dialog, so the program needs a display (run it under Xvfb).
#include "globals/globals.h"
#include "library_model/LibraryManager.h"
#include "library_model/PackInstaller.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace
{
constexpr int scanFiles = 10000;
constexpr int archiveFiles = 1000;

juce::File scanTree()
{
    return appDir.getSiblingFile ("scan-tree");
}

/** The tree of scanFiles WAV files (0.05 s, 8-bit mono at 1000 Hz) in 100 folders, made once. */
const std::vector<juce::File>& scanTreeFiles()
{
    static const auto files = []
    {
        std::vector<juce::File> made;
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> buffer (1, 50);
        for (int i = 0; i < 50; ++i)
            buffer.setSample (0, i, 0.01f * (float)i);
        for (int i = 0; i < scanFiles; ++i)
        {
            const auto file = scanTree()
                                  .getChildFile ("folder " + juce::String (i / 100))
                                  .getChildFile ("hit " + juce::String (i) + ".wav");
            file.getParentDirectory().createDirectory();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (file.createOutputStream().release(), 1000.0, 1, 8, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            made.push_back (file);
        }
        return made;
    }();
    return files;
}

double secondsPerOpenedFile = 0.0;
double secondsPerUncompressTo = 0.0;

/** Without a window manager the X server rejects some window-state requests of the dialog;
    like JUCE's application, the program ignores X errors instead of ending. */
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

double now()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_OpenEachFileWithFormatManager (benchmark::State& state)
{
    const auto& files = scanTreeFiles();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = now();
        for (const auto& file : files)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            benchmark::DoNotOptimize (reader.get());
        }
        total += now() - start;
    }
    secondsPerOpenedFile = total / (double)state.iterations() / scanFiles;
    state.SetItemsProcessed ((int64_t)state.iterations() * scanFiles);
}
BENCHMARK (BM_OpenEachFileWithFormatManager)->Unit (benchmark::kMillisecond)->UseRealTime();

/** A thread that keeps one stamped message posted to the message thread at a time and
    keeps the longest wait of one for its delivery: the longest message-thread step. */
struct MessageThreadProbe
{
    MessageThreadProbe()
        : thread (
              [this]
              {
                  while (running)
                  {
                      if (!outstanding.exchange (true))
                      {
                          const auto posted = now();
                          juce::MessageManager::callAsync (
                              [this, posted]
                              {
                                  longest = std::max (longest.load(), now() - posted);
                                  outstanding = false;
                              });
                      }
                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
                  }
              })
    {
    }
    /** Message thread: stops the thread and lets its last message arrive. */
    double stop()
    {
        running = false;
        thread.join();
        while (outstanding)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        return longest;
    }
    std::atomic<bool> running{true}, outstanding{false};
    std::atomic<double> longest{0.0};
    std::thread thread;
};

void BM_ScanTree (benchmark::State& state)
{
    XSetErrorHandler (ignoreXError);
    const auto& files = scanTreeFiles();
    auto library = std::make_unique<LibraryManager>();
    while (!library->isLoaded())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    auto folder = scanTree();
    double total = 0.0, longestStep = 0.0;
    for (auto _ : state)
    {
        library->clearAudio();
        MessageThreadProbe probe;
        const auto start = now();
        library->scanDirectory (folder);
        while (library->isScanning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        total += now() - start;
        longestStep = std::max (longestStep, probe.stop());
        if (library->samples.getNumChildren() != (int)files.size())
            state.SkipWithError ("the scan missed files");
    }
    const auto perFile = total / (double)state.iterations() / scanFiles;
    state.counters["us_per_file"] = perFile * 1e6;
    state.counters["ratio_to_opening"] = secondsPerOpenedFile > 0 ? perFile / secondsPerOpenedFile : 0.0;
    state.counters["longest_step_ms"] = longestStep * 1e3;
    state.SetItemsProcessed ((int64_t)state.iterations() * scanFiles);
    library->waitForWrites();
}
BENCHMARK (BM_ScanTree)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

/** An archive of archiveFiles files of 2 kB below "Presets/Bench Pack/", made once. */
const juce::File& packArchive()
{
    static const auto archive = []
    {
        const auto sources = appDir.getSiblingFile ("pack-sources");
        sources.createDirectory();
        juce::ZipFile::Builder builder;
        for (int i = 0; i < archiveFiles; ++i)
        {
            const auto source = sources.getChildFile (juce::String (i) + ".fx");
            source.replaceWithText ("<preset n=\"" + juce::String (i) + "\">" +
                                    juce::String::repeatedString ("<p v=\"0.5\"/>", 160) + "</preset>");
            builder.addFile (source, 6, "Presets/Bench Pack/Preset " + juce::String (i) + ".fx");
        }
        const auto file = appDir.getSiblingFile ("bench-pack.zip");
        juce::FileOutputStream out (file);
        builder.writeToStream (out, nullptr);
        return file;
    }();
    return archive;
}

juce::File freshTarget()
{
    const auto target = appDir.getSiblingFile ("unpacked");
    target.deleteRecursively();
    target.createDirectory();
    return target;
}

void BM_UncompressToJuce (benchmark::State& state)
{
    const auto& archive = packArchive();
    double total = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto target = freshTarget();
        state.ResumeTiming();
        const auto start = now();
        juce::ZipFile zip (archive);
        benchmark::DoNotOptimize (zip.uncompressTo (target, true));
        total += now() - start;
    }
    secondsPerUncompressTo = total / (double)state.iterations();
    state.SetItemsProcessed ((int64_t)state.iterations() * archiveFiles);
}
BENCHMARK (BM_UncompressToJuce)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_InstallPack (benchmark::State& state)
{
    const auto& archive = packArchive();
    double total = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto target = freshTarget();
        state.ResumeTiming();
        const auto start = now();
        if (gl::library::installPack (archive, target, {}).failed())
            state.SkipWithError ("the pack did not install");
        total += now() - start;
    }
    const auto each = total / (double)state.iterations();
    state.counters["ratio_to_uncompressTo"] =
        secondsPerUncompressTo > 0 ? each / secondsPerUncompressTo : 0.0;
    state.SetItemsProcessed ((int64_t)state.iterations() * archiveFiles);
}
BENCHMARK (BM_InstallPack)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
