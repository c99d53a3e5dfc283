/*
 * Checks the base class of the built-in processors through a small subclass whose hook halves the
 * signal and can add MIDI. A block is metered at the input, then silenced or passed through learnt
 * MIDI, automation and the hook; the main processor also applies Mix and the channel strip, shares
 * its position and keeps the MIDI history. Work unfit for the audio thread, such as loading the
 * default program, is flagged there and done by the message loop, so many tests run a block and
 * then the loop. The transport, user data and some flags are shared by the whole process, so tests
 * restore what they change.
 */
#include <gtest/gtest.h>

#include "core/InternalPlugin.h"
#include "core/ParamLinkableComponent.h"
#include "core/PresetFiles.h"
#include "support/ProcessorHarness.h"
#include "style/Style.h"

#include <vector>

using namespace gltest;

namespace
{
constexpr float centre = 0.70794578f; // the channel strip's centre pan gain

/** The smallest processor: numParams parameters "P0", "P1", ... and a hook that scales the
    block by wetGain, can spend time, and can leave MIDI events for the frame. */
class TestProcessor : public InternalPlugin
{
public:
    explicit TestProcessor (int numParams = 2, bool withInput = true) : InternalPlugin (buses (withInput))
    {
        // Loading the default program is switched off here so that ordinary test blocks raise no
        // request; the tests about it switch it on again.
        autoLoadDefaultProgram = false;
        for (int i = 0; i < numParams; ++i)
            addParam (new MidiParam ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));
        initParams();
        // Room for eight messages is set aside up front, so filling the list later need not grow
        // it.
        emitted.reserve (8);
    }

    // Static because its result goes to the base class constructor, before this object's own
    // members exist.
    static BusesProperties buses (bool withInput)
    {
        auto b = BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo());
        return withInput ? b.withInput ("In", juce::AudioChannelSet::stereo()) : b;
    }

    const juce::String getName() const override { return "Test Processor"; }
    void prepareToPlay_internal (double, int) override { ++preparations; }

    void processBlock_internal (juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) noexcept override
    {
        ++hookCalls;
        // Counted before the hook adds its own events, so this shows just what the frame passed
        // in.
        eventsSeen = midi.getNumEvents();
        if (spinSeconds > 0.0)
        {
            // A busy loop on the high-resolution clock guarantees at least the requested time,
            // which gives the CPU load test a firm lower limit.
            const auto until =
                juce::Time::getHighResolutionTicks() + juce::Time::secondsToHighResolutionTicks (spinSeconds);
            while (juce::Time::getHighResolutionTicks() < until)
            {
            }
        }
        b.applyGain (wetGain);
        // Added to the same buffer the input came in, so the frame can find these events after the
        // hook returns.
        for (const auto& m : emitted)
            midi.addEvent (m, 10);
    }

    juce::Component* createNativeUI() override
    {
        auto* c = new juce::Component();
        // The size is fixed so that the editor test can see it adopted.
        c->setSize (320, 200);
        return c;
    }

    // Atomic because blocks may run on a separate audio thread while the test reads the counters.
    std::atomic<int> hookCalls{0};
    std::atomic<int> preparations{0};
    int eventsSeen = 0;
    float wetGain = 0.5f;
    double spinSeconds = 0.0;
    std::vector<juce::MidiMessage> emitted;
};

/** Records what a host hears of the processor. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++valueChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        // The host is told of several kinds of change through this one callback; just those that
        // concern programs are counted.
        if (d.programChanged)
            ++programChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    std::atomic<int> valueChanges{0}, programChanges{0}, gestures{0};
};

struct CountingPvoListener : ParameterValueObject::Listener
{
    void PVO_Changed (ParameterValueObject&) override { ++calls; }
    std::atomic<int> calls{0};
};

struct CountingChangeListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    // A plain int is enough: JUCE delivers these notices on the message thread, where the tests
    // also read the count.
    int calls = 0;
};

struct PropertyCounter : juce::ValueTree::Listener
{
    // JUCE does not call this when a property is set to the value it already has, so the count
    // shows real changes.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++calls; }
    int calls = 0;
};

// The tone is the same on each call, so a second buffer can serve as the untouched input of a
// block processed in place. The channels differ in phase, which reveals a swap.
juce::AudioBuffer<float> toneBuffer (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < samples; ++k)
            b.setSample (c, k, 0.8f * std::sin (0.05f * (float)k + (float)c));
    return b;
}

/** The play head is the master's: it marks the shared transport playing. */
class InternalPluginTest : public ::testing::Test, protected ProcessorEnvironment
{
protected:
    // Web requests made during a test go to the local test server, whose member is constructed
    // before this runs.
    void SetUp() override { redirectWebService (server.baseUrl()); }
    // Running the loop briefly delivers messages still queued by the test, so they do not spill
    // over into the next one.
    void TearDown() override { runMessageLoop (20); }

    /** A processor with the master play head, prepared at 44100 / 512. */
    void prepare (TestProcessor& p, bool main)
    {
        p.isMainProcessor = main;
        // The qualified name is needed because this method hides the one in the base class.
        ProcessorEnvironment::prepare (p);
    }

    TestWebServer server;
};
} // namespace

//==============================================================================
TEST_F (InternalPluginTest, FreshProcessorHasTheBuiltInParametersAndDefaults)
{
    TestProcessor p;
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    EXPECT_EQ (p.mixParam.getPlainValue(), 100.0f);
    EXPECT_EQ (p.liveParam.getPlainValue(), 0.0f);
    EXPECT_EQ (p.pluginType, -1);
    EXPECT_EQ (p.currentProgram, -1);
    EXPECT_EQ (p.getCurrentProgram(), -1);
    EXPECT_EQ (p.defaultProgramName, "Default");
    EXPECT_EQ (p.getTailLengthSeconds(), 1.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.isLoading());
    EXPECT_FALSE (p.isSaving());
    EXPECT_FALSE (p.loadEffect (std::make_unique<juce::PluginDescription>()));

    struct Case
    {
        MidiParam* param;
        const char* id;
        const char* name;
        float rangeEnd, defaultPosition;
        int midiMode;
        juce::Colour colour;
    };
    // The default is given as a position from 0 to 1: Mix starts at 1.0, which is 100 percent, and
    // Live at 0.
    const Case cases[] = {
        {&p.enabledParam, "intPlugEnabled", "Enabled", 1.0f, 1.0f, 1, juce::Colours::gold},
        {&p.mixParam, "Mix", "Mix", 100.0f, 1.0f, 0, juce::Colours::white},
        {&p.liveParam, "live", "Live", 1.0f, 0.0f, 1, juce::Colours::lightblue},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.param->id, c.id) << c.name;
        EXPECT_EQ (c.param->getName (100), c.name) << c.name;
        EXPECT_EQ (c.param->getNormalisableRange().end, c.rangeEnd) << c.name;
        EXPECT_EQ (c.param->getDefaultValue(), c.defaultPosition) << c.name;
        EXPECT_EQ (c.param->midiMode, c.midiMode) << c.name;
        EXPECT_EQ (c.param->getParamObject()->colour, c.colour) << c.name;
        EXPECT_FALSE (c.param->isRegistered()) << c.name << " is not a host parameter";
    }
    EXPECT_TRUE (p.enabledParam.settingsIncludeScene);
    EXPECT_EQ (p.mixParam.getLabel(), "%");
    // Just the two parameters added by the test subclass are visible to the host; the three
    // built-in ones are kept out of its list.
    EXPECT_EQ (p.getParameters().size(), 2);
}

