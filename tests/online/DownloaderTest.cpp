/*
 * Runs Downloader against a loopback HTTP server and judges it by the files left on disk, its
 * public state and the change messages it sends. The fixture empties one folder before each of its
 * tests, so a listing of that folder reveals a leftover temporary file as well as a wrong target.
 * A test registers the server's reply, sets source, target and limits, and then starts the
 * transfer. downloadNow has finished when it returns, while triggerDownload works in the
 * background and is followed through the server's request count and the message loop.
 */
#include "OnlineTestSupport.h"
#include "globals/globals.h"
#include "online/Downloader.h"
#include "support/MessageLoop.h"

using gltest::ChangeCounter;
using gltest::Reply;

namespace
{
class DownloaderTest : public gltest::OnlineTest
{
protected:
    void SetUp() override
    {
        // The base SetUp points the online addresses at the test server and has to run as part of
        // every override.
        OnlineTest::SetUp();
        folder = downloadDirectory.getChildFile ("dl");
        // The folder has a fixed name, so files from an earlier test or an aborted run would
        // otherwise show up in the listings compared below.
        folder.deleteRecursively();
        folder.createDirectory();
    }

    // The path has no leading slash because the base URL ends in one: at ("media/a.wav") fetches
    // the reply registered for "/media/a.wav".
    juce::URL at (const juce::String& path) const { return juce::URL (server.baseUrl() + path); }

    /** Every file in the folder, hidden ones included. */
    juce::StringArray filesInFolder() const
    {
        // The search enters subfolders and names are relative to the folder, so a file one level
        // down is listed as "sub/a.wav".
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            names.add (f.getRelativePathFrom (folder));
        // Directory order depends on the file system; sorting makes the list comparable with a
        // fixed array.
        names.sort (false);
        return names;
    }

    juce::File folder;
};
} // namespace

TEST_F (DownloaderTest, WritesTheWholeBodyAndReportsProgress)
{
    std::string body (300000, 'z');
    server.reply ("/media/a.wav", {200, body, "audio/wav"});

    Downloader d;
    // Declared after the Downloader, so it is destroyed first and can still remove itself from a
    // living broadcaster.
    ChangeCounter changes (d);
    d.downloadUrl = at ("media/a.wav");
    // The folder "sub" does not exist yet, so the download has to create the target's parent as
    // well.
    d.targetFile = folder.getChildFile ("sub/a.wav");
    d.downloadNow();

    // The transfer ran inside downloadNow, so the file and the counters are final here without any
    // waiting.
    EXPECT_EQ (d.targetFile.getSize(), (juce::int64)body.size());
    EXPECT_DOUBLE_EQ (d.progress.load(), 1.0);
    EXPECT_EQ (d.bytesWritten.load(), (juce::int64)body.size());
    EXPECT_EQ (d.lastStatusCode.load(), 200);
    EXPECT_EQ (filesInFolder(), juce::StringArray ("sub/a.wav")) << "no temporary file stays";
    // The listener is called from the message loop, so the count can stay at 0 until the loop
    // runs.
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return changes.count > 0; }, 2000));
}

TEST_F (DownloaderTest, FailedTransfersLeaveNoFileAndKeepAnOldOne)
{
    struct Case
    {
        const char* name;
        Reply reply;
        // When true, the URL names a port where nothing listens and the reply is not used.
        bool closedPort;
    };
    const Case cases[] = {
        {"404", {404, "not here", "text/plain"}, false},
        {"500", {500, "{\"error_message\": \"x\"}"}, false},
        {"truncated body", {200, std::string (10000, 'q'), "audio/wav", 0, Reply::Mode::shortBody}, false},
        {"dropped connection", {200, "data", "audio/wav", 0, Reply::Mode::drop}, false},
        {"empty body", {200, "", "audio/wav"}, false},
        {"refused connection", {}, true},
    };

    for (const auto& c : cases)
    {
        // Each failure runs twice: without an old file nothing may appear, and with one its
        // content must survive.
        for (bool withOldFile : {false, true})
        {
            folder.deleteRecursively();
            folder.createDirectory();
            server.reply ("/media/x.wav", c.reply);

            const auto target = folder.getChildFile ("x.wav");
            if (withOldFile)
                target.replaceWithText ("old good file");

            Downloader d;
            d.downloadUrl =
                c.closedPort
                    ? juce::URL ("http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) +
                                 "/media/x.wav")
                    : at ("media/x.wav");
            d.targetFile = target;
            // Without this flag an existing target ends the download before any request is sent,
            // and the runs with an old file would pass without testing a failed transfer.
            d.replaceExisting = true;
            d.downloadNow();

            const auto label = juce::String (c.name) + (withOldFile ? " (old file)" : "");
            if (withOldFile)
            {
                EXPECT_EQ (target.loadFileAsString(), "old good file") << label;
                // The listing also catches a temporary file left beside the intact old one.
                EXPECT_EQ (filesInFolder(), juce::StringArray ("x.wav")) << label;
            }
            else
            {
                EXPECT_FALSE (target.exists()) << label;
                EXPECT_TRUE (filesInFolder().isEmpty())
                    << label << ": " << filesInFolder().joinIntoString (",");
            }
        }
    }
}

