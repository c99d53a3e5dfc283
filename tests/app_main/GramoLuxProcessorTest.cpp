/*
 * Drives a complete GramoLuxProcessor and compares its decks, players, parameters, files and audio
 * output with what they should be. The fixture gives each test a new processor and no settings
 * file. Tests that need sound call prepared() first, then start loops or decks, then push blocks
 * through processBlock on an audio thread. Effects that cross to the message thread, such as
 * gestures, file loads and web requests, show up only after the queue has been drained or the
 * message loop has run.
 */
#include "app_main/GramoLuxProcessor.h"
#include "shared/AudioPlayer.h"
#include "shared/PluginCommands.h"
#include "shared/PluginWindow.h"
#include "core/PresetFiles.h"
#include "globals/BinaryTreeReader.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/ProcessorHarness.h"
#include "support/AudioFiles.h"
#include "support/MessageRecorder.h"
#include "turntable/TurntableDebugView.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <limits>

namespace
{
using namespace gltest;

// The name goes through legalName, since a program name may hold characters that a file name may
// not.
juce::File settingsFile()
{
    return mapsDir.getChildFile (gl::presets::legalName ("Gramo Lux"));
}

/** A play head whose position advances by one block per call of advance (as a host's would). */
class SteppingPlayHead : public juce::AudioPlayHead
{
public:
    // Tempo and the playing flag are fixed, so only ppq changes between calls. A default
    // TimeSignature is 4/4.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
        info.setPpqPosition (ppq.load());
        info.setIsPlaying (true);
        return info;
    }

    /** Called from the processor's block through getPosition's readers: one block later. */
    std::atomic<double> ppq{0.0};
};

/** Just enough of a device for juce::AudioProcessorPlayer's preparation. */
class StubDevice : public juce::AudioIODevice
{
public:
    StubDevice() : juce::AudioIODevice ("stub", "stub") {}
    juce::StringArray getOutputChannelNames() override { return {"1", "2"}; }
    juce::StringArray getInputChannelNames() override { return {"1", "2"}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {blockSize}; }
    int getDefaultBufferSize() override { return blockSize; }
    // An empty string is how a JUCE device reports that opening succeeded.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    // The value is a bit mask: 3 is binary 11, which marks channels 0 and 1 as active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

/** Counts host gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // The conditional yields the counter itself, so a single increment serves both directions.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    std::atomic<int> begins{0}, ends{0};
};

class GramoLuxProcessorTest : public gltest::ProcessorTest
{
protected:
    // The old settings file goes before the processor is built, so no test starts from the
    // settings another one left. Loading of the default program is switched off to keep the
    // players empty.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        settingsFile().deleteFile();
        processor = std::make_unique<GramoLuxProcessor>();
        processor->autoLoadDefaultProgram = false;
    }

    // The processor has to go first: its destructor can write the settings file, which would then
    // survive into the next test if the deletion came earlier.
    void TearDown() override
    {
        processor.reset();
        settingsFile().deleteFile();
        ProcessorTest::TearDown();
    }

    GramoLuxProcessor& prepared()
    {
        prepare (*processor);
        return *processor;
    }

    /** Player i plays a one-bar loop of level (0.5 unless given) in a running 120 BPM transport. */
    SamplePlayer& startLoop (int i, float level = 0.5f)
    {
        // At 120 BPM a bar of four beats lasts two seconds. The clip holds one constant level
        // throughout, so the measured output does not depend on where in the loop a block falls.
        clock.setTransport (120.0, 4, 0.0, true);
        auto& p = processor->player (i);
        p.clip->buffer.setSize (2, 100000);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (p.clip->buffer.getWritePointer (c), level, 100000);
        p.setLooping (true);
        p.parameter (SamplePlayer::syncedLengthIndex).setPlainValue (1.0f);
        p.play (0);
        return p;
    }

    /** Deck d plays forward at speed 1 from the first block on. */
    void runDeck (int d)
    {
        auto& deck = processor->deck (d);
        deck.parameter (Turntable::playIndex).setPlainValue (1.0f);
        deck.parameter (Turntable::frictionIndex).updateValue (1.0f, true, 0.0);
    }

    /** Runs blocks blocks of b (refilled by fill before each) on an audio thread. */
    template <typename Fill> void runBlocks (juce::AudioBuffer<float>& b, int blocks, Fill&& fill)
    {
        // The buffer is processed in place, so after the call b holds the output of the last
        // block, and fill sees the previous block's output before it overwrites it.
        gltest::onAudioThread (
            [&]
            {
                juce::MidiBuffer midi;
                for (int i = 0; i < blocks; ++i)
                {
                    fill (b);
                    processor->processBlock (b, midi);
                }
            });
    }

