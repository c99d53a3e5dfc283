/*
 * Checks how the shared data opens an audio device, stores its state in the settings file and
 * decides whether JACK is preferred. The device tests put the settings into a known state, call
 * initAudioDevice, and after the shared object is gone read the file again as a later start would.
 * The shared object lives as long as some SharedResourcePointer refers to it, so the inner blocks
 * mark the end of one program run. Files, environment and deployment settings outlast a test, so
 * the tests set up what they depend on.
 */
#include "shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Runs inside a private dummy JACK server (44100 Hz, 512 frames).
TEST (AudioDevice, OpensTheStoredJackDeviceAndStoresItsState)
{
    appDir.deleteRecursively();
    ASSERT_TRUE (settingsDir.createDirectory());
    // The device state is an XML document held as text in an attribute, hence the escaped brackets
    // and quotes. It names no rate or block size, so the values expected below come from the
    // running server.
    ASSERT_TRUE (MySharedData::getSettingsFile().replaceWithText (
        R"(<?xml version="1.0"?><PROPERTIES><VALUE name="DEVICESETUP" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot;/&gt;"/></PROPERTIES>)"));
    {
        juce::SharedResourcePointer<MySharedData> shared;
        shared->initAudioDevice (2, 2);
        auto* device = shared->getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), "JACK");
        EXPECT_EQ (shared->getSampleRate(), 44100.0);
        EXPECT_EQ (shared->deviceSetup.sampleRate, 44100.0);
        EXPECT_EQ (shared->getBlockSize(), 512);
        // Two calls have to give the same manager, not a copy.
        EXPECT_EQ (&shared->getDeviceManager(), &shared->getDeviceManager());
    }
    juce::PropertiesFile::Options options;
    // Loads the file afresh, so the value checked is what reached the disk.
    juce::PropertiesFile reread (MySharedData::getSettingsFile(), options);
    const auto stored = reread.getValue ("DEVICESETUP");
    EXPECT_TRUE (stored.startsWith ("<DEVICESETUP")) << stored;
    EXPECT_TRUE (stored.contains ("JACK"));
    // Stored as a single line, without the breaks that formatted XML would bring.
    EXPECT_FALSE (stored.contains ("\n"));
}

TEST (AudioDevice, WithoutADeviceTheRateStaysZero)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::AudioDeviceManager::AudioDeviceSetup none;
    // A rate of zero must come through as zero, not be replaced by a default that callers could
    // take for a real device.
    none.sampleRate = 0;
    shared->setDeviceSetup (none);
    EXPECT_EQ (shared->getSampleRate(), 0.0);
    EXPECT_EQ (shared->getBlockSize(), 0);
}

TEST (AudioDevice, AFirstStartStoresTheDeviceItOpened)
{
    // With no settings file there is no stored device, as on a first start.
    appDir.deleteRecursively();
    juce::String openedType, openedName;
    {
        juce::SharedResourcePointer<MySharedData> shared;
        shared->initAudioDevice (2, 2);
        auto* device = shared->getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        // JUCE returns no state until a device has been chosen explicitly, so the entry read back
        // below cannot simply be that state; it has to be made from the device that is open.
        ASSERT_EQ (shared->getDeviceManager().createStateXml(), nullptr) << "no device chosen explicitly";
        openedType = device->getTypeName();
        openedName = device->getName();
    }

    juce::PropertiesFile::Options options;
    juce::PropertiesFile reread (MySharedData::getSettingsFile(), options);
    const auto stored = juce::parseXML (reread.getValue ("DEVICESETUP"));
    ASSERT_NE (stored, nullptr) << reread.getValue ("DEVICESETUP");
    EXPECT_EQ (stored->getStringAttribute ("deviceType"), openedType);
    EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), openedName);
    EXPECT_GT (stored->getDoubleAttribute ("audioDeviceRate"), 0.0);

    // The first shared object is gone by now, so this one starts from the stored entry and has to
    // arrive at the same device.
    juce::SharedResourcePointer<MySharedData> again;
    again->initAudioDevice (2, 2);
    auto* device = again->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), openedType);
    EXPECT_EQ (device->getName(), openedName);
}

TEST (AudioDevice, TheEnvironmentsJackPreferenceOutranksTheDeploymentSetting)
{
    struct Case
    {
        const char* environment; // nullptr: unset
        const char* setting;     // nullptr: not set
        bool expected;
        const char* name;
    };
    // A variable that is set decides alone, even when empty: "" with setting "1" gives false.
    // White space around the value is dropped, so " 1\n" counts as 1, and other text such as "yes"
    // counts as off.
    const Case cases[] = {{nullptr, nullptr, false, "neither"},
                          {nullptr, "1", true, "setting only"},
                          {"1", nullptr, true, "environment only"},
                          {" 1\n", nullptr, true, "environment with white space"},
                          {"0", "1", false, "environment off, setting on"},
                          {"", "1", false, "environment empty, setting on"},
                          {nullptr, "yes", false, "setting not 1"}};
    for (const auto& c : cases)
    {
        // Both sources are set or cleared for each case, as either would otherwise carry over from
        // the case before.
        gl::DeploymentSettings::reset();
        if (c.setting != nullptr)
            gl::DeploymentSettings::set ("preferJack", c.setting);
        if (c.environment != nullptr)
            ::setenv ("GRAMOLUX_PREFER_JACK", c.environment, 1);
        else
            ::unsetenv ("GRAMOLUX_PREFER_JACK");
        EXPECT_EQ (MySharedData::prefersJack(), c.expected) << c.name;
    }
    ::unsetenv ("GRAMOLUX_PREFER_JACK");
    // Variable and setting belong to the whole process, so they are cleared for the tests that run
    // after this one.
    gl::DeploymentSettings::reset();
}
