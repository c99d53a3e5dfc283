/*
 * Drives the online client against a local web server and checks what its requests leave behind:
 * entries in `responses`, change notifications, cached images and uploaded crash logs. A test
 * scripts the server's replies first, then builds a client, queues requests and runs the message
 * loop until a counter, a response or a server request shows progress. Results are then read back
 * through `answersFor`, or from the server's own record of what it received. The user data, the
 * crash upload flag and the download folder are shared by all clients, so they are reset before
 * each test.
 */
#include "OnlineTestSupport.h"
#include "globals/globals.h"
#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"

#include <juce_graphics/juce_graphics.h>

using gltest::ChangeCounter;
using gltest::Reply;

namespace
{
class API_AdaptorTest : public gltest::OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        API_Adaptor::userData = juce::ValueTree ("userData");
        // The flag is static and outlives every client. Left set by one crash test, it would stop
        // the upload that the next one waits for.
        API_Adaptor::uploadingCrash = false;
        // The image test counts every file below this folder, so leftovers from an earlier run
        // would break its total.
        downloadDirectory.deleteRecursively();
    }

    // The base address already ends in a slash, so paths are given without a leading one: `q/`
    // here reaches the reply registered as `/q/`.
    juce::URL at (const juce::String& path) const { return juce::URL (server.baseUrl() + path); }

    /** The responses whose address is path (query ignored). */
    static juce::Array<API_Adaptor::Response> answersFor (API_Adaptor& client, const juce::URL& url)
    {
        juce::Array<API_Adaptor::Response> found;
        // The client's thread can add answers while a test reads them, so the lock is held for the
        // whole walk.
        const juce::ScopedLock sl (client.responses.getLock());
        for (const auto& r : client.responses)
            if (API_Adaptor::addressOf (r.requestUrl) == API_Adaptor::addressOf (url))
                found.add (r);
        // These are copies, so they stay usable after the lock is released and the client's own
        // list changes.
        return found;
    }

    // PNG is lossless, so a test can compare a decoded pixel with exactly the colour passed in
    // here.
    static std::string pngBytes (juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, 4, 3, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
        // string would end.
        return std::string ((const char*)out.getData(), out.getDataSize());
    }
};

/** Serves the queue, then reports its own deletion. */
struct CountedDeleting : API_Adaptor_Deleting
{
    explicit CountedDeleting (bool& f) : deleted (f) {}
    ~CountedDeleting() override { deleted = true; }
    // Refers to a variable of the test, which must outlive the client: it is read after the client
    // has gone.
    bool& deleted;
};
} // namespace

TEST_F (API_AdaptorTest, QueuedTextAnswersBecomeResponses)
{
    struct Case
    {
        const char* name;
        Reply reply;
        bool closedPort;
        // Zero stands for no complete HTTP answer: refused, dropped or cut short.
        int code;
        const char* text;
        // Arrays in the JSON become child trees and plain values become properties, so the first
        // row expects one child for `clips` and the property `ok` with value 1.
        int children;
        // Expected value of `ok` in the tree. An empty var matches a property that is absent.
        juce::var property;
    };
    // The last three rows fail in transport, yet each still expects a response, with code 0 and
    // empty text. A truncated body is dropped whole instead of being handed on in part, while a
    // 404 is a complete answer and keeps its text.
    const Case cases[] = {
        {"json answer",
         {200, "{\"clips\": [{\"id\": 1}], \"ok\": 1}"},
         false,
         200,
         "{\"clips\": [{\"id\": 1}], \"ok\": 1}",
         1,
         1},
        {"empty answer", {200, ""}, false, 200, "", 0, {}},
        {"not json", {200, "<html>", "text/html"}, false, 200, "<html>", 0, {}},
        {"404 keeps its body",
         {404, "{\"error_message\": \"gone\"}"},
         false,
         404,
         "{\"error_message\": \"gone\"}",
         0,
         {}},
        {"truncated body",
         {200, "{\"ok\": 1, \"padding\": \"xxxxxxxx\"}", "application/json", 0, Reply::Mode::shortBody},
         false,
         0,
         "",
         0,
         {}},
        {"dropped connection", {200, "{}", "application/json", 0, Reply::Mode::drop}, false, 0, "", 0, {}},
        {"refused connection", {}, true, 0, "", 0, {}},
    };

    for (const auto& c : cases)
    {
        server.reply ("/q/", c.reply);
        // A fresh client for each row keeps an earlier row's answer from satisfying the wait
        // below.
        API_Adaptor client;
        ChangeCounter changes (client);
        const auto url =
            c.closedPort
                ? juce::URL ("http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) + "/q/")
                : at ("q/");
        // The parameter is added only here. The lookup further down uses the bare address and
        // still finds the answer, because addresses are compared without their query.
        client.addRequest (url.withParameter ("a", "1"), API_Adaptor::textRequest);

        // Failed requests must notify too, otherwise a listener would wait forever on a lost
        // connection.
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return changes.count > 0; }, 8000)) << c.name;
        const auto found = answersFor (client, url);
        ASSERT_EQ (found.size(), 1) << c.name;
        const auto& r = found.getReference (0);
        EXPECT_EQ (r.responseCode, c.code) << c.name;
        EXPECT_EQ (r.responseText, juce::String (c.text)) << c.name;
        // The tree has this type even when the body was empty or not JSON, so it is valid in every
        // row.
        EXPECT_EQ (r.responseTree.getType().toString(), "response") << c.name;
        EXPECT_EQ (r.responseTree.getNumChildren(), c.children) << c.name;
        EXPECT_EQ (r.responseTree["ok"], c.property) << c.name;
        // The stored address keeps its query, although lookups ignore it.
        EXPECT_EQ (r.requestUrl.toString (true), url.withParameter ("a", "1").toString (true)) << c.name;
    }
}

