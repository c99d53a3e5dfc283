/*
 * Applies a decibel gain to each block as a ramp from the previous block's gain, which avoids a
 * step at the block edge.
 */
#include "effects/GainProcessor.h"

#include "effects/GainUI.h"

#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"

const ParameterSpec GainProcessor::parameterTable[1] = {
    {"Gain", "dB", -100.0f, 24.0f, 1.0f, 0.0f, 0.5f},
};

GainProcessor::GainProcessor() : InternalPlugin (stereoInOut()) {}

GainProcessor::~GainProcessor() = default;

void GainProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    double decibels = 0.0;
    if (auto* p = getControlParameter (gainIndex))
        decibels = p->getPlainValue();

    const double g = gl::decibelsToGain (decibels);
    gl::applyGainRamp (block, (float)previousGain, (float)g);
    // Start of the next ramp; it is 0 at first, so the first block fades in from silence.
    previousGain = g;
}

juce::Component* GainProcessor::createNativeUI()
{
    return new GainUI (this);
}