    // Compares exactly, without a tolerance. A NaN is unequal to zero and therefore counts as
    // sound, while negative zero passes as silence.
    static bool allZero (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (b.getSample (c, i) != 0.0f)
                    return false;
        return true;
    }

    // Held by pointer so that a test can end the processor early, look at what its destructor left
    // behind, and build another.
    std::unique_ptr<GramoLuxProcessor> processor;
};
} // namespace

//==============================================================================
TEST_F (GramoLuxProcessorTest, ParametersAreNamedLinksInTableOrder)
{
    auto& p = *processor;
    EXPECT_EQ (p.getName(), "Gramo Lux");
    EXPECT_EQ (p.pluginType, 23);
    ASSERT_EQ (p.getNumParams(), GramoLuxProcessor::numParameters);

    struct Case
    {
        int index;
        const char* name;
        MidiParam& source;
    };
    const Case cases[] = {
        {0, "Crossfade", p.deckManager->parameter (TurntableManager::crossfadeIndex)},
        {1, "Scratch", p.deck (0).parameter (Turntable::freqTargetIndex)},
        {2, "Play 1", p.player (0).parameter (0)},
        {3, "Play 2", p.player (1).parameter (0)},
        {6, "Play 5", p.player (4).parameter (0)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (p.parameter (c.index).getName (100), c.name) << c.name;
        // Both parameters must refer to the very same object; equal values alone would not prove a
        // link.
        EXPECT_EQ (p.parameter (c.index).getParamObject(), c.source.getParamObject()) << c.name;
    }

    auto& scratch = p.parameter (GramoLuxProcessor::scratchIndex);
    auto& deckScratch = p.deck (0).parameter (Turntable::freqTargetIndex);
    EXPECT_FLOAT_EQ (scratch.getNormalisableRange().start, -16.0f);
    EXPECT_FLOAT_EQ (deckScratch.getNormalisableRange().end, 16.0f);
    // Written through one side and read through the other, then the reverse, so the link is shown
    // to work in both directions.
    scratch.setPlainValue (4.0f);
    EXPECT_FLOAT_EQ (deckScratch.getPlainValue(), 4.0f);
    deckScratch.setPlainValue (-2.0f);
    EXPECT_FLOAT_EQ (scratch.getPlainValue(), -2.0f);
}

TEST_F (GramoLuxProcessorTest, TheDebugViewShowsDeckOne)
{
    // The caller owns the returned view, hence the unique_ptr.
    std::unique_ptr<juce::Component> view (processor->getDebugView());
    ASSERT_NE (dynamic_cast<TurntableDebugView*> (view.get()), nullptr);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (10, 10, 700, 300));
}

TEST_F (GramoLuxProcessorTest, ItsPluginManagerTakesThePluginCommandsAndItsEndClosesPluginWindows)
{
    auto& commands = clock.shared->commandManager;
    EXPECT_EQ (commands.getFirstCommandTarget (gl::pluginCommands::managePlugins),
               processor->pluginManager.get());
    juce::ApplicationCommandInfo info (gl::pluginCommands::managePlugins);
    processor->pluginManager->getCommandInfo (gl::pluginCommands::managePlugins, info);
    EXPECT_EQ (info.shortName, "Manage Plugins");

    std::unique_ptr<juce::AudioPluginInstance> effect (InternalPlugin::CreatePluginInstance (gainType));
    PluginWindow::getWindowFor (effect.get(), false);
    ASSERT_EQ (activePluginWindows.size(), 1);
    // The effect is still alive here, so a window that closes was closed by the processor's end
    // and not by the end of its plugin.
    processor.reset();
    EXPECT_TRUE (activePluginWindows.isEmpty());
    EXPECT_EQ (commands.getFirstCommandTarget (gl::pluginCommands::managePlugins), nullptr)
        << "the shared state does not take the place back";
    // The command manager belongs to the shared data and outlasts this test, so the target is put
    // back for whoever uses it next.
    commands.setFirstCommandTarget (&clock.shared.getObject());
}

TEST_F (GramoLuxProcessorTest, PlayersStartUnlinkedAndBothDecksListThemAll)
{
    auto& p = *processor;
    for (int i = 0; i < GramoLuxProcessor::numPlayers; ++i)
    {
        // Checked before any settings or scene are loaded, since those are what assign players to
        // decks.
        EXPECT_EQ (p.player (i).linkedDeck.load(), nullptr) << "player " << i;
        EXPECT_EQ (p.player (i).index.load(), i);
        for (int d = 0; d < 2; ++d)
            EXPECT_EQ (p.deck (d).players[i], &p.player (i)) << "deck " << d << " player " << i;
    }
    for (int d = 0; d < 2; ++d)
        EXPECT_EQ (p.deck (d).currentPlayer.load(), &p.player (0));
    EXPECT_EQ (p.deck (0).scratchSource.load(), &p.liveScratchStream);
}

