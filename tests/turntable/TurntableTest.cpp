/*
 * Runs linked players through the decks of the rig and checks the result block by block: read
 * positions, deck speed, bar phase, jumps queued by rolls and slices, the level display and the
 * loading of files. Most tests set parameters, run enough blocks for the platter to settle, and
 * then read the state of the player or the deck. Where a jump has to be seen before the player
 * uses it, the manager's block is run alone or the mix is written out by hand. Actions that finish
 * on the message thread need the message loop to run before they are checked.
 */
#include "TurntableRig.h"

#include "support/AudioFiles.h"

#include "sampler/ScratchableStream.h"
#include "turntable/TurntableEffectsHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace gltest;

namespace
{
// Adds a way to measure how far a player reads in one block, the measure used for speed on loops.
class TurntableTest : public TurntableRig
{
protected:
    /** Read-position change of p over one block, unwrapped around the loop. */
    double advance (SamplePlayer& p)
    {
        // A loop that wraps reads as a large negative move: at 580 samples per block it shows as
        // -99420, and adding the 100000-sample length gives 580 again. Small negative moves stay
        // as they are.
        const double before = p.shifter.readPosition;
        runBlock (output);
        double moved = p.shifter.readPosition - before;
        if (moved < -50000.0)
            moved += p.clip->buffer.getNumSamples();
        return moved;
    }
};

// Parameters are reached by index, so an entry inserted or moved would shift the later ones. The
// cases take the ends of runs, such as Cue1 at 14 to Clear Cue8 at 29 and Slice 1 at 33 to Slice 8
// at 40, to catch this without listing all 43.
TEST_F (TurntableTest, ParameterTableInOrder)
{
    auto& d = deck (0);
    ASSERT_EQ (d.getNumParams(), 43);
    struct Case
    {
        int index;
        const char* id;
        const char* shown;
        int midiMode;
    };
    const Case cases[] = {
        {0, "Play", "Play", MidiParam::toggleMode},
        {2, "syncTrigger", "Sync", MidiParam::momentaryMode},
        {3, "slipMode", "Sync Lock", MidiParam::toggleMode},
        {6, "Play Speed", "Play Speed", MidiParam::normalMode},
        {7, "Touch", "Touch", MidiParam::momentaryMode},
        {8, "freqTarget", "Scratch", MidiParam::normalMode},
        {14, "Cue1", "1", MidiParam::momentaryMode},
        {29, "Clear Cue8", "X", MidiParam::momentaryMode},
        {31, "Slice Length", "Slice Length", MidiParam::normalMode},
        {33, "Slice 1", "1", MidiParam::momentaryMode},
        {40, "Slice 8", "8", MidiParam::momentaryMode},
        {41, "Sensitivity", "Sensitivity", MidiParam::normalMode},
        {42, "Friction", "Friction", MidiParam::normalMode},
    };
    for (const auto& c : cases)
    {
        auto& p = d.parameter (c.index);
        // The ids are held without spaces, so "Play Speed" is compared as "PlaySpeed"; the shown
        // name keeps its spaces.
        EXPECT_EQ (p.id, juce::String (c.id).removeCharacters (" ")) << c.index;
        EXPECT_EQ (p.MidiLearner::name, c.shown) << c.id;
        EXPECT_EQ (p.midiMode, c.midiMode) << c.id;
    }
    for (int i = 0; i < 43; ++i)
        EXPECT_EQ (d.parameter (i).midiLearnDisabled.load(), i == 10 || i == 11) << i;
    EXPECT_EQ (d.deckNode.mute->midiMode, MidiParam::momentaryMode);
    EXPECT_FLOAT_EQ (d.freqShift->getPlainValue(), 1.0f);
    EXPECT_EQ (deck (1).getDeckIndex(), 1);
    EXPECT_EQ (Turntable().getDeckIndex(), 0) << "no manager";
}

TEST_F (TurntableTest, PlaySpeedScalesALinkedLoopAndPlayOffStopsIt)
{
    auto& p = startLinkedLoop (0);
    // A two-minute track on deck II, read at the deck's speed (tempo 1): pitch follows speed.
    auto& track = *players[1];
    track.clip->buffer.setSize (2, (int)(121 * rate));
    // setSize leaves new samples undefined. Silence here also means that the final magnitude check
    // hears only the loop.
    track.clip->buffer.clear();
    track.linkedDeck = &deck (1);
    // The mode follows the new length, so it is refreshed after the buffer is sized and before
    // playing; the assertion guards the rest of the test, which needs track mode.
    track.refreshMode();
    ASSERT_EQ (track.playMode.load(), SamplePlayer::trackMode);
    track.play (0);
    runBlocks (60); // the platters come up to speed
    struct Case
    {
        float playSpeed;
        double loopPerBlock, trackPerBlock;
        const char* name;
    };
    // One bar at 120 BPM is 2 s or 88200 samples, and the loop has 100000, so it reads 100000 /
    // 88200 x 512 = 580.50 samples per block. The track is not stretched to the bar and reads 512.
    // Play Speed is in semitones: -12 gives a factor of 2^-1, halving both.
    const Case cases[] = {{0.0f, 580.50, 512.0, "unit speed"}, {-12.0f, 290.25, 256.0, "an octave down"}};
    for (const auto& c : cases)
    {
        for (int d : {0, 1})
            deck (d).parameter (Turntable::playSpeedIndex).setPlainValue (c.playSpeed);
        runBlocks (60);
        // advance runs a block that moves both players, so the track's position has to be taken
        // before that call.
        const double before = track.shifter.readPosition;
        EXPECT_NEAR (advance (p), c.loopPerBlock, 0.02) << c.name;
        EXPECT_NEAR (track.shifter.readPosition - before, c.trackPerBlock, 0.02) << c.name;
        EXPECT_NEAR (deck (0).freqShift->getPlainValue(), std::exp2 (c.playSpeed / 12.0f), 1e-5f) << c.name;
    }

    deck (0).parameter (Turntable::playIndex).setPlainValue (0.0f);
    runBlocks (60);
    EXPECT_EQ (advance (p), 0.0);
    // The loop holds a constant 0.5, so a player standing still without a fade would leave a
    // steady level in the output.
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f) << "faded out at standstill";
}

