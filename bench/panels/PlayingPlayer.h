#pragma once

#include "shared/SharedData.h"
#include "core/CustomPlayHead.h"
#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"
#include "sampler/SamplePlayer.h"
#include "style/StyleSheetProvider.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

/** A player on the shared device at rate / blockSize, playing a clip of seconds of a pulsing
    tone after 40 blocks; web services point nowhere. Message thread. */
struct PlayingPlayer
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    explicit PlayingPlayer (double seconds)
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
    }

    juce::SharedResourcePointer<MySharedData> shared;
    CustomPlayHead playHead;
    std::unique_ptr<SamplePlayer> player;
};

/** Seconds one full paint of view into image takes. */
inline double timePaint (juce::Component& view, juce::Image& image)
{
    const auto t0 = juce::Time::getHighResolutionTicks();
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
}

/** Times full paints of view (after one that builds its caches), reporting their mean as the
    "of_period" share of period seconds beside the "goal" share. */
inline void measurePaints (benchmark::State& state, juce::Component& view, double period, double goal)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    timePaint (view, image);
    double total = 0.0;
    for (auto _ : state)
    {
        total += timePaint (view, image);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    state.counters["of_period"] = total / (double)state.iterations() / period;
    state.counters["goal"] = goal;
}