TEST_F (GramoLuxProcessorTest, BusLayoutsAndChannelNames)
{
    struct Case
    {
        int inputs, outputs; // 0: no bus
        bool accepted;
        const char* name;
    };
    const Case cases[] = {
        {2, 2, true, "stereo"},     {4, 2, true, "4 in 2 out"}, {2, 4, true, "2 in 4 out"},
        {1, 2, false, "mono in"},   {2, 5, false, "5 out"},     {5, 2, false, "5 in"},
        {2, 0, false, "no output"}, {0, 2, false, "no input"},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Discrete channel sets carry no speaker layout, so acceptance rests on the number of
        // channels alone.
        if (c.inputs > 0)
            layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (c.inputs));
        if (c.outputs > 0)
            layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (c.outputs));
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    // JUCE marks the channel-name methods as deprecated; the warning is silenced for these calls
    // only.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const std::pair<int, const char*> inputs[] = {{0, "Vinyl 1-L"}, {1, "Vinyl 1-R"}, {2, "Vinyl 2-L"},
                                                  {3, "Vinyl 2-R"}, {4, "none"},      {-1, "none"}};
    for (const auto& [index, name] : inputs)
        EXPECT_EQ (processor->getInputChannelName (index), name) << index;
    EXPECT_EQ (processor->getOutputChannelName (0), "1");
    EXPECT_EQ (processor->getOutputChannelName (3), "4");
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

TEST_F (GramoLuxProcessorTest, PlayHeadReachesDecksPlayersAndTheStream)
{
    auto& p = *processor;
    // The null head comes second on purpose: by then every part holds the real one, so a part that
    // ignored null would be caught. The casts give both entries the one type the list needs.
    for (auto* head :
         {static_cast<juce::AudioPlayHead*> (&playHead), static_cast<juce::AudioPlayHead*> (nullptr)})
    {
        p.setPlayHead (head);
        EXPECT_EQ (p.getPlayHead(), head);
        EXPECT_EQ (clock.shared->playHead, head);
        EXPECT_EQ (p.liveScratchStream.getPlayHead(), head);
        for (int d = 0; d < 2; ++d)
            EXPECT_EQ (p.deck (d).getPlayHead(), head) << "deck " << d;
        for (int i = 0; i < GramoLuxProcessor::numPlayers; ++i)
            EXPECT_EQ (p.player (i).getPlayHead(), head) << "player " << i;
    }
}

//==============================================================================
TEST (GramoLuxSoftClip, Curve)
{
    // The row for 0.5 fits 1.5x - 0.5x^3: 0.75 - 0.0625 = 0.6875, a value a float holds exactly.
    // That curve reaches 1 at x = 1, where the limit takes over without a step. Infinities land on
    // the limit and NaN becomes 0, so neither gets into the output.
    struct Case
    {
        float in, expected;
        const char* name;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 0.0f, "0"},         {0.5f, 0.6875f, "0.5"},
        {-0.5f, -0.6875f, "-0.5"}, {1.0f, 1.0f, "1"},
        {1.2f, 1.0f, "1.2"},       {2.0f, 1.0f, "2"},
        {-3.0f, -1.0f, "-3"},      {inf, 1.0f, "+inf"},
        {-inf, -1.0f, "-inf"},     {std::nanf (""), 0.0f, "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (GramoLuxProcessor::softClip (c.in), c.expected) << c.name;
}

TEST_F (GramoLuxProcessorTest, TheOutputIsTheSoftClipOfTheMixWhateverTheProcessorsOwnStrip)
{
    auto& p = prepared();
    struct Case
    {
        float level, volume, pan, mute;
        const char* name;
    };
    // An unlinked player's own strip gives level x 0.708: level 2 overloads the mix.
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 0.0f, "mix inside +-1, strip at its defaults"},
        {2.0f, 0.0f, 0.0f, 0.0f, "overload, strip at its defaults"},
        {2.0f, 6.0f, 0.0f, 0.0f, "overload, Volume at +6 dB"},
        {1.0f, 6.0f, 0.0f, 0.0f, "mix inside +-1, Volume at +6 dB"},
        {2.0f, -80.0f, 0.0f, 0.0f, "overload, Volume at -80 dB"},
        {2.0f, 6.0f, -100.0f, 0.0f, "overload, Pan hard left"},
        {2.0f, 6.0f, 100.0f, 0.0f, "overload, Pan hard right"},
        {2.0f, 0.0f, 0.0f, 1.0f, "overload, Mute on"},
    };
    for (const auto& c : cases)
    {
        // One processor serves all rows and its strip keeps its values, so each row sets volume,
        // pan and mute anew.
        p.audioNode.volume->setPlainValue (c.volume);
        p.audioNode.pan->setPlainValue (c.pan);
        p.audioNode.mute->setPlainValue (c.mute);
        startLoop (3, c.level);
        juce::AudioBuffer<float> b (2, blockSize);
        // The block is cleared each time because its output was written in place and would
        // otherwise return as input. Thirty blocks let the level settle before the last one is
        // examined.
        runBlocks (b, 30, [] (juce::AudioBuffer<float>& x) { x.clear(); });
        // Shows that there is a real signal to clip: level 2 gives a mix of about 1.416, above the
        // bound of 1.2, and level 1 gives 0.708, above 0.6.
        EXPECT_GT (maxAbs (p.outputNode.buffer), 0.6f * c.level) << c.name << ": the mix";
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // The output node keeps the mix before clipping, so it can be compared sample by
                // sample with the block just returned. If the strip were applied, +6 dB would turn
                // a mix of 0.708 into about 1.41 and the two would differ.
                const float mix = p.outputNode.buffer.getSample (ch, i);
                ASSERT_LE (std::abs (b.getSample (ch, i)), 1.0f) << c.name;
                ASSERT_EQ (b.getSample (ch, i), GramoLuxProcessor::softClip (mix))
                    << c.name << ", channel " << ch << ", sample " << i;
            }
    }
}

