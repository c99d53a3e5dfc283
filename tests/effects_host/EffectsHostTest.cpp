/*
 * Drives an effects chain through its public interface and checks gain and mix arithmetic, slot
 * filling, control ids, MIDI learn, saving and restoring. The fixture hands out its own play head,
 * builds chains of the internal Gain and feeds them constant blocks, so that one sample of a
 * settled block gives the chain's gain. Plain cases process on the test thread; those where a lock
 * or a learnt controller matters use a short second thread, joined before its results are read.
 * Results that arrive over the message loop are polled for while the loop runs.
 */
#include <gtest/gtest.h>

#include "effects_host/EffectHost.h"
#include "support/ProcessorHarness.h"

using namespace gltest;

namespace
{
constexpr float minus6 = -6.0206f; // linear 0.5

// Returns a new object on each call, because loadEffect takes the description over and callers may
// alter it first.
std::unique_ptr<juce::PluginDescription> gainDescription()
{
    auto d = std::make_unique<juce::PluginDescription>();
    d->name = d->descriptiveName = d->fileOrIdentifier = "Gain";
    d->pluginFormatName = "custom";
    d->category = "Native";
    // This id decides which effect is made: with 7 in its place and every other field unchanged,
    // loadEffect is expected to fail.
    d->uniqueId = gainType;
    return d;
}

struct HostFixture : ::testing::Test, ProcessorEnvironment
{
    void SetUp() override
    {
        redirectWebService();
        clock.shared->playHead = &playHead;
    }

    // Takes back the pointer set in SetUp, so that the shared state does not keep this test's play
    // head after the test.
    void TearDown() override { clock.shared->playHead = nullptr; }

    /** A host of count Gains at dB, prepared and run for two blocks. */
    std::unique_ptr<EffectsHost> gainChain (int count, float dB)
    {
        auto host = std::make_unique<EffectsHost>();
        host->prepareToPlay (rate, blockSize);
        // A new host has no slot to fill, so each load appends one and Gain i ends up in slot i.
        // Slot ids lie 50 apart: the gain of the third slot has the first slot's id plus 100.
        for (int i = 0; i < count; ++i)
        {
            EXPECT_TRUE (host->loadEffect (gainDescription()));
            host->getControlParameter (EffectsHost::firstSlotControlId + 50 * i)->setPlainValue (dB);
        }
        warmUp (*host);
        return host;
    }

    // Drops the output of these blocks. They give values set just before the call time to take
    // effect, so a later measurement sees a settled chain.
    static void warmUp (EffectsHost& host)
    {
        for (int i = 0; i < 3; ++i)
        {
            auto b = constantBlock();
            juce::MidiBuffer midi;
            host.applyEffects (b, midi);
        }
    }

    // The input level is 0.5, so an output sample of 0.125 reads as a gain of 0.25. The block is
    // processed in place, which is why a new one is made for the measurement.
    static float runOnce (EffectsHost& host)
    {
        warmUp (host);
        auto b = constantBlock();
        juce::MidiBuffer midi;
        host.applyEffects (b, midi);
        return b.getSample (0, 100) / 0.5f;
    }
};
} // namespace

TEST_F (HostFixture, ChainGainsAndMixes)
{
    struct Case
    {
        float masterMix;
        float slotMix;
        float slotEnabled;
        float expected;
        const char* name;
    };
    // Each Gain halves, so the full chain gives 0.5 * 0.5 = 0.25. With the master mix at 50 % the
    // result is 0.5 * 0.25 + 0.5 * 1 = 0.625. The slot settings go to both slots, so a mix of 0 or
    // a disabled slot must leave exactly 1.
    const Case cases[] = {
        {100.0f, 100.0f, 1.0f, 0.25f, "two gains at -6 dB"},
        {50.0f, 100.0f, 1.0f, 0.625f, "master mix 50 %"},
        {100.0f, 0.0f, 1.0f, 1.0f, "slot mix 0 passes x"},
        {100.0f, 100.0f, 0.0f, 1.0f, "slot disabled passes x"},
    };

    for (const auto& c : cases)
    {
        // A new host per case keeps the mixes and switches of one case out of the next.
        auto host = gainChain (2, minus6);
        host->getControlParameter (EffectsHost::mixIndex)->setPlainValue (c.masterMix);
        for (int s = 0; s < 2; ++s)
        {
            (host->getSlot (s)->getMixParam()).setPlainValue (c.slotMix);
            (host->getSlot (s)->getEnabledParam()).setPlainValue (c.slotEnabled);
        }
        EXPECT_NEAR (runOnce (*host), c.expected, 1e-4f) << c.name;
    }
}

