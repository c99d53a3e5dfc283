/*
 * Checks plug-in scanning, the list window with its options menu, the commands that open it, and
 * the editor windows of loaded plug-ins. Each test starts from a shared list that holds only the
 * internal effects and whose size is noted, so a test can tell whether a scan or a clean-up
 * touched them. Scans work on a temporary folder that is deleted at the end. The editor tests then
 * load the scanned gain into a host and follow which windows open and close with its instances.
 */
#include <gtest/gtest.h>

#include "shared/PluginCommands.h"
#include "shared/PluginListWindow.h"
#include "shared/PluginWindow.h"
#include "effects_host/EffectHost.h"
#include "support/LV2Plugins.h"
#include "support/ProcessorHarness.h"

#include <cstdlib>

namespace
{
const juce::File testGainBundle (GL_TEST_GAIN_BUNDLE);
constexpr float minus6 = -6.0206f; // linear 0.5

class PluginWindowTest : public gltest::ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        clock.shared->playHead = &playHead;
        // Entries left by other tests would blur the counts, so the list is rebuilt before the
        // internal effects are counted.
        list().clear();
        AddNativePlugs (&list());
        nativeCount = list().getNumTypes();
    }

    void TearDown() override
    {
        // Windows go before the list is reset and the folder deleted, so that none of them is open
        // while these change.
        PluginWindow::closeAllWindows();
        for (auto* w : PluginListWindow::getOpenWindows())
            delete w;
        list().clear();
        AddNativePlugs (&list());
        clock.shared->playHead = nullptr;
        // The variable belongs to the whole process and would otherwise steer the LV2 scans of
        // later tests.
        unsetenv ("LV2_PATH");
        folder.deleteRecursively();
        ProcessorTest::TearDown();
    }

    juce::KnownPluginList& list() { return clock.shared->knownPluginList; }

    /** Scans a folder holding a copy of the test gain and a bundle that is no plug-in; returns
        the files the scan could not load. */
    juce::StringArray scanFolder()
    {
        folder.createDirectory();
        EXPECT_TRUE (testGainBundle.copyDirectoryTo (folder.getChildFile (testGainBundle.getFileName())));
        // Laid out like a Linux VST3 bundle, so the scanner takes it for a candidate, but the
        // library inside is plain text and cannot be loaded.
        auto broken = folder.getChildFile ("Broken.vst3/Contents/x86_64-linux");
        broken.createDirectory();
        broken.getChildFile ("Broken.so").replaceWithText ("not a library");

        juce::AudioPluginFormat* vst3 = nullptr;
        for (auto* f : clock.shared->formatManager.getFormats())
            if (f->getName() == "VST3")
                vst3 = f;
        EXPECT_NE (vst3, nullptr);
        // EXPECT_NE records the failure without leaving the function, so the null pointer is
        // caught here before it is dereferenced below.
        if (vst3 == nullptr)
            return {};
        juce::PluginDirectoryScanner scanner (list(), *vst3, juce::FileSearchPath (folder.getFullPathName()),
                                              true, PluginListWindow::getCrashedPluginsFile());
        juce::String name;
        // The call does the work: it scans one file and returns false once none is left, so the
        // body stays empty.
        while (scanner.scanNextFile (true, name))
        {
        }
        return scanner.getFailedFiles();
    }

    /** The scanned test gain's entry of the shared list. */
    std::optional<juce::PluginDescription> testGain()
    {
        for (const auto& d : list().getTypes())
            if (d.pluginFormatName == "VST3" && d.name == "GL Test Gain")
                return d;
        return std::nullopt;
    }

    bool knownMda()
    {
        for (const auto& d : list().getTypes())
            if (d.pluginFormatName == "LV2" && d.fileOrIdentifier == gltest::mdaDelayUri)
                return true;
        return false;
    }

    int countNative()
    {
        int n = 0;
        for (const auto& d : list().getTypes())
            n += d.category == "Native" ? 1 : 0;
        return n;
    }

    /** A host prepared at 44100 / 512 with one slot per description. */
    std::unique_ptr<EffectsHost> hostWith (std::initializer_list<juce::PluginDescription> descriptions)
    {
        // Every description gets a slot of its own, in order, so the slot index equals the
        // position in the list.
        auto host = std::make_unique<EffectsHost>();
        host->prepareToPlay (gltest::rate, gltest::blockSize);
        for (auto d : descriptions)
            EXPECT_TRUE (host->addSlot()->loadPlugin (d, false)) << d.name;
        return host;
    }

    // Processing overwrites the block, so each pass starts from a new one. The third is read,
    // which gives a changed parameter two blocks to settle; 0.25 out for 0.5 in gives 0.5.
    static float outputOverInput (EffectsHost& host)
    {
        auto b = gltest::constantBlock();
        juce::MidiBuffer midi;
        for (int i = 0; i < 3; ++i)
        {
            b = gltest::constantBlock();
            host.applyEffects (b, midi);
        }
        return b.getSample (0, 100) / 0.5f;
    }

    // Compares addresses without following the pointer, so it can still be asked about an instance
    // that has been deleted.
    static int windowsOf (const juce::AudioPluginInstance* p)
    {
        int n = 0;
        for (auto* w : activePluginWindows)
            n += w->owner == p ? 1 : 0;
        return n;
    }

    // The time in milliseconds keeps runs apart. Only the path is formed here; the tests that need
    // the folder create it.
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("gl-plugin-scan-" + juce::String (juce::Time::currentTimeMillis()));
    int nativeCount = 0;
};

