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
/** One object of n members ("m0": 0, ...) or one array of n numbers. */
juce::String wide (int n, bool object)
{
    juce::MemoryOutputStream out;
    out << (object ? "{" : "[");
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            out << ", ";
        if (object)
            out << "\"m" << i << "\": ";
        out << i;
    }
    out << (object ? "}" : "]");
    return out.toString();
}

/** The time of one read whose member names are new to the process (the string pool is emptied
    of names nothing holds first). */
double secondsToRead (const juce::String& text)
{
    juce::StringPool::getGlobalPool().garbageCollect();
    const auto start = std::chrono::steady_clock::now();
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        benchmark::DoNotOptimize (reader.ReadJsonSynchronous (text, tree));
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** One object of 100 000 members and one array of 100 000 items, each against the same shape
    ten times smaller, the member names new each time; "ratio" = time of 100 000 / time of 10 000 (linear
   reading gives about 10; goal: at most 12), "seconds" the time of 100 000 (goal: under 1). */
void BM_WideAnswerRatio (benchmark::State& state)
{
    const bool object = state.range (0) != 0;
    const auto small = wide (10000, object), large = wide (100000, object);
    // Array item names are made once per process; that first read is not timed.
    secondsToRead (large);
    double smallTime = 0, largeTime = 0;
    for (auto _ : state)
    {
        smallTime += secondsToRead (small);
        largeTime += secondsToRead (large);
    }
    state.counters["ratio"] = largeTime / smallTime;
    state.counters["seconds"] = largeTime / (double)state.iterations();
    state.counters["goal"] = 12.0;
}
} // namespace

BENCHMARK (BM_WideAnswerRatio)
    ->ArgName ("object")
    ->Arg (1)
    ->Arg (0)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_JuceJsonParse)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JsonToJuceReader)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReaderToParseRatio)->Unit (benchmark::kMillisecond);
