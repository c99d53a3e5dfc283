/*
 * Checks how the shared application data loads, changes and saves, using real files in the
 * application folders. SetUp empties those folders, a test plants what it needs, and a
 * juce::SharedResourcePointer then creates the object. That object lives until its last pointer
 * goes, so a pointer inside an inner block stands for one run of the application: files are
 * planted before the block and inspected after it.
 */
#include "app/shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
juce::File userFile()
{
    return settingsDir.getChildFile ("user");
}

/** Every test starts from empty application folders. */
class SharedDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appDir.deleteRecursively();
        gl::DeploymentSettings::reset();
        // A fatal failure in SetUp skips the test body, so a machine that has just started reports
        // this reason and not a puzzling missing file later.
        ASSERT_GT (juce::Time::getMillisecondCounter(), 10000u) << "saving needs ten seconds of uptime";
    }

    static juce::Array<juce::File> badFiles()
    {
        return appDir.findChildFiles (juce::File::findFiles, true, "*.bad");
    }
};
} // namespace

TEST_F (SharedDataTest, TwoLifetimesKeepPluginListAndUserData)
{
    juce::String listXml;
    {
        juce::SharedResourcePointer<MySharedData> shared;
        EXPECT_EQ (MySharedData::getPluginListFile().getSize(), 0) << "created empty on a first start";
        shared->userData.setProperty ("name", "Ada", nullptr);
        shared->getProductNode().setProperty ("UISeedColor", "ff112233", nullptr);
        // The list reaches the disk some time after construction, so messages must run before its
        // text is read. The text is kept outside the block for the checks that follow.
        gltest::runMessageLoopUntil ([] { return MySharedData::getPluginListFile().getSize() > 0; });
        listXml = MySharedData::getPluginListFile().loadFileAsString();
        EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20);
    }
    EXPECT_TRUE (listXml.contains ("KNOWNPLUGINS"));
    EXPECT_TRUE (listXml.contains ("Graphic Equalizer"));
    EXPECT_TRUE (userFile().getSize() > 0);

    {
        juce::SharedResourcePointer<MySharedData> shared;
        // The second lifetime reads 20 entries and registers the built-in ones again; appending
        // them instead of replacing them would give 40.
        EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20) << "read back, refreshed in place";
        EXPECT_EQ (shared->getUserName(), "Ada");
        EXPECT_EQ (shared->getProductNode()["UISeedColor"].toString(), "ff112233");
        // The version is held as a float: 7.28f widened to double is about 2e-7 away from 7.28,
        // too far for EXPECT_DOUBLE_EQ, so the expected value takes the same route.
        EXPECT_DOUBLE_EQ ((double)shared->getProductNode()["version"], (double)7.28f);
        EXPECT_TRUE (shared->userData.getChildWithName ("CrateMart").isValid());
        EXPECT_EQ (shared->userData["directory"].toString(), shared->directory.getFullPathName());
    }
    EXPECT_TRUE (badFiles().isEmpty());
}

TEST_F (SharedDataTest, UnreadableFilesGiveDefaultsAndAreKeptAside)
{
    // SetUp removed the whole folder tree, so the settings folder is made again before three
    // files, each broken in its own way, are planted.
    ASSERT_TRUE (settingsDir.createDirectory());
    ASSERT_TRUE (userFile().replaceWithText ("this is not a value tree \x01\x02\x03"));
    ASSERT_TRUE (MySharedData::getPluginListFile().replaceWithText ("<KNOWNPLUGINS><PLUGIN"));
    ASSERT_TRUE (MySharedData::getSettingsFile().replaceWithText ("garbage"));
    {
        juce::SharedResourcePointer<MySharedData> shared;
        EXPECT_EQ (shared->userData.getType().toString(), "userData");
        EXPECT_EQ (shared->getUserName(), "");
        EXPECT_EQ (shared->get_BW_Id(), -1);
        EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20);
    }
    // The suffix is appended to the full name, so plugins.xml becomes plugins.xml.bad and keeps
    // its own extension.
    for (auto name : {"Settings/user.bad", "plugins.xml.bad", "Settings/Gramo Lux.settings.bad"})
        EXPECT_TRUE (appDir.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (appDir.getChildFile ("Settings/user.bad").loadFileAsString().startsWith ("this is not"));
}

