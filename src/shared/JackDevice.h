#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>

#include <atomic>
#include <vector>

namespace gl
{

/** A JACK client as an audio device: one port per channel of the JACK clients it was opened
    for ("in_N", "out_N" under the client name "JUCEJack"), its enabled channels connected to
    theirs when it opens. Unlike JUCE's own JACK device, the channels it opened stay the active
    ones whoever else connects to its ports or leaves them: the callback always receives every
    opened output, and every other output port is written with silence, so a listener never
    reads a stale buffer and the callback is never restarted by a connection change.
    Created by JackDeviceType; opened, started and closed on the message thread. */
class JackDevice : public juce::AudioIODevice
{
public:
    JackDevice (const juce::String& inputClient, const juce::String& outputClient);
    ~JackDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return deviceIsOpen && !serverGone.load(); }
    void start (juce::AudioIODeviceCallback* newCallback) override;
    void stop() override { start (nullptr); }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }

    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;

    /** The JACK client names this device was made for. */
    const juce::String inputClient, outputClient;

private:
    //==============================================================================
    // audio thread
    void process (jack_nframes_t numFrames) noexcept;
    static int processCallback (jack_nframes_t numFrames, void* device);
    static int xrunCallback (void* device);
    // JACK's notification thread
    static void shutdownCallback (void* device);

    //==============================================================================
    // message thread
    juce::StringArray portNamesOf (const juce::String& client, bool inputs) const;
    void connect (const juce::String& client, bool inputs, const juce::BigInteger& channels);

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> inputPorts, outputPorts;
    /** Port indexes of the opened channels; set while the client is inactive. */
    std::vector<int> openedInputs, openedOutputs;
    /** The pointers handed to the callback, sized for every port. */
    std::vector<const float*> inputBuffers;
    std::vector<float*> outputBuffers;
    std::vector<bool> outputOpened;
    juce::BigInteger activeInputs, activeOutputs;
    bool deviceIsOpen = false;
    juce::String lastError;

    /** Held by the message thread while it swaps the callback; the audio thread only tries it
        and renders silence for a block in which it is held. */
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<int> xruns{0};
    std::atomic<bool> serverGone{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDevice)
};

/** The "JACK" device type the application offers in place of JUCE's: its devices are
    JackDevice. The device names are the JACK clients with capture (inputs) and playback
    (outputs) ports, as JUCE names them. Message thread. */
class JackDeviceType : public juce::AudioIODeviceType
{
public:
    JackDeviceType();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    juce::StringArray inputNames, outputNames;
};

/** JUCE's device manager with JackDeviceType in place of JUCE's JACK type. Message thread. */
class DeviceManager : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

} // namespace gl
