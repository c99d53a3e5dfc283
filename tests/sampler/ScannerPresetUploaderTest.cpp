/*
 * Tests the folder scanner end to end, with a real SamplePlayer, short WAV files in a temporary
 * folder and a test server that records requests. The scanner runs on its own thread while the
 * test pumps the message loop, because steps that touch the player have to run there. Results are
 * read from three places afterwards: the recorded requests, the messages caught by a hook, and the
 * state left in the player. The cases cover a mixed folder, scans that are refused before any
 * request, and destruction in the middle of an upload.
 */
#include "shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "globals/UserMessage.h"
#include "library_model/LibraryTestFiles.h"
#include "sampler/SamplePlayer.h"
#include "sampler/ScannerPresetUploader.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace gltest;

namespace
{
constexpr const char* audioUploadPath = "/audioclip/upload_audio/";
constexpr const char* presetUploadPath = "/presets/upload_preset/";

/** The messages shown to the user, from any thread. */
class MessageLog
{
public:
    void add (const juce::String& m)
    {
        // The scanner thread and the message thread both add messages, so every access to the two
        // lists takes this lock.
        const juce::ScopedLock sl (lock);
        messages.add (m);
        // A message from the message thread lands in both lists, which lets a test tell where a
        // step ran as well as that it ran.
        if (juce::MessageManager::existsAndIsCurrentThread())
            onMessageThread.add (m);
    }
    /** The messages that were shown from the message thread. */
    juce::StringArray fromMessageThread() const
    {
        const juce::ScopedLock sl (lock);
        return onMessageThread;
    }
    void clear()
    {
        const juce::ScopedLock sl (lock);
        messages.clear();
        onMessageThread.clear();
    }
    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return messages;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray messages, onMessageThread;
};

class ScannerPresetUploaderTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        // The hook captures this fixture, so TearDown must replace it before log is destroyed.
        gl::setMessageHook ([this] (const juce::String& m) { log.add (m); });
        // createTempFile only picks an unused name; the directory exists after the next call.
        folder = juce::File::createTempFile ("scanFolder");
        folder.createDirectory();
        player = std::make_unique<SamplePlayer>();
        player->autoLoadDefaultProgram = false;
        prepare (*player);
        juce::SharedResourcePointer<MySharedData> shared;
        // Listing the current user's own address as staff lets scans get past the login check; a
        // different address ends them with "Not Logged in".
        gl::DeploymentSettings::set ("staffEmails", shared->getEmail());
    }

    void TearDown() override
    {
        player.reset();
        gl::setMessageHook ([] (const juce::String&) {});
        gl::DeploymentSettings::set ("staffEmails", "");
        folder.deleteRecursively();
        ProcessorTest::TearDown();
    }

    /** Runs one scan of scanFolder to its end; false when it did not end in time. */
    bool scan (const juce::File& scanFolder, bool* changed = nullptr)
    {
        ScannerPresetUploader uploader (*player, scanFolder);
        struct Listener : juce::ChangeListener
        {
            bool* flag = nullptr;
            // Change callbacks arrive on the message thread, which is also the thread running the
            // test, so the flag needs no lock.
            void changeListenerCallback (juce::ChangeBroadcaster*) override
            {
                if (flag != nullptr)
                    *flag = true;
            }
        } listener;
        listener.flag = changed;
        uploader.addChangeListener (&listener);
        uploader.startThread();
        // Pumping messages instead of blocking on the thread matters: the scanner's player steps
        // need this loop to make progress.
        const bool ended = runMessageLoopUntil ([&] { return !uploader.isThreadRunning(); }, 30000);
        // Change messages are delivered asynchronously, so one sent just before the thread ended
        // still needs a moment of message loop to reach the listener.
        runMessageLoop (50);
        // The listener is declared after the uploader and so dies first; it must be unregistered
        // before that.
        uploader.removeChangeListener (&listener);
        return ended;
    }

    std::vector<RecordedRequest> requestsTo (const std::string& path) const
    {
        std::vector<RecordedRequest> found;
        for (const auto& r : server.requests())
            if (r.path == path)
                found.push_back (r);
        return found;
    }

    MessageLog log;
    juce::File folder;
    std::unique_ptr<SamplePlayer> player;
};
} // namespace

