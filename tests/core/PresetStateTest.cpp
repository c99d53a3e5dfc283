/*
 * Saves, loads, downloads and exports the state of a small test plug-in and checks what ends up in
 * its parameters, on disk and in the user messages. A state restore is requested on the test
 * thread, which is also the message thread, and its scene step runs on the loadSave worker, so
 * tests pump the message loop until the flags settle. The fixture clears the plug-in's folders and
 * points web requests at a local server before a test starts. Saving and restoring mostly use
 * separate processor objects, so restored values must have travelled through a state block, tree
 * or file.
 */
#include <gtest/gtest.h>

#include "core/InternalPlugin.h"
#include "core/InternalPluginWorkers.h"
#include "core/PresetFiles.h"
#include "globals/BadFile.h"
#include "globals/DeploymentSettings.h"
#include "globals/XmlReader.h"
#include "globals/globals.h"
#include "support/ChildProcess.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/ProcessorHarness.h"

#include <string>
#include <thread>

namespace
{
constexpr int blockSize = 256;

/** Three parameters "P0".."P2" and one scene key "colour", restored by loadScene. */
class StateProcessor : public InternalPlugin
{
public:
    StateProcessor()
        : InternalPlugin (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::stereo())
                              .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        autoLoadDefaultProgram = false;
        for (int i = 0; i < 3; ++i)
            addParam (new MidiParam ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));
        initParams();
    }

    // This name is also the name of the preset folder, the export folder and the settings file
    // that the fixture clears. Without its space it becomes the XML tag TestProcessor, so a change
    // here has to be made in those places too.
    const juce::String getName() const override { return "Test Processor"; }
    void prepareToPlay_internal (double, int) override {}
    void processBlock_internal (juce::AudioBuffer<float>&, juce::MidiBuffer&) noexcept override {}
    juce::Component* createNativeUI() override { return nullptr; }

    void saveScene (juce::ValueTree scene) override { scene.setProperty ("colour", colour.load(), nullptr); }
    // The entry is counted before the wait, so a test that sees the counter rise knows the run is
    // held here. The wait also ends when the thread is told to stop; otherwise stopping a held run
    // would hang. A scene without a colour gives -1, which differs from the initial 0.
    void loadScene (juce::ValueTree scene) override
    {
        ++scenesEntered;
        while (holdScenes.load() && !loadSave->threadShouldExit())
            juce::Thread::sleep (1);
        colour = (int)scene.getProperty ("colour", -1);
        sceneLoadedOffMessageThread = !juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    void set (int i, float v) { params[i]->updateValue (v, true, 0.0); }

    std::atomic<int> colour{0};
    std::atomic<bool> sceneLoadedOffMessageThread{false};
    /** While set, a restore waits in loadScene until its run is stopped. */
    std::atomic<bool> holdScenes{false};
    std::atomic<int> scenesEntered{0};
};

/** Counts the settings loads and the thread each ran on. */
class SettingsProcessor : public StateProcessor
{
public:
    // The flags are taken before the base class does its work, while the run is still under way.
    // The counter goes up last, so a test that sees the new count can rely on the flags and the
    // loaded settings.
    void loadSettings() override
    {
        ranOnWorker = juce::Thread::getCurrentThread() == loadSave.get();
        loadingDuringRun = isLoading();
        InternalPlugin::loadSettings();
        ++loads;
    }

    std::atomic<bool> ranOnWorker{false};
    std::atomic<bool> loadingDuringRun{false};
    std::atomic<int> loads{0};
};

// Gives a test empty preset and export folders, no settings file, a local web server and a
// recorder for user messages. The folders are shared by the tests, so clearing them in SetUp keeps
// files left by one test from turning up in the next.
class PresetStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gltest::redirectWebService (server.baseUrl());
        presetDir.getChildFile ("Test Processor").deleteRecursively();
        factoryPresetDir.getChildFile ("Test Processor").deleteRecursively();
        mapsDir.getChildFile ("Test Processor").deleteFile();
    }

    // Handles messages still queued while the server and the recorder exist, since the fixture's
    // members are destroyed after this call.
    void TearDown() override { gltest::runMessageLoop (20); }

    // Builds a state block from a throwaway processor. The processor is gone when the block is
    // loaded, so matching values can have come from nothing but the block.
    static juce::MemoryBlock stateOf (float a, float b, float c, int colour)
    {
        StateProcessor p;
        p.set (0, a);
        p.set (1, b);
        p.set (2, c);
        p.colour = colour;
        juce::MemoryBlock m;
        p.getStateInformation (m);
        return m;
    }

    // Builds the text of a preset file without saving one, for use as a file on disk or as a
    // server reply. The name goes both into the state and onto the root element.
    static juce::String presetText (const juce::String& name, float a)
    {
        StateProcessor p;
        p.set (0, a);
        p.metaTree.setProperty ("name", name, nullptr);
        juce::MemoryBlock m;
        p.getStateInformation (m);
        juce::XmlElement root (p.getPlugID());
        root.setAttribute ("name", name);
        root.setAttribute ("product_version", "7.28");
        // The group size of 0 makes JUCE write the hex digits without spaces. This matters because
        // a state with spaces in its hex is refused, as a later test checks.
        root.setAttribute ("state", juce::String::toHexString (m.getData(), (int)m.getSize(), 0));
        return root.toString();
    }

    juce::File folder() const { return presetDir.getChildFile ("Test Processor"); }
    juce::File exportFolder() const { return factoryPresetDir.getChildFile ("Test Processor"); }

    static void writePreset (const juce::File& file, const juce::String& name, float a)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (presetText (name, a));
    }

    gltest::TestWebServer server;
    juce::SharedResourcePointer<MySharedData> shared;
    CustomPlayHead playHead;
    gltest::MessageRecorder messages;
};
} // namespace

