/*
 * Tests the TurntableManager with its decks, players and effects: crossfade gains, the mix, saving
 * and restoring, and blocks that must not allocate. Audio tests repeat a fixed order for each
 * block: the manager's processBlock, then audio added to the decks, then mixTurntables, which
 * brings the decks into the output. Round-trip tests save into a ValueTree and load it into a
 * second manager, whose decks are created before loading. Parameters are changed between blocks,
 * and results are read after further blocks or a spell of the message loop.
 */
#include "TurntableRig.h"

#include "sampler/ScratchableStream.h"
#include "support/EffectSlotHarness.h"
#include "support/LV2Plugins.h"
#include "turntable/TurntableEffectsHost.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
class TurntableManagerTest : public TurntableRig
{
protected:
    /** Learns controller cc on p on the message thread, as the learn menu's next message. */
    static void learn (MidiParam& p, int cc)
    {
        // The controller number is what learning has to keep; channel 1 and the value 64 only
        // complete the message.
        MidiMessageParsed record (juce::MidiMessage::controllerEvent (1, cc, 64), "");
        p.mapMidiCommand (record);
        runMessageLoop (30);
    }

    static int learntController (MidiParam& p)
    {
        const auto learnt = p.getLearntMessages();
        // Controller numbers run from 0 to 127, so -1 cannot be mistaken for a learnt one.
        return learnt.empty() ? -1 : learnt.front().message.getControllerNumber();
    }
};

TEST_F (TurntableManagerTest, CrossfadeGains)
{
    struct Case
    {
        float c, offset, curve, deckI, deckII;
        const char* name;
    };
    // deckI and deckII are the gains expected for decks 0 and 1. The value 0.5430 appears wherever
    // the fader is halfway between the offset and its end: 0.8 lies midway between 0.6 and 1, and
    // 0.5 midway between 0 and 1. With offset 0 that holds for both decks at once.
    const Case cases[] = {
        {0.5f, 0.6f, 4.5f, 1.0f, 1.0f, "centre"},
        {1.0f, 0.6f, 4.5f, 0.0f, 1.0f, "full right"},
        {0.8f, 0.6f, 4.5f, 0.5430f, 1.0f, "three quarters right"},
        {0.0005f, 0.6f, 4.5f, 1.0f, 0.0f, "below 0.001 counts as 0"},
        {0.5f, 0.6f, 0.0f, 0.0f, 0.0f, "curve 0"},
        {0.0f, 1.0f, 4.5f, 1.0f, 1.0f, "offset exactly 1 at 0"},
        {1.0f, 2.5f, 4.5f, 1.0f, 1.0f, "offset above 1"},
        {0.5f, 0.0f, 4.5f, 0.5430f, 0.5430f, "offset 0 at the centre"},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (TurntableManager::crossfadeGain (0, c.c, c.offset, c.curve), c.deckI, 1e-4f) << c.name;
        EXPECT_NEAR (TurntableManager::crossfadeGain (1, c.c, c.offset, c.curve), c.deckII, 1e-4f) << c.name;
    }
}

