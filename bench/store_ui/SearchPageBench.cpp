// The search page's answers: merging a page of 100 clip rows into 5000 rows, the id look-up and
// the result table's updates included (reported per row, aim <= 20 us), and an answer of 500
// preset rows read and shown, the table's first paint included (on the message thread, aim
// <= 50 ms).
#include "BenchSetUp.h"
#include "globals/UserMessage.h"
#include "online/OnlineSettings.h"
#include "store_ui/SearchLayout.h"
#include "style/Style.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
/** A "clips" tree of count clips with ids from firstId on, each with both links. */
juce::ValueTree clips (int firstId, int count)
{
    juce::ValueTree tree ("clips");
    for (int i = 0; i < count; ++i)
    {
        const auto id = juce::String (firstId + i);
        tree.appendChild (
            juce::ValueTree ("object", {{"id", firstId + i},
                                        {"title", "Clip " + id},
                                        {"user_name", "producer"},
                                        {"price", 1.99},
                                        {"bpm", 124},
                                        {"preview_link", "https://cdn.example/" + id + "_p.mp3"},
                                        {"download_link", "https://cdn.example/" + id + ".wav"}}),
            nullptr);
    }
    return tree;
}

/** The page for no processor, its library's client unable to reach any server. */
struct PageSetUp
{
    PageSetUp()
    {
        glbench::redirectWebService();
        gl::setMessageHook ([] (const juce::String&) {});
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        page = std::make_unique<SearchLayout> (nullptr);
        page->setSize (1600, 1200);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        page->search().searchType = 2;
    }
    ~PageSetUp()
    {
        page.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        gl::setMessageHook ({});
    }

    juce::SharedResourcePointer<MySharedData> shared;
    StyleSheet sheet;
    std::unique_ptr<SearchLayout> page;
};

void BM_MergeAPageOfClipsIntoFiveThousandRows (benchmark::State& state)
{
    PageSetUp setUp;
    auto& page = *setUp.page;
    page.parseClipsTree (clips (0, 5000));
    double seconds = 0.0;
    int round = 0;
    for (auto _ : state)
    {
        // Half the page repeats rows (spread over the list), half is new.
        auto answer = clips (5000 + 100 * round++, 50);
        for (int i = 0; i < 50; ++i)
            answer.appendChild (clips (i * 97 + round % 97, 1).getChild (0).createCopy(), nullptr);
        const auto start = std::chrono::steady_clock::now();
        page.parseClipsTree (answer);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        for (int i = page.results.getNumChildren(); --i >= 5000;)
            page.results.removeChild (i, nullptr);
    }
    state.counters["us_per_row"] = seconds / (double)state.iterations() / 100.0 * 1.0e6;
    state.counters["aim_us"] = 20.0;
}
BENCHMARK (BM_MergeAPageOfClipsIntoFiveThousandRows)->Unit (benchmark::kMillisecond);

void BM_ShowAnAnswerOfFiveHundredPresets (benchmark::State& state)
{
    PageSetUp setUp;
    auto& page = *setUp.page;
    auto& client = setUp.shared->getLibrary()->api;
    juce::String rows;
    for (int i = 0; i < 500; ++i)
        rows << (i > 0 ? "," : "") << R"({"id": )" << i << R"(, "name": "Preset )" << i
             << R"(", "user_name": "someone", "price": 0.99})";
    const auto text = R"({"presets": [)" + rows + R"(], "pagination": {"page": 1, "pages": 4}})";
    const auto address = gl::online::webServiceURL ("presets/get_presets/").withParameter ("page", "1");

    double seconds = 0.0;
    for (auto _ : state)
    {
        for (int i = page.results.getNumChildren(); --i >= 0;)
            page.results.removeChild (i, nullptr);
        client.saveResponse (address, text, 200); // converted by the worker in the program
        const auto start = std::chrono::steady_clock::now();
        client.sendSynchronousChangeMessage();
        benchmark::DoNotOptimize (page.createComponentSnapshot (page.getLocalBounds()));
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (page.results.getNumChildren() != 500)
            state.SkipWithError ("the answer was not shown");
    }
    state.counters["ms_per_answer"] = seconds / (double)state.iterations() * 1.0e3;
    state.counters["aim_ms"] = 50.0;
}
BENCHMARK (BM_ShowAnAnswerOfFiveHundredPresets)->Unit (benchmark::kMillisecond);
} // namespace
