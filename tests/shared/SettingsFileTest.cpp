/*
 * Compares the settings file class with juce::PropertiesFile: the same values go through both, and
 * the saved bytes must match. A second test makes saving fail under a file-size limit and checks
 * that the earlier file survives. Both work in one folder beside the application folder, which the
 * fixture empties before a test and removes after it.
 */
#include "globals/globals.h"
#include "shared/SettingsFile.h"
#include "support/ChildProcess.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

namespace
{
juce::File settingsFolder()
{
    return appDir.getSiblingFile ("settings-file-test");
}

// With a negative delay a juce::PropertiesFile starts no timed save, so the file is written by an
// explicit save or on destruction and the tests control the moment.
juce::PropertiesFile::Options optionsWithDelay (int ms)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = ms;
    return options;
}

/** Fills settings with values of every kind the settings file holds. */
void fill (juce::PropertiesFile& settings, int bigValueBytes)
{
    settings.setValue ("plain", "text & <marks> \"quoted\"");
    // A value that parses as XML is stored as a child element instead of an attribute, so it takes
    // its own path through saving and reading.
    settings.setValue ("xml", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"out\"/>");
    settings.setValue ("number", 42);
    settings.setValue ("unicode", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    settings.setValue ("big", juce::String::repeatedString ("x", bigValueBytes));
}

class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingsFolder().deleteRecursively();
        settingsFolder().createDirectory();
    }
    void TearDown() override { settingsFolder().deleteRecursively(); }
};
} // namespace

TEST_F (SettingsFileTest, WritesTheBytesThePropertiesFileWrites)
{
    const auto ours = settingsFolder().getChildFile ("ours.settings");
    const auto theirs = settingsFolder().getChildFile ("theirs.settings");
    {
        gl::SettingsFile settings (ours, optionsWithDelay (-1));
        fill (settings, 100);
        EXPECT_TRUE (settings.saveIfChanged());
        EXPECT_FALSE (settings.needsToBeSaved());
    }
    {
        juce::PropertiesFile settings (theirs, optionsWithDelay (-1));
        fill (settings, 100);
        EXPECT_TRUE (settings.saveIfNeeded());
    }
    EXPECT_TRUE (ours.hasIdenticalContentTo (theirs));
    juce::PropertiesFile reread (ours, optionsWithDelay (-1));
    EXPECT_EQ (reread.getValue ("xml"), "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"out\"/>");
    EXPECT_EQ (reread.getIntValue ("number"), 42);
}

TEST_F (SettingsFileTest, AFailedSaveKeepsTheOldFileAndTellsTheUser)
{
    const auto file = settingsFolder().getChildFile ("Gramo Lux.settings");
    {
        gl::SettingsFile settings (file, optionsWithDelay (-1));
        fill (settings, 10);
        ASSERT_TRUE (settings.saveIfChanged());
    }
    juce::MemoryBlock old;
    file.loadFileAsData (old);

    // A growing value under a file-size limit: the explicit save and the one on destruction fail.
    const auto code = gltest::inChild (
        [&]
        {
            // The limit is set in the child process, where it cannot disturb later writes of the
            // test process. The 10-byte value saved above fits under 4096 bytes; the one of 20000
            // does not.
            gltest::limitFileSize (4096);
            gltest::MessageRecorder messages;
            {
                gl::SettingsFile settings (file, optionsWithDelay (-1));
                fill (settings, 20000);
                if (settings.saveIfChanged())
                    return 1;
            }
            // The inner block has ended here, so the message from the destructor's attempt is
            // counted too.
            return messages.get().size() == 2 ? 0 : 2;
        });
    EXPECT_EQ (code, 0) << "1 = reported saved, 2 = not one message per failed save";
    juce::MemoryBlock now;
    file.loadFileAsData (now);
    EXPECT_EQ (now, old);
    EXPECT_EQ (settingsFolder().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "no temporary file stays";
}