TEST_F (PresetStateTest, StateRoundTripIsSilentUntilTheWorkerEnds)
{
    const auto state = stateOf (0.2f, 0.5f, 0.9f, 7);

    StateProcessor p;
    p.setPlayHead (&playHead);
    p.prepareToPlay (gltest::rate, blockSize);
    p.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_TRUE (p.isLoading());

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // A single sample of 1.0 acts as a probe. The processor's own processing leaves the buffer
    // alone, so a magnitude of 0 afterwards means the loading state silenced the block.
    block.clear();
    block.setSample (0, 10, 1.0f);
    p.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f) << "silent while loading";

    ASSERT_TRUE (gltest::waitForLoad (p));
    struct Case
    {
        int index;
        float expected;
    };
    for (const auto& c : {Case{0, 0.2f}, Case{1, 0.5f}, Case{2, 0.9f}})
        EXPECT_NEAR (gltest::plain (p, c.index), c.expected, 1e-5f) << "P" << c.index;
    EXPECT_EQ (p.colour.load(), 7);
    EXPECT_TRUE (p.sceneLoadedOffMessageThread.load());
}

TEST_F (PresetStateTest, SecondLoadMidLoadWinsAndASaveDuringALoadIsKept)
{
    const auto first = stateOf (0.1f, 0.1f, 0.1f, 1);
    const auto second = stateOf (0.8f, 0.7f, 0.6f, 2);

    StateProcessor p;
    p.setStateInformation (first.getData(), (int)first.getSize());
    // The second state must arrive while the worker is busy with the first, so the test waits for
    // the thread to run before handing it over.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return p.loadSave->isThreadRunning(); }, 2000));
    p.setStateInformation (second.getData(), (int)second.getSize());
    p.metaTree.setProperty ("name", "During Load", nullptr);
    // The save request is delivered by the message loop, so it reaches the processor while the
    // restore is still to be finished. It must be remembered and carried out later, not dropped.
    p.saveBroadcaster.sendChangeMessage();

    // The conditions have to hold together. Between the end of the load and the start of the save
    // the thread can be idle while savePending is still set, and stopping there would check for
    // the file too early.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] {
            return !p.isLoading() && !p.isSaving() && !p.loadSave->isThreadRunning() &&
                   !p.loadSave->savePending;
        },
        5000));
    gltest::runMessageLoop (50);
    EXPECT_NEAR (gltest::plain (p, 0), 0.8f, 1e-5f);
    EXPECT_EQ (p.colour.load(), 2);
    EXPECT_TRUE (folder().getChildFile ("User").getChildFile ("During Load.fx").existsAsFile());
    EXPECT_FALSE (p.loading.load());
}

TEST_F (PresetStateTest, PresetSavedInAPackIsFoundByNameIgnoringCase)
{
    StateProcessor p;
    p.set (0, 0.3f);
    p.set (1, 0.6f);
    p.set (2, 0.4f);
    p.metaTree.setProperty ("name", "Warm", nullptr);
    p.metaTree.setProperty ("pack", "P1", nullptr);
    ASSERT_TRUE (p.saveCurrentPreset());
    const auto file = folder().getChildFile ("P1").getChildFile ("Warm.fx");
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TestProcessor");
    EXPECT_EQ (xml->getStringAttribute ("product_name"), "Test Processor");
    EXPECT_EQ (xml->getStringAttribute ("product_version"), "7.28");

    StateProcessor q;
    // A second processor looks the preset up, so it has to find the file on disk. The name is
    // given in lower case to show that the search ignores case while the program list keeps the
    // spelling "Warm".
    q.usesPresetPacks = true;
    EXPECT_TRUE (q.setCurrentProgramByName ("warm", false));
    ASSERT_TRUE (gltest::waitForLoad (q));
    for (const auto& c : {std::pair{0, 0.3f}, std::pair{1, 0.6f}, std::pair{2, 0.4f}})
        EXPECT_NEAR (gltest::plain (q, c.first), c.second, 1e-5f) << "P" << c.first;
    EXPECT_TRUE (q.programNames.contains ("Warm"));
    EXPECT_EQ (q.getProgramName (q.getCurrentProgram()), "Warm");
    EXPECT_EQ (q.getPresetPacks(), juce::StringArray ("P1"));
    // The pack tree is filled in later through the message loop, unlike the pack names above, so
    // it needs a wait.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return q.getPackTree().getNumChildren() == 1; }, 3000));
}

