/*
 * Checks how a plug-in row paints, follows its slot's change messages and finds the effects host
 * behind the slot. An instrument cannot come from the internal effects used here, so a small
 * plug-in format is added to the shared format manager, and a slot then loads the test instrument
 * through it by description. The row under test replaces refreshUI with a counter, which makes the
 * number of refreshes visible.
 */
#include "panels/PluginRow.h"

#include "shared/SharedData.h"
#include "effects_host/EffectHost.h"
#include "support/EffectSlotHarness.h"
#include "support/Snapshot.h"
#include "support/TestHostProcessor.h"
#include "style/StyleSheetProvider.h"

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
constexpr const char* testFormatName = "RowTestFormat";

/** A plug-in that describes itself as an instrument. */
class TestInstrument : public BasicTestProcessor<juce::AudioPluginInstance>
{
public:
    // The name, format name and id match the description the test loads; isInstrument is what
    // should give the row its other frame.
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = getName();
        d.pluginFormatName = testFormatName;
        d.uniqueId = 77;
        d.isInstrument = true;
    }
    const juce::String getName() const override { return "Test Instrument"; }
};

/** A plug-in format whose every description creates a TestInstrument. */
class TestFormat : public juce::AudioPluginFormat
{
public:
    juce::String getName() const override { return testFormatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    // JUCE's format manager picks a format by its name together with this answer, so false would
    // keep the instrument from loading.
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    // True would make JUCE refuse a synchronous creation on the message thread.
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override
    {
        return false;
    }

protected:
    void createPluginInstance (const juce::PluginDescription&, double, int,
                               PluginCreationCallback callback) override
    {
        // Called before the function returns, with an empty error text, so the creation is
        // complete at once and needs no message loop.
        callback (std::make_unique<TestInstrument>(), {});
    }
};

/** A row that counts its refreshes. */
class CountingRow : public PluginRow
{
public:
    explicit CountingRow (PluginReferencer* s, const char* name = "Effect") : PluginRow (name, s)
    {
        // A component without a size would have nothing to paint into a snapshot.
        setSize (240, 60);
        highlight.setVisible (false);
    }
    // Returns a new row on the same slot, owned by the caller; the count starts again at 0.
    DynamicControl* clone() override { return new CountingRow (slot.get()); }
    void refreshUI() override { ++refreshes; }
    int refreshes = 0;
};

class PluginRowTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        StyleSheetProvider::install();
        auto& formats = clock.shared->formatManager;
        bool present = false;
        for (auto* f : formats.getFormats())
            present = present || f->getName() == testFormatName;
        // The manager can outlive a single test, so the format is added only when it is not there
        // yet. addFormat takes ownership of the pointer.
        if (!present)
            formats.addFormat (new TestFormat());
    }

    // Keeps the shared data alive for as long as the fixture exists.
    juce::SharedResourcePointer<MySharedData> shared;
};
} // namespace

TEST_F (PluginRowTest, TheRowPaintsTheCellFrameOrTheInstrumentFrameAndFindsItsHost)
{
    juce::PluginDescription instrument;
    instrument.name = "Test Instrument";
    instrument.pluginFormatName = testFormatName;
    instrument.uniqueId = 77;

    struct Case
    {
        const char* name;
        int loadType; // 0: nothing, -1: the test instrument, else an internal effect type
        bool instrumentFrame;
        bool hostKnown;
    };
    const Case cases[] = {
        {"empty slot", 0, false, false},
        {"gain effect", 40, false, true},
        {"instrument", -1, true, true},
    };
    for (const auto& c : cases)
    {
        // A new host and slot per case, so nothing loaded before carries over. With loadType 0
        // neither branch below runs and the slot stays empty.
        EffectsHost host;
        host.prepareToPlay (rate, blockSize);
        auto slot = host.addSlot();
        if (c.loadType > 0)
        {
            ASSERT_TRUE (slot->loadPlugin (*catalogueDescription (c.loadType), false)) << c.name;
        }
        else if (c.loadType < 0)
        {
            ASSERT_TRUE (slot->loadPlugin (instrument, false)) << c.name;
        }

        CountingRow row (slot.get());
        EXPECT_EQ (row.getName(), "Effect") << c.name;
        EXPECT_EQ (row.getTooltip(), "Plugin Row") << c.name;
        EXPECT_EQ (row.holdsInstrument(), c.instrumentFrame) << c.name;
        // An empty slot reports no host although this host made it; the host is known once
        // something is loaded.
        EXPECT_EQ (row.getEffectsHost(), c.hostKnown ? &host : nullptr) << c.name;
        const auto picture = saveSnapshot (row, juce::String ("plugin-row-") + c.name);
        EXPECT_TRUE (hasContent (picture)) << c.name;
        // A second row on the same slot that differs only in its name. The pictures must differ on
        // the cell frame, where the name is drawn, and be equal on the instrument frame, where it
        // is not.
        CountingRow unnamed (slot.get(), "");
        EXPECT_EQ (differ (picture, saveSnapshot (unnamed, juce::String ("plugin-row-unnamed-") + c.name)),
                   !c.instrumentFrame)
            << c.name << ": the name is drawn exactly on the cell frame";
    }
}

TEST_F (PluginRowTest, EachChangeMessageOfTheSlotRefreshesTheRowOnce)
{
    EffectsHost host;
    auto slot = host.addSlot();
    CountingRow row (slot.get());
    // Delivers whatever the set-up has left pending, so that the count below starts from a quiet
    // row.
    runMessageLoop (20);
    row.refreshes = 0;
    slot->sendChangeMessage();
    // sendChangeMessage is asynchronous: the row hears of it only when the message loop runs.
    runMessageLoop (50);
    EXPECT_EQ (row.refreshes, 1);
}

TEST_F (PluginRowTest, ARowOutlivingItsHostReadsNoHost)
{
    auto host = std::make_unique<EffectsHost>();
    host->prepareToPlay (rate, blockSize);
    auto slot = host->addSlot();
    ASSERT_TRUE (slot->loadPlugin (*catalogueDescription (40), false));
    CountingRow row (slot.get());
    ASSERT_EQ (row.getEffectsHost(), host.get());
    // Deletes the host while the row still exists; the row must then answer null, not the old
    // address.
    host.reset();
    EXPECT_EQ (row.getEffectsHost(), nullptr);
    // Drops the test's own hold on the slot before painting, so the picture does not depend on it.
    slot = nullptr;
    EXPECT_TRUE (hasContent (saveSnapshot (row, "plugin-row-host-deleted")));
}