TEST_F (API_AdaptorTest, QueuingAParameterlessAddressAgainMovesItToTheEnd)
{
    // The slow reply keeps the client's thread occupied for 1.5 seconds, long enough to fill the
    // queue and inspect it before anything else is sent.
    server.reply ("/busy/", {200, "{}", "application/json", 1500});
    API_Adaptor client;
    client.addRequest (at ("busy/"), API_Adaptor::textRequest);
    // Once the server has seen this request it is no longer waiting in the queue, which is why the
    // expected list below does not contain it.
    ASSERT_TRUE (server.waitForRequests (1, 3000));

    // Traced: a, then a b, then b a as the second a replaces the first, and b a again after the
    // third. The two c requests carry a parameter, so both stay even though they are identical.
    client.addRequest (at ("a/"), API_Adaptor::textRequest);
    client.addRequest (at ("b/"), API_Adaptor::textRequest);
    client.addRequest (at ("a/"), API_Adaptor::textRequest);
    client.addRequest (at ("a/"), API_Adaptor::textRequest);
    client.addRequest (at ("c/").withParameter ("x", "1"), API_Adaptor::textRequest);
    client.addRequest (at ("c/").withParameter ("x", "1"), API_Adaptor::textRequest);

    juce::StringArray queued;
    for (const auto& r : client.requests)
        queued.add (r.requestUrl.toString (true).fromFirstOccurrenceOf (server.baseUrl(), false, false));
    EXPECT_EQ (queued.joinIntoString (" "), "b/ a/ c/?x=1 c/?x=1");

    // Five is the busy request plus the four left in the queue; the two replaced a requests never
    // reach the server.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return server.requestCount() >= 5; }, 10000));
    // Waiting until the thread has stopped with an empty queue gives any surplus request time to
    // appear in the server's record.
    gltest::runMessageLoopUntil ([&] { return !client.isThreadRunning() && client.requests.isEmpty(); },
                                 5000);
    juce::StringArray sent;
    for (const auto& r : server.requests())
        sent.add (toString (r.path + (r.query.empty() ? "" : "?" + r.query)));
    EXPECT_EQ (sent.joinIntoString (" "), "/busy/ /b/ /a/ /c/?x=1 /c/?x=1")
        << "served in order, one at a time";
}