TEST_F (PresetStateTest, APresetSaveOverTheFileSizeLimitKeepsTheOldPreset)
{
    StateProcessor p;
    p.metaTree.setProperty ("name", "Warm", nullptr);
    p.metaTree.setProperty ("pack", "P1", nullptr);
    ASSERT_TRUE (p.saveCurrentPreset());
    const auto file = folder().getChildFile ("P1").getChildFile ("Warm.fx");
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));

    // The description has 5 * 4000 = 20000 characters, far over the 4096 bytes allowed below, so
    // the write must fail partway. The old file stays whole only if the new one is written
    // elsewhere and moved into place on success.
    p.metaTree.setProperty ("description", juce::String::repeatedString ("long ", 4000), nullptr);
    gltest::MessageRecorder saveMessages;
    {
        // The limit is lifted at the closing brace, so it affects this one save and nothing the
        // test does afterwards.
        const gltest::ScopedFileSizeLimit limit (4096);
        EXPECT_FALSE (p.saveCurrentPreset());
    }
    juce::MemoryBlock now;
    file.loadFileAsData (now);
    EXPECT_EQ (now, old);
    EXPECT_EQ (saveMessages.get(), juce::StringArray ("Could not save Warm.fx"));
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "no temporary file stays";
}

TEST_F (PresetStateTest, ASaveInProgressIsNotListedAsAPreset)
{
    writePreset (folder().getChildFile ("User").getChildFile ("Kept.fx"), "Kept", 0.2f);
    // The hidden temporary file a save writes beside its target before it takes its place.
    writePreset (folder().getChildFile ("User").getChildFile (".Kept_temp1a2b3c4d.fx"), "Kept", 0.3f);

    StateProcessor p;
    ASSERT_GE (p.getNumPrograms(), 1);
    // The tree is built after the list of names and needs the message loop. Waiting for its first
    // child keeps the loop below from passing on an empty tree.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return p.presetsTree.getNumChildren() > 0; }, 3000));
    EXPECT_EQ (p.programNames, juce::StringArray ("Kept"));
    for (int i = 0; i < p.presetsTree.getNumChildren(); ++i)
        EXPECT_FALSE (p.presetsTree.getChild (i)["name"].toString().startsWith (".")) << i;
}

TEST_F (PresetStateTest, HostileNamesStayInsideThePresetFolder)
{
    folder().getChildFile ("User").createDirectory();
    const auto outside = presetDir.getChildFile ("x.fx");
    outside.replaceWithText ("keep");
    folder().getChildFile ("User").getChildFile ("Real.fx").replaceWithText (presetText ("Real", 0.5f));

    struct Case
    {
        const char* name;
    };
    // From the User folder, "../../x" leads to the x.fx placed outside the plug-in's folder, and
    // from the plug-in's own folder "../x" does the same. The name "*" would match Real.fx if it
    // were used as a search pattern.
    for (const auto& c : {Case{"../x"}, Case{"*"}, Case{"../../x"}, Case{"/tmp/x"}})
    {
        StateProcessor p;
        p.metaTree.setProperty ("name", c.name, nullptr);
        const auto target = p.getSaveFileForCurrentPreset();
        // An empty File means the name was refused. A name may also be turned into a legal one, in
        // which case the result has to lie inside the preset folder.
        if (target != juce::File())
        {
            EXPECT_TRUE (target.isAChildOf (folder())) << c.name;
        }
        p.saveCurrentPreset();
        EXPECT_EQ (outside.loadFileAsString(), "keep") << c.name;
        const auto found = p.getFileForPreset (c.name);
        if (found != juce::File())
        {
            EXPECT_TRUE (found.isAChildOf (folder())) << c.name;
        }
        EXPECT_NE (found.getFileName(), "Real.fx") << c.name << " must not match as a pattern";
    }

    StateProcessor p;
    server.clearRequests();
    messages.clear();
    // Both names must be turned down before a request is sent, so the user gets a message and the
    // server's count stays at 0. "*" has no usable character left, and "a/b" holds a separator.
    EXPECT_FALSE (p.setCurrentProgramByName ("*", true));
    EXPECT_FALSE (p.setCurrentProgramByName ("a/b", true));
    EXPECT_EQ (
        messages.get(),
        juce::StringArray ({"The preset \"*\" cannot be downloaded: its name holds no character a file "
                            "name may.",
                            "The preset \"a/b\" cannot be downloaded: its name holds \"/\" or \"\\\"."}));
    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_TRUE (folder().getChildFile ("User").getChildFile ("Real.fx").existsAsFile());
    EXPECT_FALSE (presetDir.getChildFile ("x.fx.bad").exists());
}

