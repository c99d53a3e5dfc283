/*
 * Checks the application's folder constants, the value ranges for buttons and for the spectrum
 * axis, and the deployment settings with their file and their overrides. Small tables of cases
 * drive the same few assertions, with a name or input streamed into the failure text. The two
 * deployment tests share static settings and one file on disk. They therefore call reset() after
 * the file changes and before reading, and at the end they delete the file, so that later tests
 * see neither their values nor their files.
 */
#include "globals/BadFile.h"
#include "globals/DeploymentSettings.h"
#include "globals/globals.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST (Globals, FoldersLieBelowTheTestRootInTheirOrder)
{
    // The variable must name an existing folder. Otherwise the test stops here, because the
    // expected paths of appDir and sysAppDir are built from root.
    const auto root = juce::File (juce::SystemStats::getEnvironmentVariable ("GRAMOLUX_DATA_ROOT", {}));
    ASSERT_TRUE (root.isDirectory());
    EXPECT_EQ (appDir, root.getChildFile ("user/Application Support/Brindlewick Software"));
    EXPECT_EQ (sysAppDir, root.getChildFile ("common/Application Support/Brindlewick Software"));

    struct Case
    {
        juce::File dir;
        juce::File expected;
        const char* name;
    };
    // Only factoryPresetDir hangs below the common folder; the other seven hang below appDir, and
    // mediaDirectory lies inside downloadDirectory.
    const Case cases[] = {
        {factoryPresetDir, sysAppDir.getChildFile ("Presets"), "factoryPresetDir"},
        {downloadDirectory, appDir.getChildFile ("Downloads"), "downloadDirectory"},
        {mediaDirectory, appDir.getChildFile ("Downloads/API/Media"), "mediaDirectory"},
        {settingsDir, appDir.getChildFile ("Settings"), "settingsDir"},
        {mapsDir, appDir.getChildFile ("Midi Maps"), "mapsDir"},
        {updateDir, appDir.getChildFile ("Updates"), "updateDir"},
        {libraryDir, appDir.getChildFile ("Library"), "libraryDir"},
        {presetDir, appDir.getChildFile ("Presets"), "presetDir"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.dir, c.expected) << c.name;
    // Holds only while nothing has been created in appDir, so it needs a fresh data root or a run
    // before tests that write there.
    EXPECT_FALSE (appDir.exists()) << "computing the folders creates nothing";
}

TEST (Globals, ButtonRangeSnaps)
{
    struct Case
    {
        float in;
        float expected;
    };
    // The tie at 0.5 goes up to 1 while 0.49 goes down to 0. A NaN has to become 0, since a NaN
    // passed through would equal no expected value.
    const Case cases[] = {{0.49f, 0.0f},
                          {0.5f, 1.0f},
                          {0.0f, 0.0f},
                          {1.0f, 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ (buttonRange.snapToLegalValue (c.in), c.expected) << c.in;
    // Only snapping rounds to the two ends. The conversion stays linear, so 0.25 is not pulled to
    // 0.
    EXPECT_FLOAT_EQ (buttonRange.convertTo0to1 (0.25f), 0.25f);
}

TEST (Globals, AudioSpectrumRangeMapsADecadePerThird)
{
    struct Case
    {
        float hz;
        float position;
    };
    // The position is log10 (hz / 20) / 3, since 20 Hz to 20 kHz spans three decades: 200 Hz gives
    // log10 (10) / 3, one third. Frequencies outside are held at the ends, so 10 Hz gives 0 and
    // 30000 Hz gives 1.
    const Case toPos[] = {{10.0f, 0.0f},          {20.0f, 0.0f},    {200.0f, 1.0f / 3.0f},
                          {2000.0f, 2.0f / 3.0f}, {20000.0f, 1.0f}, {30000.0f, 1.0f}};
    for (const auto& c : toPos)
        EXPECT_NEAR (AudioSpectrumRange.convertTo0to1 (c.hz), c.position, 1e-5f) << c.hz;

    // The middle is the geometric mean and not the arithmetic one: 20 * 1000^0.5 = 632.46 Hz.
    EXPECT_NEAR (AudioSpectrumRange.convertFrom0to1 (0.5f), 632.46f, 0.005f);
    EXPECT_FLOAT_EQ (AudioSpectrumRange.convertFrom0to1 (1.2f), 20000.0f);
    EXPECT_FLOAT_EQ (AudioSpectrumRange.convertFrom0to1 (0.0f), 20.0f);
    EXPECT_FLOAT_EQ (AudioSpectrumRange.snapToLegalValue (25000.0f), 20000.0f);

    // The functions ignore the start and end the range hands them.
    EXPECT_EQ (gl::spectrumFromNormalised (0.0f, 1.0f, 0.5f),
               gl::spectrumFromNormalised (20.0f, 20000.0f, 0.5f));
    EXPECT_EQ (gl::spectrumToNormalised (-5.0f, 5.0f, 2000.0f),
               gl::spectrumToNormalised (20.0f, 20000.0f, 2000.0f));
}

TEST (Globals, DeploymentSettingsFileAndOverrides)
{
    gl::DeploymentSettings::reset();
    EXPECT_EQ (gl::DeploymentSettings::get ("webServiceURL", "https://api.example.com/"),
               "https://api.example.com/");

    auto file = gl::DeploymentSettings::getFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (
        R"(<?xml version="1.0"?><PROPERTIES><VALUE name="staffEmails" val="a@b.c"/></PROPERTIES>)"));
    // Without this reset the next get() could still work from the state loaded before the file was
    // written.
    gl::DeploymentSettings::reset();
    EXPECT_EQ (gl::DeploymentSettings::get ("staffEmails"), "a@b.c");

    gl::DeploymentSettings::set ("staffEmails", "");
    EXPECT_EQ (gl::DeploymentSettings::get ("staffEmails", "x"), "") << "an override wins, even empty";
    gl::DeploymentSettings::reset();
    file.deleteFile();
}

TEST (Globals, UnreadableDeploymentSettingsAreKeptAsideWithAMessage)
{
    gltest::MessageRecorder messages;
    const auto file = gl::DeploymentSettings::getFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    struct Case
    {
        const char* name;
        std::string bytes; // empty with folder set: a folder in its place
        bool folder;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"garbage", "garbage", false},
        {"wrong root", R"(<OTHER><VALUE name="staffEmails" val="a@b.c"/></OTHER>)", false},
        {"the parser hang", "<?\?><PROPERTIES><?\?>=", false},
        {"invalid UTF-8", "<PROPERTIES><VALUE name=\"staffEmails\" val=\"\xff\"/></PROPERTIES>", false},
        {"a folder", "", true},
    };
    for (const auto& c : cases)
    {
        // The copy set aside has the same name in each round, so one left from the previous case
        // would satisfy the check below without the reader having done anything.
        file.deleteRecursively();
        gl::badFileFor (file, 0).deleteFile();
        messages.clear();
        if (c.folder)
            ASSERT_TRUE (file.getChildFile ("inner").create());
        else if (c.bytes.empty())
            ASSERT_TRUE (file.create());
        else
            ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        gl::DeploymentSettings::reset();
        EXPECT_EQ (gl::DeploymentSettings::get ("staffEmails", "default"), "default") << c.name;
        // The second read must not load and report the file again, which the message count of 1
        // then confirms.
        EXPECT_EQ (gl::DeploymentSettings::get ("staffEmails", "default"), "default") << c.name;
        EXPECT_EQ (messages.get().size(), 1) << c.name << " is reported once";
        EXPECT_TRUE (messages.get()[0].contains ("deployment.settings"))
            << c.name << ": " << messages.get()[0];
        const auto bad = gl::badFileFor (file, 0);
        // A folder stays where it is and no copy appears. A file's content has to turn up under
        // the name badFileFor gives.
        EXPECT_EQ (file.isDirectory(), c.folder) << c.name;
        EXPECT_EQ (bad.existsAsFile(), !c.folder) << c.name;
        if (!c.folder)
        {
            juce::MemoryBlock kept;
            bad.loadFileAsData (kept);
            EXPECT_EQ (kept, juce::MemoryBlock (c.bytes.data(), c.bytes.size()))
                << c.name << " kept byte for byte";
        }
    }
    file.deleteRecursively();
    gl::badFileFor (file, 0).deleteFile();
    gl::DeploymentSettings::reset();
}
