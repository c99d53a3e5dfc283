/*
 * Exercises a SamplePlayer block by block and checks its public state, covering launching,
 * looping, tempo sync, recording, stacking, cues, slices, colours and clearing. The fixture gives
 * a test a freshly prepared player, and tests that need varied starting states build their own
 * player per case. Clips hold a constant level, so a sample read from an output or a folded loop
 * shows the gain applied to it. Work that the audio side hands to the message thread shows up
 * after the message loop has run, so such tests pump the loop before checking. The expected
 * numbers rest on 512-sample blocks at 44100 Hz, where a 4/4 bar at 120 BPM lasts 88200 samples;
 * the whole-bar recording test switches to 48000 Hz.
 */
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>
#include <vector>

using namespace gltest;

namespace
{
/** A deck that runs every sample at the speeds a test gives it. */
struct TestDeck : SamplePlayerDeck
{
    // One speed per sample of a block, starting at normal speed. Tests change the deck's speed by
    // overwriting these values in place.
    TestDeck() : speeds ((size_t)blockSize, 1.0f), buffer (2, blockSize) {}
    // Hands out a pointer into the vector, which stays valid as long as the vector isn't resized;
    // the tests use std::fill, which keeps the storage.
    const float* getBlockSpeeds (int& numSpeeds) const noexcept override
    {
        numSpeeds = (int)speeds.size();
        return speeds.data();
    }
    bool isTouched() const noexcept override { return touched; }
    float getFriction() const noexcept override { return friction; }
    juce::AudioBuffer<float>& getDeckBuffer() noexcept override { return buffer; }
    int getDeckIndex() const noexcept override { return 0; }
    // Just notes who called, so a test can check that the linked player announced itself to the
    // deck.
    void makeCurrentPlayer (SamplePlayer& p) override { current = &p; }

    std::vector<float> speeds;
    bool touched = false;
    float friction = 0.5f;
    juce::AudioBuffer<float> buffer;
    SamplePlayer* current = nullptr;
};

/** Fills the clip with length samples of a constant level on both channels. */
void fillClip (SamplePlayer& p, int length, float level = 0.5f)
{
    // The length set here is what every position and tempo in the tests is measured against. A
    // constant level also means that changes in the output come from gains and fades, not from the
    // read position.
    p.clip->buffer.setSize (2, length);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (p.clip->buffer.getWritePointer (c), level, length);
}

// Owns the player under test and a deck that it may be linked to. A test that wants the deck
// involved sets linkedDeck itself; otherwise the player runs unlinked.
class SamplePlayerTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the player is prepared against the environment
        // it provides.
        ProcessorTest::SetUp();
        player = std::make_unique<SamplePlayer>();
        prepare (*player);
    }

    /** A 100000-sample loop synced to one bar of a running 120 BPM 4/4 master, playing. */
    void startSyncedLoop()
    {
        // One bar is 4 beats of 0.5 s, or 88200 samples at 44100 Hz. Fitting 100000 clip samples
        // into it takes a tempo factor of 100000 / 88200, about 1.1338.
        clock.setTransport (120.0, 4, 0.0, true);
        fillClip (*player, 100000);
        player->setLooping (true);
        // Declares the clip to be one bar long, which is what makes the sync tempo independent of
        // any guess from the clip's length.
        player->parameter (SamplePlayer::syncedLengthIndex).setPlainValue (1.0f);
        player->play (0);
    }

    /** Runs one block; returns how far the read position moved (wrapping in the loop). */
    double runBlock()
    {
        // The distance is measured as the difference of two read positions, so it covers exactly
        // one block whatever speed is in force.
        const double before = player->shifter.readPosition;
        juce::AudioBuffer<float> b (2, blockSize);
        b.clear();
        juce::MidiBuffer midi;
        player->processBlock (b, midi);
        double moved = player->shifter.readPosition - before;
        // A loop that passes its end comes back with a smaller position, so one clip length is
        // added: from 99800 to 380 in a 100000-sample clip is 580, not -99420. Real backward
        // motion would be read as a wrap too, so tests that play backwards ignore the result.
        if (moved < 0.0)
            moved += player->clip->buffer.getNumSamples();
        return moved;
    }

    // Declared before the player and therefore destroyed after it, so a player linked to this deck
    // never outlives it.
    TestDeck deck;
    std::unique_ptr<SamplePlayer> player;
};

// Parameters are addressed by index all over these tests, so the order of the table is part of
// what must stay fixed. Inserting an entry shifts each later index.
TEST_F (SamplePlayerTest, ParameterTableInOrder)
{
    // The array is sized by the enum: too many names fail to compile, while a missing name leaves
    // a null entry at the end, so a new parameter needs its name added here in the same position.
    const char* names[SamplePlayer::numParameters] = {"Launch",
                                                      "Record",
                                                      "Play",
                                                      "Stop",
                                                      "Stack",
                                                      "Clear",
                                                      "1",
                                                      "2",
                                                      "3",
                                                      "4",
                                                      "5",
                                                      "6",
                                                      "7",
                                                      "8",
                                                      "Volume",
                                                      "Pan",
                                                      "Mute",
                                                      "S",
                                                      "Stack Decay",
                                                      "Attack",
                                                      "Decay",
                                                      "Sustain",
                                                      "Release",
                                                      "Tempo",
                                                      "Pitch",
                                                      "Speed",
                                                      "Freq",
                                                      "syncedLength_Measures",
                                                      "Slice Trigger",
                                                      "Slice Length",
                                                      "Slice Offset",
                                                      "Resync",
                                                      "Sync Position",
                                                      "Sync Lock"};
    // Fatal on a mismatch, because the loop below asks for a parameter at each index of the enum.
    ASSERT_EQ (player->getNumParams(), (int)SamplePlayer::numParameters);
    for (int i = 0; i < SamplePlayer::numParameters; ++i)
        EXPECT_EQ (player->getControlParameter (i)->getName (100), juce::String (names[i])) << "index " << i;

    // Value and default are held apart because they can differ: Sync Position starts at 0 although
    // its default is 1.
    struct Case
    {
        int index;
        float value;
        float defaultValue;
        const char* name;
    };
    const Case cases[] = {
        {SamplePlayer::syncLockIndex, 1.0f, 1.0f, "Sync Lock"},
        {SamplePlayer::syncPositionIndex, 0.0f, 1.0f, "Sync Position"},
        {SamplePlayer::soloIndex, 0.0f, 0.0f, "Solo"},
        {SamplePlayer::stackDecayIndex, 0.0f, 0.0f, "Stack Decay"},
    };
    for (const auto& c : cases)
    {
        auto& p = player->parameter (c.index);
        EXPECT_FLOAT_EQ (p.getPlainValue(), c.value) << c.name;
        EXPECT_FLOAT_EQ (p.getDefaultValue(), c.defaultValue) << c.name;
    }
    // The starting slice is a quarter of a measure; the slice repeat test relies on it when it
    // expects a repeat after 22050 samples.
    auto& slice = player->parameter (SamplePlayer::sliceLengthIndex);
    EXPECT_NEAR (slice.getPlainValue(), 0.25f, 1e-6f);
    EXPECT_EQ (slice.getUnits(), "meas");
    // Comparing the underlying objects shows that the player's table and the shifter share one
    // Sync Lock, so a change through either is seen by both.
    EXPECT_EQ (player->parameter (SamplePlayer::syncLockIndex).getParamObject(),
               player->shifter.syncLockParam.getParamObject());
    EXPECT_EQ (player->playMode.load(), SamplePlayer::sampleMode);
    EXPECT_EQ (player->launchState.load(), SamplePlayer::emptyState);
    // Cues are fractions of the clip, and a negative one is unset. Cue 1 comes preset to a quarter
    // of the clip and cue 4 comes unset; later tests use both facts.
    EXPECT_FLOAT_EQ (player->cuePoints[1], 0.25f);
    EXPECT_LT (player->cuePoints[4], 0.0f);
}