TEST_F (PresetStateTest, CorruptPresetIsRenamedWithAMessage)
{
    const auto bad = folder().getChildFile ("User").getChildFile ("Broken.fx");
    bad.getParentDirectory().createDirectory();
    bad.replaceWithText ("<not xml");

    StateProcessor p;
    // A file that cannot be parsed is moved aside as Broken.fx.bad, so the user keeps the content
    // and it stops being offered as a preset. One message names the new file, and no load is left
    // pending.
    p.setCurrentProgramByName ("Broken", false);
    gltest::runMessageLoop (20);
    EXPECT_FALSE (bad.existsAsFile());
    EXPECT_TRUE (bad.getSiblingFile ("Broken.fx.bad").existsAsFile());
    EXPECT_EQ (messages.get().size(), 1);
    EXPECT_TRUE (messages.get()[0].contains ("Broken.fx.bad"));
    EXPECT_FALSE (p.isLoading());
}

TEST_F (PresetStateTest, MissingPresetIsDownloadedAndSelected)
{
    server.reply ("/presets/download_preset/", gltest::Reply (200, presetText ("Remote", 0.65f).toStdString(),
                                                              "application/octet-stream"));

    StateProcessor p;
    // With true as the second argument a missing preset is fetched in the background. The call
    // returns false because nothing is selected yet; the switch happens when the reply has been
    // stored and the message loop runs.
    EXPECT_FALSE (p.setCurrentProgramByName ("Remote", true)) << "selected once it arrives";
    EXPECT_TRUE (p.isFetchingProgram());
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !p.isFetchingProgram(); }, 10000));
    ASSERT_TRUE (gltest::waitForLoad (p));
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Remote");
    EXPECT_NEAR (gltest::plain (p, 0), 0.65f, 1e-5f);
    EXPECT_TRUE (folder().getChildFile ("Remote.fx").existsAsFile());
    EXPECT_TRUE (p.programNames.contains ("Remote"));
}

TEST_F (PresetStateTest, ServerDownKeepsTheOldFile)
{
    // Nothing listens on this port, so a connection fails at once and no reply can arrive. SetUp
    // points the service back at the test server for the next test.
    gltest::redirectWebService ("http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) +
                                "/");
    const auto old = folder().getChildFile ("Kept.fx");
    old.getParentDirectory().createDirectory();
    const auto text = presetText ("Kept", 0.25f);
    old.replaceWithText (text);

    StateProcessor p;
    // Asks for a preset that already exists locally. The failed transfer must not empty or replace
    // the file, which is checked here and again at the end, after the message loop has run.
    p.apiAdaptor.downloadPreset ("Kept", &p, true);
    EXPECT_EQ (old.loadFileAsString(), text);

    EXPECT_FALSE (p.setCurrentProgramByName ("Absent", true));
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !p.isFetchingProgram(); }, 10000));
    EXPECT_FALSE (folder().getChildFile ("Absent.fx").exists());
    EXPECT_EQ (old.loadFileAsString(), text);
    EXPECT_FALSE (p.isLoading());
}

TEST_F (PresetStateTest, ADownloadedPresetWhoseStateIsRefusedLeavesTheProgramBefore)
{
    writePreset (folder().getChildFile ("Before.fx"), "Before", 0.3f);
    // The reply is well-formed XML with a state that is not hex, so the download succeeds and the
    // refusal comes when the state is read. By then the file is stored, which is why it is moved
    // to Broken.fx.bad.
    server.reply ("/presets/download_preset/",
                  gltest::Reply (200, "<TestProcessor name=\"Broken\" state=\"not hex\"/>",
                                 "application/octet-stream"));

    StateProcessor p;
    ASSERT_TRUE (p.setCurrentProgramByName ("Before", false));
    ASSERT_TRUE (gltest::waitForLoad (p));
    messages.clear();

    EXPECT_FALSE (p.setCurrentProgramByName ("Broken", true));
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !p.isFetchingProgram(); }, 10000));
    // The result is not asserted, because the checks that follow decide: the old name and its
    // value of 0.3 must both be in place once loading has ended.
    gltest::waitForLoad (p);
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Before");
    EXPECT_NEAR (gltest::plain (p, 0), 0.3f, 1e-5f);
    EXPECT_TRUE (folder().getChildFile ("Broken.fx.bad").existsAsFile());
    ASSERT_EQ (messages.get().size(), 1);
    EXPECT_TRUE (messages.get()[0].contains ("Broken.fx.bad")) << messages.get()[0];
}

