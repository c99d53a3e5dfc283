#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The state to store under "DEVICESETUP": the device manager's own state when a device was
    chosen or restored explicitly; otherwise the same form describing the device it opened
    (type, device names, rate, and buffer size and channels where they are not the device's
    defaults). Null when no device was ever opened. Message thread. */
std::unique_ptr<juce::XmlElement> createDeviceStateXml (const juce::AudioDeviceManager& deviceManager);