TEST_F (DownloaderTest, ATimeOutLeavesNoFile)
{
    // The reply is held back for 12 s. If the downloader waited that long, "late" would arrive and
    // the file would exist, so its own time-out has to end the wait sooner.
    server.reply ("/slow.wav", {200, "late", "audio/wav", 12000});
    Downloader d;
    d.downloadUrl = at ("slow.wav");
    d.targetFile = folder.getChildFile ("slow.wav");
    d.downloadNow();
    EXPECT_FALSE (d.targetFile.exists());
    EXPECT_TRUE (filesInFolder().isEmpty());
}

TEST_F (DownloaderTest, BodiesPastTheirLimitOrDeadlineLeaveNoFile)
{
    struct Case
    {
        const char* name;
        Reply reply;
        juce::int64 maxBytes;
        juce::int64 expectedSize; // -1: no file
        // Upper bound for the whole call, which shows that a transfer was cut short and not merely
        // thrown away at its end.
        double mostSeconds;
    };
    // At 200 B/s, 2000 bytes need 10 s, so finishing within 8.5 s proves the deadline works. The
    // second row announces 2^50 bytes but carries only 100, so the announced length alone has to
    // stop it. An unannounced body can only be measured while it arrives, and the 50000 byte row
    // shows that such bodies are still accepted below the limit.
    const Case cases[] = {
        {"200 B/s body past its deadline", Reply::trickle (std::string (2000, 't'), 200),
         Downloader::defaultMaxBytes, -1, 8.5}, // the whole body takes 10 s
        {"announced length beyond the free disk space",
         Reply::announcing (1LL << 50, std::string (100, 'f'), 200), Downloader::defaultMaxBytes, -1, 3.0},
        {"announced body over the limit", {200, std::string (300000, 'a'), "audio/wav"}, 100000, -1, 3.0},
        {"unannounced body over the limit", Reply::unannounced (std::string (300000, 'u')), 100000, -1, 3.0},
        {"unannounced body within the limit", Reply::unannounced (std::string (50000, 'w')), 100000, 50000,
         3.0},
    };
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        server.reply ("/media/big.wav", c.reply);

        Downloader d;
        d.downloadUrl = at ("media/big.wav");
        d.targetFile = folder.getChildFile ("big.wav");
        d.maxBytes = c.maxBytes;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        d.downloadNow();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        EXPECT_LT (seconds, c.mostSeconds) << c.name;
        if (c.expectedSize < 0)
        {
            EXPECT_TRUE (filesInFolder().isEmpty()) << c.name << ": " << filesInFolder().joinIntoString (",");
        }
        else
        {
            EXPECT_EQ (d.targetFile.getSize(), c.expectedSize) << c.name;
            EXPECT_EQ (filesInFolder(), juce::StringArray ("big.wav")) << c.name;
        }
    }
}

TEST_F (DownloaderTest, ACompleteDownloadReplacesWhenAsked)
{
    server.reply ("/p.fx", {200, "new preset", "text/plain"});
    const auto target = folder.getChildFile ("p.fx");

    for (bool replace : {false, true})
    {
        // Written again in each round, so the second one does not depend on what the first left
        // behind.
        target.replaceWithText ("old preset");
        Downloader d;
        d.downloadUrl = at ("p.fx");
        d.targetFile = target;
        d.replaceExisting = replace;
        d.downloadNow();
        EXPECT_EQ (target.loadFileAsString(), replace ? "new preset" : "old preset")
            << "replace " << (int)replace;
    }
}

