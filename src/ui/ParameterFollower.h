#pragma once

#include "realtime/MessageThreadCarrier.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Calls a widget back on the message thread when a parameter's value changes. A change made on
    the message thread calls back at once; one made on any other thread (the audio thread's
    modulation, MIDI learn and automation) is carried through MessageThreadCarrier, so that the
    audio thread neither allocates nor posts. Several changes between two drains call back once,
    with the newest value. Constructed and destroyed on the message thread. */
class ParameterFollower : private juce::AudioProcessorParameter::Listener,
                          private MessageThreadCarrier::Client
{
public:
    /** Follows parameter, calling onChange with its normalised value (0 to 1). */
    ParameterFollower (juce::AudioProcessorParameter& parameter, std::function<void (float)> onChange);
    ~ParameterFollower() override;

    /** Message thread: calls back now with the current value. */
    void sendInitialUpdate();

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleCarriedWork (juce::uint32) override;

    juce::AudioProcessorParameter& parameter;
    std::function<void (float)> callback;
    std::atomic<float> lastValue{0.0f};

    JUCE_DECLARE_NON_COPYABLE (ParameterFollower)
};