TEST_F (PresetStateTest, AFetchThatIsCancelledLeavesTheProgramAndNoFile)
{
    writePreset (folder().getChildFile ("Before.fx"), "Before", 0.3f);
    // The reply is sent slowly so that the transfer is still running when the test cancels it. A
    // quick reply could finish first and select the preset.
    auto slow = gltest::Reply::trickle (presetText ("Slow", 0.9f).toStdString(), 200);
    slow.chunked = true;
    server.reply ("/presets/download_preset/", slow);

    StateProcessor p;
    ASSERT_TRUE (p.setCurrentProgramByName ("Before", false));
    ASSERT_TRUE (gltest::waitForLoad (p));
    EXPECT_FALSE (p.setCurrentProgramByName ("Slow", true));
    ASSERT_TRUE (p.isFetchingProgram());
    // Waiting for the transfer itself, and not just for the fetch flag, makes sure the cancel
    // interrupts a download that has begun.
    ASSERT_TRUE (
        gltest::runMessageLoopUntil ([&] { return p.apiAdaptor.downloader.isTransferring.load(); }, 15000));

    p.cancelProgramFetch();
    EXPECT_FALSE (p.isFetchingProgram());
    EXPECT_TRUE (
        gltest::runMessageLoopUntil ([&] { return !p.apiAdaptor.downloader.isThreadRunning(); }, 2000));
    // Gives a late completion message time to arrive. If a cancelled fetch could still select its
    // program or move its file into place, it would show in the checks below.
    gltest::runMessageLoop (300);
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Before");
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false, "*Slow*").size(), 0)
        << "neither the preset nor its temporary file";
}

TEST_F (PresetStateTest, SettingsRoundTrip)
{
    {
        StateProcessor p;
        p.loadSettings();
        EXPECT_EQ (p.settingsTree.getProperty ("pluginName").toString(), "Test Processor");
        p.favorites.set (0, "Warm");
        p.favorites.set (3, "");
        p.setCurrentAsFavorite (12); // appended
        p.armToRec = true;
        // Live mode is switched on through its parameter, and applyLiveCoupling then carries it
        // over to the enabled parameter. The second processor has to show the same coupling from
        // its saved settings: enabled at 0 and in MIDI mode 2.
        p.liveParam.updateValue (1.0f, true, 0.0);
        p.applyLiveCoupling();
        p.getMidiParam (1)->MidiLearner::inverted = true;
        p.saveSettings();
    }
    ASSERT_TRUE (mapsDir.getChildFile ("Test Processor").existsAsFile());

    StateProcessor q;
    // The flag is set to false first, so finding it true afterwards proves that the file supplied
    // it.
    q.armToRec = false;
    q.loadSettings();
    EXPECT_EQ (q.favorites[0], "Warm");
    // An empty favourite is a stored value and must come back empty. It is not the same as a
    // missing entry, which takes the name of its program.
    EXPECT_EQ (q.favorites[3], "");
    EXPECT_TRUE (q.armToRec);
    EXPECT_EQ (q.liveParam.getParamObject()->value.load(), 1.0f);
    EXPECT_EQ (q.enabledParam.getParamObject()->value.load(), 0.0f);
    EXPECT_EQ (q.enabledParam.midiMode, 2);
    EXPECT_TRUE (q.getMidiParam (1)->MidiLearner::inverted.load());
    EXPECT_FALSE (q.getMidiParam (0)->MidiLearner::inverted.load());
}

TEST_F (PresetStateTest, UnreadableSettingsAreRenamedAndIllegalNamesWriteNothing)
{
    const auto file = mapsDir.getChildFile ("Test Processor");
    mapsDir.createDirectory();
    file.replaceWithText ("garbage that is no tree");
    StateProcessor p;
    p.loadSettings();
    EXPECT_TRUE (mapsDir.getChildFile ("Test Processor.bad").existsAsFile());
    EXPECT_EQ (messages.get().size(), 1);

    // The file name for saving comes from this property, so "*" must stop the save. Comparing the
    // number of entries before and after catches a file written under any other name.
    p.settingsTree.setProperty ("pluginName", "*", nullptr);
    const auto before = mapsDir.findChildFiles (juce::File::findFilesAndDirectories, false).size();
    p.saveSettings();
    EXPECT_EQ (mapsDir.findChildFiles (juce::File::findFilesAndDirectories, false).size(), before);

    // The unreadable file was moved away, so its path is free for a folder. Replacing a file could
    // delete whatever is in its place, and a save has to give up when that is a folder.
    file.createDirectory();
    p.settingsTree.setProperty ("pluginName", "Test Processor", nullptr);
    p.saveSettings();
    EXPECT_TRUE (file.isDirectory()) << "a folder in the way is never deleted";
    file.deleteRecursively();
}