TEST_F (DownloaderTest, AFailedGetIsRetriedAsPost)
{
    // The connection is dropped for GET and answered for POST, so the body can only have come from
    // the second attempt.
    server.handle ("/both.wav",
                   [] (const gltest::RecordedRequest& r)
                   {
                       if (r.method == "GET")
                           return Reply{200, "", "audio/wav", 0, Reply::Mode::drop};
                       return Reply{200, "posted body", "audio/wav"};
                   });
    Downloader d;
    d.downloadUrl = at ("both.wav");
    d.targetFile = folder.getChildFile ("both.wav");
    d.downloadNow();

    EXPECT_EQ (d.targetFile.loadFileAsString(), "posted body");
    const auto seen = server.requests();
    // An assertion and not an expectation, because the next lines index both entries.
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].method, "GET");
    EXPECT_EQ (seen[1].method, "POST");
}

TEST_F (DownloaderTest, ExistingTargetSendsTwoChangeMessagesAndStaysUntouched)
{
    const auto target = folder.getChildFile ("have.wav");
    target.replaceWithText ("mine");

    Downloader d;
    ChangeCounter changes (d);
    d.downloadUrl = at ("have.wav");
    d.targetFile = target;
    d.triggerDownload();
    // Runs for the full 400 ms instead of stopping at the second message, so that a third one
    // would be counted too.
    gltest::runMessageLoop (400);

    EXPECT_EQ (changes.count, 2);
    EXPECT_EQ (target.loadFileAsString(), "mine");
    EXPECT_EQ (server.requestCount(), 0u);
}

TEST_F (DownloaderTest, BackgroundDownloadAnnouncesItsEnd)
{
    server.reply ("/bg.wav", {200, "background", "audio/wav", 300});
    Downloader d;
    ChangeCounter changes (d);
    d.downloadUrl = at ("bg.wav");
    d.targetFile = folder.getChildFile ("bg.wav");
    d.triggerDownload();

    // The request has reached the server, so the first transfer is certainly under way when
    // downloadNow is called below.
    ASSERT_TRUE (server.waitForRequests (1, 3000));
    // A second download on the same object backs off while the first runs.
    const auto before = juce::Time::getMillisecondCounter();
    d.downloadNow();
    // The bound lies below the 300 ms for which the reply is held, to tell backing off from
    // waiting for the first transfer.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 250u);

    EXPECT_TRUE (
        gltest::runMessageLoopUntil ([&] { return changes.count > 0 && !d.isThreadRunning(); }, 5000));
    // Leaves time for a late second request, which the count of 1 below would expose.
    gltest::runMessageLoop (250);
    EXPECT_EQ (d.targetFile.loadFileAsString(), "background");
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST_F (DownloaderTest, NothingHappensWithoutSourceOrTarget)
{
    struct Case
    {
        juce::URL url;
        juce::File target;
        const char* name;
    };
    const Case cases[] = {
        {{}, folder.getChildFile ("n.wav"), "no URL"},
        {at ("n.wav"), {}, "no target"},
    };
    for (const auto& c : cases)
    {
        Downloader d;
        ChangeCounter changes (d);
        d.downloadUrl = c.url;
        d.targetFile = c.target;
        d.triggerDownload();
        d.downloadNow();
        // Messages are delivered while the loop runs, so a count of 0 means something only after
        // this wait.
        gltest::runMessageLoop (250);
        EXPECT_EQ (changes.count, 0) << c.name;
        EXPECT_EQ (server.requestCount(), 0u) << c.name;
    }
}

TEST_F (DownloaderTest, RefusedAddressesAreNeverOpened)
{
    const auto secret = folder.getChildFile ("secret.txt");
    secret.replaceWithText ("local secret");
    const char* addresses[] = {"http://example.invalid/a.wav", "ftp://127.0.0.1/a.wav",
                               "file:///etc/hostname"};
    for (auto* address : addresses)
    {
        Downloader d;
        d.downloadUrl = juce::URL (address);
        d.targetFile = folder.getChildFile ("out.wav");
        d.downloadNow();
        EXPECT_FALSE (d.targetFile.exists()) << address;
    }
}

TEST_F (DownloaderTest, ShutDownDuringATransferLeavesNoFile)
{
    server.reply ("/long.wav", {200, "eventually", "audio/wav", 20000});
    // Kept outside the inner scope because the Downloader and its targetFile are gone when the
    // file is checked.
    const auto target = folder.getChildFile ("long.wav");
    const auto before = juce::Time::getMillisecondCounter();
    {
        Downloader d;
        d.downloadUrl = at ("long.wav");
        d.targetFile = target;
        d.triggerDownload();
        // Without this wait the destructor might run before the transfer has begun, and no
        // cancelling would be tested.
        ASSERT_TRUE (server.waitForRequests (1, 3000));
    }
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 4000u)
        << "the transfer is cancelled, not waited for";
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (filesInFolder().isEmpty());
}

