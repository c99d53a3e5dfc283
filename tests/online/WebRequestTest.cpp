#include "OnlineTestSupport.h"
#include "online/WebRequest.h"

using gl::online::WebRequest;
using gltest::Reply;

namespace
{
class WebRequestTest : public gltest::OnlineTest
{
protected:
    juce::URL at (const juce::String& path) const { return juce::URL (server.baseUrl() + path); }
};

} // namespace

TEST_F (WebRequestTest, EveryRequestEndsByItsDeadlineAndWithinItsBodyLimit)
{
    struct Case
    {
        const char* name;
        Reply reply;
        WebRequest::Method method;
        int timeoutMs;
        juce::int64 limit;
        bool complete, timedOut, tooLarge;
        size_t bodySize;
    };
    const auto get = WebRequest::Method::get;
    const auto post = WebRequest::Method::post;
    const std::string quick (4096, 'x');
    const Case cases[] = {
        {"200 B/s body past the deadline", Reply::trickle (std::string (2000, 'a'), 200), get, 1000, 4096,
         false, true, false, 0},
        {"200 B/s body past the deadline, POST", Reply::trickle (std::string (2000, 'a'), 200), post, 1000,
         4096, false, true, false, 0},
        {"answer that never starts",
         {200, "{}", "application/json", 5000},
         get,
         800,
         4096,
         false,
         true,
         false,
         0},
        {"slow body inside the deadline", Reply::trickle ("{\"a\": 1}", 200), get, 3000, 4096, true, false,
         false, 8},
        {"body at the limit", {200, quick}, get, 3000, 4096, true, false, false, 4096},
        {"announced body over the limit", {200, quick + "y"}, get, 3000, 4096, false, false, true, 0},
        {"unannounced body over the limit", Reply::unannounced (quick + "y"), get, 3000, 4096, false, false,
         true, 0},
        {"unannounced body at the limit", Reply::unannounced (quick), post, 3000, 4096, true, false, false,
         4096},
        {"announced length past the limit, refused at once",
         Reply::announcing (1LL << 40, std::string (100, 'b'), 200), get, 3000, 1 << 20, false, false, true,
         0},
        {"announced length longer than the body", Reply::announcing (10000, "{}"), get, 3000, 1 << 20, false,
         false, false, 0},
    };
    for (const auto& c : cases)
    {
        server.reply ("/slow/", c.reply);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto answer = WebRequest::fetch (at ("slow/"), c.method, c.timeoutMs, true, c.limit);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

        EXPECT_EQ (answer.complete, c.complete) << c.name;
        EXPECT_EQ (answer.succeeded(), c.complete) << c.name;
        EXPECT_EQ (answer.timedOut, c.timedOut) << c.name;
        EXPECT_EQ (answer.tooLarge, c.tooLarge) << c.name;
        EXPECT_EQ (answer.body.getSize(), c.bodySize) << c.name;
        EXPECT_LT (elapsed, c.timeoutMs + 2000.0) << c.name; // the slow bodies take 5 s and more
        if (c.timedOut)
        {
            EXPECT_GT (elapsed, c.timeoutMs - 100.0) << c.name;
        }
        else if (c.tooLarge)
        {
            EXPECT_LT (elapsed, 500.0) << c.name << ": a body past the limit is not waited for";
        }
    }
}

TEST_F (WebRequestTest, PlainHttpReachesTheLoopbackHostOnlyWhenTheDeploymentAllowsIt)
{
    struct Case
    {
        const char* address;
        const char* allowLoopback;
        bool permitted;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/a/", "1", true},
        {"http://localhost/a/", "1", true},
        {"http://127.0.0.1:8080/a/", "0", false},
        {"http://localhost/a/", "", false},
        {"http://localhost/a/", "yes", false},
        {"http://example.com/a/", "1", false},
        {"https://example.com/a/", "0", true},
        {"https://127.0.0.1/a/", "0", true},
        {"file:///etc/hostname", "1", false},
        {"ftp://127.0.0.1/a", "1", false},
        {"http://127.0.0.1:8080@127.0.0.2:8080/", "1", false},
        {"http://127.0.0.1@evil.example/a/", "1", false},
        {"https://user:pw@example.com/a/", "0", false},
        {"https://example.com/a/b@c?d=e@f", "0", true},
    };
    for (const auto& c : cases)
    {
        gl::DeploymentSettings::set (gl::online::settingKeys::allowLoopbackHttp, c.allowLoopback);
        EXPECT_EQ (gl::online::isPermittedAddress (juce::URL (c.address)), c.permitted)
            << c.address << " with the allowance \"" << c.allowLoopback << "\"";
    }

    // Off by default: a deployment without the setting refuses the test server itself.
    gl::DeploymentSettings::reset();
    EXPECT_FALSE (WebRequest::fetch (at ("a/"), WebRequest::Method::get, 2000).connected);
    EXPECT_EQ (server.requestCount(), 0u);

    gltest::TestWebServer::allowLoopbackHttp();
    EXPECT_TRUE (WebRequest::fetch (at ("a/"), WebRequest::Method::get, 2000).succeeded());
}

TEST_F (WebRequestTest, AnAddressWithUserInformationIsRefusedBeforeAnyConnection)
{
    const auto port = juce::String (server.port());
    const auto tricky = "http://127.0.0.1:" + port + "@127.0.0.1:" + port + "/a/";
    server.clearRequests();
    EXPECT_FALSE (WebRequest::fetch (juce::URL (tricky), WebRequest::Method::get, 2000).connected);
    EXPECT_FALSE (WebRequest::fetch (juce::URL (tricky), WebRequest::Method::post, 2000).connected);

    server.reply ("/jump/", gltest::Reply (302, "", "text/plain", 0, gltest::Reply::Mode::normal,
                                           tricky.toStdString()));
    const auto answer = WebRequest::fetch (at ("jump/"), WebRequest::Method::get, 2000);
    EXPECT_EQ (answer.statusCode, 302) << "the redirect itself is the answer";
    EXPECT_FALSE (answer.succeeded());
    ASSERT_EQ (server.requestCount(), 1u);
    EXPECT_EQ (server.requests()[0].path, "/jump/");
}
