/*
 * Checks which plugin formats the application offers, where its LV2 format looks for plugins, and
 * how a scan deals with good, broken and blacklisted ones. The fixture builds a folder with a
 * broken bundle, a garbled manifest and a link to the installed mda plugins. Tests point LV2_PATH
 * at it, or at other values, before they create a CheckedLV2PluginFormat, then let JUCE's
 * directory scanner fill a list and keep its crash list beside the folder.
 */
#include "shared/PluginFormats.h"
#include "shared/PluginListWindow.h"
#include "support/LV2Plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Keeps the manager's order, so comparing two results also compares the order of the formats.
juce::StringArray formatNames (juce::AudioPluginFormatManager& formats)
{
    juce::StringArray names;
    for (auto* f : formats.getFormats())
        names.add (f->getName());
    return names;
}

class PluginFormatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (gltest::writeBrokenBundle (folder));
        const auto garbled = folder.getChildFile ("Garbled.lv2");
        ASSERT_TRUE (garbled.createDirectory());
        ASSERT_TRUE (garbled.getChildFile ("manifest.ttl").replaceWithText ("<urn:x> a [ ; . no turtle"));
        // A link, not a copy: the scan reads the system's own bundle through the test folder.
        ASSERT_TRUE (
            juce::File ("/usr/lib/lv2/mda.lv2").createSymbolicLink (folder.getChildFile ("mda.lv2"), true))
            << "needs Debian's mda-lv2";
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so a value left behind would reach the
        // tests that follow. GoogleTest calls TearDown even when an assertion in SetUp has failed.
        unsetenv ("LV2_PATH");
        // Does not follow symbolic links by default, so the link to the mda bundle goes and the
        // installed plugins stay.
        folder.deleteRecursively();
        crashList.deleteFile();
    }

    // The time in milliseconds gives each run a folder name of its own.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("gl-lv2-scan-" + juce::String (juce::Time::currentTimeMillis()));
    /** The scanner's crash list, beside the scanned folder. */
    juce::File crashList = folder.getSiblingFile (folder.getFileName() + "-crashed");
    juce::SharedResourcePointer<MySharedData> shared;
};
} // namespace

TEST_F (PluginFormatsTest, TheSharedFormatsAreJucesDefaultsVst3ThenLv2)
{
    juce::AudioPluginFormatManager defaults;
    defaults.addDefaultFormats();
    EXPECT_EQ (formatNames (defaults), juce::StringArray ("VST3", "LV2"));
    EXPECT_EQ (formatNames (shared->formatManager), formatNames (defaults));
    // The names alone cannot show this, as the application's LV2 format must go by the same name
    // as JUCE's own.
    EXPECT_NE (dynamic_cast<CheckedLV2PluginFormat*> (gltest::sharedLV2Format (*shared)), nullptr);
}

TEST_F (PluginFormatsTest, DefaultFoldersAreLv2PathsElseJuces)
{
    struct Case
    {
        const char* lv2Path;
        juce::String expected;
    };
    const auto jucesFolders = juce::LV2PluginFormat().getDefaultLocationsToSearch().toString();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // Unset and empty both mean JUCE's folders. In the third value the relative entry and the
    // empty one between the two colons drop out, and the rest is joined by semicolons, as JUCE
    // prints a search path. A leading tilde becomes the home folder.
    const Case cases[] = {
        {nullptr, jucesFolders},
        {"", jucesFolders},
        {"/opt/a:relative/b::/opt/c", "/opt/a;/opt/c"},
        {"~/mine", home + "/mine"},
    };
    for (const auto& c : cases)
    {
        if (c.lv2Path == nullptr)
            unsetenv ("LV2_PATH");
        else
            setenv ("LV2_PATH", c.lv2Path, 1);
        CheckedLV2PluginFormat format;
        EXPECT_EQ (format.getDefaultLocationsToSearch().toString(), c.expected)
            << (c.lv2Path != nullptr ? c.lv2Path : "unset");
    }
}

TEST_F (PluginFormatsTest, ScanListsTheMdaEffectsAndFailsTheBundleWithoutItsLibrary)
{
    // A bundle of LV2_PATH is known from the start, listed or not; a garbled one stops nothing.
    setenv ("LV2_PATH", folder.getFullPathName().toRawUTF8(), 1);
    CheckedLV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> described;
    // Naming the base class bypasses whatever the derived format does. JUCE alone describes the
    // broken plugin from its bundle, so its absence from the scanned list below is due to the
    // derived class.
    format.juce::LV2PluginFormat::findAllTypesForFile (described, gltest::brokenUri);
    EXPECT_EQ (described.size(), 1);

    juce::KnownPluginList list;
    juce::PluginDirectoryScanner scanner (list, format, format.getDefaultLocationsToSearch(), true,
                                          crashList);
    juce::String name;
    // Each call handles one plugin and returns false when none is left, so a failing plugin does
    // not end the scan.
    while (scanner.scanNextFile (true, name))
    {
    }

    juce::StringArray mda;
    for (const auto& d : list.getTypes())
    {
        EXPECT_NE (d.fileOrIdentifier, gltest::brokenUri);
        if (d.fileOrIdentifier.startsWith (gltest::mdaUriPrefix))
        {
            EXPECT_EQ (d.pluginFormatName, "LV2") << d.name;
            mda.add (d.name);
        }
    }
    for (const auto* effect : {"MDA Delay", "MDA Stereo", "MDA Overdrive", "MDA DubDelay"})
        EXPECT_TRUE (mda.contains (effect)) << effect << " in " << mda.joinIntoString (", ");
    EXPECT_TRUE (scanner.getFailedFiles().contains (gltest::brokenUri));
    // The scanner notes a plugin here before trying it and removes it afterwards. An empty file
    // shows that the broken bundle failed in an orderly way and did not leave its entry behind.
    EXPECT_TRUE (crashList.loadFileAsString().isEmpty());
}

TEST_F (PluginFormatsTest, APluginOnTheCrashListIsBlacklistedNotScanned)
{
    setenv ("LV2_PATH", folder.getFullPathName().toRawUTF8(), 1);
    CheckedLV2PluginFormat format;
    // Plays the part of an earlier scan that crashed on this plugin. It has to be written before
    // the scanner exists, because the scanner's constructor reads the file and blacklists what it
    // names.
    crashList.replaceWithText (gltest::brokenUri);
    juce::KnownPluginList list;
    juce::PluginDirectoryScanner scanner (list, format, format.getDefaultLocationsToSearch(), true,
                                          crashList);
    EXPECT_TRUE (list.getBlacklistedFiles().contains (gltest::brokenUri));
    juce::OwnedArray<juce::PluginDescription> found;
    // Asks for the plugin directly: a blacklisted identifier is turned down by the list before the
    // format gets to see it.
    EXPECT_FALSE (list.scanAndAddFile (gltest::brokenUri, true, found, format));
}
