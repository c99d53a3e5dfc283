/*
 * Performs one HTTP request under a deadline that covers connecting, redirects and the body.
 * readAll() calls open(), which runs connectOnce() for each hop, and then reads pieces until the
 * body ends, the limit is passed or the request is stopped. Cancellation and expiry can come from
 * other threads: each sets its atomic flag first and then cancels the stream under streamLock. The
 * watcher holds its own lock while expire() takes streamLock, so code that holds streamLock must
 * not call the watcher.
 */
#include "online/WebRequest.h"

#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace gl::online
{
namespace
{
constexpr int maxRedirects = 5;
constexpr int readPieceBytes = 4096;

/** The one thread that cancels requests whose deadline has passed while they are blocked
    in a connect or a read. Requests add themselves in open() and leave in their destructor;
    expire() is called with the watcher's lock held, so a request never goes away under it.
*/
class DeadlineWatcher
{
public:
    static DeadlineWatcher& instance()
    {
        static DeadlineWatcher watcher;
        return watcher;
    }

    void add (WebRequest* request)
    {
        {
            std::scoped_lock sl (lock);
            watched.push_back (request);
            // The first request starts the thread; testing under the lock keeps two requests from
            // both starting it.
            if (!thread.joinable())
                thread = std::thread ([this] { watch(); });
        }
        changed.notify_all();
    }

    void remove (WebRequest* request)
    {
        std::scoped_lock sl (lock);
        std::erase (watched, request);
    }

    ~DeadlineWatcher()
    {
        {
            // Set under the lock, so the change cannot fall between watch()'s test of stopping and
            // its wait, where the notification would be lost.
            std::scoped_lock sl (lock);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    void watch()
    {
        std::unique_lock ul (lock);
        while (!stopping)
        {
            double soonest = 1000.0;
            for (auto* request : watched)
            {
                const auto left = request->millisecondsLeft();
                // An expired request stays listed until its destructor runs. It does not shorten
                // the sleep, or the loop would spin on it.
                if (left <= 0.0)
                    request->expire();
                else
                    soonest = juce::jmin (soonest, left);
            }
            // The wait releases the lock, so add() and remove() can get in. The extra 1000
            // microseconds let it wake just after the deadline: 250 ms left gives a wait of
            // 251000.
            changed.wait_for (ul, std::chrono::microseconds ((juce::int64) (soonest * 1000.0) + 1000));
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<WebRequest*> watched;
    std::thread thread;
    bool stopping = false;
};

bool isLoopbackHost (juce::String host)
{
    host = host.toLowerCase();
    if (host.startsWithChar ('[') && host.endsWithChar (']'))
        host = host.substring (1, host.length() - 1);
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

/** True when the address's authority (between "//" and the path, query or fragment) holds
    user information ('@'): juce::URL::getDomain reads the host before the '@' while the
    transfer connects to the one after it. */
bool hasUserInformation (const juce::String& address)
{
    const int start = address.indexOf ("//");
    if (start < 0)
        return address.containsChar ('@');
    for (auto p = address.getCharPointer() + start + 2; !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '/' || c == '?' || c == '#')
            return false;
        if (c == '@')
            return true;
    }
    return false;
}

bool isRedirect (int status)
{
    // Other 3xx codes, such as 304, name no new address to go to, so open() returns them as the
    // answer.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/** The address a Location header points to, resolved against the current address. */
juce::URL resolveLocation (const juce::URL& current, const juce::String& location)
{
    if (location.containsIgnoreCase ("://"))
        return juce::URL (location);

    const auto scheme = current.getScheme();
    if (location.startsWith ("//"))
        return juce::URL (scheme + ":" + location);

    auto origin = scheme + "://" + current.getDomain();
    if (current.getPort() > 0)
        origin << ":" << current.getPort();

    if (location.startsWithChar ('/'))
        return juce::URL (origin + location);

    auto dir = current.getSubPath (false).upToLastOccurrenceOf ("/", true, false);
    return juce::URL (origin + "/" + dir + location);
}
} // namespace

bool isPermittedAddress (const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    const auto host = url.getDomain();
    // Comes first because the loopback test below relies on host being the one the transfer
    // connects to.
    if (host.isEmpty() || hasUserInformation (url.toString (false)))
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost (host) &&
           gl::DeploymentSettings::get (settingKeys::allowLoopbackHttp) == "1";
}

juce::String textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    auto* bytes = static_cast<const char*> (data);
    if (juce::CharPointer_UTF8::isValidString (
            bytes, (int)juce::jmin (size, (size_t)std::numeric_limits<int>::max())))
        return juce::String::fromUTF8 (bytes, (int)size);

    // Each byte becomes the code point of the same value: 0xE9 gives U+00E9. The unsigned cast
    // keeps bytes from 0x80 up from turning negative, and the doubled size allows for such
    // characters taking two bytes in UTF-8.
    juce::String text;
    text.preallocateBytes (size * 2);
    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
        text += (juce::juce_wchar) (unsigned char)bytes[i];
    return text;
}

WebRequest::WebRequest (juce::URL urlToUse, Method m, int timeout, bool follow, juce::int64 maxBytes)
    : url (std::move (urlToUse)), method (m), timeoutMs (timeout),
      followRedirects (follow && m == Method::get), maxBodyBytes (maxBytes)
{
    owningThread = juce::Thread::getCurrentThread();
    if (owningThread != nullptr)
    {
        // Listening starts before the flag is tested: an exit request made earlier is caught by
        // the test, a later one by exitSignalSent(). The job below is handled the same way.
        owningThread->addListener (this);
        if (owningThread->threadShouldExit())
            cancelled = true;
    }
    owningJob = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    if (owningJob != nullptr)
    {
        owningJob->addListener (this);
        if (owningJob->shouldExit())
            cancelled = true;
    }
}

WebRequest::~WebRequest()
{
    // The watcher, the thread and the job can all call in from outside, so they are cut off before
    // the stream is destroyed.
    if (watched)
        DeadlineWatcher::instance().remove (this);
    if (owningThread != nullptr)
        owningThread->removeListener (this);
    if (owningJob != nullptr)
        owningJob->removeListener (this);

    const juce::ScopedLock sl (streamLock);
    stream.reset();
}

void WebRequest::cancel()
{
    // The flag goes first: connectOnce() tests it under streamLock before making a stream, so a
    // cancel either prevents the stream or finds it there to abort.
    cancelled = true;
    abortStream();
}

void WebRequest::expire()
{
    // The watcher calls again on each pass while the request is listed; the exchange lets only the
    // first call abort.
    if (timedOut.exchange (true))
        return;
    abortStream();
}

void WebRequest::abortStream()
{
    const juce::ScopedLock sl (streamLock);
    if (stream != nullptr)
        stream->cancel();
}

double WebRequest::millisecondsLeft() const noexcept
{
    const auto end = deadline.load();
    if (end == 0.0)
        return 1.0e9;
    return end - juce::Time::getMillisecondCounterHiRes();
}

void WebRequest::extendDeadline (int extraMs)
{
    // A negative extra counts as 0, so this cannot bring the deadline forward. A watcher that
    // wakes at the old deadline finds time left and sleeps again.
    deadline = deadline.load() + (double)juce::jmax (0, extraMs);
}

bool WebRequest::connectOnce (const juce::URL& address)
{
    if (!isPermittedAddress (address))
        return false;

    {
        const juce::ScopedLock sl (streamLock);
        const auto left = (int)millisecondsLeft();
        // Less than one millisecond truncates to 0 and ends here; passed on, a time-out of 0 would
        // mean the system's default.
        if (stopped() || left <= 0)
            return false;
        stream = std::make_unique<juce::WebInputStream> (address, method == Method::post);
        // A hop gets only what is left: with 10000 ms allowed and 3000 remaining, connecting may
        // take 3000. The stream follows no redirects itself, so that open() can check each target.
        stream->withConnectionTimeout (juce::jmin (timeoutMs, left)).withNumRedirectsToFollow (0);
    }

    // Not under the lock: cancel() must be able to interrupt the connection.
    const bool ok = stream->connect (nullptr);
    if (!ok || stream->isError() || stopped())
        return false;

    statusCode = stream->getStatusCode();
    totalLength = stream->getTotalLength();
    return statusCode > 0;
}

bool WebRequest::open()
{
    statusCode = 0;
    totalLength = -1;
    auto address = url;

    // Set before add(), so the watcher's first pass already measures against the real deadline. A
    // time-out of 0 or less becomes 1 ms.
    deadline = juce::Time::getMillisecondCounterHiRes() + (double)juce::jmax (1, timeoutMs);
    if (!watched)
    {
        watched = true;
        DeadlineWatcher::instance().add (this);
    }

    for (int hop = 0;; ++hop)
    {
        if (!connectOnce (address))
        {
            // An earlier hop may have stored its 302 before this one failed, so both values are
            // reset.
            statusCode = 0;
            totalLength = -1;
            return false;
        }

        // hop is 5 after five redirects, so the sixth connection is the last and its answer is
        // returned even if it is another redirect.
        if (!followRedirects || hop >= maxRedirects || !isRedirect (statusCode))
            return true;

        // Must be read now, because the next connectOnce() replaces the stream along with its
        // headers.
        const auto location = stream->getResponseHeaders()["Location"];
        if (location.isEmpty())
            return true;

        auto next = resolveLocation (address, location);
        if (!isPermittedAddress (next))
            return true; // the 3xx itself is the answer: not a success

        address = std::move (next);
    }
}

bool WebRequest::transferBrokeOff (juce::int64 bytesRead) const
{
    if (stream == nullptr || stopped())
        return true;
    if (stream->isError())
        return true;
    // An unknown length (-1) skips the comparison; 1000 bytes announced and 990 read is a broken
    // transfer.
    return totalLength >= 0 && bytesRead != totalLength;
}

WebAnswer WebRequest::readAll()
{
    WebAnswer answer;
    const bool opened = open();
    answer.timedOut = timedOut;
    if (!opened)
        return answer;

    answer.connected = true;
    answer.statusCode = statusCode;
    if (totalLength > maxBodyBytes)
    {
        answer.tooLarge = true;
        return answer;
    }

    juce::int64 total = 0;
    {
        // The inner block matters: destroying out trims answer.body to the bytes written before
        // the answer is returned.
        juce::MemoryOutputStream out (answer.body, false);
        char buffer[readPieceBytes];
        while (!stopped() && millisecondsLeft() > 0.0)
        {
            const int n = stream->read (buffer, (int)sizeof (buffer));
            if (n <= 0)
                break;
            // Tested before writing, so the body never grows past the limit; one of exactly
            // maxBodyBytes passes.
            if (total + n > maxBodyBytes)
            {
                answer.tooLarge = true;
                break;
            }
            out.write (buffer, (size_t)n);
            total += n;
        }
    }
    // The loop can notice the deadline before the watcher does. Calling expire() sets timedOut, so
    // the answer reports the time-out and transferBrokeOff() rejects the body.
    if (!stopped() && millisecondsLeft() <= 0.0)
        expire();
    answer.timedOut = timedOut;
    answer.complete = !answer.tooLarge && !transferBrokeOff (total);
    if (!answer.complete)
        answer.body.reset();
    return answer;
}

WebAnswer WebRequest::fetch (const juce::URL& url, Method method, int timeoutMs, bool followRedirects,
                             juce::int64 maxBodyBytes)
{
    WebRequest request (url, method, timeoutMs, followRedirects, maxBodyBytes);
    return request.readAll();
}
} // namespace gl::online