// The host offers the same parameters in the same order as the player, sharing the underlying
// objects instead of copying values.
TEST_F (SamplePlayerTest, EffectsHostMirrorsTheParametersAndAnswersControlIds)
{
    auto& host = *player->playerEffectsHost;
    ASSERT_EQ (host.getNumParams(), (int)SamplePlayer::numParameters);
    for (int i = 0; i < SamplePlayer::numParameters; ++i)
        EXPECT_EQ (host.getMidiParam (i)->getParamObject(), player->parameter (i).getParamObject())
            << "index " << i;

    // Lookup by id and lookup of the name are separate answers: 1150 still yields the volume
    // parameter but has the name "none", while 1250 yields neither.
    struct Case
    {
        int id;
        MidiParam* parameter;
        const char* name;
    };
    const Case cases[] = {
        {1101, player->audioNode.volume.get(), "Volume"},
        {1102, player->audioNode.pan.get(), "Pan"},
        {1150, player->audioNode.volume.get(), "none"},
        {1250, nullptr, "none"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (host.getControlParameter (c.id), c.parameter) << c.id;
        EXPECT_EQ (host.getControlParameterName (c.id), juce::String (c.name)) << c.id;
    }
    EXPECT_EQ (host.getListOfControls().joinIntoString (","),
               "Mixing,Transport,Tempo & Key,Cues,Loop Roll,Turntable,Effects Rack,Automation,Envelope");
    EXPECT_EQ (host.createCustomControl (0), nullptr);

    // The index counts from zero and the displayed name from one, so index 0 becomes "Sampler 1".
    player->setIndex (0);
    EXPECT_EQ (host.displayName.toString(), "Sampler 1");
}

// Covers the three ways a mode changes: toggling, switching looping, and refreshing after the
// clip's length has changed. Mode and looping flag are checked together, since in these cases
// looping is on exactly when the result is mode 0.
TEST_F (SamplePlayerTest, ModeTransitions)
{
    enum Op
    {
        toggle,
        loopOn,
        loopOff,
        refresh
    };
    // Lengths are in seconds because length decides whether a clip counts as a track (mode 3): 61
    // s does and 30 s does not. Toggling cycles 0, 1, 2 and back to 0, but leaves mode 3 alone.
    struct Case
    {
        int seconds;
        int fromMode;
        bool fromLooping;
        Op op;
        int mode;
        bool looping;
        const char* name;
    };
    const Case cases[] = {
        {2, 0, true, toggle, 1, false, "toggle loop -> sample"},
        {2, 1, false, toggle, 2, false, "toggle sample -> drum"},
        {2, 2, false, toggle, 0, true, "toggle drum -> loop"},
        {61, 3, false, toggle, 3, false, "toggle track stays"},
        {2, 1, false, loopOn, 0, true, "looping on"},
        {2, 0, true, loopOff, 1, false, "looping off"},
        {61, 0, true, refresh, 3, false, "long looping clip becomes a track"},
        {61, 1, false, refresh, 3, false, "long one-shot becomes a track"},
        {30, 3, false, refresh, 1, false, "short clip leaves track mode"},
    };
    for (const auto& c : cases)
    {
        fillClip (*player, c.seconds * (int)rate);
        // The starting state is written straight into the parameter and the field, so no
        // transition runs before the one being tested.
        player->shifter.loopingParam.setPlainValue (c.fromLooping ? 1.0f : 0.0f);
        player->playMode = c.fromMode;
        switch (c.op)
        {
        case toggle:
            player->toggleMode();
            break;
        case loopOn:
            player->setLooping (true);
            break;
        case loopOff:
            player->setLooping (false);
            break;
        case refresh:
            player->refreshMode();
            break;
        }
        EXPECT_EQ (player->playMode.load(), c.mode) << c.name;
        EXPECT_EQ (player->isLooping(), c.looping) << c.name;
    }
}

// Attack and release must both span 0.1 to 6000 in drum mode. The mode is stored directly, and
// refreshMode is called before the ranges are read.
TEST_F (SamplePlayerTest, DrumModeTimesInMilliseconds)
{
    fillClip (*player, 1000);
    player->playMode = SamplePlayer::drumMode;
    player->refreshMode();
    for (int i : {SamplePlayer::attackIndex, SamplePlayer::releaseIndex})
    {
        const auto range = player->parameter (i).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, 0.1f) << i;
        EXPECT_FLOAT_EQ (range.end, 6000.0f) << i;
    }
}

// Playing from -1 means "start at the first cue". With an empty clip the request must leave no
// launch behind, or the player would count as playing with nothing to read.
TEST_F (SamplePlayerTest, PlayStartsAtFirstCueAndEmptyPlayerStaysSilent)
{
    player->play (-1);
    EXPECT_FALSE (player->launchActive.load());
    EXPECT_FALSE (player->isPlaying());

    fillClip (*player, 100000);
    // A cue of 0.5 in a 100000-sample clip is sample 50000, and no block has run yet, so the
    // position is exactly that.
    player->cuePoints[0] = 0.5f;
    player->play (-1);
    EXPECT_FLOAT_EQ (player->shifter.readPosition, 50000.0f);
    EXPECT_TRUE (player->isPlaying());
}

// An unset cue is stored as -1, which must not be used as a fraction: -1 times 100000 would start
// the clip 100000 samples before its beginning. Both ways of launching are covered, a direct call
// and a queued press.
TEST_F (SamplePlayerTest, AnUnsetFirstCueStartsAtTheClipsStart)
{
    struct Case
    {
        int length;
        bool press;
        const char* name;
    };
    const Case cases[] = {{100000, false, "play (-1), 100000-sample clip"},
                          {44100, false, "play (-1), 1-s clip"},
                          {100000, true, "one-shot launch press, 100000-sample clip"},
                          {44100, true, "one-shot launch press, 1-s clip"}};
    for (const auto& c : cases)
    {
        SamplePlayer p;
        prepare (p);
        fillClip (p, c.length);
        p.cuePoints[0] = -1.0f;
        // The press is delivered as the audio thread would deliver it and takes effect in the
        // blocks below, whereas play acts at once.
        if (c.press)
            onAudioThread ([&] { p.parameter (SamplePlayer::playIndex).updateValue (1.0f, true, 0.0); });
        else
            p.play (-1);
        juce::AudioBuffer<float> b (2, blockSize);
        b.clear();
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
            p.processBlock (b, midi);
        EXPECT_GT (p.shifter.readPosition, 0.0f) << c.name;
        // Four blocks at normal speed cover 2048 samples, so a position above 0 and below 2049
        // means that playback began at the clip's start and kept moving.
        EXPECT_LT (p.shifter.readPosition, 4.0f * blockSize + 1.0f) << c.name;
        EXPECT_TRUE (p.isPlaying()) << c.name;
    }
}