TEST_F (TurntableManagerTest, DecksAreSummedThroughTheirStrips)
{
    // Constant inputs of different levels make the sum easy to predict and show which deck is
    // missing if one drops out.
    juce::AudioBuffer<float> in0 (2, blockSize), in1 (2, blockSize);
    for (int c = 0; c < 2; ++c)
    {
        juce::FloatVectorOperations::fill (in0.getWritePointer (c), 0.5f, blockSize);
        juce::FloatVectorOperations::fill (in1.getWritePointer (c), 0.25f, blockSize);
    }
    juce::MidiBuffer midi;
    // Only the last sample of the fourth block is checked, so a gain still moving in the first
    // blocks does not disturb the result.
    for (int i = 0; i < 4; ++i)
    {
        output.clear();
        manager.processBlock (output, midi);
        deck (0).addToCurrentAudio (in0);
        deck (1).addToCurrentAudio (in1);
        manager.mixTurntables (output, midi);
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (output.getSample (c, blockSize - 1), 0.75f * 0.7079f, 1e-3f) << "channel " << c;

    // A deck whose frame is silent (no play head) drops out of the sum.
    deck (1).setPlayHead (nullptr);
    output.clear();
    manager.processBlock (output, midi);
    deck (0).addToCurrentAudio (in0);
    deck (1).addToCurrentAudio (in1);
    manager.mixTurntables (output, midi);
    // Only deck I's 0.5 is left, so about 0.354 is expected, although deck II was given audio
    // again.
    EXPECT_NEAR (output.getSample (0, blockSize - 1), 0.5f * 0.7079f, 1e-3f) << "deck II silent";
    // Deck II needs its play head back for the linked player further down.
    deck (1).setPlayHead (&playHead);

    // A player linked to deck I is silenced by the crossfader at 1, deck II's stays.
    startLinkedLoop (0, 0);
    runBlocks (40);
    EXPECT_GT (output.getMagnitude (0, blockSize), 0.1f);
    manager.parameter (TurntableManager::crossfadeIndex).setPlainValue (1.0f);
    runBlocks (4);
    // Compared with exactly zero: at the end of its travel the crossfader must leave true silence,
    // not a faint rest.
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
    // Player 0 is still running on the silenced deck I, so the sound measured next comes from deck
    // II.
    startLinkedLoop (1, 1);
    runBlocks (40);
    EXPECT_GT (output.getMagnitude (0, blockSize), 0.1f);

    // A held cue point overrides the crossfader without writing it.
    manager.parameter (TurntableManager::firstCrossPointIndex).setPlainValue (1.0f);
    runBlocks (2);
    // Read from each deck's own buffer, because the output holds the sum and would not show which
    // deck is out.
    EXPECT_EQ (deck (1).getDeckBuffer().getMagnitude (0, blockSize), 0.0f) << "cue point 0: deck II out";
    EXPECT_GT (deck (0).getDeckBuffer().getMagnitude (0, blockSize), 0.1f) << "cue point 0: deck I in";
    // The stored crossfade value is still 1 although the cue point has swapped which deck is
    // heard.
    EXPECT_EQ (manager.parameter (TurntableManager::crossfadeIndex).getPlainValue(), 1.0f);
}

TEST_F (TurntableManagerTest, SettingsRoundTrip)
{
    juce::ValueTree settings ("settings");
    manager.loadSettings (settings);
    manager.parameter (TurntableManager::crossfadeIndex).setPlainValue (0.2f);
    manager.parameter (TurntableManager::crossfadeCurveIndex).setPlainValue (7.0f);
    deck (1).parameter (Turntable::sensitivityIndex).setPlainValue (150.0f);
    deck (1).parameter (Turntable::frictionIndex).setPlainValue (0.9f);
    deck (1).midiTouchMode = 1;
    learn (manager.parameter (TurntableManager::crossfadeIndex), 21);
    learn (deck (1).parameter (Turntable::touchIndex), 22);
    manager.saveSettings (settings);

    // Going through XML text turns every value into a string and back, so a value that survives
    // only inside the tree would be caught here.
    auto text = settings.toXmlString();
    auto restoredTree = juce::ValueTree::fromXml (text);
    TurntableManager restored;
    // The decks must exist before loading, since the test expects their settings to land in them.
    restored.createTurntables (2);
    restored.loadSettings (restoredTree);
    auto& d = *restored.decks[1];
    EXPECT_FLOAT_EQ (restored.parameter (TurntableManager::crossfadeIndex).getPlainValue(), 0.2f);
    EXPECT_FLOAT_EQ (restored.parameter (TurntableManager::crossfadeCurveIndex).getPlainValue(), 7.0f);
    EXPECT_FLOAT_EQ (d.parameter (Turntable::sensitivityIndex).getPlainValue(), 150.0f);
    EXPECT_FLOAT_EQ (d.parameter (Turntable::frictionIndex).getPlainValue(), 0.9f);
    EXPECT_EQ (d.midiTouchMode.load(), 1);
    EXPECT_EQ (learntController (restored.parameter (TurntableManager::crossfadeIndex)), 21);
    EXPECT_EQ (learntController (d.parameter (Turntable::touchIndex)), 22);
    EXPECT_FLOAT_EQ (d.parameter (Turntable::playSpeedIndex).getPlainValue(), 0.0f)
        << "scene values stay out";
}

TEST_F (TurntableManagerTest, SceneRoundTripKeepsEachDecksChain)
{
    // Only deck 1 gets an effect and only deck 0 a pan value, so a load that mixed up the decks
    // would show.
    deck (1).deckEffectsHost->loadEffect (catalogueDescription (gainType));
    deck (1).parameter (Turntable::playSpeedIndex).setPlainValue (-3.0f);
    deck (0).deckNode.pan->setPlainValue (20.0f);
    juce::ValueTree scene ("scene");
    manager.saveScene (scene);

    // Deck nodes are numbered from 0, so "turntable1" belongs to decks[1].
    auto node = scene.getChildWithName ("turntableManager");
    ASSERT_TRUE (node.getChildWithName ("turntable1").getChildWithName ("effectsChain").isValid());
    // Neither an unknown child nor a deck number far beyond the two that exist may disturb the
    // load.
    node.appendChild (juce::ValueTree ("somethingElse"), nullptr);
    node.appendChild (juce::ValueTree ("turntable1000000000"), nullptr);

    TurntableManager restored;
    restored.createTurntables (2);
    restored.loadScene (scene);
    // Gives work that loading leaves to the message thread time to finish before the chains are
    // inspected.
    runMessageLoop (50);
    EXPECT_EQ (restored.decks[1]->deckEffectsHost->getNumSlots(), 1);
    ASSERT_NE (slotProcessor (*restored.decks[1]->deckEffectsHost, 0), nullptr);
    EXPECT_EQ (restored.decks[0]->deckEffectsHost->getNumSlots(), 0);
    EXPECT_FLOAT_EQ (restored.decks[1]->parameter (Turntable::playSpeedIndex).getPlainValue(), -3.0f);
    EXPECT_FLOAT_EQ (restored.decks[0]->deckNode.pan->getPlainValue(), 20.0f);

    TurntableManager untouched;
    untouched.createTurntables (2);
    // This scene has no child for the manager, so the deck must keep the value it was built with.
    untouched.loadScene (juce::ValueTree ("scene"));
    EXPECT_EQ (untouched.decks[0]->parameter (Turntable::playIndex).getPlainValue(), 1.0f)
        << "no scene: as built";
}

TEST_F (TurntableManagerTest, AnLV2EffectOnADeckScalesItsSoundAndKeepsItsValuesThroughTheScene)
{
    const auto delay = knownLV2Plugin (*clock.shared, mdaDelayUri);
    ASSERT_TRUE (delay.has_value()) << "needs Debian's mda-lv2";
    startLinkedLoop (0);
    runBlocks (40);
    // The level without the effect serves as the reference, so the later check is a ratio and does
    // not depend on how loud the loop is.
    const float dry = output.getMagnitude (0, 0, blockSize);
    ASSERT_GT (dry, 0.0f);

    auto& host = *deck (0).deckEffectsHost;
    ASSERT_TRUE (host.loadEffect (std::make_unique<juce::PluginDescription> (*delay)));
    auto* plugin = host.getSlot (0)->getPlugin();
    ASSERT_NE (plugin, nullptr);
    // No echo; "Output" at the top doubles the level.
    for (auto [name, value] :
         {std::pair{"FX Mix", 0.0f}, std::pair{"Output", 1.0f}, std::pair{"Feedback", 0.2f}})
        parameterNamed (*plugin, name)->setValueNotifyingHost (value);
    runBlocks (40);
    EXPECT_NEAR (output.getMagnitude (0, 0, blockSize) / dry, 2.0f, 2e-3f);

    juce::ValueTree scene ("scene");
    manager.saveScene (scene);
    TurntableManager restored;
    restored.createTurntables (2);
    restored.loadScene (scene);
    // The restored plug-in is looked up only after the message loop has run, as in the other scene
    // test.
    runMessageLoop (50);
    auto* loaded = restored.decks[0]->deckEffectsHost->getSlot (0)->getPlugin();
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getName(), "MDA Delay");
    for (auto [name, value] :
         {std::pair{"FX Mix", 0.0f}, std::pair{"Output", 1.0f}, std::pair{"Feedback", 0.2f}})
        EXPECT_NEAR (parameterNamed (*loaded, name)->getValue(), value, 1e-6f) << name;
}