TEST_F (API_AdaptorTest, ANewerAnswerReplacesAnOlderOneFromTheSameAddress)
{
    API_Adaptor client;
    // Storing answers directly needs neither the server nor the message loop, so the order of the
    // entries is fixed.
    client.saveResponse (at ("u/").withParameter ("id", "1"), "{\"n\": 1}");
    // An unrelated entry in between shows that the replacement searches by address and does not
    // merely overwrite the last entry.
    client.saveResponse (at ("other/"), "{}");
    client.saveResponse (at ("u/").withParameter ("id", "2"), "{\"n\": 2}");

    const auto found = answersFor (client, at ("u/"));
    ASSERT_EQ (found.size(), 1);
    // Only the query differs between the two, so id 2 replaces id 1, and the list holds two
    // entries instead of three.
    EXPECT_EQ ((int)found.getReference (0).responseTree["n"], 2);
    EXPECT_EQ (client.responses.size(), 2);
}

TEST_F (API_AdaptorTest, ExpiryUsesAnUnsignedAge)
{
    struct Case
    {
        juce::uint32 stamp, now;
        bool expired;
    };
    // The limit is 5000 ms inclusive: 6000 - 1000 is kept, 6001 - 1000 expires. In the wrapping
    // rows the counter passes 2^32 after 4096 ms, so `now` becomes 904 or 905, and unsigned
    // subtraction still yields 5000 or 5001.
    const Case cases[] = {
        {1000, 6000, false},
        {1000, 6001, true},
        {1000, 1000, false},
        {0xFFFFF000u, 0xFFFFF000u + 5000u, false},                   // wraps past 2^32: age 5000
        {0xFFFFF000u, (juce::uint32) (0xFFFFF000ull + 5001u), true}, // age 5001 across the wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ (API_Adaptor::isExpired (c.stamp, c.now), c.expired) << c.stamp << " -> " << c.now;

    API_Adaptor client;
    client.saveResponse (at ("old/"), "{}");
    client.saveResponse (at ("new/"), "{}");
    // Moving the first entry's stamp back 6000 ms puts it past the limit without a real wait. If
    // the counter is still below 6000 the subtraction wraps, which the unsigned age allows for.
    client.responses.getReference (0).timeStamp = juce::Time::getMillisecondCounter() - 6000;
    client.removeOldResponses();
    ASSERT_EQ (client.responses.size(), 1);
    EXPECT_EQ (API_Adaptor::addressOf (client.responses[0].requestUrl), API_Adaptor::addressOf (at ("new/")));
}

TEST_F (API_AdaptorTest, RemoveResponseIgnoresCaseAndGetLastTreeIsInvalidWhenEmpty)
{
    API_Adaptor client;
    EXPECT_FALSE (client.getLastTree().isValid());

    client.saveResponse (at ("Path/").withParameter ("Q", "V"), "{\"k\": 1}");
    EXPECT_EQ ((int)client.getLastTree()["k"], 1);

    // Only the address is filled in, so removal cannot depend on the text, tree or time stamp of
    // the stored answer.
    API_Adaptor::Response probe;
    // Host, path, parameter name and value all differ in case from the stored address, and the
    // entry must still be found.
    probe.requestUrl = juce::URL (server.baseUrl().toUpperCase() + "PATH/").withParameter ("q", "v");
    client.removeResponse (probe);
    EXPECT_TRUE (client.responses.isEmpty());
}

TEST_F (API_AdaptorTest, ImageAnswersAreDecodedAndCachedByTheirWholeAddress)
{
    // One path serves two pictures, red for id 1 and blue otherwise, so a cache that ignored the
    // query would mix them up.
    server.handle ("/media/pic.png",
                   [this] (const gltest::RecordedRequest& r)
                   {
                       return Reply{
                           200, pngBytes (r.field ("id") == "1" ? juce::Colours::red : juce::Colours::blue),
                           "image/png"};
                   });
    server.reply ("/media/bad.png", {200, "not an image at all", "image/png"});
    // This path ends in a slash and so offers no file name to cache the picture under.
    server.reply ("/registration/get_profile_image/", {200, pngBytes (juce::Colours::green), "image/jpeg"});

    API_Adaptor client;
    ChangeCounter changes (client);
    const auto one = at ("media/pic.png").withParameter ("id", "1");
    const auto two = at ("media/pic.png").withParameter ("id", "2");
    client.addRequest (one, API_Adaptor::imageRequest);
    client.addRequest (two, API_Adaptor::imageRequest);
    client.addRequest (at ("media/bad.png"), API_Adaptor::imageRequest);
    client.addRequest (at ("registration/get_profile_image/").withParameter ("user_id", "3"),
                       API_Adaptor::imageRequest);

    // All four requests must produce a response, including the one whose body cannot be decoded.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return client.responses.size() == 4; }, 10000));

    const auto pics = answersFor (client, one);
    // Text answers from one address replace each other, but pictures that differ only in their
    // query must coexist.
    ASSERT_EQ (pics.size(), 2) << "image answers to one address both stay";
    // The expected colour comes from each answer's own address, so the check does not rely on the
    // order of the answers.
    for (const auto& r : pics)
    {
        ASSERT_TRUE (r.responseImage.isValid());
        const auto expected =
            r.requestUrl.toString (true) == one.toString (true) ? juce::Colours::red : juce::Colours::blue;
        EXPECT_EQ (r.responseImage.getPixelAt (1, 1), expected);
        // A picture's answer carries no data in its tree.
        EXPECT_EQ (r.responseTree.getNumProperties() + r.responseTree.getNumChildren(), 0);
    }

    const auto fileOne = API_Adaptor::getImageCacheFile (one);
    const auto fileTwo = API_Adaptor::getImageCacheFile (two);
    ASSERT_NE (fileOne, fileTwo);
    for (const auto& [file, colour] :
         {std::pair{fileOne, juce::Colours::red}, std::pair{fileTwo, juce::Colours::blue}})
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_TRUE (file.isAChildOf (downloadDirectory));
        // Decoding the file proves that the right picture was written, not just that two different
        // names exist.
        EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getPixelAt (1, 1), colour);
    }

    const auto bad = answersFor (client, at ("media/bad.png"));
    ASSERT_EQ (bad.size(), 1);
    EXPECT_FALSE (bad.getReference (0).responseImage.isValid());
    EXPECT_FALSE (API_Adaptor::getImageCacheFile (at ("media/bad.png")).exists())
        << "no file without a decoded image";

    const auto profile = answersFor (client, at ("registration/get_profile_image/"));
    ASSERT_EQ (profile.size(), 1);
    EXPECT_TRUE (profile.getReference (0).responseImage.isValid())
        << "the picture still reaches the listeners";
    juce::Array<juce::File> everything;
    downloadDirectory.findChildFiles (everything, juce::File::findFiles, true);
    // The two are the red and blue pictures. Neither the undecodable answer nor the profile
    // picture may add a file.
    EXPECT_EQ (everything.size(), 2) << "no empty file for a path ending in /";
}