// A one-shot stays alive for four seconds beyond its clip. With 1000 samples at 44100 Hz the limit
// is 1000 + 176400 = 177400, probed one sample to each side.
TEST_F (SamplePlayerTest, OneShotEndsFourSecondsPastTheClip)
{
    fillClip (*player, 1000);
    player->play (0);
    player->shifter.readPosition = 1000.0f + 4.0f * (float)rate - 1.0f;
    EXPECT_TRUE (player->isPlaying());
    player->shifter.readPosition = 1000.0f + 4.0f * (float)rate + 1.0f;
    player->envelope.enabled = false;
    // No block runs in this test, so the two launch flags checked next are dropped by the
    // isPlaying call itself. The query changes state, and the order of these checks matters.
    EXPECT_FALSE (player->isPlaying());
    EXPECT_FALSE (player->launchActive.load());
    EXPECT_FALSE (player->launchRequested.load());
}

TEST_F (SamplePlayerTest, SyncedLoopAdvancesByTheSyncTempo)
{
    startSyncedLoop();
    EXPECT_NEAR (player->calculateSyncTempo(), 100000.0 / 88200.0, 1e-9);
    // The first block after the launch is run without checking its advance; the steady rate is
    // read from the following two, each 512 * 100000 / 88200 = 580.50 samples.
    runBlock();
    EXPECT_NEAR (runBlock(), 580.50, 0.01);
    EXPECT_NEAR (runBlock(), 580.50, 0.01);
    EXPECT_EQ (player->launchState.load(), SamplePlayer::loopingState);
}

// The deck's speed multiplies the sync tempo: 1.25 * 580.50 = 725.62 samples a block.
TEST_F (SamplePlayerTest, LinkedDeckDrivesTheSpeed)
{
    std::fill (deck.speeds.begin(), deck.speeds.end(), 1.25f);
    player->linkedDeck = &deck;
    startSyncedLoop();
    runBlock();
    EXPECT_NEAR (runBlock(), 725.62, 0.01);
    // The deck is looked at after the message loop has had time to run, so an announcement made
    // through the message thread counts as well.
    runMessageLoop (20);
    EXPECT_EQ (deck.current, player.get());
}

TEST_F (SamplePlayerTest, DeckPlaySpeedComesOnlyThroughTheDeckSpeeds)
{
    // The deck puts its "Play Speed" into its per-sample speeds; the sync tempo stays the clip's.
    struct Case
    {
        float deckSpeed;
        double advance;
        const char* name;
    };
    // Twelve semitones are a factor of two, so the advance of 580.50 becomes 1161.00 or 290.25.
    // calculateSyncTempo must stay at 100000 / 88200 in both, or the deck's speed would be applied
    // twice.
    const Case cases[] = {{2.0f, 1161.00, "+12 semitones"}, {0.5f, 290.25, "-12 semitones"}};
    for (const auto& c : cases)
    {
        std::fill (deck.speeds.begin(), deck.speeds.end(), c.deckSpeed);
        player->linkedDeck = &deck;
        startSyncedLoop();
        runBlock();
        EXPECT_NEAR (player->calculateSyncTempo(), 100000.0 / 88200.0, 1e-9) << c.name;
        EXPECT_NEAR (runBlock(), c.advance, 0.01) << c.name;
    }
}

// A slowing deck fades its sound out. The expected gains fit 1 - (1 - |speed| / 0.2)^2 below a
// speed of 0.2: at 0.05 that is 1 - 0.75^2 = 0.4375. The direction plays no part, so -0.1 gives
// the same 0.75 as 0.1.
TEST_F (SamplePlayerTest, DeckStandstillFadesTheOutput)
{
    player->linkedDeck = &deck;
    startSyncedLoop();
    // With the envelope off and a constant clip, the level at the end of a block depends on the
    // deck's fade and not on how long the player has been running.
    player->envelope.enabled = false;
    for (int i = 0; i < 20; ++i)
        runBlock();
    // Reference level at normal speed. It divides the later readings, so it is checked to be well
    // above zero first.
    const float full = player->audioNode.buffer.getSample (0, blockSize - 1);
    ASSERT_GT (full, 0.1f);

    struct Case
    {
        float speed;
        float gain;
        const char* name;
    };
    const Case cases[] = {
        {0.25f, 1.0f, "above the fade"}, {0.15f, 0.9375f, "0.15"},        {0.1f, 0.75f, "0.1"},
        {0.05f, 0.4375f, "0.05"},        {-0.1f, 0.75f, "backwards 0.1"}, {0.0f, 0.0f, "standstill"}};
    for (const auto& c : cases)
    {
        std::fill (deck.speeds.begin(), deck.speeds.end(), c.speed);
        // Several blocks pass before reading, so the last sample shows the settled gain and not
        // the move from the previous case.
        for (int i = 0; i < 4; ++i)
            runBlock();
        EXPECT_NEAR (player->audioNode.buffer.getSample (0, blockSize - 1) / full, c.gain, 2e-3f) << c.name;
    }
}

// A play point takes effect at its sample inside the block: the jump to 20000 happens at sample
// 128, and the remaining 384 samples play on from there, ending near 20000 + 384 * 1.1338 =
// 20435.4.
TEST_F (SamplePlayerTest, PlayPointSplitsTheBlock)
{
    startSyncedLoop();
    runBlock();
    runBlock();
    // Samples of clip read per output sample, taken before the jump while the loop runs steadily.
    const double tempo = player->shifter.getEffectiveTempo() * player->shifter.getEffectiveRate();
    ASSERT_TRUE (player->shifter.addPlayPoint (20000.0, 128.0, 1.0f));
    runBlock();
    EXPECT_NEAR (player->shifter.readPosition, 20000.0 + tempo * (blockSize - 128), 0.01);
}

// A host may report a tempo or a time signature numerator of zero, which gives a bar no usable
// length. Neither may turn the position or the sync tempo into infinity or NaN, nor stop the
// player.
TEST_F (SamplePlayerTest, ZeroTempoOrNumeratorLeavesThePlayerSound)
{
    struct Case
    {
        double bpm;
        int numerator;
        const char* name;
    };
    const Case cases[] = {{0.0, 4, "tempo 0"}, {120.0, 0, "numerator 0"}, {0.0, 0, "both 0"}};
    for (const auto& c : cases)
    {
        startSyncedLoop();
        // The loop starts on a valid transport and the zero arrives while it plays, with the
        // transport still running.
        clock.setTransport (c.bpm, c.numerator, 1.0, true);
        for (int i = 0; i < 3; ++i)
        {
            const double moved = runBlock();
            EXPECT_TRUE (std::isfinite (moved)) << c.name;
        }
        const auto tempo = player->calculateSyncTempo();
        EXPECT_TRUE (std::isfinite (tempo) && tempo > 0.0) << c.name;
        EXPECT_TRUE (player->isPlaying()) << c.name;
    }
}

