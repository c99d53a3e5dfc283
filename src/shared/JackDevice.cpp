/*
 * Makes the clients of a running JACK server usable as JUCE audio devices. A device registers its
 * ports once, when constructed; open() picks the channels, activates the client and only then
 * connects the ports, start() and stop() swap the callback under a lock, and close() deactivates
 * the client. On the audio thread process() gathers the port buffers and hands them to the
 * callback. JackDeviceType finds the clients and creates the devices, and DeviceManager puts it in
 * place of JUCE's own JACK type.
 */
#include "JackDevice.h"

#include <cerrno>
#include <cstring>

namespace gl
{
namespace
{
constexpr const char* clientName = "JUCEJack";
constexpr const char* scanClientName = "JuceJackDummy";
const juce::String jackTypeName{"JACK"};

/** The full names of the ports JACK lists with the given flags, in its order. */
juce::StringArray listPorts (jack_client_t* client, unsigned long flags)
{
    juce::StringArray names;
    if (client == nullptr)
        return names;
    // The result is null when nothing matches; otherwise it ends with a null pointer and has to be
    // released with jack_free(), after the names were copied.
    if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.add (juce::CharPointer_UTF8 (ports[i]));
        jack_free (ports);
    }
    return names;
}

// A full port name is client:port, so "system:capture_1" gives "system".
juce::String clientOf (const juce::String& port)
{
    return port.upToFirstOccurrenceOf (":", false, false);
}

// The channels share one figure, so the largest latency counts; without ports it is 0.
int latencyOf (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode)
{
    jack_nframes_t most = 0;
    for (auto* port : ports)
    {
        jack_latency_range_t range{};
        jack_port_get_latency_range (port, mode, &range);
        most = juce::jmax (most, range.max);
    }
    return static_cast<int> (most);
}
} // namespace

//==============================================================================
JackDevice::JackDevice (const juce::String& inputClientName, const juce::String& outputClientName)
    : juce::AudioIODevice (outputClientName.isEmpty() ? inputClientName : outputClientName, jackTypeName),
      inputClient (inputClientName), outputClient (outputClientName)
{
    jack_status_t status{};
    // JackNoStartServer makes this fail when no server runs, instead of starting one.
    client = jack_client_open (clientName, JackNoStartServer, &status);
    if (client == nullptr)
    {
        lastError = "No JACK client running";
        return;
    }

    // Ports are numbered from 1: two inputs become in_1 and in_2. A port that cannot be registered
    // is left out, so the vector may be shorter than count, and later loops go by its size.
    const auto registerPorts = [this] (int count, const char* prefix, unsigned long flags)
    {
        std::vector<jack_port_t*> ports;
        for (int i = 0; i < count; ++i)
        {
            const juce::String portName = prefix + juce::String (i + 1);
            if (auto* port =
                    jack_port_register (client, portName.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, flags, 0))
                ports.push_back (port);
        }
        return ports;
    };
    inputPorts = registerPorts (getInputChannelNames().size(), "in_", JackPortIsInput);
    outputPorts = registerPorts (getOutputChannelNames().size(), "out_", JackPortIsOutput);
    openedInputs.reserve (inputPorts.size());
    openedOutputs.reserve (outputPorts.size());
    // One element more than there are ports, so that data() is not null even for a direction
    // without ports.
    inputBuffers.resize (inputPorts.size() + 1);
    outputBuffers.resize (outputPorts.size() + 1);
    outputOpened.assign (outputPorts.size(), false);
}

JackDevice::~JackDevice()
{
    // Deactivating first ends the process callbacks, which use this object's members.
    close();
    // After the server has gone the client is dead and its handle is not closed (as JUCE does).
    if (client != nullptr && !serverGone.load())
        jack_client_close (client);
}

juce::StringArray JackDevice::portNamesOf (const juce::String& owner, bool inputs) const
{
    // Our inputs read the owner's output ports (its capture), our outputs feed its input ports.
    juce::StringArray names;
    // The order in which JACK lists the ports defines the channel numbers, here and in connect().
    for (const auto& port : listPorts (client, inputs ? JackPortIsOutput : JackPortIsInput))
        if (clientOf (port) == owner)
            names.add (port);
    return names;
}

juce::StringArray JackDevice::getOutputChannelNames()
{
    // Asks the server each time, so the list can change during the device's life, while its own
    // ports stay as registered by the constructor.
    juce::StringArray names;
    for (const auto& port : portNamesOf (outputClient, false))
        names.add (port.fromFirstOccurrenceOf (":", false, false));
    return names;
}

juce::StringArray JackDevice::getInputChannelNames()
{
    juce::StringArray names;
    for (const auto& port : portNamesOf (inputClient, true))
        names.add (port.fromFirstOccurrenceOf (":", false, false));
    return names;
}