// Writes the mix through the slot and reads it from the effect, then writes the enabled switch on
// the effect and reads it through the slot. Both directions must agree, as the two sides are to
// share one value, not hold copies.
TEST_F (HostFixture, SlotMixSharesTheEffectsMix)
{
    auto host = gainChain (1, 0.0f);
    auto* effect = host->getSlot (0)->getEffect()->getInternalPlugin();
    ASSERT_NE (effect, nullptr);
    (host->getSlot (0)->getMixParam()).setPlainValue (30.0f);
    EXPECT_FLOAT_EQ (effect->mixParam.getPlainValue(), 30.0f);
    effect->enabledParam.setPlainValue (0.0f);
    EXPECT_FLOAT_EQ ((host->getSlot (0)->getEnabledParam()).getPlainValue(), 0.0f);
}

TEST_F (HostFixture, ApplyEffectsAllocatesNothing)
{
    auto host = gainChain (4, -3.0f);
    // A mix between 0 and 100 makes the host blend the dry block with the chain's output, so that
    // path runs under the guard too.
    host->getControlParameter (EffectsHost::mixIndex)->setPlainValue (70.0f);
    auto b = constantBlock();
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10), 3);
    // Created last: the host, the block and the 256 bytes of MIDI space are allocated before it,
    // so only the processing calls below are watched.
    gltest::AllocationGuard guard;
    host->applyEffects (b, midi);
    host->applyEffects (b, midi);
    host->processMidi (midi, midi);
}

TEST_F (HostFixture, LearntSlotParametersMatchThroughTheLookup)
{
    auto host = gainChain (2, 0.0f);
    auto& hostMix = *host->getControlParameter (EffectsHost::mixIndex);
    auto& slotMix = host->getSlot (1)->getMixParam();
    // Maps controller 30 to the master mix and 31 to the mix of slot 1 directly, without a
    // learning pass.
    for (auto [param, cc] : {std::pair{&hostMix, 30}, std::pair{&slotMix, 31}})
    {
        MidiMessageParsed record (juce::MidiMessage::controllerEvent (1, cc, 0), {});
        param->mapMidiCommand (record);
    }

    juce::MidiBuffer midi;
    midi.ensureSize (256);
    // The two controllers move in opposite directions, so mixed-up targets would show in the final
    // values: after the run with 20, the master mix stands at 20 / 127 and the slot's mix at 107 /
    // 127.
    const auto run = [&] (int value)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, value), 1);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 31, 127 - value), 2);
        host->processMidi (midi, midi);
    };
    // Sends a block per poll until the index reports that it served one. Without this wait the
    // blocks counted below could still be handled without the lookup.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&]
        {
            std::thread ([&] { run (0); }).join();
            return host->getMidiLearnIndex().servedLastBlock();
        }));

    // The guard is created inside the thread that processes, so starting the thread lies outside
    // it and all twenty blocks lie within it.
    std::thread (
        [&]
        {
            gltest::AllocationGuard guard;
            for (int value = 1; value <= 20; ++value)
                run (value);
        })
        .join();
    EXPECT_TRUE (host->getMidiLearnIndex().servedLastBlock());
    EXPECT_NEAR (hostMix.getValue(), 20.0f / 127.0f, 1e-6f);
    EXPECT_NEAR (slotMix.getValue(), 107.0f / 127.0f, 1e-6f);
}

