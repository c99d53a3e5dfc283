// The library at 100 000 items: reading a library file on the reader thread (against JUCE's
// own stream reader of the same bytes), the swap on the message thread, writing, the message
// thread's part of a save after one download, and a path look-up.
#include "globals/AtomicFile.h"
#include "globals/globals.h"
#include "library_model/LibraryFiles.h"
#include "library_model/LibraryManager.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{
// The benchmarks build an artificial library of this many items and time the stages of its life
// one by one. The parsing benchmarks share one serialised copy of it. Those that need a live
// manager start it on an emptied directory, then pass the items in through handOver() and
// applyHandOvers(), the latter being the step that BM_SwapIn times. Anything that would blur a
// figure, such as building the tree or a write still under way, is kept off the clock.
constexpr int libraryItems = 100000;

juce::ValueTree makeSamples (int count)
{
    juce::ValueTree samples ("Samples");
    // One past the last item's UID: with 100000 items the root holds 110000 and the items 10000 to
    // 109999.
    samples.setProperty ("UID", 10000 + count, nullptr);
    for (int i = 0; i < count; ++i)
    {
        const auto name = "sample " + juce::String (i);
        const auto path = "/home/user/Music/Drums/" + name + ".wav";
        juce::ValueTree item ("Sample");
        item.setProperty ("title", name, nullptr);
        item.setProperty ("filename", name, nullptr);
        item.setProperty ("path", path, nullptr);
        item.setProperty ("source", path, nullptr);
        item.setProperty ("originalFile", path, nullptr);
        item.setProperty ("artist", "Drums", nullptr);
        item.setProperty ("name", name, nullptr);
        item.setProperty ("length", 1.25, nullptr);
        item.setProperty ("duration", 1.25, nullptr);
        item.setProperty ("UID", 10000 + i, nullptr);
        samples.appendChild (item, nullptr);
    }
    return samples;
}

const juce::MemoryBlock& libraryBytes()
{
    // Built on first use and then shared, so both readers parse the very same bytes.
    static const auto bytes = gl::library::serialise (makeSamples (libraryItems));
    return bytes;
}

void perItem (benchmark::State& state)
{
    state.SetItemsProcessed ((int64_t)state.iterations() * libraryItems);
    state.counters["bytes"] = (double)libraryBytes().getSize();
}

void BM_ReadLibraryFile (benchmark::State& state)
{
    const auto& bytes = libraryBytes();
    for (auto _ : state)
    {
        auto content = gl::library::parseLibraryFile (bytes.getData(), bytes.getSize());
        benchmark::DoNotOptimize (content.tree);
    }
    perItem (state);
    // One more parse after the timed loop, its result kept alive until the second reading, so the
    // growth in allocated heap bytes is what the content occupies. A growth of 50 000 000 bytes
    // would give 500 per item.
    const auto before = mallinfo2().uordblks;
    auto kept = gl::library::parseLibraryFile (bytes.getData(), bytes.getSize());
    state.counters["bytes_per_item"] = (double)(mallinfo2().uordblks - before) / libraryItems;
}
BENCHMARK (BM_ReadLibraryFile)->Unit (benchmark::kMillisecond);

void BM_ReadLibraryFileJuce (benchmark::State& state)
{
    const auto& bytes = libraryBytes();
    for (auto _ : state)
    {
        auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        benchmark::DoNotOptimize (tree);
    }
    perItem (state);
}
BENCHMARK (BM_ReadLibraryFileJuce)->Unit (benchmark::kMillisecond);

/** A library whose reader has finished on empty files. */
std::unique_ptr<LibraryManager> emptyLibrary()
{
    // Deletes the whole application directory, so nothing saved by an earlier benchmark is loaded.
    appDir.deleteRecursively();
    auto library = std::make_unique<LibraryManager>();
    // Runs the message loop in slices of 5 ms instead of sleeping, so messages posted to this
    // thread are still delivered during the wait.
    while (!library->isLoaded())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return library;
}

void BM_SwapIn (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto library = emptyLibrary();
        auto loaded = gl::library::parseLibraryFile (libraryBytes().getData(), libraryBytes().getSize());
        library->handOver (0, loaded.tree, loaded.largestUid);
        // ValueTree copies share one reference-counted tree; clearing this one means the function
        // holds no reference to it during the swap.
        loaded = {};
        const auto start = juce::Time::getMillisecondCounterHiRes();
        library->applyHandOvers();
        // Manual time is given in seconds, so a swap of 250 ms is passed as 0.25. Making the
        // library and parsing are left out.
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }
}
// The count is fixed because the library would otherwise repeat until the short timed part added
// up to its minimum time, with the long untimed set-up in every round.
BENCHMARK (BM_SwapIn)->Unit (benchmark::kMillisecond)->Iterations (5)->UseManualTime();

void BM_WriteLibraryFile (benchmark::State& state)
{
    const auto tree = makeSamples (libraryItems);
    const auto target = appDir.getChildFile ("bench").getChildFile ("Samples");
    // Serialising is timed together with the file write; the tree is made beforehand.
    for (auto _ : state)
        benchmark::DoNotOptimize (gl::writeAtomically (target, gl::library::serialise (tree)));
    perItem (state);
}
BENCHMARK (BM_WriteLibraryFile)->Unit (benchmark::kMillisecond);

/** The message thread's part of a save after one download: one item more, then save(). */
void BM_SaveAfterOneDownload (benchmark::State& state)
{
    auto library = emptyLibrary();
    // The third argument is the largest UID among the items, here 109999.
    library->handOver (0, makeSamples (libraryItems), 10000 + libraryItems - 1);
    library->applyHandOvers();
    int n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Waits with the clock paused, so the previous round's write does not overlap the save
        // being timed.
        library->waitForWrites();
        juce::ValueTree item ("Sample");
        // The counter gives each round a new path, new1.wav, then new2.wav, and the library grows
        // by one item per round.
        item.setProperty ("path", "/home/user/Downloads/new" + juce::String (++n) + ".wav", nullptr);
        library->samples.appendChild (item, nullptr);
        state.ResumeTiming();
        library->save();
    }
    library->waitForWrites();
}
BENCHMARK (BM_SaveAfterOneDownload)->Unit (benchmark::kMillisecond);

void BM_GetItemWithPath (benchmark::State& state)
{
    auto library = emptyLibrary();
    library->handOver (0, makeSamples (libraryItems), 10000 + libraryItems - 1);
    library->applyHandOvers();
    // The path of the last item, "sample 99999.wav", which a search from the front would reach
    // only after passing all the others.
    const juce::String last = "/home/user/Music/Drums/sample " + juce::String (libraryItems - 1) + ".wav";
    for (auto _ : state)
        benchmark::DoNotOptimize (library->getItemWithPath (last));
}
BENCHMARK (BM_GetItemWithPath)->Unit (benchmark::kMillisecond);
} // namespace