// The transport doesn't move between the two calls, so both must land on the same position from
// different starting points. A first resync must not block a second one, even with the Resync
// parameter set in between.
TEST_F (SamplePlayerTest, ResyncIsNotRefusedAfterAFirstResync)
{
    startSyncedLoop();
    player->shifter.readPosition = 12345.0f;
    player->resync();
    const float first = player->shifter.readPosition;
    player->parameter (SamplePlayer::resyncIndex).setPlainValue (1.0f);
    player->shifter.readPosition = 54321.0f;
    player->resync();
    EXPECT_FLOAT_EQ (player->shifter.readPosition, first);
}

// Near targets are reached by playing faster, far ones by jumping. The speed is 4 * distance /
// rate, so 20000 samples give 80000 / 44100 = 1.8141; the sign gives the direction. 200000 would
// give 18.14 and is limited to 16, while 400000 moves the position directly and sets the speed to
// 4.
TEST_F (SamplePlayerTest, ScrubbingSteersFreqOrJumps)
{
    struct Case
    {
        int ahead;
        float freq;
        bool jumps;
        const char* name;
    };
    const Case cases[] = {
        {20000, 1.8141f, false, "20000 ahead"},
        {-20000, -1.8141f, false, "20000 behind"},
        {200000, 16.0f, false, "200000 ahead: limited to 16"},
        {400000, 4.0f, true, "400000 ahead: jumps at 4"},
        {-400000, -4.0f, true, "400000 behind: jumps at -4"},
    };
    fillClip (*player, 1000000);
    for (const auto& c : cases)
    {
        // Position and speed are reset for each case, since both are changed by the call and the
        // distance is measured from the current position.
        player->shifter.readPosition = 500000.0f;
        player->parameter (SamplePlayer::freqIndex).setPlainValue (1.0f);
        player->adjustFreqToGetTo (500000 + c.ahead);
        EXPECT_NEAR (player->parameter (SamplePlayer::freqIndex).getPlainValue(), c.freq, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ (player->shifter.readPosition, c.jumps ? 500000.0f + (float)c.ahead : 500000.0f)
            << c.name;
    }

    // With a device block size of 0 the call must do nothing. The position is still 100000 from
    // the last jump, so a target of 900000 would otherwise be far enough to jump again.
    clock.setDeviceRate (rate, 0);
    player->parameter (SamplePlayer::freqIndex).setPlainValue (1.0f);
    player->adjustFreqToGetTo (900000);
    EXPECT_FLOAT_EQ (player->parameter (SamplePlayer::freqIndex).getPlainValue(), 1.0f)
        << "no device prepared: nothing";
    EXPECT_FLOAT_EQ (player->shifter.readPosition, 500000.0f - 400000.0f) << "no device prepared: no jump";
}

// Clearing must write tempo, pitch, speed and freq while holding the shifter's lock, so that a
// reader taking the lock never sees a mix of old and reset values.
TEST_F (SamplePlayerTest, ClearResetsTheShifterAsOneGroupUnderItsLock)
{
    /** Records, for each parameter written, whether the shifter's lock was held meanwhile. */
    struct LockWatch : ParameterValueObject::Listener
    {
        explicit LockWatch (BPMShifter& s) : shifter (s) {}
        void PVO_Changed (ParameterValueObject& changed) override
        {
            bool held = false;
            // The lock is probed from a second thread because a re-entrant lock would let the
            // thread that already holds it enter again and so look free. Joining at once keeps the
            // probe within the notification, while the write is still in progress.
            std::thread (
                [&]
                {
                    if (shifter.lock.tryEnter())
                        shifter.lock.exit();
                    else
                        held = true;
                })
                .join();
            // A later write to the same parameter replaces the earlier answer, so the map keeps
            // the state at the last write.
            heldWhileWriting[&changed] = held;
        }
        BPMShifter& shifter;
        std::map<ParameterValueObject*, bool> heldWhileWriting;
    };
    struct Case
    {
        int index;
        float value;
        const char* name;
    };
    // The starting values differ from the reset state, where tempo is 1 and pitch and speed are 0,
    // so that clearing has something to change.
    const Case cases[] = {{SamplePlayer::tempoIndex, 2.0f, "Tempo"},
                          {SamplePlayer::pitchIndex, 3.0f, "Pitch"},
                          {SamplePlayer::speedIndex, 5.0f, "Speed"},
                          {SamplePlayer::freqIndex, 2.0f, "Freq"}};
    startSyncedLoop();
    LockWatch watch (player->shifter);
    for (const auto& c : cases)
    {
        player->parameter (c.index).setPlainValue (c.value);
        // Listening begins after the value has been set, so the preparation isn't recorded as a
        // write by clear.
        player->parameter (c.index).getParamObject()->add_PVO_Listener (&watch);
    }
    player->clear();
    for (const auto& c : cases)
    {
        auto* object = player->parameter (c.index).getParamObject();
        object->remove_PVO_Listener (&watch);
        // Checked before the map is indexed, because operator[] would add a missing entry as false
        // and make an unwritten parameter look like one written without the lock.
        ASSERT_EQ (watch.heldWhileWriting.count (object), 1u) << c.name << " was not written";
        EXPECT_TRUE (watch.heldWhileWriting[object]) << c.name;
    }
}

// Clearing in mid-playback must undo everything a launch set up: clip, shifter values, launch
// state, envelope and program. The player is not stopped first.
TEST_F (SamplePlayerTest, ClearWhilePlayingResetsThePlayer)
{
    startSyncedLoop();
    // This only builds a path; the test creates no file there.
    player->clip->file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("loop.wav");
    player->parameter (SamplePlayer::speedIndex).setPlainValue (3.0f);
    runBlock();
    player->clear();
    EXPECT_EQ (player->getClipLength(), 0);
    EXPECT_FLOAT_EQ (player->parameter (SamplePlayer::tempoIndex).getPlainValue(), 1.0f);
    EXPECT_FLOAT_EQ (player->parameter (SamplePlayer::speedIndex).getPlainValue(), 0.0f);
    EXPECT_FLOAT_EQ (player->parameter (SamplePlayer::pitchIndex).getPlainValue(), 0.0f);
    EXPECT_EQ (player->launchState.load(), SamplePlayer::emptyState);
    EXPECT_EQ (player->envelope.state.load(), (int)ADSR_Generator::stateIdle);
    EXPECT_EQ (player->getCurrentProgram(), -1);
    EXPECT_FALSE (player->isPlaying());
}

// Decides where a player's rendered block goes: nowhere while another player is soloed, into the
// main buffer when unlinked, and into the deck's buffer alone when linked.
TEST_F (SamplePlayerTest, MixOutputHonoursSoloAndDeck)
{
    startSyncedLoop();
    player->envelope.enabled = false;
    // mixOutput passes on what processBlock rendered earlier, so some blocks must run first to
    // give it a signal. It is then called three times on that same block.
    for (int i = 0; i < 10; ++i)
        runBlock();
    juce::AudioBuffer<float> main (2, blockSize);

    main.clear();
    player->sharedData->soloActive = true;
    player->mixOutput (main);
    EXPECT_EQ (main.getMagnitude (0, blockSize), 0.0f) << "soloed elsewhere";
    player->sharedData->soloActive = false;

    main.clear();
    player->mixOutput (main);
    EXPECT_GT (main.getMagnitude (0, blockSize), 0.1f) << "unlinked";

    deck.buffer.clear();
    player->linkedDeck = &deck;
    main.clear();
    player->mixOutput (main);
    EXPECT_EQ (main.getMagnitude (0, blockSize), 0.0f) << "linked: main untouched";
    EXPECT_GT (deck.buffer.getMagnitude (0, blockSize), 0.1f) << "linked: into the deck";
}

// A clear triggered on the audio thread is only requested there. The clip keeps its 1000 samples
// until the message loop runs, since freeing memory could stall the audio, and the parameter
// returns to 0 so it can be triggered again.
TEST_F (SamplePlayerTest, LearntClearOnTheAudioThreadClearsOnTheMessageThread)
{
    fillClip (*player, 1000);
    player->clip->file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("hit.wav");
    auto& clearParam = player->parameter (SamplePlayer::clearIndex);
    onAudioThread ([&] { clearParam.updateValue (1.0f, true, 0.0); });
    EXPECT_EQ (player->getClipLength(), 1000) << "nothing is freed on the audio thread";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return player->getClipLength() == 0; }, 2000));
    EXPECT_FLOAT_EQ (clearParam.getPlainValue(), 0.0f);
}

