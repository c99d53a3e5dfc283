/*
 * Runs an httplib server on its own thread that records requests and plays back configured
 * replies, including slow, cut-off and dropped ones. GET and POST both reach serve, which parses
 * the request, records it and picks the reply under the lock, then wakes waiting threads and
 * answers with the lock released. The lock guards the record, the handlers, the default reply and
 * the stopping flag. One condition variable announces both new requests and the stop, so those who
 * wait on it test their own predicate.
 */
#include "support/TestWebServer.h"

#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gltest
{
namespace
{
// Undoes form encoding: a plus becomes a space and %XX the byte it names. An escape that is cut
// short or not hexadecimal stays as it stands, so "a%2Fb+c" gives "a/b c" while "100%" is
// unchanged.
std::string decode (const std::string& s)
{
    std::string out;
    out.reserve (s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '+')
            out += ' ';
        else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit ((unsigned char)s[i + 1]) &&
                 std::isxdigit ((unsigned char)s[i + 2]))
        {
            out += (char)std::stoi (s.substr (i + 1, 2), nullptr, 16);
            i += 2;
        }
        else
            out += s[i];
    }
    return out;
}

// Splits at & and the first = before decoding, so an encoded %26 or %3D inside a value does not
// separate anything. "a=1&&b" gives a with "1" and b with an empty value; the empty piece is
// skipped.
void addFormFields (const std::string& text, std::vector<std::pair<std::string, std::string>>& fields)
{
    size_t start = 0;
    while (start <= text.size() && !text.empty())
    {
        auto end = text.find ('&', start);
        if (end == std::string::npos)
            end = text.size();
        const auto pair = text.substr (start, end - start);
        if (!pair.empty())
        {
            const auto eq = pair.find ('=');
            if (eq == std::string::npos)
                fields.emplace_back (decode (pair), "");
            else
                fields.emplace_back (decode (pair.substr (0, eq)), decode (pair.substr (eq + 1)));
        }
        start = end + 1;
    }
}