// Mouse scratching holds the touch and opens a gesture on the target for as long as it lasts;
// ending it must undo both, or the deck would stay held.
TEST_F (TurntableTest, MouseScratchFollowsTheScaledTarget)
{
    auto& d = deck (0);
    d.parameter (Turntable::freqTargetIndex).setPlainValue (2.0f);
    d.setMouseScratching (true);
    EXPECT_EQ (d.parameter (Turntable::touchIndex).getPlainValue(), 1.0f);
    EXPECT_TRUE (d.parameter (Turntable::freqTargetIndex).getParamObject()->isGestureOn());
    runBlocks (60);
    EXPECT_NEAR (d.freqShift->getPlainValue(), 1.0f, 1e-5f) << "2 x 100 / 200 x 1";

    d.parameter (Turntable::playIndex).setPlainValue (0.0f);
    runBlocks (60);
    EXPECT_EQ (d.freqShift->getPlainValue(), 0.0f) << "Play off: the target is 0";

    d.setMouseScratching (false);
    EXPECT_EQ (d.parameter (Turntable::touchIndex).getPlainValue(), 0.0f);
    EXPECT_FALSE (d.isMouseScratching());
    EXPECT_FALSE (d.parameter (Turntable::freqTargetIndex).getParamObject()->isGestureOn());
}

// Records every return that the roll queues over 400 blocks, with the block and the sample offset
// at which it falls.
TEST_F (TurntableTest, OneBarRollReturnsOnTheBar)
{
    auto& p = startLinkedLoop (0);
    runBlocks (60);
    auto& d = deck (0);
    d.parameter (Turntable::sliceLengthIndex).setPlainValue (1.0f);
    d.parameter (Turntable::sliceTriggerIndex).setPlainValue (1.0f);
    const float start = p.shifter.readPosition;

    std::vector<std::pair<int, float>> returns;
    juce::MidiBuffer midi;
    for (int block = 0; block < 400; ++block)
    {
        // The mix is written out here because the play points must be read after the manager
        // queues them and before the players' blocks run.
        output.clear();
        manager.processBlock (output, midi);
        for (int k = 0; k < p.shifter.getNumPlayPoints(); ++k)
        {
            returns.emplace_back (block, p.shifter.getPlayPoint (k).offset);
            EXPECT_EQ (p.shifter.getPlayPoint (k).position, start);
        }
        for (auto& q : players)
        {
            q->processBlock (playerBuffer, midi);
            q->mixOutput (output);
        }
        manager.mixTurntables (output, midi);
    }
    // The bar ends at 88200 = 172 x 512 + 136 and again at 176400 = 344 x 512 + 272. A third
    // return would fall at 264600, beyond the 204800 samples run.
    const std::vector<std::pair<int, float>> expected{{172, 136.0f}, {344, 272.0f}};
    EXPECT_EQ (returns, expected);
    EXPECT_FLOAT_EQ (d.sliceLength.load(), 88200.0f);
    // Samples since the last return: 204800 - 176400 = 28400.
    EXPECT_NEAR (d.sliceOffset.load(), 400.0f * 512.0f - 2.0f * 88200.0f, 0.01f);

    d.parameter (Turntable::sliceTriggerIndex).setPlainValue (0.0f);
    runBlocks (1);
    EXPECT_EQ (d.sliceLength.load(), 0.0f);
}