TEST_F (SharedDataTest, FormerSettingsFileIsMovedAndRead)
{
    ASSERT_TRUE (appDir.createDirectory());
    // The former name ends in a bare dot, and the file lies in the application folder itself, not
    // in Settings.
    const auto former = appDir.getChildFile ("Gramo Lux.");
    ASSERT_TRUE (former.replaceWithText (
        R"(<?xml version="1.0"?><PROPERTIES><VALUE name="DEVICESETUP" val=""/><VALUE name="x" val="7"/></PROPERTIES>)"));
    juce::SharedResourcePointer<MySharedData> shared;
    EXPECT_FALSE (former.exists());
    EXPECT_EQ (shared->settings->getIntValue ("x"), 7);
}

TEST_F (SharedDataTest, ForeignPluginListRootClearsTheList)
{
    ASSERT_TRUE (appDir.createDirectory());
    ASSERT_TRUE (MySharedData::getPluginListFile().replaceWithText (
        "<knownplugins><PLUGIN name=\"Ext\" format=\"VST3\" category=\"Fx\" manufacturer=\"M\" version=\"1\" "
        "file=\"/x/Ext.vst3\" uniqueId=\"1234abcd\" isInstrument=\"0\" numInputs=\"2\" numOutputs=\"2\" "
        "isShell=\"0\" hasARAExtension=\"0\" uid=\"1234abcd\"/></knownplugins>"));
    {
        // One external plugin plus the 20 built-in ones makes 21. The block must close before the
        // file is replaced, or the next pointer would share this object and read nothing.
        juce::SharedResourcePointer<MySharedData> shared;
        EXPECT_EQ (shared->knownPluginList.getNumTypes(), 21) << "lower-case root accepted";
    }
    ASSERT_TRUE (MySharedData::getPluginListFile().replaceWithText ("<OTHER/>"));
    juce::SharedResourcePointer<MySharedData> shared;
    EXPECT_EQ (shared->knownPluginList.getNumTypes(), 20);
}

TEST_F (SharedDataTest, UserDataOperations)
{
    juce::SharedResourcePointer<MySharedData> shared;
    EXPECT_EQ (shared->getEmail(), MySharedData::getPlaceholderEmail());

    shared->storeUserData.setProperty ("email", "Shop@Example.com", nullptr);
    shared->storeUserData.setProperty ("name", "shopper", nullptr);
    EXPECT_EQ (shared->getEmail(), "Shop@Example.com");
    EXPECT_EQ (shared->userData["email"].toString(), "Shop@Example.com") << "copied into the root";
    EXPECT_EQ (shared->getUserName(), "shopper");

    juce::ValueTree answer ("response");
    answer.setProperty ("id", 42, nullptr);
    answer.setProperty ("name", "Ada", nullptr);
    answer.setProperty ("password", "secret", nullptr);
    answer.appendChild (juce::ValueTree ("profile"), nullptr);
    shared->update_BW_UserData (answer);
    // Applying the same answer twice overwrites the properties but adds the children again. A
    // ValueTree has at most one parent, so the second call finds a profile in the answer only if
    // the first one added a copy.
    shared->update_BW_UserData (answer);
    EXPECT_EQ (shared->get_BW_Id(), 42);
    EXPECT_EQ (shared->getUserName(), "Ada");
    EXPECT_FALSE (shared->userData.hasProperty ("password"));
    int profiles = 0;
    for (const auto& c : shared->userData)
        profiles += c.hasType ("profile") ? 1 : 0;
    EXPECT_EQ (profiles, 2) << "children accumulate";

    struct Case
    {
        const char* staff;
        bool admin;
    };
    const Case cases[] = {{"", false},
                          {"shop@example.com", true},
                          {"other@x.y, SHOP@EXAMPLE.COM", true},
                          {"example.com", false},
                          {"shop@example.co", false}};
    for (const auto& c : cases)
    {
        // The setting changes while one object lives, so isUserAdmin() has to read it on every
        // call.
        gl::DeploymentSettings::set ("staffEmails", c.staff);
        EXPECT_EQ (shared->isUserAdmin(), c.admin) << "staff list '" << c.staff << "'";
    }
}