// The port of the socket's own end, or of the far end when peer is set; -1 when fd is no socket,
// has no peer or is not an internet socket.
int localPort (int fd, bool peer)
{
    sockaddr_storage address{};
    socklen_t size = sizeof (address);
    const int rc =
        peer ? getpeername (fd, (sockaddr*)&address, &size) : getsockname (fd, (sockaddr*)&address, &size);
    if (rc != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs (((sockaddr_in*)&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs (((sockaddr_in6*)&address)->sin6_port);
    return -1;
}
} // namespace

Reply Reply::trickle (std::string body, int bytesPerSecond)
{
    Reply r (200, std::move (body));
    r.bytesPerSecond = bytesPerSecond;
    return r;
}

Reply Reply::unannounced (std::string body)
{
    Reply r (200, std::move (body));
    r.chunked = true;
    return r;
}

Reply Reply::announcing (long long length, std::string body, int bytesPerSecond)
{
    Reply r (200, std::move (body));
    r.announcedLength = length;
    r.bytesPerSecond = bytesPerSecond;
    return r;
}

bool RecordedRequest::hasField (const std::string& name) const
{
    for (auto& f : fields)
        if (f.first == name)
            return true;
    return false;
}

std::string RecordedRequest::field (const std::string& name) const
{
    for (auto& f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

std::string RecordedRequest::describeFields() const
{
    std::string out;
    for (auto& f : fields)
    {
        if (!out.empty())
            out += '&';
        out += f.first + "=" + f.second;
    }
    return out;
}

const RecordedRequest::FilePart* RecordedRequest::file (const std::string& name) const
{
    for (auto& f : files)
        if (f.field == name)
            return &f;
    return nullptr;
}

TestWebServer::TestWebServer() : server (std::make_unique<httplib::Server>())
{
    // Writing to a connection that the client has closed raises SIGPIPE, whose default action
    // would end the whole test process.
    std::signal (SIGPIPE, SIG_IGN);
    allowLoopbackHttp();

    auto handler = [this] (const httplib::Request& req, httplib::Response& res) { serve (&req, &res); };
    server->Get (".*", handler);
    server->Post (".*", handler);

    // Bound before the thread starts, so boundPort is set before any request can be served and is
    // not written again.
    boundPort = server->bind_to_any_port ("127.0.0.1");
    thread = std::thread ([this] { server->listen_after_bind(); });
    // Gives the thread about a second at most (500 sleeps of 2 ms) to get the server running.
    for (int i = 0; i < 500 && !server->is_running(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

TestWebServer::~TestWebServer()
{
    {
        // Set under the lock so that a thread in pause cannot miss it between testing the flag and
        // going to sleep. Waking those threads before the join keeps a long reply delay from
        // holding up the destructor.
        std::scoped_lock sl (lock);
        stopping = true;
    }
    changed.notify_all();
    server->stop();
    if (thread.joinable())
        thread.join();
}

void TestWebServer::allowLoopbackHttp()
{
    gl::DeploymentSettings::set (gl::online::settingKeys::allowLoopbackHttp, "1");
}

juce::String TestWebServer::baseUrl() const
{
    return "http://127.0.0.1:" + juce::String (boundPort) + "/";
}

void TestWebServer::reply (const std::string& path, Reply r)
{
    handle (path, [r] (const RecordedRequest&) { return r; });
}

void TestWebServer::handle (const std::string& path, Handler h)
{
    std::scoped_lock sl (lock);
    handlers[path] = std::move (h);
}

void TestWebServer::setDefaultReply (Reply r)
{
    std::scoped_lock sl (lock);
    defaultReply = std::move (r);
}

std::vector<RecordedRequest> TestWebServer::requests() const
{
    std::scoped_lock sl (lock);
    return recorded;
}

size_t TestWebServer::requestCount() const
{
    std::scoped_lock sl (lock);
    return recorded.size();
}

void TestWebServer::clearRequests()
{
    std::scoped_lock sl (lock);
    recorded.clear();
}

bool TestWebServer::waitForRequests (size_t n, int timeoutMs) const
{
    // At least 10 s, as the message-loop waits: a loaded machine can be slow to send.
    std::unique_lock ul (lock);
    // Returns at once when n requests are already there. clearRequests empties the record, so n
    // counts from the last clearing.
    return changed.wait_for (ul, std::chrono::milliseconds (std::max (timeoutMs, 10000)),
                             [&] { return recorded.size() >= n; });
}

// Binding to port 0 lets the system choose a free port, which is read back before the socket
// closes. The socket never listens.
int TestWebServer::closedPort()
{
    const int fd = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    bind (fd, (sockaddr*)&address, sizeof (address));
    const int port = localPort (fd, false);
    close (fd);
    return port;
}

// Finds the server's end of the connection among the process's descriptors, starting after the
// three standard streams. A client in the same process has the two ports the other way round and
// does not match. shutdown ends the traffic but leaves the descriptor open, since httplib still
// owns it.
void TestWebServer::dropConnection (int remotePort)
{
    for (int fd = 3; fd < 4096; ++fd)
        if (localPort (fd, false) == boundPort && localPort (fd, true) == remotePort)
            shutdown (fd, SHUT_RDWR);
}

bool TestWebServer::pause (int ms)
{
    std::unique_lock ul (lock);
    // A new request also notifies this condition; the predicate then sends the wait back to sleep
    // for the rest of its time.
    return !changed.wait_for (ul, std::chrono::milliseconds (ms), [this] { return stopping; });
}

void TestWebServer::serve (const void* request, void* response)
{
    const auto& req = *static_cast<const httplib::Request*> (request);
    auto& res = *static_cast<httplib::Response*> (response);

    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.body = req.body;
    r.contentType = req.get_header_value ("Content-Type");
    if (const auto q = req.target.find ('?'); q != std::string::npos)
        r.query = req.target.substr (q + 1);
    addFormFields (r.query, r.fields);
    if (r.contentType.find ("application/x-www-form-urlencoded") != std::string::npos)
        addFormFields (req.body, r.fields);
    for (const auto& [name, part] : req.files)
    {
        // A multipart part without a file name is an ordinary form field, so tests read it through
        // field() like the others.
        if (part.filename.empty())
            r.fields.emplace_back (name, part.content);
        else
            r.files.push_back ({name, part.filename, part.content_type, part.content});
    }

    Reply reply;
    {
        std::scoped_lock sl (lock);
        recorded.push_back (r);
        auto h = handlers.find (r.path);
        // The handler runs with the lock held, so it must not call this server's locking methods,
        // such as requests() or reply(); the mutex is not recursive.
        reply = h != handlers.end() ? h->second (r) : defaultReply;
    }
    changed.notify_all();

    if (reply.delayMs > 0)
        pause (reply.delayMs);

    if (reply.mode == Reply::Mode::drop)
    {
        dropConnection (req.remote_port);
        // The socket is already shut down, so this status does not reach the client.
        res.status = 500;
        return;
    }

    res.status = reply.status;
    if (!reply.location.empty())
        res.set_header ("Location", reply.location);

    // This test comes before the one for shortBody, so a reply that also asks for a rate, chunks
    // or a false length is sent from here.
    if (reply.chunked || reply.bytesPerSecond > 0 || reply.announcedLength >= 0)
    {
        // httplib calls the provider after serve has returned and the local reply is gone, so the
        // lambdas share ownership of the body.
        auto body = std::make_shared<std::string> (reply.body);
        const int rate = reply.bytesPerSecond;
        // Without a rate the body goes in pieces of 64 kB; with one, a tenth of a second's worth
        // every 100 ms.
        const size_t piece = rate > 0 ? (size_t)std::max (1, rate / 10) : (size_t)65536;
        // Sends the piece at offset, the number of body bytes already sent. Returning false makes
        // httplib break off the connection: with 100 bytes announced and a body of 40, the call at
        // offset 40 ends it 60 bytes short. At a rate of 200 a piece is 20 bytes, each preceded by
        // a 100 ms pause that a stopping server cuts short.
        const auto send = [this, body, rate, piece] (size_t offset, httplib::DataSink& sink)
        {
            if (offset >= body->size())
                return false;
            if (rate > 0 && !pause (100))
                return false;
            const auto n = std::min (piece, body->size() - offset);
            return sink.write (body->data() + offset, n);
        };
        if (reply.chunked)
            res.set_chunked_content_provider (reply.contentType,
                                              [send, body] (size_t offset, httplib::DataSink& sink)
                                              {
                                                  if (offset >= body->size())
                                                  {
                                                      // done() writes the closing chunk, which tells the
                                                      // client that the body is complete; returning false
                                                      // here would look like a broken transfer.
                                                      sink.done();
                                                      return true;
                                                  }
                                                  return send (offset, sink);
                                              });
        else
            res.set_content_provider (
                reply.announcedLength >= 0 ? (size_t)reply.announcedLength : body->size(), reply.contentType,
                [send] (size_t offset, size_t, httplib::DataSink& sink) { return send (offset, sink); });
        return;
    }

    if (reply.mode == Reply::Mode::shortBody)
    {
        auto body = std::make_shared<std::string> (reply.body);
        res.set_content_provider (body->size(), reply.contentType,
                                  [body] (size_t, size_t, httplib::DataSink& sink)
                                  {
                                      // The full length is announced, but a body of 11 bytes stops
                                      // after 5, as the division rounds down.
                                      sink.write (body->data(), body->size() / 2);
                                      return false;
                                  });
        return;
    }

    res.set_content (reply.body, reply.contentType);
}
} // namespace gltest