TEST_F (GramoLuxProcessorTest, SilenceAndVinylInputGiveExactZeros)
{
    prepared();
    // The same prepared processor takes two and four channels in turn, so a changed channel count
    // must not need another preparation.
    for (const int channels : {2, 4})
        for (const float input : {0.0f, 5.0f})
        {
            juce::AudioBuffer<float> b (channels, blockSize);
            bool zero = true;
            gltest::onAudioThread (
                [&]
                {
                    juce::MidiBuffer midi;
                    for (int i = 0; i < 10; ++i)
                    {
                        // Refilled for each block, since the processor has replaced the input with
                        // its output.
                        for (int c = 0; c < channels; ++c)
                            juce::FloatVectorOperations::fill (b.getWritePointer (c), input, blockSize);
                        processor->processBlock (b, midi);
                        // Gathers the verdict of all ten blocks, so a sound in an early block
                        // fails the test even if the last one is silent.
                        zero = zero && allZero (b);
                    }
                });
            EXPECT_TRUE (zero) << channels << " channels of " << input;
        }
}

TEST_F (GramoLuxProcessorTest, ABlockLongerThanPreparedIsSilentAndAllocatesNothing)
{
    prepared();
    startLoop (3);
    // Both the input at 0.5 and the running loop would be heard if the oversized block were
    // processed or simply passed through. Zeros mean that it was cleared.
    auto b = constantBuffer (2, 2 * blockSize, 0.5f);
    runGuardedBlocks (*processor, b, 3);
    EXPECT_TRUE (allZero (b));
}

TEST_F (GramoLuxProcessorTest, LinkedAndUnlinkedPlayersReachTheMix)
{
    auto& p = prepared();
    struct Case
    {
        int player;
        const char* name;
    };
    const Case cases[] = {{3, "unlinked player 3"}, {0, "player 0, linked to deck 1"}};
    // A linked player is heard through its deck, so deck 1 has to be turning before the second row
    // runs.
    runDeck (0);
    for (const auto& c : cases)
    {
        auto& player = startLoop (c.player);
        // Confirms what the row's name claims; without it a player on the wrong route could still
        // pass the level check.
        EXPECT_EQ (player.linkedDeck.load() != nullptr, c.player == 0) << c.name;
        juce::AudioBuffer<float> b (2, blockSize);
        runBlocks (b, 8, [] (juce::AudioBuffer<float>& x) { x.clear(); });
        EXPECT_GT (maxAbs (b), 0.1f) << c.name;
        player.stop();
        player.clear();
        // Forty silent blocks let the stopped player die away, so what is left of it cannot be
        // taken for the next row's sound.
        runBlocks (b, 40, [] (juce::AudioBuffer<float>& x) { x.clear(); });
    }
    // The last player was stopped forty blocks ago, so the meter has held more than the peak of
    // the latest block.
    EXPECT_GT (p.outputNode.outputPeak[0], 0.0f);
}