// Both directions of the parameter count as a press. The second case depends on the first having
// left the value at 1, so that setting 0 is again a change. The transport stands at the bar start,
// hence the target position 0.
TEST_F (SamplePlayerTest, EveryResyncPressResyncs)
{
    startSyncedLoop();
    auto& resyncParam = player->parameter (SamplePlayer::resyncIndex);
    struct Case
    {
        float press;
        const char* name;
    };
    for (const auto& c : {Case{1.0f, "to 1"}, Case{0.0f, "to 0"}})
    {
        player->shifter.readPosition = 4321.0f;
        resyncParam.setPlainValue (c.press);
        runMessageLoop (30);
        EXPECT_FLOAT_EQ (player->shifter.readPosition, 0.0f) << c.name;
    }
}

// A recording that overruns whole bars is cut to them, and the excess is laid over the beginning.
// At 48000 Hz a bar has 96000 samples, so 250000 recorded samples become 2 bars of 192000 and the
// remaining 58000 are folded onto the start.
TEST_F (SamplePlayerTest, LoopingRecordingBecomesAWholeBarLoop)
{
    clock.setDeviceRate (48000.0);
    clock.setTransport (120.0, 4, 0.0, true);
    // The fixture prepared the player at its own rate, so it has to be prepared again after the
    // device rate changes.
    prepare (*player, 48000.0);
    player->setLooping (true);
    player->recordNewClip();
    ASSERT_TRUE (player->recording.load());
    // The start phase lies one block before the transport position, wrapped into the bar: 0 - 512
    // becomes 95488.
    EXPECT_EQ (player->recordStartPhase, 96000 - blockSize);

    auto& b = player->clip->buffer;
    // Stands in for recorded input by writing into the buffer directly. It needs 250000 samples of
    // room, which recordNewClip must have reserved before this point.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.25f, 250000);
    player->shifter.recordedEnd = 250000.0f;
    player->stopRecording();
    // Both loop points sit at the length of the excess, 58000 / 192000 = 0.3020833, and are
    // already set when stopRecording returns, before the folding is awaited.
    EXPECT_NEAR (player->loopIn->getPlainValue(), 58000.0f / 192000.0f, 1e-6f);
    EXPECT_NEAR (player->loopOut->getPlainValue(), 0.3020833f, 1e-6f);

    // The folding is done by the loopRecorder thread, so the samples may be read only once the
    // length has changed and that thread has ended.
    ASSERT_TRUE (runMessageLoopUntil (
        [&] { return player->getClipLength() == 192000 && !player->loopRecorder->isThreadRunning(); }));
    runMessageLoop (30);
    struct Case
    {
        int sample;
        float value;
        const char* name;
    };
    // Where the excess overlaps, 0.25 + 0.25 gives 0.5. The excess fades out over its last 3000
    // samples, from 55000 to 58000, so at 56500 about half of it remains. The recording's own
    // beginning, at 95488, has a fade-in that reaches half after 1500 samples.
    const Case cases[] = {
        {1000, 0.5f, "folded onto the start"},
        {59000, 0.25f, "past the fold"},
        {56500, 0.25f + 0.25f * (1.0f - 1499.0f / 3000.0f), "folded fade-out"},
        {95488 + 1500, 0.25f * 0.5f, "fade-in at the start phase"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (b.getSample (0, c.sample), c.value, 1e-4f) << c.name;
    EXPECT_FLOAT_EQ (player->parameter (SamplePlayer::syncedLengthIndex).getPlainValue(), 2.0f);
    EXPECT_FLOAT_EQ (player->parameter (SamplePlayer::tempoIndex).getPlainValue(), 1.0f);
    EXPECT_EQ (player->playMode.load(), SamplePlayer::loopMode);
}

TEST_F (SamplePlayerTest, AStopAtTheBarTakesItsWindowOnTheBarsCircle)
{
    // 120 BPM 4/4 at 44100 Hz: 88200 samples a bar; the window opens a sixteenth of a bar
    // (5512.5 samples) after the start phase and is one block long.
    constexpr double bar = 88200.0;
    struct Case
    {
        int startPhase;
        double position;
        bool stops;
        const char* name;
    };
    // Start phase 1000 gives a window from 6512.5 to 7024.5, so 6600 stops and 7100 doesn't. From
    // 82400 the window runs from 87912.5 across the bar end to 224.5, which takes in 87950 and 150
    // but not 300 or 87800. From 83000 it opens at 88512.5, which is 312.5 in the next bar, so 400
    // stops.
    const Case cases[] = {
        {1000, 6600.0, true, "window inside the bar"},
        {1000, 7100.0, false, "window inside the bar, past it"},
        {82400, 87950.0, true, "window across the bar end, before the end"},
        {82400, 150.0, true, "window across the bar end, past the end"},
        {82400, 300.0, false, "window across the bar end, past the window"},
        {82400, 87800.0, false, "window across the bar end, before the window"},
        {83000, 400.0, true, "window opening past the bar end"},
    };
    for (const auto& c : cases)
    {
        SamplePlayer p;
        prepare (p);
        p.setLooping (true);
        clock.setTransport (120.0, 4, 0.0, true);
        p.recordNewClip();
        ASSERT_TRUE (p.recording.load()) << c.name;
        // Set after recording has begun, replacing the phase noted at the start, so each case can
        // place its window freely.
        p.recordStartPhase = c.startPhase;
        p.stopAtBarPending = true;
        // The half sample keeps the position from falling to the sample before when it is
        // converted to quarter notes and back.
        clock.setTransport (120.0, 4, (c.position + 0.5) / bar * 4.0, true);
        juce::AudioBuffer<float> b (2, blockSize);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        EXPECT_EQ (!p.recording.load(), c.stops) << c.name;
    }
}

// Recording ends by itself when the reserved room runs short, and keeps what it has.
TEST_F (SamplePlayerTest, RecordingPastItsRoomKeepsWhatWasRecorded)
{
    player->recordNewClip();
    ASSERT_TRUE (player->recording.load());
    const int room = player->recordRoom.load();
    // 600 samples are left, more than the 512 of one block, yet the block must already stop the
    // recording. The length stays at room - 600, so the stopping block adds nothing of its own.
    player->shifter.recordedEnd = (float)(room - 600);
    runBlock();
    EXPECT_FALSE (player->recording.load());
    EXPECT_EQ (player->getClipLength(), room - 600);
}

// The audio thread can't allocate the recording buffer, so the request stays pending. The message
// loop makes the room, and the next block starts recording and already stores its own 512 samples.
TEST_F (SamplePlayerTest, RecordingStartedOnTheAudioThreadWaitsForItsRoom)
{
    juce::AudioBuffer<float> b (2, blockSize);
    onAudioThread ([&] { player->recordNewClip(); });
    EXPECT_FALSE (player->recording.load());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return player->recordRoom.load() > 0; }));
    runGuardedBlocks (*player, b, 1, [] (juce::AudioBuffer<float>& in, int) { in.clear(); });
    EXPECT_TRUE (player->recording.load());
    EXPECT_EQ (player->shifter.recordedEnd, (float)blockSize);
}