/** The default look-and-feel's message boxes, recorded as title + ": " + message. */
class AlertRecorder : public juce::LookAndFeel_V4
{
public:
    AlertRecorder() : previous (juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (this);
    }
    ~AlertRecorder() override { juce::LookAndFeel::setDefaultLookAndFeel (&previous); }

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType icon,
                                          int numButtons, juce::Component* associated) override
    {
        alerts.add (title + ": " + message);
        return juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon,
                                                        numButtons, associated);
    }

    juce::StringArray alerts;

private:
    juce::LookAndFeel& previous;
};

// Searches submenus as well and returns null if nothing matches. The item belongs to the menu, so
// the caller must keep the menu alive while using it.
juce::PopupMenu::Item* findItem (juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}
} // namespace

TEST_F (PluginWindowTest, ScanListsTheGainFailsTheBrokenBundleAndCleanUpKeepsInternalEffects)
{
    const auto failed = scanFolder();
    ASSERT_TRUE (testGain().has_value());
    // Just the text posing as a library fails; the gain next to it was listed by the same scan.
    EXPECT_EQ (failed.size(), 1);
    EXPECT_TRUE (failed[0].contains ("Broken.vst3")) << failed[0];
    EXPECT_EQ (countNative(), nativeCount);

    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (clock.shared->commandManager.invokeDirectly (gl::pluginCommands::managePlugins, false));
    const auto windows = PluginListWindow::getOpenWindows();
    ASSERT_EQ (windows.size(), 2) << "each command opens a further window";
    EXPECT_EQ (windows[0]->getName(), "Available Plugins");
    auto* component = dynamic_cast<CustomPluginListComponent*> (windows[0]->getContentComponent());
    ASSERT_NE (component, nullptr);

    struct Case
    {
        const char* item;
        bool gainKept;
    };
    // The order matters: the gain's file still exists, so the first item must keep the entry, and
    // the second then has something to remove. The other way round, the list would hold no gain
    // for the first item to keep. Internal effects must survive both.
    const Case cases[] = {
        {"Remove any plug-ins whose files no longer exist", true},
        {"Clear list", false},
    };
    for (const auto& c : cases)
    {
        // Built anew for each case and held in a variable, since the item found below points into
        // it.
        auto menu = component->createOptionsMenuKeepingInternal();
        auto* item = findItem (menu, c.item);
        ASSERT_NE (item, nullptr) << c.item;
        item->action();
        EXPECT_EQ (countNative(), nativeCount) << c.item;
        EXPECT_EQ (testGain().has_value(), c.gainKept) << c.item;
    }
}

TEST_F (PluginWindowTest, TheListWindowScansLv2PathsFoldersAndNamesTheBundleThatFailed)
{
    folder.createDirectory();
    ASSERT_TRUE (gltest::writeBrokenBundle (folder));
    // Set before the chooser opens, because the chooser is expected to offer this folder.
    setenv ("LV2_PATH", folder.getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE (clock.shared->commandManager.invokeDirectly (gl::pluginCommands::managePlugins, false));
    auto* component = dynamic_cast<CustomPluginListComponent*> (
        PluginListWindow::getOpenWindows()[0]->getContentComponent());
    ASSERT_NE (component, nullptr);
    auto menu = component->createOptionsMenuKeepingInternal();
    EXPECT_NE (findItem (menu, "Scan for new or updated VST3 plug-ins"), nullptr);
    auto* scan = findItem (menu, "Scan for new or updated LV2 plug-ins");
    ASSERT_NE (scan, nullptr);
    scan->action();

    auto* chooser = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (chooser, nullptr);
    ASSERT_EQ (chooser->getNumCustomComponents(), 1);
    auto* paths = dynamic_cast<juce::FileSearchPathListComponent*> (chooser->getCustomComponent (0));
    ASSERT_NE (paths, nullptr);
    EXPECT_EQ (paths->getPath().toString(), folder.getFullPathName()) << "LV2_PATH's folder is offered";

    // Installed just before the scan starts, so it records that scan's message alone.
    AlertRecorder recorder;
    // Ends the chooser with result 1, as if its confirming button had been pressed, which starts
    // the scan.
    chooser->exitModalState (1);
    // A scan of real plug-ins can take long, hence the limit of two minutes.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !component->isScanning(); }, 120000));
    gltest::runMessageLoop (50);
    EXPECT_TRUE (knownMda());
    EXPECT_EQ (countNative(), nativeCount);
    ASSERT_EQ (recorder.alerts.size(), 1);
    EXPECT_TRUE (recorder.alerts[0].startsWith ("Scan complete: ")) << recorder.alerts[0];
    EXPECT_TRUE (recorder.alerts[0].contains (gltest::brokenUri)) << recorder.alerts[0];
    for (const auto& d : list().getTypes())
        EXPECT_NE (d.fileOrIdentifier, gltest::brokenUri);
    // The recorded alert is a real window and may still be modal; it is dismissed so that it does
    // not reach into the next test.
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);
}