// Steps a deck through touch, reverse, stop, slice roll, cue, sync, crossfade and catch-up while
// an allocation guard watches the audio thread. Whatever might allocate, such as the players, the
// step functions and the listener list, is set up beforehand.
TEST_F (TurntableManagerTest, BlocksAllocateNothing)
{
    auto& d = deck (0);
    ScratchableStream stream;
    stream.prepareToPlay (rate, blockSize);
    stream.setDeck (&d);
    d.scratchSource = &stream;
    d.parameter (Turntable::slipModeIndex).setPlainValue (1.0f);
    // Players 0 and 2 go to deck 0, players 1 and 3 to deck 1.
    for (int i = 0; i < 4; ++i)
        startLinkedLoop (i, i % 2);

    // Each entry runs at the start of its own 20 blocks, so the order matters: a later step works
    // on the state the earlier ones left, such as the slice chosen while the roll is held.
    const std::function<void (int)> steps[] = {
        [&] (int) { d.parameter (Turntable::touchIndex).updateValue (1.0f, true, 0.0); },
        [&] (int) { d.parameter (Turntable::freqTargetIndex).updateValue (0.1f, true, 0.0); }, // reverse
        [&] (int) { d.parameter (Turntable::touchIndex).updateValue (0.0f, true, 0.0); },
        [&] (int) { d.parameter (Turntable::playIndex).updateValue (0.0f, true, 0.0); }, // stop
        [&] (int) { d.parameter (Turntable::playIndex).updateValue (1.0f, true, 0.0); },
        [&] (int) { d.parameter (Turntable::sliceTriggerIndex).updateValue (1.0f, true, 0.0); }, // roll
        [&] (int) { d.parameter (Turntable::firstSliceIndex + 3).updateValue (1.0f, true, 0.0); },
        [&] (int) { d.parameter (Turntable::sliceTriggerIndex).updateValue (0.0f, true, 0.0); },
        [&] (int) { d.parameter (Turntable::firstCueIndex).updateValue (1.0f, true, 0.0); },
        [&] (int) { d.parameter (Turntable::syncTriggerIndex).updateValue (1.0f, true, 0.0); },
        [&] (int) { manager.parameter (TurntableManager::crossfadeIndex).updateValue (0.9f, true, 100.0); },
        [&] (int)
        {
            d.parameter (Turntable::sensitivityIndex).updateValue (1.0f, true, 0.0);
            d.parameter (Turntable::freqTargetIndex).updateValue (1.0f, true, 0.0);
            d.parameter (Turntable::touchIndex).updateValue (1.0f, true, 0.0); // catch-up
        },
    };
    // Listening to the changed parameters brings their change notifications into the guarded run.
    // The counter is atomic so that it may be raised and read on different threads.
    struct CountingListener : ParameterValueObject::Listener
    {
        void PVO_Changed (ParameterValueObject&) override { ++calls; }
        std::atomic<int> calls{0};
    } listener;
    const std::vector<ParameterValueObject*> listened{
        d.parameter (Turntable::touchIndex).getParamObject(),
        d.parameter (Turntable::freqTargetIndex).getParamObject(),
        d.parameter (Turntable::playIndex).getParamObject(),
        d.freqShift->getParamObject(),
        manager.parameter (TurntableManager::crossfadeIndex).getParamObject(),
    };
    for (auto* v : listened)
        v->add_PVO_Listener (&listener);
    // Runs on the audio thread because that is where the blocks must not allocate. The MidiBuffer
    // is made before the guard, which then covers the steps as well as the processing.
    onAudioThread (
        [&]
        {
            juce::MidiBuffer midi;
            AllocationGuard guard;
            // Twelve steps of 20 blocks make 240 blocks; block 60, for instance, runs steps[3],
            // the stop. The 12 must match the length of steps, or the index would run past its end
            // or leave steps out.
            for (int block = 0; block < 12 * 20; ++block)
            {
                if (block % 20 == 0)
                    steps[block / 20](block);
                output.clear();
                manager.processBlock (output, midi);
                // Players and the scratch stream must run between the manager's processBlock and
                // mixTurntables, so that their audio is in the decks when these are mixed.
                for (auto& p : players)
                {
                    p->processBlock (playerBuffer, midi);
                    p->mixOutput (output);
                }
                stream.processBlock (playerBuffer, midi);
                d.addToCurrentAudio (playerBuffer);
                manager.mixTurntables (output, midi);
            }
        });
    // Lets notifications posted to the message thread arrive before the listener is removed; the
    // count is checked after that.
    runMessageLoop (30);
    // The listener is a local object, so it must be taken off each parameter before the test
    // returns.
    for (auto* v : listened)
        v->remove_PVO_Listener (&listener);
    EXPECT_GT (listener.calls.load(), 0);
    // The last step touches the deck with target speed 1, and 20 blocks must be enough for the
    // read position to reach the write position exactly.
    EXPECT_EQ (stream.readPosition.load(), (float)stream.writePosition) << "caught up";
}
} // namespace