TEST_F (InternalPluginTest, AcceptsIdenticalMonoOrStereoBusesOnly)
{
    TestProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
        const char* name;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true, "stereo / stereo"},
        {Set::mono(), Set::mono(), true, "mono / mono"},
        {Set::mono(), Set::stereo(), false, "mono / stereo"},
        {Set::discreteChannels (4), Set::discreteChannels (4), false, "4 / 4"},
        {Set::disabled(), Set::stereo(), false, "no input"},
        {Set::disabled(), Set::disabled(), false, "nothing"},
    };
    for (const auto& c : cases)
    {
        // A disabled set is left out entirely, so those rows test a layout without that bus rather
        // than one with an empty bus.
        juce::AudioProcessor::BusesLayout layout;
        if (!c.in.isDisabled())
            layout.inputBuses.add (c.in);
        if (!c.out.isDisabled())
            layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST_F (InternalPluginTest, ChannelNamesCountFromOne)
{
    TestProcessor p;
    // The name queries are marked deprecated in JUCE, so the warning is switched off for these
    // lines only.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    EXPECT_EQ (p.getInputChannelName (0), "1");
    EXPECT_EQ (p.getOutputChannelName (1), "2");
    EXPECT_EQ (p.getParameterName (1), "P1");
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

TEST_F (InternalPluginTest, DescriptionIdentifiesAnInternalEffectByItsType)
{
    struct Case
    {
        bool withInput;
        bool standalone;
        int inputs;
        bool instrument;
        const char* name;
    };
    const Case cases[] = {
        {true, false, 2, false, "effect with inputs"},
        {false, false, 0, true, "no inputs"},
        {true, true, 2, true, "the standalone application's processor"},
    };
    for (const auto& c : cases)
    {
        // JUCE applies this setting to processors created after the call. It is reset right after
        // construction so that processors in later cases and tests are not taken for standalone
        // ones.
        if (c.standalone)
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        TestProcessor p (1, c.withInput);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        p.pluginType = 2;

        juce::PluginDescription d;
        // The time is filled with the present moment so that the check for 0 proves it was
        // overwritten.
        d.lastFileModTime = juce::Time::getCurrentTime();
        p.fillInPluginDescription (d);
        EXPECT_EQ (d.name, "Test Processor") << c.name;
        EXPECT_EQ (d.descriptiveName, "Test Processor") << c.name;
        EXPECT_EQ (d.fileOrIdentifier, "Test Processor") << c.name;
        EXPECT_EQ (d.pluginFormatName, "custom") << c.name;
        EXPECT_EQ (d.category, "Native") << c.name;
        EXPECT_EQ (d.manufacturerName, "Brindlewick Software") << c.name;
        EXPECT_EQ (d.version, "7.2.8") << c.name;
        EXPECT_EQ (d.uniqueId, 2) << c.name;
        EXPECT_EQ (d.lastFileModTime.toMilliseconds(), 0) << c.name;
        EXPECT_EQ (d.numInputChannels, c.inputs) << c.name;
        EXPECT_EQ (d.numOutputChannels, 2) << c.name;
        // A processor without inputs counts as an instrument, and so does the standalone one
        // although it has two.
        EXPECT_EQ (d.isInstrument, c.instrument) << c.name;
    }
}

TEST_F (InternalPluginTest, InitParamsRegistersEachParameterOnceInArrayOrder)
{
    TestProcessor p (3);
    // The constructor has already registered the parameters once. Two more calls must add nothing,
    // since JUCE would otherwise list the same parameter twice.
    p.initParams();
    p.initParams();
    const auto& hostParams = p.getParameters();
    ASSERT_EQ (hostParams.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Comparing pointers as well as indices shows that the host's order is the array's order,
        // on which saved automation depends.
        EXPECT_EQ (hostParams[i], p.getControlParameter (i)) << i;
        EXPECT_EQ (p.getControlParameter (i)->getParameterIndex(), i) << i;
    }

    // A parameter added later registers with the next call.
    p.addParam (new MidiParam ("Late", juce::NormalisableRange<float> (0.0f, 1.0f)));
    p.initParams();
    EXPECT_EQ (p.getParameters().size(), 4);
    EXPECT_EQ (p.getControlParameter (3)->getParameterIndex(), 3);
}

TEST_F (InternalPluginTest, UnregisteredArrayParametersAreDeletedWithTheProcessor)
{
    auto p = std::make_unique<TestProcessor> (2);
    // Index 4 lies beyond the two parameters, yet a placeholder object comes back. It is not
    // registered with JUCE, which frees just the parameters it was given, so the processor has to
    // delete this one itself. The weak references turn null on deletion.
    juce::WeakReference<MidiParam> placeholder (p->getMidiParam (4));
    juce::WeakReference<MidiParam> registered (p->getControlParameter (1));
    ASSERT_NE (placeholder.get(), nullptr);
    p.reset();
    EXPECT_EQ (placeholder.get(), nullptr);
    EXPECT_EQ (registered.get(), nullptr);
}

//==============================================================================
TEST_F (InternalPluginTest, MainProcessorRampsMixThenChannelStripThenSettles)
{
    TestProcessor p;
    prepare (p, true);
    // The largest gain change per block for a ramp of 100 ms: 512/4410 = 0.116.
    const float nodeStep = (float)(blockSize / (rate * 0.1));

    // First block: wet fades in against the dry input while the strip ramps up from 0.
    auto first = toneBuffer (2, blockSize);
    const auto input = toneBuffer (2, blockSize);
    juce::MidiBuffer midi;
    p.processBlock (first, midi);
    // Both ramps start at 0 and multiply. At sample 256 the mix is 0.5, giving 0.25x + 0.5x =
    // 0.75x, and the strip stands at 0.058, so the output is about 0.044x.
    for (int k : {0, 100, 256, 511})
    {
        const float mix = (float)k / blockSize;
        const float strip = (float)k * nodeStep / blockSize;
        const float x = input.getSample (0, k);
        EXPECT_NEAR (first.getSample (0, k), (0.5f * x * mix + x * (1.0f - mix)) * strip, 1e-5f)
            << "sample " << k;
    }

    int blocks = 1;
    // The centre gain 0.708 divided by 0.116 is 6.1, so the seventh block arrives. The limit of 20
    // stops the loop if the gain does not settle.
    while (p.audioNode.currentGains[0] != centre && blocks < 20)
    {
        auto b = toneBuffer (2, blockSize);
        p.processBlock (b, midi);
        ++blocks;
    }
    EXPECT_EQ (blocks, 7) << "the strip reaches the centre pan after its ramp";

    struct Case
    {
        float enabled, mix, wet, dry;
        const char* name;
    };
    // Switching Enabled off sends the dry input through whatever Mix says. Half mix gives 0.25x +
    // 0.5x = 0.75x before the strip and about 0.53x after it.
    const Case cases[] = {
        {1.0f, 100.0f, 1.0f, 0.0f, "fully wet"},
        {0.0f, 100.0f, 0.0f, 1.0f, "disabled: the input"},
        {1.0f, 50.0f, 0.5f, 0.5f, "half mix"},
        {1.0f, 0.0f, 0.0f, 1.0f, "mix 0"},
        {0.0f, 50.0f, 0.0f, 1.0f, "disabled at half mix"},
    };
    for (const auto& c : cases)
    {
        p.enabledParam.setPlainValue (c.enabled);
        p.mixParam.setPlainValue (c.mix);
        // A change of Mix or Enabled is spread over one block, so this block takes up the ramp and
        // the next one shows the settled level.
        auto ramp = toneBuffer (2, blockSize);
        p.processBlock (ramp, midi);

        auto b = toneBuffer (2, blockSize);
        p.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < blockSize; k += 37)
            {
                const float x = input.getSample (ch, k);
                ASSERT_NEAR (b.getSample (ch, k), centre * (c.wet * 0.5f * x + c.dry * x), 1e-5f)
                    << c.name << ", channel " << ch << ", sample " << k;
            }
    }
    // Five cases with two blocks each add ten calls. The hook also runs while disabled or at mix
    // 0, so effects with a memory keep hearing the input.
    EXPECT_EQ (p.hookCalls.load(), blocks + 10);
}

TEST_F (InternalPluginTest, OtherProcessorsLeaveMixAndStripToTheirOwners)
{
    TestProcessor p;
    prepare (p, false);
    auto b = toneBuffer (2, blockSize);
    const auto input = toneBuffer (2, blockSize);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    // Just the hook's factor of 0.5 remains. The Mix and strip gains are not applied here, yet
    // both meters are still fed.
    for (int k = 0; k < blockSize; k += 50)
        EXPECT_FLOAT_EQ (b.getSample (1, k), 0.5f * input.getSample (1, k)) << k;
    EXPECT_GT (p.audioNode.inputRms[0], 0.0f);
    EXPECT_GT (p.audioNode.outputRms[0], 0.0f);
}

TEST_F (InternalPluginTest, SilentWithoutPlayHeadOrWhileLoadingOrSaving)
{
    struct Case
    {
        bool playHead, loading, saving;
        const char* name;
    };
    const Case cases[] = {
        {false, false, false, "no play head"},
        {true, true, false, "loading"},
        {true, false, true, "saving"},
    };
    for (const auto& c : cases)
    {
        TestProcessor p;
        prepare (p, true);
        // The play head is removed after preparation, so the processor is otherwise ready to run.
        if (!c.playHead)
            p.setPlayHead (nullptr);
        p.loading = c.loading;
        p.saving = c.saving;
        // A marker value: a silenced block must leave the last measured load as it was.
        p.cpuLoad = 0.25f;

        auto b = toneBuffer (2, blockSize);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        EXPECT_TRUE (b.hasBeenCleared()) << c.name;
        EXPECT_EQ (b.getMagnitude (0, blockSize), 0.0f) << c.name;
        EXPECT_EQ (p.hookCalls.load(), 0) << c.name;
        EXPECT_EQ (p.cpuLoad.load(), 0.25f) << c.name;
        // The input is metered before the frame decides to silence the block, so a user still sees
        // the signal arriving.
        EXPECT_GT (p.audioNode.inputRms[0], 0.0f) << c.name << ": the input is still metered";
        EXPECT_EQ (p.audioNode.outputRms[0], 0.0f) << c.name;

        // Processing resumes with the next block.
        p.setPlayHead (&playHead);
        p.loading = false;
        p.saving = false;
        auto next = toneBuffer (2, blockSize);
        p.processBlock (next, midi);
        // One call in total proves that the silenced block did not reach the hook and that no
        // further preparation is needed to carry on.
        EXPECT_EQ (p.hookCalls.load(), 1) << c.name;
    }
}

// A processor run inside another's block: the hook and learnt MIDI as in the frame, silence
// without a play head or while loading or saving; its meters, CPU figure and MIDI activity
// stay as they were.
TEST_F (InternalPluginTest, EmbeddedBlockRunsTheHookAndMidiLearnWithoutTheFramesMeters)
{
    struct Case
    {
        bool playHead, loading, saving;
        const char* name;
    };
    const Case cases[] = {{true, false, false, "running"},
                          {false, false, false, "no play head"},
                          {true, true, false, "loading"},
                          {true, false, true, "saving"}};
    for (const auto& c : cases)
    {
        TestProcessor p;
        prepare (p, false);
        auto& toggle = *p.getControlParameter (0);
        toggle.midiMode = 1;
        // The controller is learnt while the processor can still run; removing the play head or
        // setting the flags first could keep it from being learnt.
        learnController (p, toggle, 20);
        if (!c.playHead)
            p.setPlayHead (nullptr);
        p.loading = c.loading;
        p.saving = c.saving;
        p.cpuLoad = 0.25f;
        // The values are taken after learning, which may itself run blocks, so the comparison
        // covers the embedded block alone.
        const int hooksBefore = p.hookCalls.load();
        const float inputRms = p.audioNode.inputRms[0], outputRms = p.audioNode.outputRms[0];
        const float midiOut = p.midiLevels[1].load();

        const auto input = toneBuffer (2, blockSize);
        auto b = input;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 5);
        // Run on the audio thread, where an owner would call it from within its own block.
        onAudioThread ([&] { p.processEmbeddedBlock (b, midi); });

        const bool runs = c.playHead && !c.loading && !c.saving;
        EXPECT_EQ (p.hookCalls.load() - hooksBefore, runs ? 1 : 0) << c.name;
        // When the block is silenced the learnt controller has no effect either, so the toggle
        // stays at 0.
        EXPECT_EQ (toggle.getPlainValue(), runs ? 1.0f : 0.0f) << c.name << ": the learnt controller";
        for (int k = 0; k < blockSize; k += 97)
            EXPECT_EQ (b.getSample (1, k), runs ? 0.5f * input.getSample (1, k) : 0.0f)
                << c.name << ", " << k;
        EXPECT_EQ (p.audioNode.inputRms[0], inputRms) << c.name;
        EXPECT_EQ (p.audioNode.outputRms[0], outputRms) << c.name;
        EXPECT_EQ (p.cpuLoad.load(), 0.25f) << c.name;
        EXPECT_EQ (p.midiLevels[1].load(), midiOut) << c.name;
    }
}

