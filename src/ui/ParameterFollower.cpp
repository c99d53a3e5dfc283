/*
 * Stores each reported parameter value in an atomic and passes only a flag to carry();
 * handleCarriedWork() later reads the atomic back and hands it to the callback.
 */
#include "ui/ParameterFollower.h"

ParameterFollower::ParameterFollower (juce::AudioProcessorParameter& p, std::function<void (float)> onChange)
    : parameter (p), callback (std::move (onChange))
{
    // Read before registering, so that this older value cannot overwrite a change the listener
    // reports.
    lastValue = parameter.getValue();
    parameter.addListener (this);
}

ParameterFollower::~ParameterFollower()
{
    // After this no thread calls in; a carried call still queued finds this client gone.
    parameter.removeListener (this);
}

void ParameterFollower::sendInitialUpdate()
{
    lastValue = parameter.getValue();
    handleCarriedWork (1u);
}

void ParameterFollower::parameterValueChanged (int, float newValue)
{
    // Stored before carry(), so that the handler finds the new value.
    lastValue.store (newValue, std::memory_order_release);
    carry (1u);
}

void ParameterFollower::handleCarriedWork (juce::uint32)
{
    if (callback != nullptr)
        callback (lastValue.load (std::memory_order_acquire));
}
