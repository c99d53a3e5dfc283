// The waveform viewer's paint at 400 x 100 over a playing 8-bar loop and a 10-minute track with
// their level caches built, as a fraction of the viewer's 50 ms timer period (goal below 0.04),
// beside the first paint after a zoom-in, which rebuilds the cache; and the sample player's
// load menu built from 10 000 library items on the message thread (goal below 50 ms).
#include "PlayingPlayer.h"
#include "library_model/LibraryManager.h"
#include "panels/WaveformViewer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double timerPeriod = WaveformViewer::timerMs / 1000.0;
constexpr double paintGoal = 0.04;
constexpr double menuGoalMs = 50.0;

/** A playing player and its viewer at 400 x 100. */
struct PlayerSetUp : PlayingPlayer
{
    explicit PlayerSetUp (double seconds) : PlayingPlayer (seconds)
    {
        viewer = std::make_unique<WaveformViewer> (player.get());
        viewer->setSize (400, 100);
    }

    /** Seconds one paint of the viewer takes. */
    double timePaint (juce::Image& image) { return ::timePaint (*viewer, image); }

    std::unique_ptr<WaveformViewer> viewer;
};

void paintBench (benchmark::State& state, double seconds)
{
    PlayerSetUp setUp (seconds);
    juce::Image image (juce::Image::ARGB, 400, 100, true);
    setUp.timePaint (image); // builds the cache
    double total = 0.0;
    for (auto _ : state)
    {
        total += setUp.timePaint (image);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    state.counters["of_period"] = total / (double)state.iterations() / timerPeriod;
    state.counters["goal"] = paintGoal;
}

void zoomBench (benchmark::State& state, double seconds)
{
    PlayerSetUp setUp (seconds);
    juce::Image image (juce::Image::ARGB, 400, 100, true);
    auto& viewer = *setUp.viewer;
    auto& clip = *setUp.player->clip;
    setUp.timePaint (image);
    const float coarse = clip.cacheZoom;
    double total = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        viewer.viewStart = 0.0f;
        viewer.viewLength = 1.0f;
        {
            const juce::ScopedLock sl (clip.lock);
            clip.cacheZoom = coarse; // as after a paint of the whole clip
        }
        viewer.viewStart = 0.4f;
        viewer.viewLength = 0.1f;
        state.ResumeTiming();
        total += setUp.timePaint (image);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    state.counters["of_period"] = total / (double)state.iterations() / timerPeriod;
}

void BM_ViewerPaintLoop (benchmark::State& state)
{
    paintBench (state, 16.0);
}

void BM_ViewerPaintTrack (benchmark::State& state)
{
    paintBench (state, 600.0);
}

void BM_ViewerFirstPaintAfterZoomInLoop (benchmark::State& state)
{
    zoomBench (state, 16.0);
}

void BM_ViewerFirstPaintAfterZoomInTrack (benchmark::State& state)
{
    zoomBench (state, 600.0);
}

void BM_LoadMenuOfTenThousandItems (benchmark::State& state)
{
    PlayerSetUp setUp (1.0);
    auto* library = setUp.player->library;
    library->samples.removeAllChildren (nullptr);
    library->tracks.removeAllChildren (nullptr);
    library->uidCounter = SamplePlayer::firstLibraryMenuId;
    for (int i = 0; i < 10000; ++i)
    {
        juce::ValueTree item (i % 5 == 0 ? "Track" : "Sample");
        item.setProperty ("artist", "Artist " + juce::String ((i * 7919) % 250), nullptr);
        item.setProperty ("title", "Item " + juce::String (i), nullptr);
        (i % 5 == 0 ? library->tracks : library->samples).appendChild (item, nullptr);
    }
    double total = 0.0;
    for (auto _ : state)
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        auto menu = setUp.player->getLoadMenu();
        total += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
        benchmark::DoNotOptimize (menu.getNumItems());
    }
    state.counters["ms"] = total / (double)state.iterations() * 1000.0;
    state.counters["goal_ms"] = menuGoalMs;
}
} // namespace

BENCHMARK (BM_ViewerPaintLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ViewerPaintTrack)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ViewerFirstPaintAfterZoomInLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ViewerFirstPaintAfterZoomInTrack)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_LoadMenuOfTenThousandItems)->Unit (benchmark::kMillisecond);