TEST_F (GramoLuxProcessorTest, LiveInputReachesTheMixThroughDeckOneWhileScratchingIsOn)
{
    prepared();
    runDeck (0);
    const auto tone = makeSine (2, blockSize * 40, 441.0, rate, 0.25f);
    // Off comes first, so the silent case is not affected by live audio still held from the other
    // one.
    for (const bool live : {false, true})
    {
        processor->setLiveScratch (live);
        juce::AudioBuffer<float> b (4, blockSize), last (2, blockSize * 8);
        int blockIndex = 0;
        runBlocks (b, 40,
                   [&] (juce::AudioBuffer<float>& x)
                   {
                       // On entry x still holds the output of the block before. Entries 33 to 39
                       // therefore store the outputs of blocks 32 to 38 in the first seven of the
                       // eight places. The earlier blocks are skipped as run-in.
                       if (blockIndex > 32)
                           last.copyFrom (0, (blockIndex - 33) * blockSize, x, 0, 0, blockSize);
                       x.clear();
                       // Channels 2 and 3 are the second vinyl pair, which carries the live input;
                       // the first pair stays silent.
                       x.copyFrom (2, 0, tone, 0, blockIndex * blockSize, blockSize);
                       x.copyFrom (3, 0, tone, 1, blockIndex * blockSize, blockSize);
                       ++blockIndex;
                   });
        if (live)
            EXPECT_GT (toneAmplitude (last.getReadPointer (0), blockSize * 6, 441.0, rate), 0.1);
        else
            EXPECT_TRUE (allZero (b)) << "without live scratching the live input is not heard";
    }
}

TEST_F (GramoLuxProcessorTest, ArmToRecordReachesEveryPlayerInTheNextBlock)
{
    prepared();
    juce::AudioBuffer<float> b (2, blockSize);
    for (const bool armed : {true, false})
    {
        // Only the processor's flag is set here. The players take it over inside processBlock, and
        // a single block must be enough for both arming and disarming.
        processor->armToRec = armed;
        runBlocks (b, 1, [] (juce::AudioBuffer<float>& x) { x.clear(); });
        for (int i = 0; i < GramoLuxProcessor::numPlayers; ++i)
            EXPECT_EQ (processor->player (i).armToRec, armed) << "player " << i << " armed " << armed;
    }
}

TEST_F (GramoLuxProcessorTest, DeckOnesVinylBracketsScratchInOneGesture)
{
    prepared();
    GestureCounter counter;
    auto& scratch = processor->parameter (GramoLuxProcessor::scratchIndex);
    scratch.addListener (&counter);
    juce::AudioBuffer<float> b (2, blockSize);
    const auto clearBlock = [] (juce::AudioBuffer<float>& x) { x.clear(); };

    processor->deck (0).vinyl.enabled = true;
    runBlocks (b, 6, clearBlock);
    // The gesture is started during audio processing but announced on the message thread, so the
    // queue is emptied before the counts are read.
    MessageThreadCarrier::drain();
    EXPECT_TRUE ((bool)scratch.getParamObject()->gestureValue.getValue());
    EXPECT_EQ (counter.begins.load(), 1);
    EXPECT_EQ (counter.ends.load(), 0);

    processor->deck (0).vinyl.enabled = false;
    runBlocks (b, 6, clearBlock);
    MessageThreadCarrier::drain();
    EXPECT_FALSE ((bool)scratch.getParamObject()->gestureValue.getValue());
    // Still one begin after the vinyl is switched off: the blocks in between must not have opened
    // another gesture.
    EXPECT_EQ (counter.begins.load(), 1);
    EXPECT_EQ (counter.ends.load(), 1);
    // The counter is a local while the processor lives on until TearDown, so it must be
    // unregistered before it goes out of scope.
    scratch.removeListener (&counter);
}

//==============================================================================
TEST_F (GramoLuxProcessorTest, SettingsLinkPlayersByTheirPlaceInTheRow)
{
    auto& p = *processor;
    Turntable* deck1 = &p.deck (0);
    Turntable* deck2 = &p.deck (1);
    p.player (3).linkedDeck = deck2; // players 3, 4, 11 and 12 keep what they had
    p.player (12).linkedDeck = deck1;
    p.loadSettings();

    // Players 3 and 12 were given the deck opposite to that of their neighbours, so a link set by
    // place alone would show. Players 4 and 11 had none and stay unlinked.
    const SamplePlayerDeck* expected[] = {deck1, deck1, deck1, deck2,   nullptr, deck2, deck2, deck2,
                                          deck1, deck1, deck1, nullptr, deck1,   deck2, deck2, deck2};
    for (int i = 0; i < GramoLuxProcessor::numPlayers; ++i)
        EXPECT_EQ (p.player (i).linkedDeck.load(), expected[i]) << "player " << i;
    // No settings file exists at this point, so this child comes from the defaults.
    EXPECT_TRUE (p.settingsTree.getChildWithName ("pluginManager").isValid());
    EXPECT_FALSE (p.isLiveScratchOn());
}