// Each case puts the player behind its slip position, moves the master, then fires one trigger
// that should bring both position and phase back.
TEST_F (TurntableTest, ResyncsReturnToTheSlipPositionAndTheMastersPhase)
{
    struct Case
    {
        // Sync acts on the press, so both of its values are 1 and it is left alone during set-up.
        // The other two act on release: they are held during set-up and dropped to 0 to fire.
        int parameter;
        float pressed, released;
        bool slipMode;
        const char* name;
    };
    const Case cases[] = {
        {Turntable::syncTriggerIndex, 1.0f, 1.0f, false, "sync pressed"},
        {Turntable::touchIndex, 1.0f, 0.0f, true, "slip mode: touch released"},
        {Turntable::sliceTriggerIndex, 1.0f, 0.0f, true, "slip mode: roll released"},
    };
    for (const auto& c : cases)
    {
        auto& p = startLinkedLoop (0);
        auto& d = deck (0);
        auto& trigger = d.parameter (c.parameter);
        d.parameter (Turntable::slipModeIndex).setPlainValue (c.slipMode ? 1.0f : 0.0f);
        if (c.released == 0.0f)
            trigger.setPlainValue (c.pressed);
        // Stopping the platter leaves the player behind its slip position.
        d.parameter (Turntable::playIndex).setPlainValue (0.0f);
        runBlocks (20);
        d.parameter (Turntable::playIndex).setPlainValue (1.0f);
        runBlocks (1);
        runMessageLoop (30);
        // Moves the master to beat 1.5, a phase of 0.375, so the deck has a new phase to find as
        // well as a position.
        clock.setTransport (120.0, 4, 1.5, true);
        // Without a gap here the equality after the trigger would hold even if nothing had been
        // resynced.
        EXPECT_NE (p.shifter.readPosition, p.shifter.slipPosition) << c.name;

        trigger.setPlainValue (c.released);
        runBlocks (1);
        runMessageLoop (30);
        EXPECT_FLOAT_EQ (p.shifter.readPosition, p.shifter.slipPosition) << c.name;
        EXPECT_FLOAT_EQ (d.barPhase.load(), 1.5f / 4.0f) << c.name;
        // Lets go of sync, which is still pressed, so that the next case begins with its trigger
        // up.
        trigger.setPlainValue (0.0f);
        runBlocks (1);
        runMessageLoop (30);
    }
}

// Slice n lies (n - 1) x 12500 samples into the loop when counted from the bar start, so slice 3
// is at 25000 and slice 8 at 87500.
TEST_F (TurntableTest, SlicesJumpToEighthsOfTheBar)
{
    auto& p = startLinkedLoop (0);
    auto& d = deck (0);
    runBlocks (60);
    struct Case
    {
        int slice;
        float expected;
    };
    // Synced on the bar start (position 0, phase 0): an eighth of the one-bar loop is 12500.
    for (const auto& c : {Case{1, 0.0f}, Case{3, 25000.0f}, Case{8, 87500.0f}})
    {
        clock.setTransport (120.0, 4, 0.0, true);
        d.parameter (Turntable::syncTriggerIndex).setPlainValue (1.0f);
        runBlocks (1);
        runMessageLoop (30);
        d.parameter (Turntable::syncTriggerIndex).setPlainValue (0.0f);
        // The block just run has moved the deck and the player on, so both are put back to the bar
        // start; otherwise the expected positions would be off by that movement.
        d.barPhase = 0.0f;
        p.shifter.readPosition = 0.0f;

        auto& slice = d.parameter (Turntable::firstSliceIndex + c.slice - 1);
        slice.setPlainValue (1.0f);
        juce::MidiBuffer midi;
        // Only the manager runs, which leaves the queued jump in the player to be inspected.
        manager.processBlock (output, midi);
        ASSERT_EQ (p.shifter.getNumPlayPoints(), 1) << "slice " << c.slice;
        EXPECT_NEAR (p.shifter.getPlayPoint (0).position, c.expected, 0.5f) << "slice " << c.slice;
        // Discards the jump, so that the block which releases the slice does not carry it out.
        p.shifter.clearPlayPoints();
        slice.setPlainValue (0.0f);
        runBlocks (1);
    }
}

