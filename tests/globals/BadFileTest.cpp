/*
 * Tests how an unreadable file is moved aside under a ".bad" name, and what the user is told about
 * it. Each test puts something at the path "user" in a fresh temporary folder, calls the function,
 * then compares the returned file, the folder and the recorded messages.
 */
#include "globals/BadFile.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

namespace
{
class BadFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Only a free name is chosen here; SetUp creates the folder. It is declared before the file
    // because the file's path is built from it.
    juce::File folder = juce::File::createTempFile ("badfile");
    juce::File file = folder.getChildFile ("user");
    gltest::MessageRecorder messages;
};
} // namespace

TEST_F (BadFileTest, EarlierCopiesAreKeptNumberedUpToTheLimit)
{
    // The newest copy takes the plain name each time, so older ones must shift up by one number
    // first.
    for (int version = 1; version <= 6; ++version)
    {
        ASSERT_TRUE (file.replaceWithText ("version " + juce::String (version)));
        const auto kept = gl::keepBadFile (file, "garbage");
        EXPECT_EQ (kept, folder.getChildFile ("user.bad")) << version;
        EXPECT_FALSE (file.exists()) << version;
    }

    struct Case
    {
        const char* name;
        const char* content; // empty: must not exist
    };
    // Six rounds leave four copies, versions 6 down to 3; versions 1 and 2 have fallen off the
    // end.
    const Case cases[] = {{"user.bad", "version 6"},
                          {"user.1.bad", "version 5"},
                          {"user.2.bad", "version 4"},
                          {"user.3.bad", "version 3"},
                          {"user.4.bad", ""}};
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        EXPECT_EQ (f.existsAsFile(), *c.content != 0) << c.name;
        if (f.existsAsFile())
        {
            EXPECT_EQ (f.loadFileAsString(), c.content) << c.name;
        }
    }
    ASSERT_EQ (messages.get().size(), 6);
    EXPECT_EQ (messages.get()[5], "user could not be read (garbage) and was renamed to user.bad.");
}

TEST_F (BadFileTest, TheMessageSaysOnlyWhatWasDone)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> prepare;
        const char* expectedMessage; // empty: no message
        bool moved, fileStays;
    };
    // Creating "inner" also creates its parent folders, which is how "user" or "user.bad" becomes
    // a folder that is not empty.
    const Case cases[] = {
        {"a missing file", [] (const juce::File&) {}, "", false, false},
        {"a folder", [] (const juce::File& f) { f.getChildFile ("inner").create(); },
         "user is a folder where a file belongs; it is left alone and nothing is written there.", false,
         true},
        {"the .bad name taken by a folder",
         [] (const juce::File& f)
         {
             f.replaceWithText ("x");
             f.getSiblingFile ("user.bad").getChildFile ("inner").create();
         },
         "user could not be read (garbage) and could not be renamed.", false, true},
    };
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        messages.clear();
        c.prepare (file);
        const auto kept = gl::keepBadFile (file, "garbage");
        // An empty File is the sign that nothing was moved, for a missing file as well as for a
        // failed rename.
        EXPECT_EQ (kept != juce::File(), c.moved) << c.name;
        EXPECT_EQ (file.exists(), c.fileStays) << c.name;
        EXPECT_EQ (messages.get().joinIntoString ("|"), c.expectedMessage) << c.name;
    }
}