TEST_F (HostFixture, LockedSlotPassesTheBlockThrough)
{
    auto host = gainChain (1, minus6);
    // JUCE's critical section can be entered again by the thread that holds it, so the block has
    // to run on another thread to meet a held lock. The join also shows that processing does not
    // wait for the lock. The result is 1 rather than the Gain's 0.5.
    const juce::ScopedLock held (host->getSlot (0)->lock);
    float out = 0.0f;
    std::thread ([&] { out = runOnce (*host); }).join();
    EXPECT_FLOAT_EQ (out, 1.0f);
}

TEST_F (HostFixture, LoadEffectFillsTheFirstEmptySlotElseAppends)
{
    EffectsHost host;
    host.addSlot();
    host.addSlot();
    // The first load takes slot 0 and the second slot 1; only the third finds no empty slot and
    // appends, which gives 3.
    ASSERT_TRUE (host.loadEffect (gainDescription()));
    EXPECT_TRUE (host.getSlot (0)->hasPlugin());
    EXPECT_FALSE (host.getSlot (1)->hasPlugin());
    ASSERT_TRUE (host.loadEffect (gainDescription()));
    ASSERT_TRUE (host.loadEffect (gainDescription()));
    EXPECT_EQ (host.getNumSlots(), 3);
    EXPECT_EQ (host.getSlot (0)->getPlugin()->getPlayHead(), &playHead);

    // All three slots are full here, so a slot appended before the effect was found to be unknown
    // would show as a fourth.
    auto unknown = gainDescription();
    unknown->uniqueId = 7;
    EXPECT_FALSE (host.loadEffect (std::move (unknown)));
    EXPECT_EQ (host.getNumSlots(), 3);
}

TEST_F (HostFixture, SameEffectIsKeptOnRefresh)
{
    EffectsHost host;
    host.loadEffect (gainDescription());
    auto* first = host.getSlot (0)->getPlugin();
    auto d = gainDescription();
    EXPECT_TRUE (host.getSlot (0)->loadPlugin (*d, false));
    // Comparing addresses shows that the instance itself stayed, not that an equal one took its
    // place.
    EXPECT_EQ (host.getSlot (0)->getPlugin(), first);
}

TEST_F (HostFixture, ControlIdsAndNames)
{
    EffectsHost host;
    host.addSlot();
    host.loadEffect (gainDescription());
    host.addSlot(); // slot 1 stays empty
    struct Case
    {
        int id;
        const char* name;
    };
    // Slot i starts at 2000 + 50 * i. 2001 lies in slot 0 but past the Gain's parameter, 2050
    // belongs to the empty slot 1 and 2100 to no slot; all three give the same filler name. 1999
    // lies below the slot range and gives another.
    const Case cases[] = {{2000, "Gain"}, {2001, "hmmm"}, {2050, "hmmm"}, {2100, "hmmm"}, {1999, "gah"}};
    for (const auto& c : cases)
        EXPECT_EQ (host.getControlParameterName (c.id), c.name) << c.id;
    EXPECT_EQ (host.getControlParameter (2000),
               host.getSlot (0)->getEffect()->getInternalPlugin()->getControlParameter (0));
    EXPECT_EQ (host.getControlParameter (2050), nullptr);
    EXPECT_EQ (host.getControlParameter (9999), nullptr);
}

TEST_F (HostFixture, ProcessorHookForwardsAndHandsThePlayHead)
{
    auto owner = std::unique_ptr<InternalPlugin> (InternalPlugin::CreatePluginInstance (gainType));
    EXPECT_FALSE (owner->loadEffect (gainDescription())) << "no host yet";

    // The raw pointer is kept for the checks only; the processor owns the host from setEffectsHost
    // on.
    auto* host = new EffectsHost();
    owner->setEffectsHost (std::unique_ptr<ProcessorEffectsHost> (host));
    CustomPlayHead own;
    owner->setPlayHead (&own);
    EXPECT_TRUE (owner->loadEffect (gainDescription()));
    // Polled rather than checked once, so the play head may reach the loaded effect through the
    // message loop.
    EXPECT_TRUE (
        gltest::runMessageLoopUntil ([&] { return host->getSlot (0)->getPlugin()->getPlayHead() == &own; }));
}

