// The library browser at 100 000 samples by 5 000 artists: one rebuild of the display tree on
// the message thread, and a search against a plain loop testing every property text.
#include "library_views/LibraryView.h"
#include "library_model/LibraryManager.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int libraryItems = 100000;
// Taken modulo the sample index, this gives each artist 20 samples: samples 42, 5042, 10042 and so
// on up to 95042 share "artist 42".
constexpr int artists = 5000;

// Empties the library first, because it is reached through a shared pointer and may still hold
// items from another user of it. The null undo manager keeps the appends out of any undo history.
void fill (LibraryManager& library)
{
    library.clearAudio();
    for (int i = 0; i < libraryItems; ++i)
    {
        const auto name = "sample " + juce::String (i);
        const auto artist = "artist " + juce::String (i % artists);
        library.samples.appendChild (
            juce::ValueTree ("Sample", {{"title", name},
                                        {"path", "/home/user/Music/" + artist + "/" + name + ".wav"},
                                        {"artist", artist},
                                        {"length", 1.5}}),
            nullptr);
    }
}

void BM_RebuildDisplayTree (benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    fill (*shared->getLibrary());
    LibraryView view (nullptr);
    for (auto _ : state)
        view.refreshView();
    // Counts library items per rebuild, so the reported rate is samples per second, not rebuilds
    // per second.
    state.SetItemsProcessed (state.iterations() * libraryItems);
    shared->getLibrary()->clearAudio();
}
BENCHMARK (BM_RebuildDisplayTree)->Unit (benchmark::kMillisecond);

void BM_SearchFor (benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    fill (*shared->getLibrary());
    LibraryView view (nullptr);
    // Eleven titles contain this text: "sample 4242" and "sample 42420" to "sample 42429". "artist
    // 4242" does not match.
    for (auto _ : state)
        view.searchFor ("sample 4242");
    state.SetItemsProcessed (state.iterations() * libraryItems);
    shared->getLibrary()->clearAudio();
}
BENCHMARK (BM_SearchFor)->Unit (benchmark::kMillisecond);

void BM_PlainLoopOverEveryProperty (benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    fill (*shared->getLibrary());
    const auto& samples = shared->getLibrary()->samples;
    for (auto _ : state)
    {
        int found = 0;
        for (const auto& item : samples)
            for (int i = 0; i < item.getNumProperties(); ++i)
                if (item.getProperty (item.getPropertyName (i)).toString().containsIgnoreCase ("sample 4242"))
                {
                    // A matching sample has the text in both title and path, so the break counts
                    // it once. A sample without a match has all four properties converted and
                    // tested.
                    ++found;
                    break;
                }
        // Keeps the compiler from dropping the loop, as found is otherwise unused.
        benchmark::DoNotOptimize (found);
    }
    state.SetItemsProcessed (state.iterations() * libraryItems);
    shared->getLibrary()->clearAudio();
}
BENCHMARK (BM_PlainLoopOverEveryProperty)->Unit (benchmark::kMillisecond);
} // namespace
