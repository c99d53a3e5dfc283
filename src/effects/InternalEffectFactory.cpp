// The internal effect factory: the one place where a type number becomes a processor.
#include "effects/GainProcessor.h"
#include "modulation/processors/Envelope_Follower.h"
#include "modulation/processors/FFTProcessor.h"

#include <cmath>

namespace
{
/** The gain effect as the factory builds it: type 40 and one "Gain" parameter, -100 to
    +24 dB at 0 dB, skewed so that 0 dB sits at mid travel, which is also its default. */
InternalPlugin* createGain()
{
    auto* gain = new GainProcessor();
    gain->previousGain = 0.0;
    gain->pluginType = gainType;

    auto* p = gain->addParam (new MidiParam ("Gain", juce::NormalisableRange<float> (0.0f, 1.0f)));
    p->setUnits ("dB");
    p->setRange (-100.0f, 24.0f);
    if (auto* v = p->getParamObject())
    {
        auto& set = v->getActiveSet();
        const float skew = (float)(std::log (0.5) / std::log (100.0 / 124.0));
        set.fullRange.skew = skew;
        set.fullRange.symmetricSkew = false;
        set.currentRange.skew = skew;
        set.currentRange.symmetricSkew = false;
        set.defaultValue = 0.5f;
    }
    return gain;
}
} // namespace

InternalPlugin* InternalPlugin::CreatePluginInstance (INTERNAL_PLUGIN_TYPE type)
{
    InternalPlugin* effect = nullptr;
    switch ((int)type) // numbers without a processor fall to the default
    {
    case envelopeFollowerType:
        effect = new EnvFollowerProcessor();
        break;
    case fftType:
        effect = new FFTProcessor();
        break;
    case gainType:
        effect = createGain();
        break;
    default:
        return nullptr;
    }

    effect->initParams();
    return effect;
}