TEST_F (TurntableTest, LevelArrayShowsTheLinkedPlayersAroundTheirPositions)
{
    auto& d = deck (0);
    d.updateArray (50, 1.0f);
    EXPECT_EQ (d.levelArray.size(), 50);
    EXPECT_EQ (d.levelArray.getLast(), 0.0f) << "nothing linked";

    auto& p = startLinkedLoop (0);
    // The display reads the clip's cached levels, so they are built once the loop is filled and
    // before updateArray.
    p.clip->buildCachedArray (512.0f);
    runBlocks (2);
    d.updateArray (40, 2.0f);
    ASSERT_EQ (d.levelArray.size(), 40);
    // Amplitude 0.5 is -6.02 dB, and the display maps -40 dB to 0 and +6 dB to 1, which gives
    // about 0.739. After two blocks the player is still near the loop start, so columns before its
    // position come from the loop's end.
    const float level = (20.0f * std::log10 (0.5f) + 40.0f) / 46.0f;
    for (int i : {0, 20, 39})
        EXPECT_NEAR (d.levelArray[i], level, 1e-3f) << "column " << i << ", wrapping around the loop";

    ScratchableStream stream;
    d.scratchSource = &stream;
    d.updateArray (40, 2.0f);
    EXPECT_NEAR (d.levelArray[20], level, 1e-3f) << "a silent live input adds nothing";
    // The stream is local to this test while the deck outlives it, so the pointer is cleared
    // before the stream goes.
    d.scratchSource = nullptr;
}

// Presses the second cue and clears the third in the same block, on a player other than the one
// the rig makes current. The block runs on the audio thread and the message loop then completes
// the work.
TEST_F (TurntableTest, CuesReachTheCurrentPlayer)
{
    auto& d = deck (0);
    auto& p = *players[3];
    d.currentPlayer = &p;
    p.cuePoints[2] = 0.5f;
    d.parameter (Turntable::firstCueIndex + 1).setPlainValue (1.0f);
    d.parameter (Turntable::firstClearCueIndex + 2).setPlainValue (1.0f);
    onAudioThread ([&] { runBlock (output); });
    runMessageLoop (30);
    EXPECT_EQ (p.parameter (SamplePlayer::firstCueIndex + 1).getPlainValue(), 1.0f);
    EXPECT_EQ (p.cuePoints[2], -1.0f);
    EXPECT_EQ (players[0]->cuePoints[2], 0.5f) << "only the current player";
}

// One thread appends 1, 2, 3 and so on while this one copies. A snapshot that mixed old and new
// entries would show a step other than 1. Floats hold whole numbers exactly up to 2^24, so adding
// 1 is exact over the whole range.
TEST_F (TurntableTest, SpeedHistorySnapshotsAreConsecutiveRuns)
{
    SpeedHistory history;
    std::atomic<bool> done{false};
    std::thread writer (
        [&]
        {
            for (int i = 1; i <= 200000; ++i)
                history.append ((float)i);
            done = true;
        });
    std::vector<float> snapshot (SpeedHistory::capacity);
    int snapshots = 0;
    // The second condition makes sure of at least one snapshot even if the writer finishes before
    // the first check.
    while (!done.load() || snapshots == 0)
    {
        const int n = history.copyTo (snapshot.data());
        ASSERT_LE (n, SpeedHistory::capacity);
        for (int i = 1; i < n; ++i)
            ASSERT_EQ (snapshot[(size_t)i], snapshot[(size_t)i - 1] + 1.0f) << "snapshot " << snapshots;
        ++snapshots;
    }
    writer.join();
    ASSERT_EQ (history.copyTo (snapshot.data()), SpeedHistory::capacity);
    // Entries run from oldest to newest, so the last value written is at the back.
    EXPECT_EQ (snapshot.back(), 200000.0f);
}