TEST_F (ScannerPresetUploaderTest, UploadsEachAudioFileAndAPresetThatRefersToIt)
{
    ASSERT_TRUE (writeShortWav (folder.getChildFile ("drums/kick.wav"), 0.5));
    ASSERT_TRUE (writeShortWav (folder.getChildFile ("urban Loops/beat.wav"), 2.0));
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");
    folder.getChildFile ("bad.wav").replaceWithText ("RIFF garbage");
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("top"), true)) << "a link back to the top";

    // The reply depends on the title: kick gets a 500 and must yield no preset, while beat gets id
    // 4711, which must come back as the asset id in its preset.
    server.handle (audioUploadPath,
                   [] (const RecordedRequest& r)
                   {
                       if (r.field ("title") == "kick")
                           return Reply (500, "{}");
                       return Reply (200, "{\"id\": 4711}");
                   });
    server.reply (presetUploadPath, Reply (200, "{\"success\": true}"));

    bool changed = false;
    ASSERT_TRUE (scan (folder, &changed));
    EXPECT_TRUE (changed) << "no change message after the scan";

    const auto audio = requestsTo (audioUploadPath);
    // The two are kick and beat; notes.txt and bad.wav must not be uploaded.
    ASSERT_EQ (audio.size(), 2u) << "each loadable file once, the link loop not followed again";
    for (const auto& r : audio)
        EXPECT_EQ (r.field ("pack"), "Sample Player");

    const auto presets = requestsTo (presetUploadPath);
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].field ("cratemart_asset_id"), "4711");
    EXPECT_EQ (presets[0].field ("product_version"), "7.28");
    EXPECT_EQ (presets[0].field ("name"), "beat");

    const auto messages = log.get();
    // contains() compares whole strings, so the trailing space in "LOOP FOUND " is significant.
    for (auto* expected :
         {"FAILED to load", "FAILED kick", "LOOP FOUND ", "Uploading beat", "Uploading kick"})
        EXPECT_TRUE (messages.contains (expected)) << expected << " in " << messages.joinIntoString (" | ");
    EXPECT_TRUE (log.fromMessageThread().contains ("LOOP FOUND "))
        << "a player step ran on the scanner thread";
    EXPECT_FALSE (log.fromMessageThread().contains ("Uploading beat"))
        << "an upload ran on the message thread";
    EXPECT_EQ (player->clip->file.getFileName(), "beat.wav");
    EXPECT_TRUE (player->isLooping()) << "a file below a folder named with \"Loops\" is a loop";
    EXPECT_EQ (player->metaTree["cratemart_asset_id"].toString(), "4711");
    EXPECT_TRUE (player->programNames.contains ("beat"));
}

TEST_F (ScannerPresetUploaderTest, RefusalsSendNothing)
{
    ASSERT_TRUE (writeShortWav (folder.getChildFile ("kick.wav"), 0.5));
    struct Case
    {
        const char* name;
        juce::String staff;
        juce::File scanFolder;
        const char* message;
    };
    // Each case breaks one condition only: the first has a valid folder but another staff address,
    // the second the right address but a folder that does not exist.
    const Case cases[] = {
        {"not staff", "staff@example.com", folder, "Not Logged in"},
        {"no folder", juce::SharedResourcePointer<MySharedData>()->getEmail(), folder.getChildFile ("absent"),
         "NO SCAN DIR"},
    };
    for (const auto& c : cases)
    {
        gl::DeploymentSettings::set ("staffEmails", c.staff);
        server.clearRequests();
        log.clear();
        ASSERT_TRUE (scan (c.scanFolder)) << c.name;
        // Comparing the whole list also proves that nothing else was shown.
        EXPECT_EQ (log.get(), juce::StringArray (c.message)) << c.name;
        EXPECT_EQ (server.requestCount(), 0u) << c.name;
    }
}

TEST_F (ScannerPresetUploaderTest, DestroyingTheUploaderMidScanEndsItsThread)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (writeShortWav (folder.getChildFile ("hit" + juce::String (i) + ".wav"), 0.5));
    server.reply (audioUploadPath, Reply (200, "{\"id\": 5}", "application/json", 10000));

    // A raw pointer lets the test choose and time the moment of destruction.
    auto* uploader = new ScannerPresetUploader (*player, folder);
    uploader->startThread();
    // Waiting for the first recorded request makes sure the thread is busy with an upload when the
    // uploader is deleted.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !requestsTo (audioUploadPath).empty(); }, 10000));
    const auto start = juce::Time::getMillisecondCounter();
    delete uploader;
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u)
        << "the upload in flight was not cancelled";
    runMessageLoop (200); // a step posted before the end must not run
}