TEST_F (GramoLuxProcessorTest, EachDeckShowsItsFirstLinkedPlayerAndTheOneLoadedOntoIt)
{
    auto& p = prepared();
    p.loadSettings();
    EXPECT_EQ (p.deck (0).currentPlayer.load(), &p.player (0)) << "deck 1";
    // Player 4 is left unlinked by the settings, which makes player 5 the first on deck 2.
    EXPECT_EQ (p.deck (1).currentPlayer.load(), &p.player (5)) << "deck 2";

    // A drop on deck 2 loads its first empty linked player (pad 7 here), which it then shows.
    const auto file = mapsDir.getSiblingFile ("Tests").getChildFile ("onto deck 2.wav");
    ASSERT_TRUE (gltest::writeWav (file, makeSine (2, 20000, 440.0, rate, 0.5f), rate, 16));
    // A clip with samples counts as occupied, so the drop passes over player 5 and goes to player
    // 6.
    p.player (5).clip->buffer.setSize (2, 1000);
    auto dropped = file;
    p.deck (1).addAudio (dropped, false);
    EXPECT_EQ (p.deck (1).currentPlayer.load(), &p.player (6));
    EXPECT_EQ (p.deck (0).currentPlayer.load(), &p.player (0)) << "deck 1 keeps its player";
    // The deck switches to the player at once, but the file is loaded in the background, so the
    // message loop has to run until it is in.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.player (6).isLoaded(); }));

    // A scene links players 4 to 7 to deck 2: deck 1's player 0 stays, deck 2 keeps player 6.
    p.loadScene (juce::ValueTree ("scene"));
    EXPECT_EQ (p.deck (0).currentPlayer.load(), &p.player (0));
    // Player 4 is now linked to deck 2 and comes before player 6, yet the deck keeps showing 6,
    // because a player that is still linked is not replaced.
    EXPECT_EQ (p.deck (1).currentPlayer.load(), &p.player (6));
    file.deleteFile();
}

TEST_F (GramoLuxProcessorTest, AnUnreadableSettingsFileIsKeptAsideAndTheDefaultsLoad)
{
    // The old processor ends before the broken file is planted, so its destructor cannot write
    // over the text.
    processor.reset();
    const auto bad = settingsFile().getSiblingFile (settingsFile().getFileName() + ".bad");
    // A leftover from an earlier run would make the final check succeed without anything having
    // been set aside.
    bad.deleteFile();
    ASSERT_TRUE (mapsDir.createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText ("not a settings tree"));

    processor = std::make_unique<GramoLuxProcessor>();
    processor->autoLoadDefaultProgram = false;
    processor->loadSettings();
    EXPECT_FALSE (processor->isLiveScratchOn());
    EXPECT_EQ (processor->player (0).linkedDeck.load(), &processor->deck (0));
    EXPECT_TRUE (bad.existsAsFile());
    bad.deleteFile();
}

TEST_F (GramoLuxProcessorTest, SceneLinksEveryPlayerAndFillsMissingChildren)
{
    auto& p = *processor;
    juce::ValueTree scene ("scene");
    p.saveScene (scene);
    EXPECT_TRUE (scene.getChildWithName ("GramoLux").isValid());
    EXPECT_TRUE (scene.getChildWithName ("turntableManager").isValid());
    ASSERT_TRUE (scene.getChildWithName ("Sampler3").isValid());
    scene.removeChild (scene.getChildWithName ("Sampler3"), nullptr);
    scene.removeChild (scene.getChildWithName ("GramoLux"), nullptr);

    p.loadScene (scene);
    // The bit of value 4 chooses the deck: players 0 to 3 and 8 to 11 go to deck 1, the others to
    // deck 2. For example, 12 is binary 1100, which has the bit set, while 8 is 1000 and has not.
    for (int i = 0; i < GramoLuxProcessor::numPlayers; ++i)
        EXPECT_EQ (p.player (i).linkedDeck.load(), &p.deck ((i & 4) != 0 ? 1 : 0)) << "player " << i;
    // A ValueTree refers to shared data, so the children that loadScene adds appear in the
    // caller's scene. The replacement for Sampler3 is an empty node.
    EXPECT_TRUE (scene.getChildWithName ("Sampler3").isValid());
    EXPECT_EQ (scene.getChildWithName ("Sampler3").getNumChildren(), 0);
    EXPECT_TRUE (scene.getChildWithName ("GramoLux").isValid());
}

TEST_F (GramoLuxProcessorTest, APlayersChangeMessageBuysNothing)
{
    // A logged-in user and a current preset with an id: all a purchase would need.
    API_Adaptor::userData.setProperty ("id", 42, nullptr);
    processor->metaTree.setProperty ("id", 5, nullptr);
    // Forgets what was requested earlier, so that only the change message can account for what is
    // found below.
    server.clearRequests();
    processor->player (2).sendSynchronousChangeMessage();
    // The message itself is delivered synchronously, but a request would travel in the background
    // and needs time to reach the server.
    runMessageLoop (200);
    // The user data is static and outlives the processor, so the id is removed before the checks.
    API_Adaptor::userData.removeProperty ("id", nullptr);
    for (const auto& r : server.requests())
        EXPECT_EQ (r.path.find ("purchase"), std::string::npos) << r.path;
}

