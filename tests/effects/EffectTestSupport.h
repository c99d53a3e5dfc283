#pragma once

#include "core/CustomPlayHead.h"
#include "core/InternalPlugin.h"
#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"

#include <cmath>
#include <memory>

namespace fxtest
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** Keeps every web request of a processor on this machine. */
inline void useOfflineWebService()
{
    for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                      gl::online::settingKeys::webSite})
        gl::DeploymentSettings::set (key, "http://127.0.0.1:9/");
}

/** A stereo block of a constant level per channel (0.5 and -0.25). */
inline juce::AudioBuffer<float> constantBlock (int samples = blockSize)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int k = 0; k < samples; ++k)
    {
        b.setSample (0, k, 0.5f);
        b.setSample (1, k, -0.25f);
    }
    return b;
}

/** An internal effect from the factory with a play head, prepared for 44.1 kHz, 512. */
inline std::unique_ptr<InternalPlugin> preparedEffect (INTERNAL_PLUGIN_TYPE type, juce::AudioPlayHead& head)
{
    std::unique_ptr<InternalPlugin> p (InternalPlugin::CreatePluginInstance (type));
    if (p != nullptr)
    {
        p->setPlayHead (&head);
        p->prepareToPlay (rate, blockSize);
    }
    return p;
}
} // namespace fxtest
