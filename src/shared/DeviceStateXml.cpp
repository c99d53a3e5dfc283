/*
 * Describes the current audio device as XML. The manager's own state is returned when there is
 * one; otherwise an element of the same form is built from the current setup, leaving out what is
 * unknown or the default.
 */
#include "DeviceStateXml.h"

std::unique_ptr<juce::XmlElement> createDeviceStateXml (const juce::AudioDeviceManager& deviceManager)
{
    if (auto chosen = deviceManager.createStateXml())
        return chosen;

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    deviceManager.getAudioDeviceSetup (setup);
    if (setup.inputDeviceName.isEmpty() && setup.outputDeviceName.isEmpty())
        return {};

    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", deviceManager.getCurrentAudioDeviceType());
    xml->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    xml->setAttribute ("audioInputDeviceName", setup.inputDeviceName);
    if (setup.sampleRate > 0)
        xml->setAttribute ("audioDeviceRate", setup.sampleRate);

    // The device's default buffer size is known only while it is open.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
            xml->setAttribute ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    // Channel sets are written as binary digits, highest channel first: channels 0 and 2 give
    // "101". Without the attribute the default channels apply.
    if (!setup.useDefaultInputChannels)
        xml->setAttribute ("audioDeviceInChans", setup.inputChannels.toString (2));
    if (!setup.useDefaultOutputChannels)
        xml->setAttribute ("audioDeviceOutChans", setup.outputChannels.toString (2));
    return xml;
}