TEST_F (TurntableTest, DeckKeepsOneSpeedEveryThirtyTwoSamples)
{
    runBlocks (3);
    std::vector<float> history (SpeedHistory::capacity);
    // Three blocks of 512 samples at one value per 32 give 48 entries, fewer than the history can
    // hold.
    EXPECT_EQ (deck (0).copySpeedHistory (history.data()), 3 * blockSize / Turntable::speedHistoryStep);
    runBlocks (30);
    // With 33 blocks run, 528 values have been kept, enough to fill the history; from then on the
    // count stays at its capacity.
    EXPECT_EQ (deck (0).copySpeedHistory (history.data()), SpeedHistory::capacity);
}

// Deck numbers shown to the user start at 1, so deck index 1 is "Turntable 2". The first deck has
// the focus at the start, and focusing the host must move both the general focus and the turntable
// focus.
TEST_F (TurntableTest, EffectsHostOffersTheDeckControlsAndFocusesTheDeck)
{
    auto& host = *deck (1).deckEffectsHost;
    EXPECT_EQ (host.getListOfControls(), juce::StringArray ({"Deck Control", "Loop Roll", "Effects Rack",
                                                             "Cues", "Scratching", "Slicer"}));
    EXPECT_EQ (host.displayName.toString(), "Turntable 2");
    EXPECT_EQ (manager.focusedItem->getEffectsHost(), deck (0).deckEffectsHost.get());
    host.focus();
    EXPECT_EQ (manager.focusedItem->getEffectsHost(), &host);
    EXPECT_EQ (manager.focusedTurntable->getEffectsHost(), &host);
    EXPECT_EQ (deck (0).effectsHost, nullptr) << "the base's chain stays empty";
}

// Asks for the library without creating it, so a null result would mean that the decks had not
// done so themselves.
TEST_F (TurntableTest, DecksKeepTheSharedLibrary)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto* library = shared->getLibraryIfCreated();
    ASSERT_NE (library, nullptr) << "building the decks did not create the library";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (deck (i).library, library) << "deck " << i;
}
TEST_F (TurntableTest, AddAudioLoadsTheFirstFreeLinkedPlayerAndPlaysItOnceLoaded)
{
    auto folder = juce::File::createTempFile ("deckAudio");
    folder.createDirectory();
    auto wav = folder.getChildFile ("Deck Tone.wav");
    ASSERT_TRUE (writeSineWav (wav, 0.5, rate));

    // Player 0 has no link, player 1 belongs to the other deck and player 2 is already loaded,
    // which makes player 3 the first free one. Player 4 is free too and shows that only one player
    // is filled.
    auto& d = deck (0);
    players[1]->linkedDeck = &deck (1);
    players[2]->linkedDeck = &d;
    players[2]->clip->buffer.setSize (2, 1000); // loaded already
    players[3]->linkedDeck = &d;
    players[4]->linkedDeck = &d;
    d.addAudio (wav, true);
    // Loading finishes later, through the message loop, so the test waits for playback for up to
    // 5000 ms.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return players[3]->isPlaying(); }, 5000));
    EXPECT_EQ (players[3]->clip->file, wav);
    EXPECT_EQ (players[3]->linkedDeck.load(), &d);
    for (int i : {0, 1, 4})
        EXPECT_FALSE (players[(size_t)i]->isLoaded()) << i;
    EXPECT_TRUE (messages.get().isEmpty()) << messages.get().joinIntoString ("; ");

    struct Case
    {
        juce::File file;
        const char* name;
    };
    // This file exists and has an audio extension, so it is refused for its content, unlike the
    // other three, which fail on their path.
    auto garbage = folder.getChildFile ("Garbage.wav");
    garbage.replaceWithText ("not audio at all");
    const Case refused[] = {
        {juce::File(), "an empty path"},
        {folder.getChildFile ("Missing.wav"), "a missing file"},
        {folder, "a folder"},
        {garbage, "an unreadable file"},
    };
    for (const auto& c : refused)
    {
        messages.clear();
        auto file = c.file;
        d.addAudio (file, true);
        runMessageLoop (50);
        EXPECT_FALSE (players[4]->isLoaded()) << c.name;
        // A pending play left behind by a refused file would start the next clip loaded into this
        // player. Player 4 is the one watched, being the next free player now that 3 is loaded.
        EXPECT_FALSE (players[4]->playWhenLoaded) << c.name;
        EXPECT_EQ (messages.get().size(), 1) << c.name;
    }
    folder.deleteRecursively();
}
} // namespace