juce::Array<double> JackDevice::getAvailableSampleRates()
{
    // The server sets the rate, and likewise the buffer size below, so the one current value is
    // the only choice.
    juce::Array<double> rates;
    if (client != nullptr)
        rates.add (jack_get_sample_rate (client));
    return rates;
}

juce::Array<int> JackDevice::getAvailableBufferSizes()
{
    juce::Array<int> sizes;
    if (client != nullptr)
        sizes.add (static_cast<int> (jack_get_buffer_size (client)));
    return sizes;
}

int JackDevice::getDefaultBufferSize()
{
    return getCurrentBufferSizeSamples();
}

int JackDevice::getCurrentBufferSizeSamples()
{
    return client != nullptr ? static_cast<int> (jack_get_buffer_size (client)) : 0;
}

double JackDevice::getCurrentSampleRate()
{
    return client != nullptr ? static_cast<double> (jack_get_sample_rate (client)) : 0.0;
}

int JackDevice::getOutputLatencyInSamples()
{
    return latencyOf (outputPorts, JackPlaybackLatency);
}

int JackDevice::getInputLatencyInSamples()
{
    return latencyOf (inputPorts, JackCaptureLatency);
}

// Pairs ports by index: with only channel 1 enabled, the owner's second port is joined to in_2 or
// out_2. Extra ports on either side stay unconnected.
void JackDevice::connect (const juce::String& owner, bool inputs, const juce::BigInteger& channels)
{
    const auto& ports = inputs ? inputPorts : outputPorts;
    const auto theirs = portNamesOf (owner, inputs);
    for (int i = 0; i < theirs.size() && i < static_cast<int> (ports.size()); ++i)
    {
        if (!channels[i])
            continue;
        // Asked from JACK rather than built from clientName, since the server may have given the
        // client another name when that one was taken.
        const juce::String ours = jack_port_name (ports[(size_t)i]);
        // JACK connects from an output port to an input port, so the two names change places with
        // the direction.
        const auto& source = inputs ? theirs[i] : ours;
        const auto& destination = inputs ? ours : theirs[i];
        const int result = jack_connect (client, source.toRawUTF8(), destination.toRawUTF8());
        // EEXIST means that the connection is already there, which is the wanted state. Other
        // failures are only logged and the device stays open.
        if (result != 0 && result != EEXIST)
            juce::Logger::writeToLog ("JACK: cannot connect " + source + " to " + destination);
    }
}

// The requested rate and buffer size are ignored, as the server sets both.
juce::String JackDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                               double, int)
{
    if (client == nullptr || serverGone.load())
    {
        lastError = "No JACK client running";
        return lastError;
    }
    lastError.clear();
    // The client has to be inactive before the channel lists change and before the callbacks are
    // set, so an open device is closed first.
    close();

    // The opened channels are fixed while the client runs: the audio thread reads them unlocked.
    const auto choose =
        [] (const juce::BigInteger& wanted, size_t count, std::vector<int>& opened, juce::BigInteger& active)
    {
        // Channels without a port are dropped: a request for 0 and 2 on a device with two ports
        // opens only 0. The active set tells the caller what it really got.
        opened.clear();
        active.clear();
        for (size_t i = 0; i < count; ++i)
            if (wanted[(int)i])
            {
                opened.push_back ((int)i);
                active.setBit ((int)i);
            }
    };
    choose (inputChannels, inputPorts.size(), openedInputs, activeInputs);
    choose (outputChannels, outputPorts.size(), openedOutputs, activeOutputs);
    // The same choice as openedOutputs, as one flag per port, because process() has to visit the
    // unopened outputs too.
    std::fill (outputOpened.begin(), outputOpened.end(), false);
    for (const int i : openedOutputs)
        outputOpened[(size_t)i] = true;

    xruns.store (0, std::memory_order_relaxed);
    jack_set_process_callback (client, processCallback, this);
    jack_set_xrun_callback (client, xrunCallback, this);
    jack_on_shutdown (client, shutdownCallback, this);
    if (jack_activate (client) != 0)
    {
        lastError = "Cannot activate the JACK client";
        return lastError;
    }
    deviceIsOpen = true;
    // Connections come after the activation because JACK connects only the ports of active
    // clients.
    connect (inputClient, true, inputChannels);
    connect (outputClient, false, outputChannels);
    return lastError;
}

void JackDevice::close()
{
    // Stopping first tells the callback that the device has stopped. A second close() does nothing
    // more, as deviceIsOpen is then false.
    stop();
    if (client != nullptr && deviceIsOpen && !serverGone.load())
        jack_deactivate (client);
    deviceIsOpen = false;
}