TEST_F (InternalPluginTest, EmptyBlockTouchesNothing)
{
    TestProcessor p;
    prepare (p, true);
    // Two channels with no samples: the frame has to leave before metering and before the hook,
    // since there is nothing to measure or process.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    EXPECT_EQ (p.hookCalls.load(), 0);
    EXPECT_EQ (p.audioNode.inputRms[0], 0.0f);
}

TEST_F (InternalPluginTest, MainProcessorCopiesThePositionIntoTheSharedRecord)
{
    TestProcessor p;
    prepare (p, true);
    // The record is read, changed and written back whole, so the fields not set here keep their
    // values.
    auto info = clock.shared->readPositionInfo();
    info.ppqPosition = 7.5;
    info.bpm = 98.0;
    clock.shared->writePositionInfo (info);

    // Stands for a host that provides a play head but has no position to report.
    struct SilentHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    } silentHead;

    auto b = toneBuffer (2, blockSize);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    EXPECT_EQ (clock.shared->readPositionInfo().ppqPosition, 7.5);
    EXPECT_EQ (clock.shared->readPositionInfo().bpm, 98.0);
    EXPECT_TRUE (clock.shared->readPositionInfo().isPlaying);

    // A play head that answers nothing leaves the defaults.
    p.setPlayHead (&silentHead);
    p.processBlock (b, midi);
    // The defaults replace the 98 BPM and position 7.5 from before, so nothing stale stays in the
    // record. The frame rate also differs from the 30 fps the master clock starts with.
    const auto d = clock.shared->readPositionInfo();
    EXPECT_EQ (d.bpm, 120.0);
    EXPECT_EQ (d.timeSigNumerator, 4);
    EXPECT_EQ (d.ppqPosition, 0.0);
    EXPECT_FALSE (d.isPlaying);
    EXPECT_EQ (d.frameRate.getType(), juce::AudioPlayHead::fps23976);
}