TEST_F (PluginWindowTest, CommandTableAnswersOnlyItsOwnIds)
{
    juce::Array<juce::CommandID> ids;
    clock.shared->getAllCommands (ids);
    EXPECT_EQ (ids[0], 204);

    juce::ApplicationCommandInfo manage (0), other (999);
    clock.shared->getCommandInfo (204, manage);
    EXPECT_EQ (manage.shortName, "Manage Plugins");
    EXPECT_EQ (manage.description, "Manage the plugin list");
    EXPECT_EQ (manage.categoryName, "General");
    // A marker text: if the table wrote anything for an id it does not own, the marker would be
    // gone.
    other.shortName = "untouched";
    clock.shared->getCommandInfo (999, other);
    EXPECT_EQ (other.shortName, "untouched");
    EXPECT_TRUE (other.description.isEmpty());
    EXPECT_FALSE (clock.shared->perform (juce::ApplicationCommandTarget::InvocationInfo (999)));
    EXPECT_TRUE (PluginListWindow::getOpenWindows().isEmpty());
}

TEST_F (PluginWindowTest, GainInASlotHalvesAndItsStateSurvivesTheChain)
{
    scanFolder();
    const auto gain = testGain();
    ASSERT_TRUE (gain.has_value());
    auto a = hostWith ({*gain});
    auto* plugin = a->getSlot (0)->getPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* parameter = plugin->getParameters()[0];
    // Parameters are set as a share of their range: (-6.0206 + 60) / 72 is about 0.75, which the
    // gain turns into -6.02 dB, half the level.
    parameter->setValueNotifyingHost ((minus6 + 60.0f) / 72.0f); // the gain spans -60 to +12 dB
    EXPECT_NEAR (outputOverInput (*a), 0.5f, 1e-4f);

    juce::ValueTree node ("player");
    a->saveEffectsChain (node);
    EffectsHost b;
    b.prepareToPlay (gltest::rate, gltest::blockSize);
    // This host never set the parameter, so a gain of 0.5 from it can only come from the saved
    // state.
    b.loadEffectsChain (node);
    ASSERT_TRUE (b.getSlot (0)->hasPlugin());
    EXPECT_EQ (b.getSlot (0)->getPlugin()->getName(), "GL Test Gain");
    EXPECT_NEAR (outputOverInput (b), 0.5f, 1e-4f);
}

TEST_F (PluginWindowTest, OneWindowPerInstanceClosedWithTheInstance)
{
    scanFolder();
    const auto gain = testGain();
    ASSERT_TRUE (gain.has_value());
    auto host = hostWith ({*gain, *gain});
    auto* first = host->getSlot (0)->getPlugin();
    auto* second = host->getSlot (1)->getPlugin();

    // Three requests for two instances. The second differs only in its flag and must not open
    // another window for the same instance.
    PluginWindow::getWindowFor (first, false);
    PluginWindow::getWindowFor (first, true);
    PluginWindow::getWindowFor (second, false);
    ASSERT_EQ (activePluginWindows.size(), 2);
    for (auto* w : activePluginWindows)
    {
        EXPECT_EQ (w->getName(), "GL Test Gain");
        EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (w->getContentComponent()), nullptr)
            << "no editor of its own: the generic one";
    }

    // Closing and asking again gives a new window.
    activePluginWindows[0]->closeButtonPressed();
    EXPECT_EQ (windowsOf (first), 0);
    PluginWindow::getWindowFor (first, false);
    EXPECT_EQ (windowsOf (first), 1);

    // Removing the first and replacing the second closes their windows.
    host->getSlot (0)->unloadPlugin();
    // The instance is gone by now; its address is only compared.
    EXPECT_EQ (windowsOf (first), 0);
    EXPECT_EQ (activePluginWindows.size(), 1);
    // Taken from the shared list, where the internal effects carry the category "Native", which
    // tells this Gain from the scanned one.
    juce::PluginDescription internalGain;
    for (const auto& d : list().getTypes())
        if (d.category == "Native" && d.name == "Gain")
            internalGain = d;
    // Loading over the second instance replaces it, so its window must close just as if the slot
    // had been unloaded.
    ASSERT_TRUE (host->getSlot (1)->loadPlugin (internalGain, false));
    EXPECT_TRUE (activePluginWindows.isEmpty());

    // An internal effect shows its own editor.
    auto* internal = host->getSlot (1)->getPlugin();
    PluginWindow::getWindowFor (internal, false);
    ASSERT_EQ (activePluginWindows.size(), 1);
    EXPECT_EQ (activePluginWindows[0]->getName(), "Gain");
    // The window must show the editor the effect itself made, not a generic one around it.
    EXPECT_EQ (activePluginWindows[0]->getContentComponent(), internal->getActiveEditor());
}
