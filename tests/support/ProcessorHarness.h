#pragma once

#include "core/CustomPlayHead.h"
#include "core/InternalPlugin.h"
#include "core/InternalPluginWorkers.h"
#include "globals/DeploymentSettings.h"
#include "globals/XmlReader.h"
#include "online/OnlineSettings.h"
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "support/SignalTools.h"
#include "support/TestWebServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

/** What the processor tests and benchmarks share: the test format, the shared device rate and
    transport, prepared processors, guarded runs on an audio thread and state round trips.
    Everything here runs on the test's message thread unless it says otherwise. */
namespace gltest
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** A base address nothing listens on: requests fail at once without leaving the machine. */
constexpr const char* noWebService = "http://127.0.0.1:9/";

/** Points the web service, the store and the web site at baseUrl (the loopback TestWebServer's
    baseUrl(), or noWebService when no server is wanted). */
inline void redirectWebService (const juce::String& baseUrl = noWebService)
{
    for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                      gl::online::settingKeys::webSite})
        gl::DeploymentSettings::set (key, baseUrl);
}

/** A stereo block of a constant level per channel (0.5 and -0.25). */
inline juce::AudioBuffer<float> constantBlock (int samples = blockSize)
{
    juce::AudioBuffer<float> b (2, samples);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.5f, samples);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), -0.25f, samples);
    return b;
}

//==============================================================================
/** Sets p to the plain value x, in the units of its range. */
inline void setPlain (MidiParam& p, float x)
{
    p.setPlainValue (x);
}

/** Sets the control parameter at index of owner to the plain value x. */
inline void setPlain (ObjectWithParamArray& owner, int index, float x)
{
    owner.getControlParameter (index)->setPlainValue (x);
}

/** The plain value of the control parameter at index of owner. */
inline float plain (ObjectWithParamArray& owner, int index)
{
    return owner.getControlParameter (index)->getPlainValue();
}

//==============================================================================
/** Holds the shared state for its life and sets the shared device rate and transport; when
    it ends the device is back at 44100 / 512 and, if it was moved, the transport at its
    default (stopped, 120 BPM, 4/4). */
class SharedClock
{
public:
    explicit SharedClock (double deviceRate = rate, int deviceBlock = blockSize)
    {
        setDeviceRate (deviceRate, deviceBlock);
    }

    ~SharedClock()
    {
        setDeviceRate (rate);
        if (transportMoved)
            setTransport (120.0, 4, 0.0, false);
    }

    SharedClock (const SharedClock&) = delete;
    SharedClock& operator= (const SharedClock&) = delete;

    /** The device set-up as a running device would publish it. */
    void setDeviceRate (double deviceRate, int deviceBlock = blockSize)
    {
        juce::AudioDeviceManager::AudioDeviceSetup s;
        s.sampleRate = deviceRate;
        s.bufferSize = deviceBlock;
        shared->setDeviceSetup (s);
    }

    /** The master position as the master play head would write it: the default record with
        this tempo, numerator, position and play state. */
    void setTransport (double bpm, int numerator, double ppq, bool playing)
    {
        auto info = gl::SharedTransport::defaultPositionInfo();
        info.bpm = bpm;
        info.timeSigNumerator = numerator;
        info.ppqPosition = ppq;
        info.isPlaying = playing;
        shared->writePositionInfo (info);
        transportMoved = true;
    }

    juce::SharedResourcePointer<MySharedData> shared;

private:
    bool transportMoved = false;
};

//==============================================================================
/** Runs f on a thread of its own, as an audio thread would, and waits for it. */
inline void onAudioThread (const std::function<void()>& f)
{
    std::thread (f).join();
}

/** Gives p the play head, then the frame's preparation. */
inline void prepare (juce::AudioProcessor& p, juce::AudioPlayHead& head, double sampleRate = rate,
                     int size = blockSize)
{
    p.setPlayHead (&head);
    p.prepareToPlay (sampleRate, size);
}

/** A processor from the factory with the play head, prepared at 44100 / 512; null for a type
    without a processor. */
inline std::unique_ptr<InternalPlugin> preparedProcessor (INTERNAL_PLUGIN_TYPE type,
                                                          juce::AudioPlayHead& head)
{
    std::unique_ptr<InternalPlugin> p (InternalPlugin::CreatePluginInstance (type));
    if (p != nullptr)
        prepare (*p, head);
    return p;
}

/** The shared clock and a play head, for tests and benchmarks of processors. */
struct ProcessorEnvironment
{
    /** Gives p this play head, then the frame's preparation. */
    void prepare (juce::AudioProcessor& p, double sampleRate = rate, int size = blockSize)
    {
        gltest::prepare (p, playHead, sampleRate, size);
    }

    /** A processor from the factory with this play head, prepared at 44100 / 512. */
    std::unique_ptr<InternalPlugin> prepared (INTERNAL_PLUGIN_TYPE type)
    {
        return preparedProcessor (type, playHead);
    }

    SharedClock clock;
    CustomPlayHead playHead;
};

/** A processor test: web requests go to a loopback server, and the shared device runs at
    44100 / 512 with the transport stopped at 120 BPM in 4/4, both set again after each test. */