TEST_F (InternalPluginTest, CpuLoadIsMeasuredOnlyAbove64Samples)
{
    TestProcessor p;
    prepare (p, false);
    juce::MidiBuffer midi;

    p.cpuLoad = 0.125f;
    auto small = toneBuffer (2, 64);
    // A block of 64 samples lasts 1.45 ms, so a busy millisecond would show as a load near 0.69 if
    // it were measured.
    p.spinSeconds = 0.001;
    p.processBlock (small, midi);
    EXPECT_EQ (p.cpuLoad.load(), 0.125f);

    auto b = toneBuffer (2, 65);
    // Half of the 1.47 ms that 65 samples last. The check is a lower limit with a small margin
    // because the system may make the block take longer but not shorter.
    p.spinSeconds = 0.5 * 65.0 / rate;
    p.processBlock (b, midi);
    EXPECT_GE (p.cpuLoad.load(), 0.49f) << "a hook busy for half the block's duration";
}

//==============================================================================
TEST_F (InternalPluginTest, MidiEventValues)
{
    struct Case
    {
        juce::MidiMessage m;
        float value;
        const char* name;
    };
    // A result of -1 means the event carries no value. Note on with velocity 0 counts as note off,
    // as MIDI defines it. The pitch wheel is divided by 127 * 127 = 16129, so its top position
    // 16383 gives slightly more than 1.
    const Case cases[] = {
        {juce::MidiMessage::noteOn (1, 60, (juce::uint8)127), 1.0f, "note on 127"},
        {juce::MidiMessage::noteOn (1, 60, (juce::uint8)0), -1.0f, "note on 0"},
        {juce::MidiMessage::noteOff (1, 60, (juce::uint8)64), -1.0f, "note off"},
        {juce::MidiMessage::controllerEvent (1, 7, 64), 64.0f / 127.0f, "controller"},
        {juce::MidiMessage::aftertouchChange (1, 60, 32), 32.0f / 127.0f, "polyphonic pressure"},
        {juce::MidiMessage::pitchWheel (1, 0x3fff), 16383.0f / 16129.0f, "pitch wheel top"},
        {juce::MidiMessage::pitchWheel (1, 0), 0.0f, "pitch wheel bottom"},
        {juce::MidiMessage::programChange (1, 5), -1.0f, "program change"},
        {juce::MidiMessage::channelPressureChange (1, 90), -1.0f, "channel pressure"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (InternalPlugin::getMidiEventValue (c.m.getRawData(), c.m.getRawDataSize()), c.value)
            << c.name;
}

TEST_F (InternalPluginTest, MidiActivityRisesAtOnceAndDecays)
{
    struct Case
    {
        float level;
        std::vector<juce::MidiMessage> events;
        float expected;
        const char* name;
    };
    // Without events the level is multiplied by 0.9 and dropped to 0 below 0.1: 0.105 becomes
    // 0.0945, hence 0. A lower value is mixed in as 0.9 * 0.5 + 0.1 * 0 = 0.45. In the last row
    // the note off has no value, so the controller before it decides.
    const Case cases[] = {
        {0.0f, {juce::MidiMessage::noteOn (1, 60, (juce::uint8)127)}, 1.0f, "rises at once"},
        {1.0f, {}, 0.9f, "empty block decays"},
        {0.105f, {}, 0.0f, "below 0.1 drops to 0"},
        {0.5f, {juce::MidiMessage::controllerEvent (1, 1, 0)}, 0.45f, "smoothed toward a lower value"},
        {0.05f, {juce::MidiMessage::noteOff (1, 60)}, 0.0f, "below 0.05 drops to 0"},
        {0.2f,
         {juce::MidiMessage::controllerEvent (1, 1, 127), juce::MidiMessage::noteOff (1, 60)},
         1.0f,
         "the last event with a value counts"},
    };
    for (const auto& c : cases)
    {
        juce::MidiBuffer m;
        // The events share sample 0; JUCE keeps the order in which they were added, which the last
        // row relies on.
        for (const auto& e : c.events)
            m.addEvent (e, 0);
        EXPECT_NEAR (InternalPlugin::updateMidiActivity (c.level, m), c.expected, 1e-6f) << c.name;
    }
}

TEST_F (InternalPluginTest, FrameMetersMidiAndKeepsTheMainProcessorsHistory)
{
    TestProcessor p;
    prepare (p, true);
    p.emitted = {juce::MidiMessage::controllerEvent (2, 7, 100), juce::MidiMessage::noteOff (1, 60),
                 juce::MidiMessage::noteOn (1, 61, (juce::uint8)50)};

    // The index is read first because the history is shared and earlier tests may have moved it.
    const int before = clock.shared->midiHistoryIndex.load();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)127), 3);
    auto b = toneBuffer (2, blockSize);
    p.processBlock (b, midi);

    EXPECT_EQ (p.midiLevels[0].load(), 1.0f);
    // The note on with velocity 50 is the last event with a value, so it sets the output level
    // rather than the controller's 100.
    EXPECT_FLOAT_EQ (p.midiLevels[1].load(), 50.0f / 127.0f);
    EXPECT_EQ (clock.shared->midiHistoryIndex.load(), (before + 3) % 20)
        << "the input note and two output events";
    // The input note went into the slot at the old index, the controller into the one after it,
    // and the note off took no slot. The ring has 20 entries, hence the remainder.
    EXPECT_TRUE (clock.shared->midiHistory[(before + 1) % 20].isController());
    EXPECT_TRUE (clock.shared->midiHistory[(before + 2) % 20].isNoteOn());

    p.emitted.clear();
    juce::MidiBuffer none;
    for (int i = 0; i < 10; ++i)
    {
        auto x = toneBuffer (2, blockSize);
        p.processBlock (x, none);
    }
    // Ten empty blocks multiply the level by 0.9 each time, leaving about 0.349.
    EXPECT_NEAR (p.midiLevels[0].load(), std::pow (0.9f, 10.0f), 1e-5f);

    // Another processor's output stays out of the history.
    TestProcessor other;
    prepare (other, false);
    other.emitted = {juce::MidiMessage::controllerEvent (1, 7, 127)};
    const int index = clock.shared->midiHistoryIndex.load();
    auto y = toneBuffer (2, blockSize);
    juce::MidiBuffer m2;
    other.processBlock (y, m2);
    // The output meter of the second processor rises while the shared index stands still: the
    // history belongs to the main processor.
    EXPECT_EQ (clock.shared->midiHistoryIndex.load(), index);
    EXPECT_EQ (other.midiLevels[1].load(), 1.0f);
}