TEST_F (API_AdaptorTest, AnImageRequestWithoutConnectionStoresNothing)
{
    API_Adaptor client;
    ChangeCounter changes (client);
    client.addRequest (
        juce::URL ("http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) + "/p.png"),
        API_Adaptor::imageRequest);
    // Success means that nothing happens, so there is no event to wait for and the loop runs for a
    // fixed time. A text request in the same situation would store an answer with code 0 and
    // notify.
    gltest::runMessageLoop (1500);
    EXPECT_TRUE (client.responses.isEmpty());
    EXPECT_EQ (changes.count, 0);
}

TEST_F (API_AdaptorTest, ABlockingCallReturnsItsOwnAnswer)
{
    // The delay leaves time for the queued answers to arrive while the blocking call waits, so
    // returning simply the latest answer would give the wrong one.
    server.reply ("/mine/", {200, "{\"who\": \"mine\"}", "application/json", 600});
    server.reply ("/other/", {200, "{\"who\": \"other\"}"});

    API_Adaptor client;
    // Distinct parameters keep all five in the queue; without any, each would replace the one
    // before.
    for (int i = 0; i < 5; ++i)
        client.addRequest (at ("other/").withParameter ("i", juce::String (i)), API_Adaptor::textRequest);

    const auto r = client.makeAPICall (at ("mine/").withParameter ("k", "1"), true);
    EXPECT_EQ (r.responseTree["who"].toString(), "mine");
    EXPECT_EQ (r.responseCode, 200);
    EXPECT_EQ (API_Adaptor::addressOf (r.requestUrl), API_Adaptor::addressOf (at ("mine/")));

    // Without blocking, the returned response is blank, even its address, so a caller must not
    // take it for an answer.
    const auto queued = client.makeAPICall (at ("other/"), false);
    EXPECT_TRUE (queued.responseText.isEmpty());
    EXPECT_EQ (queued.requestUrl.toString (true), "");
}

TEST_F (API_AdaptorTest, AFinishedDownloadBecomesADownloadedResponse)
{
    server.reply ("/media/d.wav", {200, "wave", "audio/wav"});
    API_Adaptor client;
    ChangeCounter changes (client);
    gltest::runMessageLoop (50); // lets the client hook itself to its downloader

    // Address and target file have to be in place before the download is triggered.
    client.downloader.downloadUrl = at ("media/d.wav");
    client.downloader.targetFile = downloadDirectory.getChildFile ("media/d.wav");
    client.downloader.triggerDownload();

    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return answersFor (client, at ("media/d.wav")).size() == 1; }, 5000));
    const auto r = answersFor (client, at ("media/d.wav")).getFirst();
    // The text is a fixed marker and not the body `wave`; the data itself goes to the target file.
    EXPECT_EQ (r.responseText, "downloaded");
    EXPECT_EQ (r.requestUrl.toString (true), at ("media/d.wav").toString (true));
    EXPECT_TRUE (client.downloader.targetFile.existsAsFile());
    EXPECT_GT (changes.count, 0);
}

