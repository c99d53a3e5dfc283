/*
 * Runs Debian's mda delay, an LV2 plug-in, in a chain slot and checks its gain, saved state, MIDI
 * control and window from the host's side. The fixture takes the delay from the shared plug-in
 * list and silences its echo, so that the chain's gain follows from "Output", the slot's mix and
 * its enabled switch. Processing is measured on a second thread, while loading, saving and windows
 * stay on the test thread. If the plug-in is not installed, the setup fails and the test body does
 * not run.
 */
#include <gtest/gtest.h>

#include "effects_host/EffectHost.h"
#include "shared/PluginWindow.h"
#include "support/LV2Plugins.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
/** A chain with Debian's mda delay in its first slot, its echo taken out ("FX Mix" 0), so that
    the slot passes the input scaled by the delay's "Output" (twice its value). */
class LV2SlotTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        clock.shared->playHead = &playHead;
        const auto found = knownLV2Plugin (*clock.shared, mdaDelayUri);
        ASSERT_TRUE (found.has_value()) << "needs Debian's mda-lv2";
        delay = *found;
        host.prepareToPlay (rate, blockSize);
        ASSERT_TRUE (host.addSlot()->loadPlugin (delay, false));
        ASSERT_NE (plugin(), nullptr);
        setDelay ("FX Mix", 0.0f);
    }

    void TearDown() override
    {
        // The host is a member and lives until after TearDown, so the windows close while their
        // plug-in still exists.
        PluginWindow::closeAllWindows();
        clock.shared->playHead = nullptr;
        ProcessorTest::TearDown();
    }

    // Asks the slot on each call, because loading or unloading replaces the instance.
    juce::AudioPluginInstance* plugin() { return host.getSlot (0)->getPlugin(); }

    void setDelay (const char* name, float value)
    {
        auto* p = parameterNamed (*plugin(), name);
        // A failed assertion here only leaves this helper; the test that called it is marked as
        // failed but goes on.
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (value);
    }

    float delayValue (EffectsHost& h, const char* name)
    {
        auto* p = parameterNamed (*h.getSlot (0)->getPlugin(), name);
        // Parameter values lie between 0 and 1, so -1 for a missing parameter fails every
        // comparison made with it.
        return p != nullptr ? p->getValue() : -1.0f;
    }

    /** Output over input of the chain's last of a few blocks of a constant level, run on a
        second thread under the allocation guard. */
    static float gainOf (EffectsHost& h)
    {
        float ratio = 0.0f;
        onAudioThread (
            [&]
            {
                auto b = constantBlock();
                juce::MidiBuffer midi;
                AllocationGuard guard;
                // The block is processed in place and has to be refilled before each pass. The
                // channels get different levels, and only the first is read, at the last sample of
                // the fourth block, when earlier changes have had the most time to settle.
                for (int i = 0; i < 4; ++i)
                {
                    for (int c = 0; c < 2; ++c)
                        juce::FloatVectorOperations::fill (b.getWritePointer (c), c == 0 ? 0.5f : -0.25f,
                                                           blockSize);
                    h.applyEffects (b, midi);
                }
                ratio = b.getSample (0, blockSize - 1) / 0.5f;
            });
        return ratio;
    }

    juce::PluginDescription delay;
    EffectsHost host;
};
} // namespace

TEST_F (LV2SlotTest, TheDelaysOutputScalesTheBlockAndTheSlotBypassesIt)
{
    struct Case
    {
        float output;
        float slotEnabled;
        float expected;
        const char* name;
    };
    // The gain is twice "Output": 0.25 gives 0.5. The disabled case keeps "Output" at 1, so a slot
    // that still processed would show 2 instead of 1.
    const Case cases[] = {
        {0.5f, 1.0f, 1.0f, "Output at mid-travel passes the level"},
        {1.0f, 1.0f, 2.0f, "Output at the top doubles it"},
        {0.25f, 1.0f, 0.5f, "Output at a quarter halves it"},
        {1.0f, 0.0f, 1.0f, "slot disabled: the dry block"},
    };
    for (const auto& c : cases)
    {
        setDelay ("Output", c.output);
        host.getSlot (0)->getEnabledParam().setPlainValue (c.slotEnabled);
        EXPECT_NEAR (gainOf (host), c.expected, 1e-3f * c.expected) << c.name;
    }
    EXPECT_EQ (plugin()->getLatencySamples(), 0);
}