TEST_F (InternalPluginTest, LearntMidiIsAppliedOncePerBlock)
{
    TestProcessor p;
    prepare (p, false);
    auto& toggle = *p.getControlParameter (0);
    toggle.midiMode = 1;
    learnController (p, toggle, 20);
    ASSERT_EQ (toggle.getPlainValue(), 0.0f);

    // Each block carries one press, so the toggle must flip once per block. Applied twice it would
    // return to its old value and this sequence would fail.
    for (const float expected : {1.0f, 0.0f, 1.0f})
    {
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 5);
        auto b = toneBuffer (2, blockSize);
        // Learnt MIDI is applied on the audio thread, so the block runs there rather than on the
        // test's own thread.
        onAudioThread ([&] { p.processBlock (b, m); });
        EXPECT_EQ (toggle.getPlainValue(), expected) << "a toggle applied twice would not move";
        EXPECT_EQ (p.eventsSeen, 1) << "the hook gets the block's own MIDI";
    }
}

TEST_F (InternalPluginTest, AutomatedParametersMoveWithTheBlocks)
{
    TestProcessor p;
    prepare (p, false);
    auto& automated = *p.getControlParameter (1);
    automated.setPlainValue (0.5f);
    automated.getOrCreateAutomator().setAutomating (true);
    juce::MidiBuffer midi;
    // Both start outside the range 0 to 1, so the first block sets them.
    float lo = 2.0f, hi = -1.0f;
    for (int i = 0; i < 100; ++i)
    {
        auto b = toneBuffer (2, blockSize);
        p.processBlock (b, midi);
        lo = juce::jmin (lo, automated.getPlainValue());
        hi = juce::jmax (hi, automated.getPlainValue());
    }
    // A hundred blocks last about 1.16 s, enough for the automation to move the value visibly; the
    // exact curve is left open.
    EXPECT_GT (hi - lo, 0.1f);
    EXPECT_EQ (p.getControlParameter (0)->getPlainValue(), 0.0f) << "parameters without automation stay";
}

//==============================================================================
TEST_F (InternalPluginTest, LiveMakesEnabledFollowOpenGestures)
{
    TestProcessor p;
    p.liveParam.setPlainValue (1.0f);
    // The coupling is applied through the message loop, so the test waits for the new MIDI mode
    // before it looks at the other effects.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return p.enabledParam.midiMode == 2; }));
    EXPECT_EQ (p.enabledParam.getPlainValue(), 0.0f);
    EXPECT_EQ (p.enabledParam.getParamObject()->colour, juce::Colours::lightblue);

    // The processor hears its registered parameters' host gestures.
    p.getParameters()[0]->beginChangeGesture();
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    p.getParameters()[0]->endChangeGesture();
    EXPECT_EQ (p.enabledParam.getPlainValue(), 0.0f);

    struct Step
    {
        int index;
        bool starting;
        float enabled;
    };
    // The first sequence starts the same gesture twice and ends it once: gestures are tracked per
    // parameter, not counted. In the second, Enabled stays on until the last open gesture ends. In
    // the third, an end without a start does no harm.
    const std::vector<std::vector<Step>> sequences = {
        {{0, true, 1.0f}, {0, true, 1.0f}, {0, false, 0.0f}},
        {{0, true, 1.0f}, {1, true, 1.0f}, {0, false, 1.0f}, {1, false, 0.0f}},
        {{1, false, 0.0f}, {1, true, 1.0f}, {1, false, 0.0f}},
    };
    for (size_t s = 0; s < sequences.size(); ++s)
        for (size_t i = 0; i < sequences[s].size(); ++i)
        {
            const auto& step = sequences[s][i];
            p.parameterGestureChanged (step.index, step.starting);
            EXPECT_EQ (p.enabledParam.getPlainValue(), step.enabled) << "sequence " << s << ", step " << i;
        }

    // Gestures from the audio thread (learnt MIDI) switch it the same way.
    onAudioThread ([&] { p.parameterGestureChanged (1, true); });
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    onAudioThread ([&] { p.parameterGestureChanged (1, false); });
    EXPECT_EQ (p.enabledParam.getPlainValue(), 0.0f);
    // Switching Enabled from the audio thread must not leave a gesture of its own open.
    EXPECT_FALSE (p.enabledParam.getParamObject()->isGestureOn());

    // Leaving Live switches Enabled back on, so the effect does not stay silent, and restores its
    // toggle mode and colour.
    p.liveParam.setPlainValue (0.0f);
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return p.enabledParam.midiMode == 1; }));
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f);
    EXPECT_EQ (p.enabledParam.getParamObject()->colour, juce::Colours::gold);

    p.parameterGestureChanged (0, true);
    p.parameterGestureChanged (0, false);
    EXPECT_EQ (p.enabledParam.getPlainValue(), 1.0f) << "without Live, gestures leave Enabled alone";
}