TEST_F (API_AdaptorTest, TheDeletingClientServesOneRequestThenDeletesItself)
{
    // The delay keeps the first request in flight while the second is queued, so the client has
    // work left when it deletes itself.
    server.reply ("/first/", {200, "{}", "application/json", 200});
    bool deleted = false;
    // The client owns itself, so the test never deletes it and, after queueing, looks only at
    // `deleted`.
    auto* client = new CountedDeleting (deleted);
    client->addRequest (at ("first/"), API_Adaptor::textRequest);
    client->addRequest (at ("second/"), API_Adaptor::textRequest);

    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return deleted; }, 5000));
    // Extra time in which a wrongly sent second request would still reach the server.
    gltest::runMessageLoop (300);
    const auto seen = server.requests();
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].path, "/first/");
}

TEST_F (API_AdaptorTest, TheCrashLogIsSentOnceAndDeleted)
{
    const auto crashLog = appDir.getChildFile ("crashLog");
    // The line ending is set explicitly so that the uploaded content can be compared byte for byte
    // on any platform.
    crashLog.replaceWithText ("frame 0\nframe 1\n", false, false, "\n");
    API_Adaptor::userData.setProperty ("email", "dj@example.com", nullptr);

    {
        // Both clients exist before the message loop runs, so both could find the log; only one
        // may upload it.
        API_Adaptor first;
        API_Adaptor second;
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !crashLog.exists(); }, 8000));
        // The log has gone by now, but a second upload could still be on its way, so the loop runs
        // a little longer.
        gltest::runMessageLoop (200);
    }

    const auto seen = server.requests();
    ASSERT_EQ (seen.size(), 1u) << "one upload per process, not per client";
    const auto& r = seen[0];
    EXPECT_EQ (r.method, "POST");
    EXPECT_EQ (r.path, "/crashlogs/report_crash/");
    EXPECT_EQ (r.field ("product_name"), "Gramo Lux");
    EXPECT_EQ (r.field ("version"), "7.28");
    EXPECT_EQ (r.field ("user_email"), "dj@example.com");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix;
    // the next line checks the last five characters.
    EXPECT_EQ (r.field ("OS").rfind ("Mac OSX ", 0), 0u);
    EXPECT_EQ (r.field ("OS").substr (r.field ("OS").size() - 5), " (64)");
    // Stops the test here, since the next two checks dereference the pointer.
    ASSERT_NE (r.file ("crash_file"), nullptr);
    EXPECT_EQ (r.file ("crash_file")->content, "frame 0\nframe 1\n");
    EXPECT_EQ (r.file ("crash_file")->contentType, "text/plain");

    // The flag is still set from the upload above, so this new log must stay where it is.
    crashLog.replaceWithText ("another crash");
    {
        API_Adaptor later;
        gltest::runMessageLoop (300);
    }
    EXPECT_TRUE (crashLog.existsAsFile()) << "a later client in the same run does not upload again";
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST_F (API_AdaptorTest, TheCrashLogIsDeletedEvenWhenTheServiceIsUnreachable)
{
    // The service address has to point to the closed port before the client exists and starts its
    // upload.
    gl::DeploymentSettings::set (gl::online::settingKeys::webService,
                                 "http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) +
                                     "/");
    const auto crashLog = appDir.getChildFile ("crashLog");
    crashLog.replaceWithText ("boom");
    {
        API_Adaptor client;
        // Deletion does not depend on a successful upload, so a report that could not be sent is
        // not tried again at the next start.
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !crashLog.exists(); }, 8000));
    }
}