TEST_F (PresetStateTest, EmbeddedProcessorTravelsThroughATree)
{
    StateProcessor a;
    a.set (2, 0.75f);
    juce::ValueTree scene ("scene");
    scene.appendChild (juce::ValueTree ("Other"), nullptr);
    // The scene already has a child, yet the saved processor is found at index 0, so saveToTree
    // puts it in front. Its tag is the plug-in ID, and "Other" is left in the tree.
    a.saveToTree (scene);
    ASSERT_EQ (scene.getChild (0).getType().toString(), "TestProcessor");

    StateProcessor b;
    // A tree without an entry for this plug-in must not start a load, or the processor would be
    // left silent and waiting for nothing.
    b.loadFromTree (juce::ValueTree ("empty"));
    EXPECT_FALSE (b.isLoading());
    b.loadFromTree (scene);
    ASSERT_TRUE (gltest::waitForLoad (b));
    EXPECT_NEAR (gltest::plain (b, 2), 0.75f, 1e-5f);
}

TEST_F (PresetStateTest, StoppedRunsFinishStepNeverWaitsOnANewerRun)
{
    writePreset (folder().getChildFile ("User").getChildFile ("First.fx"), "First", 0.15f);
    writePreset (folder().getChildFile ("User").getChildFile ("Second.fx"), "Second", 0.85f);

    StateProcessor p;
    // The hold keeps a run inside loadScene. It stays set for the second run too, so that run is
    // certain to be busy when the first one's finish step is handled.
    p.holdScenes = true;
    ASSERT_TRUE (p.setCurrentProgramByName ("First", false));
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return p.scenesEntered.load() == 1; }, 3000));

    // Stops the held first run, whose finish step is now queued.
    ASSERT_TRUE (p.setCurrentProgramByName ("Second", false));
    EXPECT_FALSE (p.loadSave->isThreadRunning());
    // Sending this synchronously starts the second run ahead of the messages in the queue, where
    // the first run's finish step is still waiting. That step now meets a thread working for
    // someone else.
    p.loadBroadcaster.sendSynchronousChangeMessage(); // the newer run starts before it
    ASSERT_TRUE (p.loadSave->isThreadRunning());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Handles the old finish step. If it waited for the thread to end it would block here, since
    // the second run is held until this same thread clears holdScenes further down.
    gltest::runMessageLoop (100);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (elapsed, 3000.0) << "the stale finish step blocked the message thread"; // it would wait 10 s
    EXPECT_TRUE (p.isLoading()) << "the newer run is still restoring";
    EXPECT_TRUE (p.loadSave->isThreadRunning());

    p.holdScenes = false;
    ASSERT_TRUE (gltest::waitForLoad (p));
    EXPECT_NEAR (gltest::plain (p, 0), 0.85f, 1e-5f);
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Second");
    EXPECT_FALSE (p.loading.load());
    EXPECT_EQ (p.loadSave->mode.load(), (int)InternalPlugin::PlugLoadSave::idleMode);
}

TEST_F (PresetStateTest, SettingsLoadRunsOnTheWorker)
{
    {
        SettingsProcessor p;
        p.loadSettings();
        p.favorites.set (2, "Bright");
        p.armToRec = true;
        p.liveParam.updateValue (1.0f, true, 0.0);
        p.saveSettings();
    }
    {
        // Without its key, favourite 0 falls back to program 0.
        const auto file = mapsDir.getChildFile ("Test Processor");
        juce::FileInputStream in (file);
        auto tree = juce::ValueTree::readFromStream (in);
        ASSERT_TRUE (tree.isValid());
        // Removing the key makes the entry absent, which differs from an empty one. The preset
        // Alpha written below is the sole program, so it is program 0 and its name must fill the
        // gap.
        tree.removeProperty ("favorite0", nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }
    writePreset (folder().getChildFile ("User").getChildFile ("Alpha.fx"), "Alpha", 0.5f);

    SettingsProcessor q;
    q.loadSettingsInBackground();
    // Waits for the thread to stop as well as for the count, since the count rises inside the run,
    // before the worker has returned to idle.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return q.loads.load() == 1 && !q.loadSave->isThreadRunning() && !q.isLoading(); }, 5000));
    gltest::runMessageLoop (20); // the posted Live coupling
    EXPECT_TRUE (q.ranOnWorker.load());
    EXPECT_TRUE (q.loadingDuringRun.load()) << "a settings load counts as loading";
    EXPECT_TRUE (q.settingsLoaded);
    EXPECT_EQ (q.favorites[2], "Bright");
    EXPECT_EQ (q.favorites[0], "Alpha") << "an absent entry falls back to its program name";
    EXPECT_TRUE (q.armToRec);
    EXPECT_EQ (q.enabledParam.midiMode, 2) << "the Live coupling is applied";
    EXPECT_EQ (q.loadSave->mode.load(), (int)InternalPlugin::PlugLoadSave::idleMode);

    // A settings load asked for while a save runs waits for it and is not lost.
    q.metaTree.setProperty ("name", "Busy", nullptr);
    // The synchronous message starts the save right here, so the settings request on the next line
    // is certain to find the worker busy.
    q.saveBroadcaster.sendSynchronousChangeMessage();
    q.loadSettingsInBackground();
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return q.loads.load() == 2 && !q.loadSave->isThreadRunning() && !q.isSaving(); }, 5000));
    EXPECT_TRUE (folder().getChildFile ("User").getChildFile ("Busy.fx").existsAsFile());
}