TEST_F (HostFixture, ChainRoundTripWithLearntController)
{
    EffectsHost a;
    a.prepareToPlay (rate, blockSize);
    a.loadEffect (gainDescription());
    a.addSlot();
    // Loads straight into the third slot. loadEffect would have filled the empty slot 1, and the
    // gap is part of what must survive the round trip.
    a.addSlot()->loadPlugin (*gainDescription(), false);
    a.getControlParameter (2000)->setPlainValue (-3.0f);
    a.getControlParameter (2100)->setPlainValue (-9.0f);
    (a.getSlot (0)->getMixParam()).setPlainValue (40.0f);
    (a.getSlot (2)->getEnabledParam()).setPlainValue (0.0f);

    // Learn controller 20 on the gain of slot 2 through the chain's block.
    auto* learnt = a.getControlParameter (2100);
    learnt->mapNextMidi();
    {
        // Slot 2 is switched on for the learning block only and off again afterwards, because the
        // saved chain is to hold a disabled slot.
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 0);
        (a.getSlot (2)->getEnabledParam()).setPlainValue (1.0f);
        auto b = constantBlock();
        std::thread ([&] { a.applyEffects (b, m); }).join();
        // Waits for both signs of completion: the parameter no longer listens and exactly one
        // message is stored.
        ASSERT_TRUE (gltest::runMessageLoopUntil (
            [&] { return !learnt->isLearning() && learnt->getNumLearntMessages() == 1; }));
        gltest::runMessageLoop (50); // the learnt entry reaches the learner's tree
        (a.getSlot (2)->getEnabledParam()).setPlainValue (0.0f);
        // Set again so that the saved value is -9 dB whatever the learning block did to it.
        learnt->setPlainValue (-9.0f);
    }

    juce::ValueTree node ("player"), map ("map");
    a.saveEffectsChain (node);
    a.saveMap (map);

    // The chain is loaded before the map, so slot 2's gain exists when its learnt controller is
    // read.
    EffectsHost b;
    b.prepareToPlay (rate, blockSize);
    b.loadEffectsChain (node);
    b.loadMap (map);

    ASSERT_EQ (b.getNumSlots(), 3);
    // A restored state may finish on the processor's load worker.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&]
        {
            // Slot 1 is left out because it holds no effect to ask.
            for (int i : {0, 2})
                if (auto* p = b.getSlot (i)->getEffect()->getInternalPlugin(); p->isLoading())
                    return false;
            return true;
        }));
    EXPECT_TRUE (b.getSlot (0)->hasPlugin());
    EXPECT_FALSE (b.getSlot (1)->hasPlugin());
    ASSERT_TRUE (b.getSlot (2)->hasPlugin());
    EXPECT_EQ (b.getSlot (2)->getPlugin()->getName(), "Gain");
    EXPECT_NEAR (b.getControlParameter (2000)->getPlainValue(), -3.0f, 1e-3f);
    EXPECT_NEAR (b.getControlParameter (2100)->getPlainValue(), -9.0f, 1e-3f);
    EXPECT_FLOAT_EQ ((b.getSlot (0)->getMixParam()).getPlainValue(), 40.0f);
    EXPECT_FLOAT_EQ ((b.getSlot (2)->getEnabledParam()).getPlainValue(), 0.0f);

    // The controller still drives slot 2's gain.
    auto* restored = b.getControlParameter (2100);
    ASSERT_EQ (restored->getNumLearntMessages(), 1);
    (b.getSlot (2)->getEnabledParam()).setPlainValue (1.0f);
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
    auto block = constantBlock();
    std::thread ([&] { b.applyEffects (block, m); }).join();
    // A controller value of 127 is 127 / 127 = 1, the top of the gain's range, here 24 dB. That is
    // far from the restored -9 dB, so the value can only have come from the controller.
    EXPECT_NEAR (restored->getPlainValue(), 24.0f, 1e-3f);
}