TEST_F (GramoLuxProcessorTest, AnOwnedPresetMakesEveryPlayerOwned)
{
    const auto ownedPlayers = [&]
    {
        int count = 0;
        for (int i = 0; i < GramoLuxProcessor::numPlayers; ++i)
            count += (bool)processor->player (i).metaTree.getProperty ("owned", false) ? 1 : 0;
        return count;
    };
    // Changes the same tree under another name first, which shows that the listener looks at which
    // property changed.
    processor->metaTree.setProperty ("name", "Other", nullptr);
    EXPECT_EQ (ownedPlayers(), 0) << "other properties are ignored";
    processor->metaTree.setProperty ("owned", 1, nullptr);
    EXPECT_EQ (ownedPlayers(), GramoLuxProcessor::numPlayers);
}

TEST_F (GramoLuxProcessorTest, ADroppedFileGoesToTheFirstEmptyPlayer)
{
    auto& p = prepared();
    const auto file = mapsDir.getSiblingFile ("Tests").getChildFile ("dropped.wav");
    ASSERT_TRUE (gltest::writeWav (file, makeSine (2, 20000, 440.0, rate, 0.5f), rate, 16));
    // Players 0 to 4 receive samples and so count as occupied, which leaves player 5 as the first
    // empty one.
    for (int i = 0; i < 5; ++i)
        p.player (i).clip->buffer.setSize (2, 1000);

    p.loadAudio (file);
    auto* host = p.player (5).playerEffectsHost;
    // Focus moves to the loaded player's effects host, and both this and the load finish only
    // while messages are running.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.deckManager->focusedItem->getEffectsHost() == host; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.player (5).isLoaded(); }));
    EXPECT_FALSE (p.player (6).isLoaded());

    gltest::MessageRecorder messages;
    // Fills the remaining players, so the second file finds no place and a message must appear.
    for (int i = 0; i < GramoLuxProcessor::numPlayers; ++i)
        if (!p.player (i).isLoaded())
            p.player (i).clip->buffer.setSize (2, 1000);
    p.loadAudio (file);
    EXPECT_TRUE (messages.get().contains ("No Empty Players"));
    file.deleteFile();
}

TEST_F (GramoLuxProcessorTest, TheSettingsFileKeepsLiveScratchTheCrossfaderAndThePlayersMaps)
{
    prepared();
    processor->setLiveScratch (true);
    // The destructor writes the settings file, so it has to run before the file is read. The
    // reader below goes to the file directly and does not depend on loadSettings().
    processor.reset();

    auto read = gl::BinaryTreeReader::readFile (settingsFile());
    ASSERT_TRUE (read) << read.error;
    EXPECT_TRUE ((bool)read.tree.getProperty ("liveScratch"));
    // The deck manager is stored under a different name here than in a scene, where its child is
    // called turntableManager.
    EXPECT_TRUE (read.tree.getChildWithName ("ttManager").isValid());
    EXPECT_TRUE (read.tree.getChildWithName ("pluginManager").isValid());
    for (int i = 0; i < GramoLuxProcessor::numPlayers; ++i)
        EXPECT_TRUE (read.tree.getChildWithName ("samplePlayer" + juce::String (i)).isValid()) << i;

    // A processor that never read the file leaves it as it was.
    processor = std::make_unique<GramoLuxProcessor>();
    processor.reset();
    processor = std::make_unique<GramoLuxProcessor>();
    processor->autoLoadDefaultProgram = false;
    processor->loadSettings();
    // Live scratching is off by default, so finding it on proves that the processor built and
    // destroyed in between did not save its defaults over the file.
    EXPECT_TRUE (processor->isLiveScratchOn());
}

//==============================================================================
TEST_F (GramoLuxProcessorTest, TheProcessorPlayerLeavesTheGivenPlayHead)
{
    SteppingPlayHead master;
    // The head is set before the player takes the processor, so the player finds one already in
    // place.
    processor->setPlayHead (&master);
    juce::AudioProcessorPlayer player;
    player.setProcessor (processor.get());
    StubDevice device;
    // Makes the player prepare the processor with the stub's rate, block size and channels. The
    // callback is then called by hand, since the stub's start() does nothing.
    player.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    in.clear();
    gltest::onAudioThread (
        [&]
        {
            for (int i = 0; i < 10; ++i)
            {
                player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2,
                                                         out.getArrayOfWritePointers(), 2, blockSize, {});
                // Advances by one block in quarter notes: seconds per block times the 2 beats per
                // second of 120 BPM. A block of 441 samples at 44100 Hz would add 0.01 x 2 = 0.02.
                master.ppq = master.ppq.load() + blockSize / rate * 2.0;
            }
        });
    EXPECT_EQ (processor->getPlayHead(), &master);
    EXPECT_GT (clock.shared->readPositionInfo().ppqPosition, 0.0);
    // The fixture owns the processor and keeps it beyond this test, so the player is stopped and
    // detached while the stub device still exists.
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}