TEST_F (API_AdaptorTest, ACrashReportWithoutAUserSendsThePlaceholderAddress)
{
    const auto crashLog = appDir.getChildFile ("crashLog");
    // The user data is an empty tree after set-up, so there is no `email` property to send.
    crashLog.replaceWithText ("boom");
    {
        API_Adaptor client;
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !crashLog.exists(); }, 8000));
    }
    ASSERT_EQ (server.requestCount(), 1u);
    EXPECT_EQ (server.requests()[0].field ("user_email"), "unregistered@brindlewick.example");
}

TEST_F (API_AdaptorTest, AClientDeletedBeforeTheMessageLoopRunsLeavesTheCrashLog)
{
    const auto crashLog = appDir.getChildFile ("crashLog");
    crashLog.replaceWithText ("boom");
    // The constructor only arranges the upload; the work begins once the message loop runs.
    // Deleting the client first must cancel it.
    delete new API_Adaptor();
    // Gives a callback left over from the deleted client the chance to run and be noticed.
    gltest::runMessageLoop (300);
    EXPECT_TRUE (crashLog.existsAsFile());
    EXPECT_EQ (server.requestCount(), 0u);
    // A later test resets the flag, and its client would then upload a log left behind here.
    crashLog.deleteFile();
}

TEST_F (API_AdaptorTest, RedirectsAreFollowedOnlyForGetAndOnlyToPermittedAddresses)
{
    server.reply ("/moved/", {302, "", "text/plain", 0, Reply::Mode::normal, "/target/"});
    // Absolute, unencrypted address on another host, in contrast to the relative one above, which
    // stays on the test server.
    server.reply ("/away/", {302, "", "text/plain", 0, Reply::Mode::normal, "http://example.invalid/x"});
    server.reply ("/target/", {200, "{\"here\": 1}"});

    struct Case
    {
        const char* name;
        const char* path;
        bool post;
        int code;
        // A missing property converts to 0, so 0 means the target's body was not received.
        int here;
    };
    const Case cases[] = {
        {"GET follows", "moved/", false, 200, 1},
        {"POST does not", "moved/", true, 302, 0},
        {"GET to a plain remote host does not", "away/", false, 302, 0},
    };
    for (const auto& c : cases)
    {
        API_Adaptor client;
        ChangeCounter changes (client);
        API_Adaptor::Response r;
        // The blocking call sends a POST while the queue sends a GET, so the row picks the method
        // by picking the route.
        if (c.post)
            r = client.makeAPICall (at (c.path), true);
        else
        {
            client.addRequest (at (c.path), API_Adaptor::textRequest);
            ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return changes.count > 0; }, 5000)) << c.name;
            // The answer is filed under the address that was asked for, even when its content came
            // from the redirect target.
            r = answersFor (client, at (c.path)).getFirst();
        }
        EXPECT_EQ (r.responseCode, c.code) << c.name;
        EXPECT_EQ ((int)r.responseTree["here"], c.here) << c.name;
    }
}

TEST_F (API_AdaptorTest, DeletingAClientCancelsItsRequestInFlight)
{
    server.reply ("/hang/", {200, "{}", "application/json", 20000});
    const auto before = juce::Time::getMillisecondCounter();
    {
        API_Adaptor client;
        client.addRequest (at ("hang/"), API_Adaptor::textRequest);
        // The request must have reached the server, or the test would only cover removing a queued
        // one.
        ASSERT_TRUE (server.waitForRequests (1, 3000));
    }
    // The client's destructor ran at the brace above. The server would hold its reply for 20
    // seconds, so finishing within 4 shows that the destructor did not wait for it.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 4000u);
}