TEST_F (InternalPluginTest, LiveValuesOtherThanZeroOrOneBecomeOne)
{
    TestProcessor p;
    p.liveParam.setPlainValue (0.6f);
    // Called directly, so the result is there without running the message loop. 0.6 is stored as 1
    // and Enabled follows as it does for a full 1.
    p.applyLiveCoupling();
    EXPECT_EQ (p.liveParam.getPlainValue(), 1.0f);
    EXPECT_EQ (p.enabledParam.getPlainValue(), 0.0f);
    EXPECT_EQ (p.enabledParam.midiMode, 2);
}

//==============================================================================
TEST_F (InternalPluginTest, DefaultProgramIsRequestedOnceAndLoadedOnTheMessageThread)
{
    TestProcessor p;
    p.autoLoadDefaultProgram = true;
    p.programNames = {"Other", "Default"};
    p.presetListBuilt = true; // the injected list stands for the built one
    juce::ValueTree preset ("preset");
    // The entry carries the name that defaultProgramName holds, so the request can be matched to
    // slot 1 of the injected list.
    preset.setProperty ("name", "Default", nullptr);
    p.presetsTree.appendChild (preset, nullptr);
    prepare (p, true);

    auto b = toneBuffer (2, blockSize);
    juce::MidiBuffer midi;
    // The audio thread just raises the flag; the program is changed once the message loop runs
    // below.
    onAudioThread ([&] { p.processBlock (b, midi); });
    EXPECT_TRUE (p.defaultProgramRequested.load());
    EXPECT_EQ (p.getCurrentProgram(), -1) << "the audio thread loads nothing itself";

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return p.getCurrentProgram() == 1; }));
    EXPECT_EQ (lastDownloadAttempt, "Default");

    // One request per processor.
    p.setCurrentProgram (-1);
    for (int i = 0; i < 3; ++i)
        onAudioThread ([&] { p.processBlock (b, midi); });
    // The loop runs for a while so that a request posted by mistake would have time to show.
    gltest::runMessageLoop (50);
    EXPECT_EQ (p.getCurrentProgram(), -1);

    // Only the main processor asks.
    TestProcessor sub;
    sub.autoLoadDefaultProgram = true;
    prepare (sub, false);
    onAudioThread ([&] { sub.processBlock (b, midi); });
    EXPECT_FALSE (sub.defaultProgramRequested.load());
}

TEST_F (InternalPluginTest, FrameAllocatesAndPostsNothingWithListenersAttached)
{
    TestProcessor p (3);
    prepare (p, true);

    HostListener host;
    p.addListener (&host);
    CountingPvoListener pvo;
    auto& learnt = *p.getControlParameter (0);
    learnt.getParamObject()->add_PVO_Listener (&pvo);
    CountingChangeListener changes;
    learnt.addChangeListener (&changes);
    // Learning and creating the automator allocate memory, so both happen before the guarded
    // blocks.
    learnController (p, learnt, 21);
    p.getControlParameter (1)->getOrCreateAutomator().setAutomating (true);
    p.emitted = {juce::MidiMessage::noteOn (1, 64, (juce::uint8)90)};
    p.autoLoadDefaultProgram = true; // the first guarded block raises the request

    juce::MidiBuffer midi;
    // The storage is reserved up front and clear keeps it, so adding events inside the guard needs
    // no memory.
    midi.ensureSize (4096);
    auto b = toneBuffer (2, blockSize);
    const int hostBefore = host.valueChanges.load();

    onAudioThread (
        [&]
        {
            gltest::AllocationGuard guard;
            for (int i = 0; i < 50; ++i)
            {
                midi.clear();
                // The controller value differs from one block to the next, so the listeners have
                // something to report and their paths are exercised under the guard.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, (i * 5) % 128), 7);
                midi.addEvent (juce::MidiMessage::noteOn (1, 30, (juce::uint8)100), 9);
                p.processBlock (b, midi);
            }
        });

    // These listeners are called directly from the audio thread, so their counts have risen before
    // the message loop runs. The allocation check therefore covers them too.
    EXPECT_GT (pvo.calls.load(), 0);
    EXPECT_GT (host.valueChanges.load(), hostBefore);
    EXPECT_TRUE (p.defaultProgramRequested.load());

    // The change notices arrive later, on the message thread.
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return changes.calls > 0; }));
    // The listeners are declared after the processor and destroyed before it, so they have to be
    // removed first or it would keep dangling pointers.
    learnt.removeChangeListener (&changes);
    learnt.getParamObject()->remove_PVO_Listener (&pvo);
    p.removeListener (&host);
}

TEST_F (InternalPluginTest, LearntMidiThroughTheLookupAllocatesNothing)
{
    TestProcessor p (3);
    prepare (p, false);
    auto& a = *p.getControlParameter (0);
    auto& b = *p.getControlParameter (1);
    learnController (p, a, 21);
    learnController (p, b, 22);

    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    auto buffer = toneBuffer (2, blockSize);
    // The two controllers move in opposite directions, so a lookup that mixed up the parameters
    // would give the wrong values.
    const auto run = [&] (int value)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, value), 3);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 22, 127 - value), 4);
        p.processBlock (buffer, midi);
    };

    // A block after a map change scans and asks the message thread for the lookup.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&]
        {
            // Each round runs one block and then the message loop, until a block has been answered
            // from the lookup instead of a scan.
            onAudioThread ([&] { run (0); });
            return p.getMidiLearnIndex().servedLastBlock();
        }));

    onAudioThread (
        [&]
        {
            gltest::AllocationGuard guard;
            for (int value = 1; value <= 40; ++value)
                run (value);
        });
    // The lookup must still be in use after the loop, or the guard would have tested the scan
    // instead. The last value 40 gives 40/127 for the first parameter and 87/127 for the second.
    EXPECT_TRUE (p.getMidiLearnIndex().servedLastBlock());
    EXPECT_NEAR (a.getValue(), 40.0f / 127.0f, 1e-6f);
    EXPECT_NEAR (b.getValue(), 87.0f / 127.0f, 1e-6f);
}