TEST_F (PresetStateTest, ExportCurrentWritesTheCurrentStateToTheCommonFolder)
{
    StateProcessor p;
    p.set (0, 0.42f);
    p.metaTree.setProperty ("name", "Shipped", nullptr);
    p.metaTree.setProperty ("pack", "P2", nullptr);
    // The preset was never saved, so the export has to take the processor's live state and not a
    // file. The pack name decides the subfolder, which gives P2/Shipped.fx.
    p.launchPresetScanner (InternalPlugin::PresetSearcher::exportCurrentMode);
    const auto target = exportFolder().getChildFile ("P2").getChildFile ("Shipped.fx");
    // The message and the end of the thread can come in either order, so the wait asks for both
    // before the file is checked.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return messages.get().size() == 1 && !p.presetSearcher->isThreadRunning(); }, 3000));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (messages.get().size(), 1);
    EXPECT_TRUE (messages.get()[0].startsWith ("Exported 1 preset")) << messages.get()[0];

    // The common folder is what a fresh user's first run copies in.
    folder().deleteRecursively();
    StateProcessor q;
    // Copies the common folder into the user's preset folder, which was just deleted. The preset
    // is then found there by its lower-case name and loads with 0.42.
    q.copyAssets();
    ASSERT_TRUE (q.setCurrentProgramByName ("shipped", false));
    ASSERT_TRUE (gltest::waitForLoad (q));
    EXPECT_NEAR (gltest::plain (q, 0), 0.42f, 1e-5f);

    messages.clear();
    StateProcessor unnamed;
    // An empty name and one that leads out of the folder are both refused before the thread
    // starts. That makes two messages, and the export folder still holds just the one file from
    // before.
    for (const auto* name : {"", "../.."})
    {
        unnamed.metaTree.setProperty ("name", name, nullptr);
        unnamed.launchPresetScanner (InternalPlugin::PresetSearcher::exportCurrentMode);
    }
    gltest::runMessageLoop (20);
    EXPECT_EQ (messages.get().size(), 2);
    EXPECT_FALSE (unnamed.presetSearcher->isThreadRunning());
    EXPECT_EQ (exportFolder().findChildFiles (juce::File::findFiles, true).size(), 1);
}

TEST_F (PresetStateTest, ExportAllPacksCopiesOnlyPackPresets)
{
    writePreset (folder().getChildFile ("P1").getChildFile ("A.fx"), "A", 0.1f);
    writePreset (folder().getChildFile ("P1").getChildFile ("Group").getChildFile ("B.fx"), "B", 0.2f);
    writePreset (folder().getChildFile ("P3").getChildFile ("C.fx"), "C", 0.3f);
    writePreset (folder().getChildFile ("User").getChildFile ("Mine.fx"), "Mine", 0.4f);
    writePreset (folder().getChildFile ("Loose.fx"), "Loose", 0.5f);
    // An older export is already in place. It must be overwritten with the current preset, which
    // the comparison of the texts below would catch if it were skipped.
    const auto older = exportFolder().getChildFile ("P3").getChildFile ("C.fx");
    older.getParentDirectory().createDirectory();
    older.replaceWithText ("old");

    StateProcessor p;
    p.usesPresetPacks = true;
    p.launchPresetScanner (InternalPlugin::PresetSearcher::exportPacksMode);
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return messages.get().size() == 1 && !p.presetSearcher->isThreadRunning(); }, 5000));
    EXPECT_TRUE (messages.get()[0].startsWith ("Exported 3 presets")) << messages.get()[0];

    struct Case
    {
        const char* path;
        bool exported;
    };
    // Three of the five files lie in packs, one of them in a subfolder that has to be kept. User
    // is not treated as a pack, and a preset directly in the plug-in's folder belongs to none, so
    // the message counts 3.
    for (const auto& c : {Case{"P1/A.fx", true}, Case{"P1/Group/B.fx", true}, Case{"P3/C.fx", true},
                          Case{"User/Mine.fx", false}, Case{"Loose.fx", false}})
    {
        const auto target = exportFolder().getChildFile (c.path);
        EXPECT_EQ (target.existsAsFile(), c.exported) << c.path;
        if (c.exported)
        {
            EXPECT_EQ (target.loadFileAsString(), folder().getChildFile (c.path).loadFileAsString())
                << c.path;
        }
    }
}

