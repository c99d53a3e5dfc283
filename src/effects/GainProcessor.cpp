#include "effects/GainProcessor.h"

#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"

GainProcessor::GainProcessor() : InternalPlugin (stereoInOut()) {}

GainProcessor::~GainProcessor() = default;

void GainProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&)
{
    double decibels = 0.0;
    if (auto* p = getControlParameter (0))
        if (auto* v = p->getParamObject())
            decibels = v->value.load();

    const double g = gl::decibelsToGain (decibels);
    gl::applyGainRamp (block, (float)previousGain, (float)g);
    previousGain = g;
}

juce::Component* GainProcessor::createNativeUI()
{
    auto* editor = new juce::GenericAudioProcessorEditor (*this);
    editor->setSize (150, 150);
    return editor;
}