// The stopped transport affects the displayed state, not the recording: the block played while
// waiting is kept, so two blocks make 1024 samples.
TEST_F (SamplePlayerTest, RecordingWaitsForTheTransportThenShowsRecording)
{
    player->recordNewClip();
    ASSERT_TRUE (player->recording.load());
    runBlock();
    EXPECT_EQ (player->launchState.load(), SamplePlayer::waitingState) << "transport stopped";
    clock.setTransport (120.0, 4, 0.0, true);
    runBlock();
    EXPECT_EQ (player->launchState.load(), SamplePlayer::recordingState) << "transport running";
    EXPECT_FLOAT_EQ (player->shifter.recordedEnd, 2.0f * blockSize) << "both blocks recorded";
}

// Stacking onto a clip that is still loading would write into a buffer about to be replaced, so
// the request is dropped, not postponed. Once loading is over, stacking on an empty player creates
// a silent clip of one bar.
TEST_F (SamplePlayerTest, StackingIsRefusedWhileTheClipLoads)
{
    player->clip->loading = true;
    player->setStacking (true);
    EXPECT_FALSE (player->stacking.load());
    player->clip->loading = false;
    player->setStacking (true);
    EXPECT_TRUE (player->stacking.load());
    EXPECT_EQ (player->getClipLength(), 88200) << "one silent bar";
}

// A press carries its time in samples relative to the block, and playback is placed as if it had
// started exactly then. The cue at 0.25 is sample 25000: a press 40 samples early ends the block
// at 25000 + 40 + 512, and one at sample 100 ends at 25000 + 412. The velocity curve isn't linear,
// as 0.5 gives a gain of 0.30363.
TEST_F (SamplePlayerTest, OneShotPressesQueueAtTheirSampleWithVelocity)
{
    struct Case
    {
        double time;
        float value;
        float position;
        float velocity;
        const char* name;
    };
    const Case cases[] = {
        {-40.0, 1.0f, 25040.0f + blockSize, 1.0f, "press 40 samples before the block"},
        {100.0, 0.5f, 25000.0f + blockSize - 100, 0.30363f, "half-velocity press at sample 100"},
    };
    for (const auto& c : cases)
    {
        SamplePlayer p;
        prepare (p);
        fillClip (p, 100000);
        p.cuePoints[0] = 0.25f;
        onAudioThread ([&] { p.parameter (SamplePlayer::playIndex).updateValue (c.value, true, c.time); });
        juce::AudioBuffer<float> b (2, blockSize);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        EXPECT_NEAR (p.shifter.readPosition, c.position, 0.01f) << c.name;
        EXPECT_NEAR (p.velocityGain, c.velocity, 1e-4f) << c.name;
        EXPECT_TRUE (p.launchActive.load()) << c.name;
    }
}

// Two launch presses less than 300 ms apart switch stacking on or off. At 300 ms the press stands
// alone, but while stacking a single press ends it too, so the limit shows only in the playing
// cases.
TEST_F (SamplePlayerTest, SecondLaunchPressWithin300MsTogglesStacking)
{
    struct Case
    {
        bool stackingBefore;
        juce::uint32 sincePress;
        bool stackingAfter;
        float record;
        const char* name;
    };
    const Case cases[] = {
        {true, 250, false, 0.0f, "stacking, 250 ms: ends stacking"},
        {true, 300, false, 0.0f, "stacking, 300 ms: a separate press also ends it"},
        {false, 250, true, 1.0f, "playing, 250 ms: starts stacking"},
        {false, 300, false, 0.0f, "playing, 300 ms: a separate press"},
    };
    for (const auto& c : cases)
    {
        startSyncedLoop();
        runBlock();
        if (c.stackingBefore)
            player->setStacking (true);
        runBlock();
        ASSERT_EQ (player->launchState.load(),
                   c.stackingBefore ? (int)SamplePlayer::stackingState : (int)SamplePlayer::loopingState)
            << c.name;

        // The earlier press is faked by moving its time back. Unsigned subtraction stays right
        // even if the counter wraps. Time that passes before the block can only lengthen the gap,
        // which leaves the 300 ms cases unaffected and the 250 ms cases nearly 50 ms of slack.
        player->lastPressTime = juce::Time::getMillisecondCounter() - c.sincePress;
        player->parameter (SamplePlayer::launchIndex).getParamObject()->addRealTimePoint (1.0, 0.0);
        runBlock();
        EXPECT_EQ (player->stacking.load(), c.stackingAfter) << c.name;
        EXPECT_FLOAT_EQ (player->parameter (SamplePlayer::recordIndex).getPlainValue(), c.record) << c.name;
        player->setStacking (false);
        // The release is processed in a block of its own, so the next case's press is a fresh
        // change from 0 to 1.
        player->parameter (SamplePlayer::launchIndex).getParamObject()->addRealTimePoint (0.0, 0.0);
        runBlock();
    }
}

// The block must change the Record value without calling the parameter's listeners on its own
// thread, because a listener that posts a message there would allocate.
TEST_F (SamplePlayerTest, ADoublePressSetsRecordWithoutTellingItsButtonFromTheBlock)
{
    // A bound record button listens to the parameter and posts when told off the message thread.
    struct OffMessageThread : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++calls;
        }
        void parameterGestureChanged (int, bool) override {}
        // Atomic because it is counted on another thread than the one that reads it at the end.
        std::atomic<int> calls{0};
    } button;
    auto& record = player->parameter (SamplePlayer::recordIndex);
    record.addListener (&button);
    for (bool stackingBefore : {false, true})
    {
        startSyncedLoop();
        runBlock();
        if (stackingBefore)
            player->setStacking (true);
        runBlock();
        // Makes the press below follow the previous one at once, well within the double-press
        // limit.
        player->lastPressTime = juce::Time::getMillisecondCounter();
        player->parameter (SamplePlayer::launchIndex).getParamObject()->addRealTimePoint (1.0, 0.0);
        juce::AudioBuffer<float> b (2, blockSize);
        runGuardedBlocks (*player, b, 1);
        EXPECT_EQ (player->stacking.load(), !stackingBefore) << "stacking before: " << stackingBefore;
        EXPECT_FLOAT_EQ (player->parameter (SamplePlayer::recordIndex).getPlainValue(),
                         stackingBefore ? 0.0f : 1.0f)
            << "stacking before: " << stackingBefore;
        player->setStacking (false);
        player->parameter (SamplePlayer::launchIndex).getParamObject()->addRealTimePoint (0.0, 0.0);
        runBlock();
    }
    // The listener lives on this function's stack, so it has to be detached before the test
    // returns.
    record.removeListener (&button);
    EXPECT_EQ (button.calls.load(), 0) << "the block told the record button";
}