TEST_F (PresetStateTest, HostilePresetFilesAreRefusedAndKeptAside)
{
    const auto levels = [] (int n)
    {
        std::string s = "<TestProcessor name=\"Deep\" state=\"00\">";
        for (int i = 0; i < n; ++i)
            s += "<a>";
        for (int i = 0; i < n; ++i)
            s += "</a>";
        return s + "</TestProcessor>";
    };
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a state that corrupts JUCE's hex decoding",
         "<Gain name=\"X\" state=\"0000\xc3" + std::string (64, '\xb0') + "\"/>"},
        {"an odd number of hex digits", "<Gain name=\"X\" state=\"abc\"/>"},
        {"hex with spaces", "<Gain name=\"X\" state=\"00 11\"/>"},
        {"no state", "<Gain name=\"X\"/>"},
        {"the parser hang", "<?\?><r><?\?>="},
        {"30000 levels", levels (30000)},
        {"invalid UTF-8", "<F t=\"\xff"},
    };
    // 22 bytes up to the opening quote of the state, 4 zeros, 1 lead byte, 64 repeated bytes and 3
    // closing ones make 94. The count confirms that the escapes produced the intended bytes.
    ASSERT_EQ (cases[0].bytes.size(), 94u);
    const auto file = folder().getChildFile ("User").getChildFile ("Hostile.fx");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        // Takes away the file the previous case left behind, so this rename gets the first free
        // name and the comparison below reads the bytes of this case.
        gl::badFileFor (file, 0).deleteFile();
        messages.clear();

        StateProcessor p;
        p.setCurrentProgramByName ("Hostile", false);
        EXPECT_FALSE (p.isLoading()) << c.name;
        EXPECT_FALSE (file.exists()) << c.name;
        juce::MemoryBlock kept;
        EXPECT_TRUE (gl::badFileFor (file, 0).loadFileAsData (kept)) << c.name;
        // The file set aside must match the original byte for byte, which a rename gives and a
        // rewrite of the parsed text would not.
        EXPECT_EQ (kept, juce::MemoryBlock (c.bytes.data(), c.bytes.size())) << c.name;
        ASSERT_EQ (messages.get().size(), 1) << c.name;
        EXPECT_TRUE (messages.get()[0].contains ("Hostile.fx.bad")) << c.name << ": " << messages.get()[0];
    }
}

TEST_F (PresetStateTest, HostileStateBlocksLoadNothing)
{
    // Wraps text in the layout JUCE uses for XML in a state block: a marker number, the length,
    // the text and a zero byte. With a correct header, a refusal has to come from the text inside.
    const auto block = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int)text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // The third block nests 100000 tags that are never closed, which a parser calling itself for
    // each level might not survive. The last one holds the first three of the marker's four bytes,
    // so it ends before the length can be read.
    const juce::MemoryBlock cases[] = {block ("<?\?><r><?\?>="), block ("<TestProcessor t=\"\xff"),
                                       block ("<TestProcessor>" + deep),
                                       juce::MemoryBlock ("\x56\x43\x32", 3)};
    for (const auto& c : cases)
    {
        StateProcessor p;
        // The load must be refused within this call. The message loop is not run here, so a
        // restore that had merely been queued would still show as loading.
        p.setStateInformation (c.getData(), (int)c.getSize());
        EXPECT_FALSE (p.isLoading()) << c.getSize() << " bytes";
    }
}

TEST_F (PresetStateTest, PlugIdIsTheNameAsAnXmlName)
{
    struct Named : StateProcessor
    {
        // The name is set after construction, so getPlugID has to ask getName when it is called
        // and cannot keep an ID made in the constructor.
        juce::String shownName;
        const juce::String getName() const override { return shownName; }
    };
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Characters not allowed in an XML name are left out, while an underscore stays. An XML name
    // cannot begin with a digit, so "3 Band EQ" gets an underscore in front. With "+ -" nothing is
    // left, and the fixed word Processor stands in.
    const Case cases[] = {
        {"Test Processor", "TestProcessor"}, {"Overdrive 5", "Overdrive5"}, {"Multi_Band", "Multi_Band"},
        {"3 Band EQ", "_3BandEQ"},           {"+ -", "Processor"},
    };
    for (const auto& c : cases)
    {
        Named p;
        p.shownName = c.name;
        EXPECT_EQ (p.getPlugID(), c.expected) << c.name;
        // Parsing an element made from the ID checks that it really works as a tag, since saved
        // states and presets use it as their root.
        EXPECT_TRUE (gl::XmlReader::parse ("<" + p.getPlugID() + "/>", gl::XmlReader::listOrState)) << c.name;
    }
}