TEST_F (LV2SlotTest, ItsStateSurvivesTheChainsScene)
{
    setDelay ("Output", 1.0f);
    setDelay ("Feedback", 0.25f);
    host.getSlot (0)->getMixParam().setPlainValue (50.0f);
    // The plug-in takes parameter values into its state when it processes a block.
    gainOf (host);
    juce::ValueTree scene ("deck");
    host.saveEffectsChain (scene);

    EffectsHost restored;
    restored.prepareToPlay (rate, blockSize);
    restored.loadEffectsChain (scene);
    ASSERT_TRUE (restored.getSlot (0)->hasPlugin());
    EXPECT_EQ (restored.getSlot (0)->getPlugin()->getName(), "MDA Delay");
    EXPECT_NEAR (delayValue (restored, "Output"), 1.0f, 1e-6f);
    EXPECT_NEAR (delayValue (restored, "Feedback"), 0.25f, 1e-6f);
    EXPECT_NEAR (delayValue (restored, "FX Mix"), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ (restored.getSlot (0)->getMixParam().getPlainValue(), 50.0f);
    // "Output" at 1 doubles the block, so a mix of 50 % gives 0.5 * 2 + 0.5 * 1 = 1.5. A lost mix
    // would give another value even if the plug-in's own state came back.
    EXPECT_NEAR (gainOf (restored), 1.5f, 1e-3f) << "half the doubled block, half the dry one";
}

TEST_F (LV2SlotTest, ALearntControllerMovesTheSlotsMix)
{
    setDelay ("Output", 1.0f);
    auto& mix = host.getSlot (0)->getMixParam();
    MidiMessageParsed record (juce::MidiMessage::controllerEvent (1, 21, 0), {});
    mix.mapMidiCommand (record);

    struct Case
    {
        int value;
        float expected;
    };
    // Controller 0 sets the mix to 0 and leaves the dry level, 1; controller 127 sets it to full
    // and lets the doubled block through, 2.
    for (const auto& c : {Case{0, 1.0f}, Case{127, 2.0f}})
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, c.value), 0);
        // Repeats the same message until the lookup has served a block. Repeating is harmless, as
        // the value stays the same.
        ASSERT_TRUE (runMessageLoopUntil (
            [&]
            {
                onAudioThread ([&] { host.processMidi (midi, midi); });
                return host.getMidiLearnIndex().servedLastBlock();
            }))
            << c.value;
        EXPECT_NEAR (mix.getValue(), c.value / 127.0f, 1e-6f) << c.value;
        EXPECT_NEAR (gainOf (host), c.expected, 1e-3f * c.expected) << c.value;
    }
}

TEST_F (LV2SlotTest, APluginThatCannotBeMadeLeavesTheSlotAsItWas)
{
    setDelay ("Output", 1.0f);
    // A copy whose identifier and id belong to no installed plug-in, so creating it must fail. The
    // gain of 2 measured below shows that the delay stayed in the slot with its settings.
    auto gone = delay;
    gone.name = "Gone";
    gone.fileOrIdentifier = "urn:gramolux:test:gone";
    gone.uniqueId = delay.uniqueId + 1;
    EXPECT_FALSE (host.getSlot (0)->loadPlugin (gone, false));
    ASSERT_NE (plugin(), nullptr);
    EXPECT_EQ (plugin()->getName(), "MDA Delay");
    EXPECT_NEAR (gainOf (host), 2.0f, 2e-3f);

    // A scene naming it empties the slot and keeps the rest of the chain.
    juce::ValueTree scene ("deck");
    host.addSlot()->loadPlugin (delay, false);
    host.saveEffectsChain (scene);
    // Listed on purpose: the scene's identifier then matches a known entry, and the load fails
    // when the plug-in is created, not when it is looked up.
    clock.shared->knownPluginList.addType (gone);
    // Swaps the identifier in the saved scene of slot 0 only; slot 1 still names the real delay
    // and must load.
    scene.getChildWithName ("effectsChain")
        .getChildWithName ("effect0")
        .setProperty ("identString", gone.createIdentifierString(), nullptr);
    EffectsHost restored;
    restored.prepareToPlay (rate, blockSize);
    restored.loadEffectsChain (scene);
    ASSERT_EQ (restored.getNumSlots(), 2);
    EXPECT_FALSE (restored.getSlot (0)->hasPlugin());
    EXPECT_TRUE (restored.getSlot (1)->hasPlugin());
    clock.shared->knownPluginList.removeType (gone);
}

TEST_F (LV2SlotTest, ItsWindowIsJucesGenericEditor)
{
    EXPECT_FALSE (plugin()->hasEditor()) << "mda-lv2 has no user interface";
    PluginWindow::getWindowFor (plugin(), false);
    ASSERT_EQ (activePluginWindows.size(), 1);
    auto* window = activePluginWindows[0];
    EXPECT_EQ (window->getName(), "MDA Delay");
    auto* editor = dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getHeight(), 6 * 20) << "a row per parameter";
    runMessageLoop (100);
    EXPECT_TRUE (hasContent (saveSnapshot (*editor, "lv2-generic-editor")));

    // Unloading the plug-in must close its window, which would otherwise show the editor of a
    // deleted instance.
    host.getSlot (0)->unloadPlugin();
    EXPECT_TRUE (activePluginWindows.isEmpty());
}