TEST_F (GramoLuxProcessorTest, TheWholeBlockAllocatesNothing)
{
    auto& p = prepared();
    // A listener is attached so that the gesture announced by the vinyl is also part of the
    // guarded run.
    GestureCounter counter;
    p.parameter (GramoLuxProcessor::scratchIndex).addListener (&counter);
    p.loadSettings(); // players 0-2 link to deck 1, 3 stays unlinked
    runDeck (0);
    startLoop (0);
    startLoop (3);
    p.deck (0).vinyl.enabled = true;
    p.setLiveScratch (true);

    const auto file = mapsDir.getSiblingFile ("Tests").getChildFile ("preview.wav");
    ASSERT_TRUE (gltest::writeWav (file, makeSine (2, 44100, 440.0, rate, 0.5f), rate, 16));
    auto* preview = clock.shared->getPreviewPlayer();
    preview->play (file.getFullPathName());
    // If the preview were not playing, its share of the block would go untested.
    ASSERT_TRUE (preview->isPlaying());

    juce::AudioBuffer<float> b (4, blockSize);
    b.setSize (4, 256, false, false, true); // JUCE's first regrowth of a constructed buffer reallocates
    b.setSize (4, blockSize, false, false, true);
    const auto tone = makeSine (2, blockSize, 441.0, rate, 0.25f);
    juce::MidiBuffer midi;
    // Only the body is given; createSysExMessage adds the 0xf0 and 0xf7 around it.
    const juce::uint8 sysex[] = {0x7e, 0x7f, 0x06, 0x01};
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int)sizeof (sysex)), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    gltest::onAudioThread (
        [&]
        {
            // Everything that may allocate, including the MIDI events and the tone, is built
            // before the guard begins.
            AllocationGuard guard;
            for (int i = 0; i < 12; ++i)
            {
                // The sixth block is shorter than the others, as hosts may send. With the last
                // argument of setSize true, the buffer shrinks and grows again within the memory
                // it has.
                const int n = i == 5 ? 256 : blockSize;
                b.setSize (4, n, false, false, true);
                b.clear();
                b.copyFrom (2, 0, tone, 0, 0, n);
                b.copyFrom (3, 0, tone, 1, 0, n);
                p.processBlock (b, midi);
            }
        });
    EXPECT_GT (maxAbs (b), 0.0f);
    // The preview lets go of its file before that file is deleted below.
    preview->unload();
    MessageThreadCarrier::drain();
    p.parameter (GramoLuxProcessor::scratchIndex).removeListener (&counter);
    file.deleteFile();
}

TEST_F (GramoLuxProcessorTest, ADefaultProgramThatTricklesInHoldsNeitherTheStartNorTheEnd)
{
    const auto folder = processor->getPresetFolder();
    // The folder was asked for while the processor still existed. Existing default presets are
    // then removed, so that a new processor has to download one.
    processor.reset();
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*Default*"))
        f.deleteFile();
    // 200 bytes a second and no length: the whole preset would take minutes.
    auto slow = gltest::Reply::trickle (std::string (40000, ' ') + "<GramoLux/>", 200);
    // A chunked reply has no stated length, so the client cannot tell how much is still to come.
    // At 200 bytes a second, 40000 bytes take 200 seconds.
    slow.chunked = true;
    server.reply ("/presets/download_preset/", slow);

    // Round 0 ends the processor in the middle of a transfer; round 1 ends it straight after
    // construction, whether or not the transfer has begun.
    for (int round = 0; round < 2; ++round)
    {
        auto started = juce::Time::getMillisecondCounterHiRes();
        auto p = std::make_unique<GramoLuxProcessor>();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0)
            << "the constructor does not wait";
        if (round == 0)
        {
            ASSERT_TRUE (p->isFetchingProgram()) << "fetched in the background, applied when it arrives";
            ASSERT_TRUE (gltest::runMessageLoopUntil (
                [&] { return p->apiAdaptor.downloader.isTransferring.load(); }, 15000));
        }
        // The clock restarts, so the time spent waiting for the transfer is not counted against
        // the destructor.
        started = juce::Time::getMillisecondCounterHiRes();
        p.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << "the end does not wait";
        // An abandoned download must leave no partial preset, which a later start would find in
        // place of the real one.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*Default*").size(), 0);
    }
}