// A looping clip waits for its place in the bar, one block wide, starting at the loop-in point. A
// press outside that window stays requested and shows changingState.
TEST_F (SamplePlayerTest, LoopPressStartsOnTheBarGrid)
{
    struct Case
    {
        double ppq, loopIn;
        bool starts;
        const char* name;
    };
    // A loop-in point of 88000 / 88200 of the bar puts the launch window across the bar end.
    constexpr double nearTheEnd = 88000.0 / 88200.0;
    const auto ppqAt = [] (double sample) { return (sample + 0.5) / 88200.0 * 4.0; };
    // With loop-in at 88000 the window ends at 88512, which is 312 in the next bar. So 88100 and
    // 200 start the loop and 400 doesn't. One beat into the bar is sample 22050, far from a
    // loop-in at 0.
    const Case cases[] = {{0.0, 0.0, true, "at the bar start"},
                          {1.0, 0.0, false, "a beat into the bar"},
                          {ppqAt (88100.0), nearTheEnd, true, "window across the bar end, before the end"},
                          {ppqAt (200.0), nearTheEnd, true, "window across the bar end, past the end"},
                          {ppqAt (400.0), nearTheEnd, false, "window across the bar end, past the window"}};
    for (const auto& c : cases)
    {
        SamplePlayer p;
        prepare (p);
        fillClip (p, 100000);
        p.setLooping (true);
        p.loopIn->setPlainValue ((float)c.loopIn);
        clock.setTransport (120.0, 4, c.ppq, true);
        onAudioThread ([&] { p.parameter (SamplePlayer::launchIndex).updateValue (1.0f, true, 0.0); });
        juce::AudioBuffer<float> b (2, blockSize);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        EXPECT_TRUE (p.launchRequested.load()) << c.name;
        EXPECT_EQ (p.launchActive.load(), c.starts) << c.name;
        EXPECT_EQ (p.launchState.load(),
                   c.starts ? (int)SamplePlayer::loopingState : (int)SamplePlayer::changingState)
            << c.name;
    }
}

TEST_F (SamplePlayerTest, APressAndItsReleaseReachingOneBlockLaunchOnce)
{
    // A click whose press and release are both waiting when a block starts, stamped as a pad
    // stamps them (press 1, release 0) or as a button does (both 0).
    struct Case
    {
        bool looping;
        double pressTime, releaseTime;
        const char* name;
    };
    // A pad's press at 1 with a release at 0 would come out reversed if the two were ordered by
    // their stamps alone; equal stamps leave no order at all. In each case the press must still
    // win.
    const Case cases[] = {
        {true, 1.0, 0.0, "a loop, pad stamps"},
        {true, 0.0, 0.0, "a loop, button stamps"},
        {false, 1.0, 0.0, "a one-shot, pad stamps"},
        {false, 0.0, 0.0, "a one-shot, button stamps"},
    };
    for (const auto& c : cases)
    {
        SamplePlayer p;
        prepare (p);
        fillClip (p, 100000);
        p.setLooping (c.looping);
        clock.setTransport (120.0, 4, 0.0, true);
        // Puts the last press 5 s back, so this press can't pair up with it and any stacking would
        // come from counting the click twice.
        p.lastPressTime = juce::Time::getMillisecondCounter() - 5000;
        auto& launch = p.parameter (SamplePlayer::launchIndex);
        launch.updateValue (1.0f, true, c.pressTime);
        launch.updateValue (0.0f, true, c.releaseTime);
        juce::AudioBuffer<float> b (2, blockSize);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        EXPECT_FALSE (p.stacking.load()) << c.name << ": not taken for a double press";
        if (c.looping)
        {
            // For a loop the release must not take back the request, since the launch may still
            // have to wait for its place in the bar.
            EXPECT_TRUE (p.launchRequested.load()) << c.name;
        }
        EXPECT_TRUE (p.isPlaying()) << c.name;
    }
}

// Holding launch for 2200 ms clears the clip, except in drum mode, where a pad may be held while
// it plays.
TEST_F (SamplePlayerTest, LongLaunchPressClearsExceptInDrumMode)
{
    struct Case
    {
        int mode;
        bool clears;
        const char* name;
    };
    const Case cases[] = {{SamplePlayer::loopMode, true, "loop"}, {SamplePlayer::drumMode, false, "drum"}};
    for (const auto& c : cases)
    {
        SamplePlayer p;
        prepare (p);
        fillClip (p, 1000);
        p.clip->file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("held.wav");
        p.playMode = c.mode;
        auto* launch = p.parameter (SamplePlayer::launchIndex).getParamObject();
        // Value and change time are written directly to fake a long hold without waiting, and
        // without queuing a press that would launch the clip.
        launch->value = 1.0f;
        launch->lastChangeTime = juce::Time::getMillisecondCounter() - 2200;
        juce::AudioBuffer<float> b (2, blockSize);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        // The block only notices the hold; the clip is looked at after the message loop has run,
        // as with the learnt clear.
        runMessageLoop (30);
        EXPECT_EQ (p.getClipLength() == 0, c.clears) << c.name;
    }
}

TEST_F (SamplePlayerTest, SliceRepeatsEveryQuarterBarOfTheGuessedTempo)
{
    fillClip (*player, 2 * (int)rate); // guessed as one bar at 120 BPM: a quarter bar is 22050 samples
    player->play (1000);
    player->parameter (SamplePlayer::sliceTriggerIndex).setPlainValue (1.0f);
    // 50 blocks are 25600 samples, longer than one slice of 22050, so the player has jumped back
    // once and stands 3550 samples past the slice start, at 4550.
    for (int i = 0; i < 50; ++i)
        runBlock();
    // The slice begins where the player stood when the trigger was set, and -1 marks that no slice
    // is active, as checked after the release.
    EXPECT_FLOAT_EQ (player->sliceStart, 1000.0f);
    EXPECT_NEAR (player->shifter.readPosition, 1000.0f + (50.0f * blockSize - 22050.0f), 0.01f);

    player->parameter (SamplePlayer::sliceTriggerIndex).setPlainValue (0.0f);
    runBlock();
    EXPECT_FLOAT_EQ (player->sliceStart, -1.0f);
}