TEST (DownloaderStart, WaitsTenSecondsRightAfterTheComputerStarted)
{
    struct Case
    {
        juce::uint32 counter;
        float ticks;
    };
    // The delay ends exactly at 10000: 9999 still gives 100 ticks and 10000 gives 0. The last
    // counter does not fit a signed 32-bit integer; read as one it would be -294967296, fall below
    // 10000 and wrongly give a delay.
    const Case cases[] = {{0, 100.0f}, {5000, 100.0f}, {9999, 100.0f}, {10000, 0.0f}, {4000000000u, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ (Downloader::startDelayFor (c.counter), c.ticks) << c.counter;
}

TEST_F (DownloaderTest, AWholeRequestDeadlineEndsASlowUnannouncedBody)
{
    auto slow = Reply::trickle (std::string (4000, 's'), 200); // 20 s in all
    // Sent in chunks, the body has no announced length from which its duration could be judged in
    // advance.
    slow.chunked = true;
    server.reply ("/media/slow.fx", slow);

    Downloader d;
    d.downloadUrl = at ("media/slow.fx");
    d.targetFile = folder.getChildFile ("slow.fx");
    // Bytes keep arriving during the 20 s, so a limit on the total time has to end the request.
    // The lower bound of 1 s below shows that it was not refused at the start.
    d.deadlineMs = 1500;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    d.downloadNow();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    EXPECT_GT (seconds, 1.0);
    EXPECT_LT (seconds, 4.0);
    EXPECT_TRUE (filesInFolder().isEmpty()) << filesInFolder().joinIntoString (",");
}

TEST_F (DownloaderTest, CancelEndsATransferAtOnceAndLeavesNoFile)
{
    auto slow = Reply::trickle (std::string (4000, 's'), 200);
    slow.chunked = true;
    server.reply ("/media/slow.fx", slow);

    Downloader d;
    ChangeCounter changes (d);
    d.downloadUrl = at ("media/slow.fx");
    d.targetFile = folder.getChildFile ("slow.fx");
    d.triggerDownload();
    // Cancelling has to hit a running transfer, not one that is still starting.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return d.isTransferring.load(); }, 15000));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    d.cancel();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return changes.count > 0; }, 3000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
    // Checked without another wait: once the change message has arrived, the thread must be over.
    EXPECT_FALSE (d.isThreadRunning());
    EXPECT_TRUE (filesInFolder().isEmpty()) << filesInFolder().joinIntoString (",");
}

TEST_F (DownloaderTest, StaleTemporariesAreRemovedAndNothingElse)
{
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    struct Case
    {
        const char* path;
        bool stale; // written an hour ago
        bool removed;
    };
    // A file is removed when it is old, starts with a dot and has "_temp" followed by hexadecimal
    // digits before its optional extension. Each kept row breaks at least one of these conditions;
    // ".Kick_tempXYZ.fx", for instance, fails on its digits.
    const Case cases[] = {
        {"Deep Bass/.Kick_temp1a2b3c4d.fx", true, true},
        {".Loop_tempffff.wav", true, true},
        {".NoExtension_temp12", true, true},
        {"Deep Bass/.Running_temp00ab.fx", false, false},
        {"Kick_temp1a2b.fx", true, false},
        {".Kick_tempXYZ.fx", true, false},
        {".hidden.fx", true, false},
        {"Kick.fx", true, false},
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("x"));
        // Set after writing, because writing the file would renew its modification time.
        if (c.stale)
            file.setLastModificationTime (old);
    }
    // The return value counts the removed files, here the first three rows, one of them in a
    // subfolder.
    EXPECT_EQ (Downloader::removeStaleTemporaries (folder), 3);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.path).existsAsFile(), !c.removed) << c.path;
}