TEST_F (SharedDataTest, PasswordInAnOldFileIsDropped)
{
    ASSERT_TRUE (settingsDir.createDirectory());
    juce::ValueTree old ("userData");
    old.setProperty ("email", "a@b.c", nullptr);
    old.setProperty ("password", "hunter2", nullptr);
    old.setProperty ("directory", "/no/such/folder", nullptr);
    {
        // The stream's destructor flushes the tree to disk, so the block must end before the
        // shared object reads the file.
        juce::FileOutputStream out (userFile());
        old.writeToStream (out);
    }
    {
        juce::SharedResourcePointer<MySharedData> shared;
        EXPECT_FALSE (shared->userData.hasProperty ("password"));
        EXPECT_EQ (shared->directory, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    }
    EXPECT_FALSE (userFile().loadFileAsString().contains ("hunter2"));
}

TEST_F (SharedDataTest, CrashWritesABacktraceAndEndsTheProcess)
{
    struct Case
    {
        juce::StringArray command;
        const char* name;
    };
    const Case cases[] = {
        {{GL_CRASH_HELPER}, "SIGSEGV raised"},
        {{GL_CRASH_HELPER, "overflow"}, "stack overflow"},
    };

    for (const auto& c : cases)
    {
        // Each round starts afresh, so a log left by the previous child cannot pass for this
        // one's. The planted text shows that a crash replaces the log and does not append to it.
        appDir.deleteRecursively();
        ASSERT_TRUE (appDir.createDirectory());
        ASSERT_TRUE (MySharedData::getCrashLogFile().replaceWithText ("an older log"));
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (c.command, 0)) << c.name;
        ASSERT_TRUE (child.waitForProcessToFinish (30000)) << c.name;

        const auto log = MySharedData::getCrashLogFile().loadFileAsString();
        EXPECT_FALSE (log.contains ("an older log")) << c.name;
        EXPECT_TRUE (log.contains ("\r\n")) << c.name;
        EXPECT_FALSE (log.endsWith ("\n")) << c.name;
        EXPECT_TRUE (log.contains ("gl_crash_helper")) << c.name << ": " << log;
        // An empty user file is accepted, since only saved content would show that shutdown code
        // ran.
        EXPECT_FALSE (userFile().existsAsFile() && userFile().getSize() > 0)
            << c.name << ": nothing saved after a crash";
    }
}

TEST_F (SharedDataTest, PositionRecordAndMidiHistory)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto info = shared->readPositionInfo();
    EXPECT_EQ (info.bpm, 120.0);
    EXPECT_EQ (info.timeSigNumerator, 4);
    info.ppqPosition = 12.5;
    shared->writePositionInfo (info);
    EXPECT_EQ (shared->readPositionInfo().ppqPosition, 12.5);

    ASSERT_EQ (shared->midiHistory.size(), 20);
    // The history is a ring of 20 slots. Events 0 to 19 fill it, event 20 wraps into slot 0, and
    // the index then stands at 21 modulo 20, which is 1.
    for (int i = 0; i < 21; ++i)
        shared->addToMidiHistory (juce::MidiMessage::controllerEvent (1, 7, i));
    EXPECT_EQ (shared->midiHistoryIndex.load(), 1);
    EXPECT_EQ (shared->midiHistory[0].getControllerValue(), 20);
}

TEST_F (SharedDataTest, DeviceFormatAndPositionAreTheTransportsTheDspBlocksRead)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.sampleRate = 96000.0;
    setup.bufferSize = 128;
    // The device format goes in through the shared data and is read from the transport; the
    // position below travels the other way.
    shared->setDeviceSetup (setup);
    EXPECT_EQ (transport->getSampleRate(), 96000.0);
    EXPECT_EQ (transport->getBlockSize(), 128);

    auto info = transport->readPositionInfo();
    info.ppqPosition = 3.25;
    transport->writePositionInfo (info);
    EXPECT_EQ (shared->readPositionInfo().ppqPosition, 3.25);
}