TEST_F (HostFixture, DamagedTreesLoadWhatTheyCan)
{
    struct Case
    {
        // A var, so that one table can hold numbers as well as text for the count.
        juce::var count;
        const char* firstName;
        const char* name;
    };
    const Case cases[] = {
        {3, "No Such Effect", "unknown effect"},
        {1000000000, "Gain", "slot count 10^9"},
        {-5, "Gain", "negative count"},
        {"rubbish", "Gain", "count not a number"},
    };

    for (const auto& c : cases)
    {
        juce::ValueTree node ("player");
        juce::ValueTree chain ("effectsChain");
        // A ValueTree is a handle to shared data, so what is added to the chain after this line is
        // also seen through the node.
        node.appendChild (chain, nullptr);
        chain.setProperty ("numOfEffects", c.count, nullptr);
        // There is no entry for slot 1, and one name carries an index far beyond the slot limit.
        juce::ValueTree e0 ("effect0"), e2 ("effect2"), far ("effect1000000000");
        e0.setProperty ("pluginName", c.firstName, nullptr);
        e2.setProperty ("pluginName", "Gain", nullptr);
        far.setProperty ("pluginName", "Gain", nullptr);
        chain.appendChild (e0, nullptr);
        chain.appendChild (e2, nullptr);
        chain.appendChild (far, nullptr);

        EffectsHost host;
        host.loadEffectsChain (node);
        EXPECT_LE (host.getNumSlots(), EffectsHost::maxSlots) << c.name;
        // The number of slots made from a bad count is left open; the contents are compared only
        // if slot 2 exists. With the unknown effect, slot 0 must stay empty while slot 2 still
        // loads.
        if (host.getNumSlots() >= 3)
        {
            EXPECT_EQ (host.getSlot (0)->hasPlugin(), juce::String (c.firstName) == "Gain") << c.name;
            EXPECT_TRUE (host.getSlot (2)->hasPlugin()) << c.name;
        }

        // The map gets the same count and a far-off index, since loading it must not push the host
        // past maxSlots either.
        juce::ValueTree map ("map");
        map.setProperty ("numOfEffects", c.count, nullptr);
        map.appendChild (juce::ValueTree ("plugRef1000000000"), nullptr);
        host.loadMap (map);
        EXPECT_LE (host.getNumSlots(), EffectsHost::maxSlots) << c.name;
    }
}

TEST_F (HostFixture, RefreshingInternalEntriesKeepsExternalOnes)
{
    juce::PluginDescription external;
    external.name = external.fileOrIdentifier = "Scanned Reverb";
    external.pluginFormatName = "VST3";
    external.category = "Reverb";
    external.uniqueId = 1234;
    clock.shared->knownPluginList.addType (external);
    const int before = clock.shared->knownPluginList.getNumTypes();

    PluginReferencer slot (nullptr);
    // Loaded for what it does to the known list, so the return value is not looked at.
    juce::PluginDescription refresh;
    refresh.category = "Native";
    refresh.uniqueId = 0;
    slot.loadPlugin (refresh, false);

    EXPECT_NE (clock.shared->knownPluginList.getTypeForIdentifierString (external.createIdentifierString()),
               nullptr);
    // At least as many as before, not equal: the refresh may add internal entries that the list
    // did not hold yet.
    EXPECT_GE (clock.shared->knownPluginList.getNumTypes(), before);
    // The list is shared, so the made-up entry is taken out again for the tests that follow.
    clock.shared->knownPluginList.removeType (external);
}

TEST_F (HostFixture, SetNameReachesEverySlot)
{
    EffectsHost host;
    host.addSlot();
    host.addSlot();
    // Slots that already exist must take the name as well; the label must stay untouched by it.
    host.setName ("Sampler3");
    EXPECT_EQ (host.name.toString(), "Sampler3");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (host.getSlot (i)->name.toString(), "Sampler3") << i;
    EXPECT_TRUE (host.label.toString().isEmpty());
    EXPECT_EQ (host.uiState.getType().toString(), "UIState");
}
