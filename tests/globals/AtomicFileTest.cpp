/*
 * Tests that an atomic write leaves either the whole old file or the whole new one, even when it
 * fails or its process dies. The dangerous parts run in forked children, so a file size limit or a
 * kill signal does not hit the test process. The parent writes the old content first, lets the
 * child save, then reads the file back and compares bytes.
 */
#include "globals/AtomicFile.h"
#include "globals/globals.h"
#include "support/ChildProcess.h"
#include "globals/UserMessage.h"

#include <gtest/gtest.h>

namespace
{
juce::File testFolder()
{
    return appDir.getSiblingFile ("atomic-file-test");
}

// The same seed gives the same bytes on each run, and different seeds keep old and new content
// apart.
juce::MemoryBlock pattern (size_t size, int seed)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char)random.nextInt (256);
    return bytes;
}

/** The names of the files in folder other than keep. */
juce::StringArray othersIn (const juce::File& folder, const juce::File& keep)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
        if (entry.getFile() != keep)
            names.add (entry.getFile().getFileName());
    return names;
}

class AtomicFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removes what an interrupted earlier run may have left, which would otherwise show up as
        // stray files.
        testFolder().deleteRecursively();
        testFolder().createDirectory();
    }
    void TearDown() override
    {
        gl::setMessageHook ({});
        testFolder().deleteRecursively();
    }
};
} // namespace

TEST_F (AtomicFileTest, AWriteOverTheFileSizeLimitKeepsTheOldFile)
{
    // The child may write at most limit bytes to any file; SIGXFSZ is ignored so the writes fail.
    constexpr rlim_t limit = 4096;
    struct Case
    {
        size_t oldSize, newSize;
        bool asText;
        const char* name;
    };
    // The old sizes lie below the limit and the new ones above it, from the smallest excess of one
    // byte to 70000 bytes.
    const Case cases[] = {
        {194, 20000, false, "bytes far over the limit"},
        {194, 4096 + 1, false, "one byte over the limit"},
        {3000, 70000, false, "more than one write block"},
        {194, 9000, true, "text over the limit"},
    };
    for (const auto& c : cases)
    {
        const auto target = testFolder().getChildFile ("library");
        const auto old = pattern (c.oldSize, 1);
        ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
        const auto replacement = c.asText ? juce::MemoryBlock() : pattern (c.newSize, 2);
        // Rounds up past the wanted size: 9000 / 5 + 1 = 1801 lines, or 9005 bytes before line
        // ends are converted.
        const auto text = juce::String::repeatedString ("line\n", (int)c.newSize / 5 + 1);

        const auto code = gltest::inChild (
            [&]
            {
                // Set inside the child, so the limit and the message hook end with it and the
                // parent can still write the next case's file.
                gltest::limitFileSize (limit);
                int messages = 0;
                gl::setMessageHook ([&] (const juce::String&) { ++messages; });
                const bool written =
                    c.asText ? gl::writeAtomically (target, text) : gl::writeAtomically (target, replacement);
                // The exit code is the child's only way to report. Zero means that the write
                // failed and showed exactly one message.
                return written ? 1 : (messages == 1 ? 0 : 2);
            });
        EXPECT_EQ (code, 0) << c.name << ": 1 = reported written, 2 = no single message";
        juce::MemoryBlock now;
        target.loadFileAsData (now);
        EXPECT_EQ (now, old) << c.name;
        EXPECT_TRUE (othersIn (testFolder(), target).isEmpty())
            << c.name << ": left " << othersIn (testFolder(), target).joinIntoString (", ");
    }
}

TEST_F (AtomicFileTest, AWriteWithinTheLimitReplacesTheFile)
{
    // The folder "sub" does not exist yet, so the write has to create it.
    const auto target = testFolder().getChildFile ("sub/user");
    const auto data = pattern (100000, 3);
    EXPECT_TRUE (gl::writeAtomically (target, data));
    juce::MemoryBlock now;
    target.loadFileAsData (now);
    EXPECT_EQ (now, data);
    // The existing CR LF must stay as it is; only the lone line feed gains a CR.
    EXPECT_TRUE (gl::writeAtomically (target, juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9\r\nx\n"))));
    EXPECT_EQ (target.loadFileAsString(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9\r\nx\r\n")))
        << "UTF-8, line feeds as CR LF";
    EXPECT_TRUE (othersIn (target.getParentDirectory(), target).isEmpty());
}

TEST_F (AtomicFileTest, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    const auto target = testFolder().getChildFile ("library");
    const auto old = pattern (1000, 4);
    // 32 MiB make the save last long enough for a kill to land inside it.
    const auto replacement = pattern (32 << 20, 5);
    const auto save = [&] { return gl::writeAtomically (target, replacement) ? 0 : 1; };

    // Measures a whole save so the kills fall across it.
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_EQ (gltest::inChild (save), 0);
    const auto span = juce::Time::getMillisecondCounterHiRes() - started;

    for (int point = 0; point < 10; ++point)
    {
        ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
        const pid_t child = fork();
        // The child leaves through _exit so that it does not run the exit handlers and static
        // destructors copied from the test process.
        if (child == 0)
            _exit (save());
        // Kills fall at 0 to 90 % of the measured time: with a span of 200 ms, point 3 waits 60
        // ms.
        juce::Thread::sleep ((int)(span * point / 10.0));
        kill (child, SIGKILL);
        // Waits until the child is really gone, so that the file can no longer change while it is
        // read, and reaps it.
        waitpid (child, nullptr, 0);
        juce::MemoryBlock now;
        target.loadFileAsData (now);
        EXPECT_TRUE (now == old || now == replacement) << "killed at " << point << "/10: " << now.getSize();
    }
}