// Colours build up from the default look and feel: a loaded clip moves the base 66% towards the
// surface colour, while recording starts again from the base and ignores the loaded tint. The last
// step blends 33% of a darkened surface colour into the result.
TEST_F (SamplePlayerTest, StateColourFollowsTheState)
{
    juce::LookAndFeel_V4 lf;
    lf.setColour (10000, juce::Colours::darkgrey);
    lf.setColour (10001, juce::Colours::lightblue);
    // Only a pointer is registered, so the default is reset before this local object goes out of
    // scope.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    const auto base = juce::Colours::darkgrey, surface = juce::Colours::lightblue;
    const auto finish = [&] (juce::Colour c)
    { return c.interpolatedWith (surface.withBrightness (0.5f), 0.33f); };

    EXPECT_EQ (player->getStateColour(), finish (base)) << "empty";
    fillClip (*player, 1000);
    EXPECT_EQ (player->getStateColour(), finish (base.interpolatedWith (surface, 0.66f))) << "loaded";
    player->recording = true;
    EXPECT_EQ (player->getStateColour(), finish (base.interpolatedWith (juce::Colours::red, 0.66f)))
        << "recording";
    player->recording = false;

    player->focusedItem = new EffectsReferencer();
    player->focusedItem->setEffectsHost (player->playerEffectsHost);
    const auto loaded = base.interpolatedWith (surface, 0.66f);
    // Focus works on the loaded colour, doubling its brightness and shifting its hue before the
    // common last step.
    EXPECT_EQ (player->getStateColour(),
               finish (loaded.withMultipliedBrightness (2.0f).withRotatedHue (0.08f)))
        << "focused";
    player->focusedItem = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (SamplePlayerTest, StateColourShowsARunningDownload)
{
    juce::LookAndFeel_V4 lf;
    lf.setColour (10000, juce::Colours::darkgrey);
    lf.setColour (10001, juce::Colours::lightblue);
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    server.reply ("/slow.wav", gltest::Reply (200, "RIFF", "audio/wav", 800));

    auto& downloader = player->apiAdaptor.downloader;
    const auto target = juce::File::createTempFile (".wav");
    downloader.downloadUrl = juce::URL (server.baseUrl() + "slow.wav");
    downloader.targetFile = target;
    downloader.triggerDownload();
    // The colour depends on the downloader's thread being active, so it is read once the thread
    // runs and before the reply has finished.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return downloader.isThreadRunning(); }, 15000));
    EXPECT_EQ (player->getStateColour(),
               juce::Colours::darkgrey.interpolatedWith (juce::Colours::skyblue, 0.66f)
                   .interpolatedWith (juce::Colours::lightblue.withBrightness (0.5f), 0.33f));
    // The target may be deleted only after the downloader has finished with it.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !downloader.isThreadRunning(); }, 5000));
    target.deleteFile();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Pressing a cue that is unset stores the current position instead of jumping. Both the player and
// the cue parameter must send a change message, so that views of either can refresh.
TEST_F (SamplePlayerTest, UnsetCuePressLearnsThePositionAndAnnouncesIt)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };
    struct Case
    {
        bool playing;
        float cue;
        const char* name;
    };
    const Case cases[] = {{false, 0.0f, "stopped: the start"}, {true, 0.25f, "playing: where it plays"}};
    for (const auto& c : cases)
    {
        SamplePlayer p;
        prepare (p);
        fillClip (p, 100000);
        if (c.playing)
        {
            p.envelope.enabled = false;
            p.play (25000);
        }
        Counter playerHeard, cueHeard;
        p.addChangeListener (&playerHeard);
        // Cue 4 is used because it is unset in a new player; a preset cue such as 1 would jump
        // instead.
        auto& cue = p.parameter (SamplePlayer::firstCueIndex + 4);
        cue.addChangeListener (&cueHeard);
        runMessageLoop (20);
        // Preparing and filling the player may have left change messages waiting. They are
        // delivered first and the counts reset, so later counts come from the press.
        playerHeard.count = cueHeard.count = 0;

        onAudioThread ([&] { cue.updateValue (1.0f, true, 0.0); });
        juce::AudioBuffer<float> b (2, blockSize);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        // The position is taken before the block advances: 25000 / 100000 is exactly 0.25, while
        // after the block it would be 0.25512.
        EXPECT_FLOAT_EQ (p.cuePoints[4], c.cue) << c.name;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return cueHeard.count > 0 && playerHeard.count > 0; }, 2000))
            << c.name;
        // The counters are destroyed before the player, so they are removed while both still
        // exist.
        cue.removeChangeListener (&cueHeard);
        p.removeChangeListener (&playerHeard);
    }
}

// One thread renders without pause while this one repeatedly allocates and frees the clip's
// buffer. A clear that doesn't wait for the running block would let that block read freed memory.
TEST_F (SamplePlayerTest, ClipIsNotFreedUnderARunningBlock)
{
    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> b (2, blockSize);
            juce::MidiBuffer midi;
            while (!done.load())
            {
                b.clear();
                player->processBlock (b, midi);
            }
        });
    for (int i = 0; i < 20; ++i)
    {
        player->reserveRecordingRoom();
        player->recordRoom = 0;
        player->clip->file =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("cycle.wav");
        player->clip->clear();
        // A non-fatal check on purpose: returning early would destroy a thread that hasn't been
        // joined, which terminates the program.
        EXPECT_EQ (player->clip->buffer.getNumSamples(), 0) << "cycle " << i;
    }
    done = true;
    audio.join();
}

// Runs the paths that are most likely to allocate, first launches, cues and stops in modes 0 to 2
// and then stacking and recording, inside guarded blocks.
TEST_F (SamplePlayerTest, BlocksAllocateNothing)
{
    player->linkedDeck = &deck;
    startSyncedLoop();
    for (int mode : {0, 1, 2})
    {
        player->playMode = mode;
        // Looping is kept in step with the mode, on for mode 0 and off for the others.
        player->shifter.loopingParam.setPlainValue (mode == 0 ? 1.0f : 0.0f);
        player->play (0);
        juce::AudioBuffer<float> b (2, blockSize);
        runGuardedBlocks (
            *player, b, 20,
            [&] (juce::AudioBuffer<float>&, int i)
            {
                // Alternating 0 and 1 makes each block carry a new change for play and stop, so
                // presses and releases are both handled within the guarded blocks.
                player->parameter (SamplePlayer::playIndex).updateValue ((float)(i % 2), true, 64.0);
                player->parameter (SamplePlayer::firstCueIndex + 1).updateValue (1.0f, true, 0.0);
                player->parameter (SamplePlayer::stopIndex).updateValue ((float)(i % 2), true, 0.0);
            });
    }

    // Gives stacking and recording a signal to store, so these stages don't work on silence.
    const auto tone = [] (juce::AudioBuffer<float>& in, int)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (in.getWritePointer (c), 0.1f, in.getNumSamples());
    };
    player->setLooping (true);
    player->play (0);
    player->setStacking (true);
    juce::AudioBuffer<float> b (2, blockSize);
    runGuardedBlocks (*player, b, 20, tone);
    player->setStacking (false);
    runGuardedBlocks (*player, b, 5, tone);

    player->recordNewClip();
    runGuardedBlocks (*player, b, 20, tone);
    // Moves the end to 600 samples before the limit, so that the automatic stop at a full buffer
    // also happens inside a guarded block.
    player->shifter.recordedEnd = (float)(player->recordRoom.load() - 600);
    runGuardedBlocks (*player, b, 3, tone);
    EXPECT_FALSE (player->recording.load());
}
} // namespace
