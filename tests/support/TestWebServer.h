#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib
{
class Server;
}

namespace gltest
{
/** One request as the test server saw it. */
struct RecordedRequest
{
    struct FilePart
    {
        std::string field, filename, contentType, content;
    };

    std::string method, path, query, contentType, body;
    /** Query fields, then form fields, each in wire order; multipart text parts by name. */
    std::vector<std::pair<std::string, std::string>> fields;
    /** Multipart parts that carry a file name. */
    std::vector<FilePart> files;

    bool hasField (const std::string& name) const;
    /** The first value of a field, empty when absent. */
    std::string field (const std::string& name) const;
    /** "name=value&..." in recorded order (decoded), for compact comparisons. */
    std::string describeFields() const;
    const FilePart* file (const std::string& field) const;
};

/** What the server answers to a request. */
struct Reply
{
    enum class Mode
    {
        normal,    ///< status, headers and the whole body
        shortBody, ///< announces the whole length but sends half the body, then closes
        drop       ///< closes the connection without answering
    };

    Reply (int statusToUse = 200, std::string bodyToUse = "{}", std::string type = "application/json",
           int delay = 0, Mode modeToUse = Mode::normal, std::string locationToUse = {})
        : status (statusToUse), body (std::move (bodyToUse)), contentType (std::move (type)), delayMs (delay),
          mode (modeToUse), location (std::move (locationToUse))
    {
    }

    int status;
    std::string body;
    std::string contentType;
    /** Wait this long before answering (cut short when the server stops). */
    int delayMs;
    Mode mode;
    /** A "Location" header, for redirects. */
    std::string location;
    /** Send the body at this many bytes per second (0: at once). */
    int bytesPerSecond = 0;
    /** Announce this length instead of the body's (-1: the body's), send the body, close. */
    long long announcedLength = -1;
    /** Send the body in chunks, announcing no length. */
    bool chunked = false;

    /** 200 with body sent at bytesPerSecond. */
    static Reply trickle (std::string body, int bytesPerSecond);
    /** 200 with body sent in chunks, no length announced. */
    static Reply unannounced (std::string body);
    /** 200 announcing length, then body (at bytesPerSecond, 0: at once), then closing. */
    static Reply announcing (long long length, std::string body, int bytesPerSecond = 0);
};

/** A small HTTP server on 127.0.0.1 with an ephemeral port, for tests only: it records each
    request and answers with configured replies (default: 200 with "{}"). Started by the
    constructor, stopped by the destructor. Thread-safe.

    The constructor lets the web client speak plain http to the loopback host for the rest of
    the process (allowLoopbackHttp).
*/
class TestWebServer
{
public:
    using Handler = std::function<Reply (const RecordedRequest&)>;

    TestWebServer();
    ~TestWebServer();

    int port() const noexcept { return boundPort; }
    /** "http://127.0.0.1:PORT/". */
    juce::String baseUrl() const;

    /** Answers every request to path (exact, leading "/", no query) with reply. */
    void reply (const std::string& path, Reply reply);
    /** Answers requests to path with a reply computed from the request. */
    void handle (const std::string& path, Handler handler);
    /** The answer for paths without their own reply. */
    void setDefaultReply (Reply reply);

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;
    void clearRequests();
    /** Waits until at least n requests were recorded. */
    bool waitForRequests (size_t n, int timeoutMs) const;

    /** A loopback port on which nothing listens (connections are refused). */
    static int closedPort();

    /** Turns on the deployment setting that lets plain http reach the loopback host. */
    static void allowLoopbackHttp();

private:
    void serve (const void* request, void* response);
    /** Waits ms unless the server stops first; false when it stops. */
    bool pause (int ms);
    void dropConnection (int remotePort);

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int boundPort = 0;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::vector<RecordedRequest> recorded;
    std::map<std::string, Handler> handlers;
    Reply defaultReply;
};
} // namespace gltest
