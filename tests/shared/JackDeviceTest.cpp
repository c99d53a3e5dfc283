#include "shared/JackDevice.h"
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <optional>

// Runs inside a private dummy JACK server (44100 Hz, 512 frames, 2 capture and 2 playback ports).
namespace
{
constexpr float level = 0.25f;

/** Writes `level` to every output and counts starts, blocks and the channels it was given. From
    the end of one block to the start of the next (the device's own work on the audio thread) an
    allocation guard counts; once `finishing` is set it stops doing so and sets `finished`. */
struct ConstantSource : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        if (betweenBlocks.has_value())
        {
            allocations.fetch_add (betweenBlocks->release());
            betweenBlocks.reset();
        }
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::fill (outputs[c], level, numSamples);
        fewestOutputs.store (juce::jmin (fewestOutputs.load(), numOutputs));
        blocks.fetch_add (1);
        if (finishing.load())
            finished.store (true);
        else
            betweenBlocks.emplace();
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { starts.fetch_add (1); }
    void audioDeviceStopped() override { stops.fetch_add (1); }

    std::atomic<int> starts{0}, stops{0}, blocks{0}, fewestOutputs{1000};
    std::atomic<long> allocations{0};
    std::atomic<bool> finishing{false}, finished{false};
    std::optional<gltest::AllocationGuard> betweenBlocks;
};

/** Another JACK client whose two inputs listen to the device's outputs; keeps the last sample. */
struct Listener
{
    Listener()
    {
        client = jack_client_open ("gllistener", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        for (int c = 0; c < 2; ++c)
            ports[c] = jack_port_register (client, c == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput, 0);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
        connected = jack_connect (client, "JUCEJack:out_1", "gllistener:in_1") == 0 &&
                    jack_connect (client, "JUCEJack:out_2", "gllistener:in_2") == 0;
    }
    ~Listener()
    {
        if (client != nullptr)
            jack_client_close (client);
    }
    static int process (jack_nframes_t n, void* self)
    {
        auto& me = *static_cast<Listener*> (self);
        for (int c = 0; c < 2; ++c)
            me.last[c].store (static_cast<const float*> (jack_port_get_buffer (me.ports[c], n))[n - 1]);
        me.cycles.fetch_add (1);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* ports[2]{};
    bool connected = false;
    std::atomic<float> last[2]{-1.0f, -1.0f};
    std::atomic<int> cycles{0};
};

std::unique_ptr<juce::AudioIODevice> openSystemDevice (juce::AudioIODeviceType& type)
{
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
    if (device == nullptr)
        return {};
    juce::BigInteger stereo;
    stereo.setRange (0, 2, true);
    if (device->open (stereo, stereo, 44100.0, 512).isNotEmpty())
        return {};
    return device;
}
} // namespace

// A listener that joins the outputs and leaves them (ended as SIGTERM ends a JACK client: it
// closes) changes nothing the callback sees: one start, every block with both outputs, and each
// new listener reads the callback's output; also once the outputs' connections to the sound card
// are gone, so that each listener is the only one. The device's work on the audio thread
// allocates nothing.
TEST (JackDevice, ListenersComingAndGoingNeitherRestartTheCallbackNorChangeItsChannels)
{
    gl::JackDeviceType type;
    auto device = openSystemDevice (type);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    ConstantSource source;
    device->start (&source);
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return source.blocks.load() > 2; }));

    for (const bool toSoundCard : {true, false})
    {
        if (!toSoundCard)
        {
            Listener unplug;
            ASSERT_NE (unplug.client, nullptr);
            ASSERT_EQ (jack_disconnect (unplug.client, "JUCEJack:out_1", "system:playback_1"), 0);
            ASSERT_EQ (jack_disconnect (unplug.client, "JUCEJack:out_2", "system:playback_2"), 0);
        }
        for (int round = 0; round < 5; ++round)
        {
            {
                Listener listener;
                ASSERT_TRUE (listener.connected);
                const int seen = listener.cycles.load();
                // Two cycles after the connection, as the message thread may run in between.
                ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return listener.cycles.load() > seen + 2; }));
                gltest::runMessageLoop (30);
                EXPECT_EQ (listener.last[0].load(), level)
                    << "round " << round << ", sound card " << toSoundCard;
                EXPECT_EQ (listener.last[1].load(), level)
                    << "round " << round << ", sound card " << toSoundCard;
            }
            gltest::runMessageLoop (30);
        }
    }
    source.finishing.store (true);
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return source.finished.load(); }));
    EXPECT_EQ (source.allocations.load(), 0);
    EXPECT_EQ (source.starts.load(), 1);
    EXPECT_EQ (source.stops.load(), 0);
    EXPECT_EQ (source.fewestOutputs.load(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);

    device->stop();
    EXPECT_EQ (source.stops.load(), 1);
    device->close();
    EXPECT_FALSE (device->isOpen());
}