// The new callback is prepared before the audio thread can see it. The old one is told it has
// stopped only after the swap: process() holds the lock during the call, so once the swap is done
// it is no longer inside the old one. Passing null stops playback, and passing the current
// callback changes nothing.
void JackDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (!deviceIsOpen || newCallback == callback)
        return;
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);
    auto* const previous = callback;
    {
        const juce::ScopedLock sl (callbackLock);
        callback = newCallback;
    }
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

//==============================================================================
void JackDevice::process (jack_nframes_t numFrames) noexcept
{
    const auto bytes = sizeof (float) * numFrames;
    // The pointers are packed without gaps: with inputs 0 and 2 opened, the callback gets port 0
    // as its channel 0 and port 2 as its channel 1.
    int ins = 0;
    for (const int i : openedInputs)
        if (auto* in = static_cast<const float*> (jack_port_get_buffer (inputPorts[(size_t)i], numFrames)))
            inputBuffers[(size_t)ins++] = in;

    // Every output port is written each cycle: the opened ones by the callback, the rest with
    // silence, so that whoever listens reads this cycle's data.
    int outs = 0;
    for (size_t i = 0; i < outputPorts.size(); ++i)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (outputPorts[i], numFrames));
        if (out == nullptr)
            continue;
        if (outputOpened[i])
            outputBuffers[(size_t)outs++] = out;
        else
            std::memset (out, 0, bytes);
    }

    // Only a try, so that the audio thread does not wait for the message thread.
    const juce::ScopedTryLock sl (callbackLock);
    if (sl.isLocked() && callback != nullptr && ins + outs > 0)
    {
        callback->audioDeviceIOCallbackWithContext (inputBuffers.data(), ins, outputBuffers.data(), outs,
                                                    static_cast<int> (numFrames), {});
        return;
    }
    // Reached when the lock was taken, no callback is set or no channel is open. The unopened
    // outputs were cleared above, so only the opened ones remain.
    for (int i = 0; i < outs; ++i)
        std::memset (outputBuffers[(size_t)i], 0, bytes);
}

int JackDevice::processCallback (jack_nframes_t numFrames, void* device)
{
    static_cast<JackDevice*> (device)->process (numFrames);
    return 0;
}

int JackDevice::xrunCallback (void* device)
{
    // Relaxed order is enough for a plain counter that guards no other data.
    static_cast<JackDevice*> (device)->xruns.fetch_add (1, std::memory_order_relaxed);
    return 0;
}

void JackDevice::shutdownCallback (void* device)
{
    // Only sets the flag; open(), close(), isOpen() and the destructor act on it later.
    static_cast<JackDevice*> (device)->serverGone.store (true);
}

//==============================================================================
JackDeviceType::JackDeviceType() : juce::AudioIODeviceType (jackTypeName) {}

void JackDeviceType::scanForDevices()
{
    // Cleared before the server is tried, so that a scan without a server leaves empty lists
    // instead of old names.
    inputNames.clear();
    outputNames.clear();
    jack_status_t status{};
    auto* scanner = jack_client_open (scanClientName, JackNoStartServer, &status);
    if (scanner == nullptr)
        return;
    // Inputs come from clients with output ports (capture), outputs go to clients with input ports.
    for (const auto& port : listPorts (scanner, JackPortIsOutput))
        if (const auto owner = clientOf (port); owner != clientName)
            inputNames.addIfNotAlreadyThere (owner);
    // A client with ports of both kinds appears in both lists, and once in each however many ports
    // it has. This program's own client name is skipped.
    for (const auto& port : listPorts (scanner, JackPortIsInput))
        if (const auto owner = clientOf (port); owner != clientName)
            outputNames.addIfNotAlreadyThere (owner);
    jack_client_close (scanner);
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A device of another type gives -1, as does a JACK client that the last scan did not find.
    if (auto* jack = dynamic_cast<JackDevice*> (device))
        return asInput ? inputNames.indexOf (jack->inputClient) : outputNames.indexOf (jack->outputClient);
    return -1;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName,
                                                   const juce::String& inputDeviceName)
{
    // One known name is enough, so a device may have inputs only or outputs only. The names are
    // checked against the last scan.
    if (inputNames.contains (inputDeviceName) || outputNames.contains (outputDeviceName))
        return new JackDevice (inputDeviceName, outputDeviceName);
    return nullptr;
}

//==============================================================================
void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // The base class fills the list first; its JACK entry is then replaced at the same position
    // and the old object deleted. If the list has no JACK entry, none is added.
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == jackTypeName)
            types.set (i, new JackDeviceType(), true);
}

} // namespace gl