class ProcessorTest : public ::testing::Test, protected ProcessorEnvironment
{
protected:
    void SetUp() override
    {
        redirectWebService (server.baseUrl());
        clock.setDeviceRate (rate);
        clock.setTransport (120.0, 4, 0.0, false);
    }

    void TearDown() override
    {
        clock.setDeviceRate (rate);
        clock.setTransport (120.0, 4, 0.0, false);
        runMessageLoop (20);
    }

    TestWebServer server;
};

//==============================================================================
/** A processor whose own hook does nothing: the frame every processor pays, with eight plain parameters. */
class IdleProcessor : public InternalPlugin
{
public:
    IdleProcessor()
        : InternalPlugin (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::stereo())
                              .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        autoLoadDefaultProgram = false;
        for (int i = 0; i < 8; ++i)
            addParam (new MidiParam ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));
        initParams();
    }
    const juce::String getName() const override { return "Idle"; }
    void prepareToPlay_internal (double, int) override {}
    void processBlock_internal (juce::AudioBuffer<float>&, juce::MidiBuffer&) noexcept override {}
    juce::Component* createNativeUI() override { return nullptr; }
};

//==============================================================================
/** Does nothing to a block: for runGuardedBlocks without input or output steps. */
inline void leaveBlock (juce::AudioBuffer<float>&, int) {}

/** Runs blocks blocks of b through p's processBlock on an audio thread, under the allocation
    guard. Before block i, fill (b, i) writes its input; after it, read (b, i) takes its
    output; both run under the guard, so they may not allocate. */
template <typename Fill = decltype (leaveBlock), typename Read = decltype (leaveBlock)>
void runGuardedBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& b, int blocks,
                       Fill&& fill = leaveBlock, Read&& read = leaveBlock)
{
    onAudioThread (
        [&]
        {
            juce::MidiBuffer midi;
            AllocationGuard guard;
            for (int i = 0; i < blocks; ++i)
            {
                fill (b, i);
                p.processBlock (b, midi);
                read (b, i);
            }
        });
}

/** Runs blocks blocks of b through p's processBlock on an audio thread under the allocation
    guard, a learnt controller cc swinging between 10 and 120 at sample 100 of each block; after
    block i, after (i) runs under the guard too. */
inline void runControllerSwing (juce::AudioProcessor& p, juce::AudioBuffer<float>& b, int cc, int blocks = 16,
                                const std::function<void (int)>& after = nullptr)
{
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    onAudioThread (
        [&]
        {
            AllocationGuard guard;
            for (int i = 0; i < blocks; ++i)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, i % 2 == 0 ? 10 : 120), 100);
                p.processBlock (b, midi);
                if (after)
                    after (i);
            }
        });
}

/** Runs input through p's processBlock in blocks of size samples on the calling thread (a
    shorter last block for the rest) and returns the output. After each block,
    read (block, start) sees the block's output, start being its first sample in input. */
template <typename Read = decltype (leaveBlock)>
juce::AudioBuffer<float> processInBlocks (juce::AudioProcessor& p, const juce::AudioBuffer<float>& input,
                                          int size = blockSize, Read&& read = leaveBlock)
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> block (input.getNumChannels(), size);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += size)
    {
        const int n = juce::jmin (size, input.getNumSamples() - start);
        block.setSize (input.getNumChannels(), n, false, false, true);
        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, start, n);
        p.processBlock (block, midi);
        read (block, start);
        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

//==============================================================================
/** Waits (running the message loop, up to timeoutMs) until p's background load has ended;
    false on a time-out. */
inline bool waitForLoad (InternalPlugin& p, int timeoutMs = 5000)
{
    // The worker clears `loading` and posts its finish step before it ends; the load is over
    // once that step has run too (it returns the worker to idle).
    return runMessageLoopUntil (
        [&]
        {
            return !p.isLoading() && !p.loadSave->isThreadRunning() &&
                   p.loadSave->mode.load() == InternalPlugin::PlugLoadSave::idleMode;
        },
        timeoutMs);
}

/** Saves p's state with SaveXml, reads its text back with the XML reader and loads it with
    LoadXml into a fresh Processor, waiting for the background load to end; null when the
    text does not read back or the load did not end in time. */
template <typename Processor> std::unique_ptr<Processor> roundTrip (Processor& p, int timeoutMs = 5000)
{
    auto xml = p.SaveXml();
    if (xml == nullptr)
        return nullptr;
    auto read = gl::XmlReader::parse (xml->toString(), gl::XmlReader::listOrState);
    EXPECT_TRUE (read) << read.error;
    if (!read)
        return nullptr;
    auto fresh = std::make_unique<Processor>();
    fresh->LoadXml (read.element.get());
    if (!waitForLoad (*fresh, timeoutMs))
        return nullptr;
    return fresh;
}

/** Learns the controller cc for p, a parameter of proc, through one block of a tone on an
    audio thread, then waits until the learner holds it. */
inline void learnController (juce::AudioProcessor& proc, MidiParam& p, int cc)
{
    p.mapNextMidi();
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::controllerEvent (1, cc, 64), 0);
    auto b = makeSines (2, blockSize, {440.0}, rate, 0.5f);
    onAudioThread ([&] { proc.processBlock (b, m); });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !p.isLearning() && p.getNumLearntMessages() == 1; }));
}
} // namespace gltest