//==============================================================================
TEST_F (InternalPluginTest, ProgramSlotsWithoutPresets)
{
    TestProcessor p;
    HostListener host;
    p.addListener (&host);

    // One program is reported even with no presets, since JUCE asks for at least one slot.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_TRUE (p.presetListBuilt);

    p.programNames = {"Warm", "Cool"};
    p.metaTree.setProperty ("name", "warm", nullptr);
    EXPECT_EQ (p.getCurrentProgram(), 0) << "names compare ignoring case";
    p.setDirty (true);
    // The current slot shows the name from the meta data, not the one from the list, between
    // asterisks while there are unsaved changes.
    EXPECT_EQ (p.getProgramName (0), "*warm*");
    EXPECT_EQ (p.getProgramName (1), "Cool");

    p.metaTree.setProperty ("name", "", nullptr);
    // The current program can also be recognised by preset_name, and the dirty mark carries over
    // to it.
    p.metaTree.setProperty ("preset_name", "Cool", nullptr);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (p.getProgramName (1), "*Cool*");

    CountingChangeListener changes;
    p.addChangeListener (&changes);
    // A program of -1 clears the meta data and tells the host once. The loading flag is down again
    // on return, so blocks are not silenced afterwards.
    p.setCurrentProgram (-1);
    EXPECT_EQ (host.programChanges.load(), 1);
    EXPECT_FALSE (p.loading.load());
    EXPECT_EQ (p.metaTree.getNumProperties(), 0) << "meta cleared";
    EXPECT_EQ (p.getCurrentProgram(), -1);
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return changes.calls > 0; }))
        << "replaced trees announce themselves";
    p.removeChangeListener (&changes);
    p.removeListener (&host);
}

TEST_F (InternalPluginTest, PresetOwnership)
{
    struct Case
    {
        juce::var price, owned;
        bool result;
        const char* name;
    };
    const Case cases[] = {
        {{}, {}, false, "nothing known"},
        {0, false, true, "free"},
        {5, true, true, "bought"},
        {5, false, false, "not bought"},
        {{}, true, true, "owned without a price"},
    };
    for (const auto& c : cases)
    {
        TestProcessor p;
        // A void entry leaves the property out, because an absent price is not the same as a price
        // of 0: the first means unknown, the second free.
        if (!c.price.isVoid())
            p.metaTree.setProperty ("price", c.price, nullptr);
        if (!c.owned.isVoid())
            p.metaTree.setProperty ("owned", c.owned, nullptr);
        EXPECT_EQ (p.isPresetOwned(), c.result) << c.name;
    }

    TestProcessor p;
    PropertyCounter counter;
    p.metaTree.addListener (&counter);
    // A fresh processor already counts as not owned, so setting false is no change and must not
    // wake the listeners.
    p.setPresetOwned (false);
    EXPECT_EQ (counter.calls, 0) << "the value already stored sends nothing";
    p.setPresetOwned (true);
    EXPECT_EQ (counter.calls, 1);
    EXPECT_TRUE ((bool)p.metaTree["owned"]);
    p.metaTree.removeListener (&counter);
}

TEST_F (InternalPluginTest, OwnershipAndPresetScansReachTheLibrary)
{
    CountingChangeListener messages;
    TestProcessor p;
    EXPECT_EQ (p.sharedData->getLibraryIfCreated(), nullptr) << "a processor creates no library";
    p.setPresetOwned (true); // without a library nothing is sent and nothing is created
    auto* library = p.sharedData->getLibrary();
    // The library finishes loading through the message loop. The short run after it lets the
    // loading notices pass before the listener is attached, so the count of 1 below belongs to the
    // ownership change.
    gltest::runMessageLoopUntil ([library] { return library->isLoaded(); });
    gltest::runMessageLoop (20);
    library->addChangeListener (&messages);
    p.setPresetOwned (false);
    gltest::runMessageLoop (30);
    EXPECT_EQ (messages.calls, 1);
    library->removeChangeListener (&messages);

    struct ChildCounter : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++calls; }
        int calls = 0;
    } presetsListener;
    library->presets.addListener (&presetsListener);
    juce::ValueTree scanned ("presets"), packs ("packs");
    scanned.appendChild (juce::ValueTree ("Preset"), nullptr);
    // The scanned presets are handed over under the processor's name, and the library then holds a
    // child of that name with the one preset in it.
    gl::presets::PresetRegistry::get().adopt (p.getName(), scanned, packs);
    EXPECT_GT (presetsListener.calls, 0) << "the swap reaches the library's Presets";
    EXPECT_EQ (library->presets.getChildWithName (p.getName()).getNumChildren(), 1);
    // The listener lives on the stack and the library may live longer, so it is removed before the
    // test returns.
    library->presets.removeListener (&presetsListener);
}

TEST_F (InternalPluginTest, SceneChangesOfParametersMarkThePresetDirty)
{
    struct Case
    {
        bool firstIsMeta;
        bool dirty;
        const char* name;
    };
    const Case cases[] = {{false, true, "a plain parameter"},
                          {true, false, "a meta parameter stops the scan"}};
    for (const auto& c : cases)
    {
        TestProcessor p;
        juce::ValueTree scene ("scene");
        p.stateTree.appendChild (scene, nullptr);
        auto child = juce::ValueTree ("P1");
        scene.appendChild (child, nullptr);
        // Both parameters refer to the same scene entry, so either would match the change. The
        // scan meets the first one first, and if that is a meta parameter it stops there and the
        // preset stays unchanged.
        p.getControlParameter (0)->sceneState = child;
        p.getControlParameter (1)->sceneState = child;
        p.getControlParameter (0)->isMeta = c.firstIsMeta;

        PropertyCounter counter;
        p.metaTree.addListener (&counter);
        child.setProperty ("value", 0.5, nullptr);
        EXPECT_EQ ((bool)p.metaTree.getProperty ("dirty", false), c.dirty) << c.name;
        // The second change finds the preset already dirty. Storing the same flag again is no
        // change, so listeners are called once in total.
        child.setProperty ("value", 0.25, nullptr);
        EXPECT_EQ (counter.calls, c.dirty ? 1 : 0) << c.name << ": dirty again sends nothing";
        p.metaTree.removeListener (&counter);
    }
}

