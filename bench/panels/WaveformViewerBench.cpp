// The waveform viewer's paint at 400 x 100 over a playing 8-bar loop and a 10-minute track with
// their level caches built, as a fraction of the viewer's 50 ms timer period (goal below 0.04),
// beside the first paint after a zoom-in, which rebuilds the cache; and the sample player's
// load menu built from 10 000 library items on the message thread (goal below 50 ms).
#include "core/CustomPlayHead.h"
#include "globals/DeploymentSettings.h"
#include "library/model/LibraryManager.h"
#include "online/OnlineSettings.h"
#include "panels/WaveformViewer.h"
#include "sampler/SamplePlayer.h"
#include "ui/style/StyleSheetProvider.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr double timerPeriod = WaveformViewer::timerMs / 1000.0;
constexpr double paintGoal = 0.04;
constexpr double menuGoalMs = 50.0;

/** A player on the shared device at 44100 / 512 whose clip holds seconds of a pulsing tone. */
struct PlayerSetUp
{
    explicit PlayerSetUp (double seconds)
    {
        for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                          gl::online::settingKeys::webSite})
            gl::DeploymentSettings::set (key, "http://127.0.0.1:9/");
        StyleSheetProvider::install();
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.sampleRate = rate;
        setup.bufferSize = blockSize;
        shared->setDeviceSetup (setup);
        player = std::make_unique<SamplePlayer>();
        player->autoLoadDefaultProgram = false;
        player->setPlayHead (&playHead);
        player->prepareToPlay (rate, blockSize);
        const int length = (int)(seconds * rate);
        auto& clip = player->clip->buffer;
        clip.setSize (2, length);
        for (int c = 0; c < 2; ++c)
        {
            auto* data = clip.getWritePointer (c);
            for (int i = 0; i < length; ++i)
                data[i] = (float)(std::exp (-std::fmod (i / rate, 0.5) * 9.0) * std::sin (0.016 * i + c) *
                                  (0.55 + 0.45 * std::cos (i / rate * 0.157)));
        }
        player->play (0);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 40; ++i)
        {
            block.clear();
            player->processBlock (block, midi);
        }
        viewer = std::make_unique<WaveformViewer> (player.get());
        viewer->setSize (400, 100);
    }

    /** Seconds one paint of the viewer takes. */
    double timePaint (juce::Image& image)
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        {
            juce::Graphics g (image);
            viewer->paintEntireComponent (g, false);
        }
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
    }

    juce::SharedResourcePointer<MySharedData> shared;
    CustomPlayHead playHead;
    std::unique_ptr<SamplePlayer> player;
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
