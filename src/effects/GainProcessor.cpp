#include "effects/GainProcessor.h"

#include <cmath>

const ParameterSpec GainProcessor::parameterTable[1] = {
    {"Gain", "dB", -100.0f, 24.0f, 1.0f, 0.0f, 0.5f},
};

GainProcessor::GainProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
}

GainProcessor::~GainProcessor() = default;

double GainProcessor::gainForDecibels (double decibels) noexcept
{
    return decibels > -100.0 ? std::pow (10.0, 0.05 * decibels) : 0.0;
}

void GainProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&)
{
    double decibels = 0.0;
    if (auto* p = getControlParameter (gainIndex))
        decibels = p->getPlainValue();

    const double g = gainForDecibels (decibels);
    const double p = previousGain;
    const int n = block.getNumSamples();
    const auto gf = (float)g;

    if ((float)p == gf)
    {
        if (gf == 0.0f)
            block.clear();
        else if (gf != 1.0f && !block.hasBeenCleared())
            block.applyGain (gf);
    }
    else if (n > 0 && !block.hasBeenCleared())
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            auto* d = block.getWritePointer (c);
            for (int j = 0; j < n; ++j)
                d[j] *= (float)(p + (double)j * (g - p) / (double)n);
        }
    }

    previousGain = g;
}

juce::Component* GainProcessor::createNativeUI()
{
    auto* editor = new juce::GenericAudioProcessorEditor (*this);
    editor->setSize (150, 150);
    return editor;
}
