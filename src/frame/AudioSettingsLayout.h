#pragma once

#include "shared/SharedData.h"

#include <memory>

/** JUCE's device selector, recolouring its children and grandchildren whenever one of its own
    colours changes. Message thread. */
class BW_AudioDevSelector : public juce::AudioDeviceSelectorComponent
{
public:
    using juce::AudioDeviceSelectorComponent::AudioDeviceSelectorComponent;
    ~BW_AudioDevSelector() override;

    /** Copies the colours set on the selector to two levels of children, then gives them a
        green slider thumb. */
    void colourChanged() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BW_AudioDevSelector)
};

/** The "Audio & Midi" page over the shared device manager (created there when missing). It
    keeps the shared state alive while it exists and never deletes the manager. Message
    thread. */
class AudioSettingsLayout : public juce::Component
{
public:
    AudioSettingsLayout();
    ~AudioSettingsLayout() override;

    void resized() override;

    /** Shows a new page in a settings window titled "Audio & Midi". */
    static AudioSettingsLayout* open();

    std::unique_ptr<BW_AudioDevSelector> selector;
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::SharedResourcePointer<MySharedData> sharedData;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsLayout)
};
