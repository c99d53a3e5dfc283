// Converting a 1 MB search answer into a tree, against juce::JSON::parse of the same text.
#include "online/JsonToJuceReader.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
/** A clip search answer of about `bytes` bytes. */
juce::String searchAnswer (size_t bytes)
{
    juce::String clip =
        "{\"id\": 123456, \"title\": \"Deep Kick 07\", \"artist\": \"Producer Name\", \"bpm\": 124.5, "
        "\"key\": \"Am\", \"genre\": \"house\", \"type\": \"loop\", \"owned\": false, \"price\": 0.99, "
        "\"download_link\": \"https://store.example.com/media/clips/deep_kick_07.wav\", "
        "\"preview_link\": \"https://store.example.com/media/clips/deep_kick_07_p.mp3\", "
        "\"tags\": [\"kick\", \"deep\", \"808\"], \"producer\": {\"id\": 77, \"name\": \"P\"}}";
    juce::MemoryOutputStream out;
    out << "{\"pagination\": {\"page\": 1, \"pages\": 40}, \"clips\": [";
    bool first = true;
    while (out.getDataSize() < bytes)
    {
        if (!first)
            out << ", ";
        first = false;
        out << clip;
    }
    out << "]}";
    return out.toString();
}

const juce::String& answer()
{
    static const auto text = searchAnswer (1 << 20);
    return text;
}

void BM_JuceJsonParse (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::var v;
        benchmark::DoNotOptimize (juce::JSON::parse (answer(), v).wasOk());
    }
    state.SetBytesProcessed ((int64_t)state.iterations() * (int64_t)answer().getNumBytesAsUTF8());
}

void BM_JsonToJuceReader (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        benchmark::DoNotOptimize (reader.ReadJsonSynchronous (answer(), tree));
    }
    state.SetBytesProcessed ((int64_t)state.iterations() * (int64_t)answer().getNumBytesAsUTF8());
}

/** Both conversions timed in one loop, the one that goes first alternating; "ratio" = reader
    time / parse time (goal: at most 1.2). */
void BM_ReaderToParseRatio (benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    double parseTime = 0, readerTime = 0;
    bool parseFirst = true;
    const auto timeParse = [&parseTime]
    {
        // Each result is destroyed inside its own timed span.
        const auto start = clock::now();
        {
            juce::var v;
            benchmark::DoNotOptimize (juce::JSON::parse (answer(), v).wasOk());
        }
        parseTime += std::chrono::duration<double> (clock::now() - start).count();
    };
    const auto timeReader = [&readerTime]
    {
        const auto start = clock::now();
        {
            juce::ValueTree tree ("response");
            JsonToJuceReader reader;
            benchmark::DoNotOptimize (reader.ReadJsonSynchronous (answer(), tree));
        }
        readerTime += std::chrono::duration<double> (clock::now() - start).count();
    };
    for (auto _ : state)
    {
        if (parseFirst)
        {
            timeParse();
            timeReader();
        }
        else
        {
            timeReader();
            timeParse();
        }
        parseFirst = !parseFirst;
    }
    state.counters["ratio"] = readerTime / parseTime;
    state.counters["goal"] = 1.2;
}
} // namespace

BENCHMARK (BM_JuceJsonParse)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JsonToJuceReader)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReaderToParseRatio)->Unit (benchmark::kMillisecond);