TEST_F (InternalPluginTest, LinkMenuGroupsParametersUnderHeaders)
{
    TestProcessor p (9);
    // Both ends of a group are included: 0 to 3 holds four parameters and 4 to 7 another four. P8
    // belongs to no group and follows without a header.
    p.addParamGroup (0, 3, "A");
    p.addParamGroup (4, 7, "B");
    ParamLinkableComponent widget;
    widget.paramArray = &p;
    // The parameter passed in is the one the widget is linked to at present, so its entry is
    // ticked.
    const auto menu = widget.getParamMenu (p.getControlParameter (5));

    const auto base = juce::LookAndFeel::getDefaultLookAndFeel()
                          .findColour (StyleSheet::textColourId)
                          .withSaturation (0.5f);
    // What is compared for one menu line. For headers just the kind and the text are checked.
    struct Entry
    {
        bool header;
        juce::String text;
        int id;
        bool ticked;
        juce::Colour colour;
    };
    std::vector<Entry> expected;
    expected.push_back ({true, "A", 0, false, {}});
    for (int i = 0; i < 4; ++i)
        expected.push_back ({false, "P" + juce::String (i), 40000 + i, false, base.withRotatedHue (0.1f)});
    expected.push_back ({true, "B", 0, false, {}});
    // The hue turns by 0.1 for each group, so the second one gets 0.2. Item ids are 40000 plus the
    // parameter's index in the array, not its place in the menu.
    for (int i = 4; i < 8; ++i)
        expected.push_back ({false, "P" + juce::String (i), 40000 + i, i == 5, base.withRotatedHue (0.2f)});
    expected.push_back ({false, "P8", 40008, false, {}});

    juce::PopupMenu::MenuItemIterator it (menu);
    size_t n = 0;
    while (it.next())
    {
        // Stops the test before a menu that is too long would read past the expected list; the
        // final count catches one that is too short.
        ASSERT_LT (n, expected.size());
        const auto& item = it.getItem();
        const auto& e = expected[n];
        EXPECT_EQ (item.isSectionHeader, e.header) << "entry " << n;
        EXPECT_EQ (item.text, e.text) << "entry " << n;
        if (!e.header)
        {
            EXPECT_EQ (item.itemID, e.id) << "entry " << n;
            EXPECT_EQ (item.isTicked, e.ticked) << "entry " << n;
            EXPECT_EQ (item.colour, e.colour) << "entry " << n;
        }
        ++n;
    }
    EXPECT_EQ (n, expected.size());
}

TEST_F (InternalPluginTest, EditorWrapsTheNativeComponent)
{
    TestProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getNumChildComponents(), 1);
    EXPECT_EQ (editor->getWidth(), 320);
    // The native component fills the editor, which has taken over its width of 320.
    EXPECT_EQ (editor->getChildComponent (0)->getBounds(), editor->getLocalBounds());
    // JUCE requires an editor to be deleted before its processor.
    editor.reset();

    // The flag is shared by the whole process, so it is set to a known state first and put back
    // afterwards. Asking for the debug view raises it although no view is returned.
    clock.shared->debugFlag = false;
    EXPECT_EQ (p.getDebugView(), nullptr);
    EXPECT_TRUE (clock.shared->debugFlag);
    clock.shared->debugFlag = false;
}

TEST_F (InternalPluginTest, PrepareReachesTheSubclass)
{
    TestProcessor p;
    // The base call is used directly: it must store rate and block size in JUCE's processor and
    // pass the call on to the subclass exactly once.
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getSampleRate(), 48000.0);
    EXPECT_EQ (p.getBlockSize(), 256);
    EXPECT_EQ (p.preparations.load(), 1);
    EXPECT_FALSE (DawSupportsSyncAutomation.load());
}

//==============================================================================
// The profile request is once per process: these two run in this order and no other test
// of this binary sets an e-mail.
TEST_F (InternalPluginTest, AnUnregisteredUserIsNotLookedUp)
{
    clock.shared->userData.removeProperty ("email", nullptr);
    {
        TestProcessor p;
        // Construction alone could trigger a request, so the loop runs long enough for one to
        // reach the server.
        gltest::runMessageLoop (200);
    }
    // The flag keeps its value for the whole process. It must still be down here, which is why
    // this test has to come before the one that raises it.
    EXPECT_FALSE (refreshingUserData.load());
    for (const auto& r : server.requests())
        EXPECT_NE (r.path, "/registration/get_user_info/");
}

TEST_F (InternalPluginTest, TheProfileIsRequestedOncePerProcess)
{
    clock.shared->userData.setProperty ("email", "dj@example.com", nullptr);
    clock.shared->userData.removeProperty ("userId", nullptr);
    {
        // Two processors are created one right after the other, before the first answer can have
        // arrived, so both could try to start a request.
        TestProcessor a;
        TestProcessor b;
        ASSERT_TRUE (server.waitForRequests (1, 5000));
        // The extra time lets a second request arrive, so the count below would notice it.
        gltest::runMessageLoop (300);
    }
    TestProcessor later;
    gltest::runMessageLoop (200);

    int profileRequests = 0;
    for (const auto& r : server.requests())
        if (r.path == "/registration/get_user_info/")
        {
            ++profileRequests;
            EXPECT_EQ (r.field ("user_email"), "dj@example.com");
        }
    EXPECT_EQ (profileRequests, 1);
    // The flag stays up after the request has ended, which is what keeps the later processor from
    // asking again.
    EXPECT_TRUE (refreshingUserData.load());
    // The user data is shared, so the address is removed to keep processors in other tests from
    // finding it.
    clock.shared->userData.removeProperty ("email", nullptr);
}

namespace
{
/** A composite processor: one member, saved in its scene and restored by the member restore. */
class OwnerProcessor : public TestProcessor
{
public:
    const juce::String getName() const override { return "Test Owner"; }
    void saveScene (juce::ValueTree tree) override { member.saveToTree (tree); }
    void loadScene (juce::ValueTree tree) override
    {
        // The member's values are copied right after the restore returns. A restore that put the
        // work off would leave the defaults here even if the member were correct later.
        foundMember = member.restoreFromTree (tree);
        memberValueInScene = member.getMidiParam (0)->getPlainValue();
        memberEnabledInScene = member.enabledParam.getPlainValue();
        memberLoadingInScene = member.isLoading();
    }

    TestProcessor member;
    bool foundMember = false;
    // The starting values, -1 here and true for the loading flag, are ones the test rejects, so a
    // scene that was not loaded cannot pass.
    float memberValueInScene = -1.0f;
    float memberEnabledInScene = -1.0f;
    bool memberLoadingInScene = true;
};
} // namespace

TEST_F (InternalPluginTest, MemberRestoreAppliesTheMemberBeforeTheOwnersSceneReturns)
{
    OwnerProcessor source;
    source.member.getMidiParam (0)->setPlainValue (0.7f);
    // Both values differ from the defaults, and one belongs to the subclass while the other is
    // built in, so both kinds are followed through the tree.
    source.member.enabledParam.setPlainValue (0.0f);

    // The state goes from the source into a newly created owner, whose member can know these
    // values from the saved scene alone.
    auto fresh = roundTrip (source);
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (fresh->foundMember);
    EXPECT_FLOAT_EQ (fresh->memberValueInScene, 0.7f);
    EXPECT_EQ (fresh->memberEnabledInScene, 0.0f);
    EXPECT_FALSE (fresh->memberLoadingInScene) << "the member restore never silences the member";
    EXPECT_FALSE (fresh->member.isLoading());

    // The value is set beforehand to something other than the default, so a restore that reset the
    // processor before looking for its child would be noticed.
    TestProcessor lone;
    lone.getMidiParam (0)->setPlainValue (0.3f);
    EXPECT_FALSE (lone.restoreFromTree (juce::ValueTree ("Test_Owner")));
    EXPECT_FLOAT_EQ (lone.getMidiParam (0)->getPlainValue(), 0.3f)
        << "no child typed by the plug id changes nothing";
}
