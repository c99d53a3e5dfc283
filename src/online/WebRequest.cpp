#include "online/WebRequest.h"

namespace gl::online
{
namespace
{
constexpr int maxRedirects = 5;

bool isLoopbackHost (juce::String host)
{
    host = host.toLowerCase();
    if (host.startsWithChar ('[') && host.endsWithChar (']'))
        host = host.substring (1, host.length() - 1);
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

bool isRedirect (int status)
{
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
    if (host.isEmpty())
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost (host);
}

juce::String textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    auto* bytes = static_cast<const char*> (data);
    if (juce::CharPointer_UTF8::isValidString (
            bytes, (int)juce::jmin (size, (size_t)std::numeric_limits<int>::max())))
        return juce::String::fromUTF8 (bytes, (int)size);

    juce::String text;
    text.preallocateBytes (size * 2);
    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
        text += (juce::juce_wchar) (unsigned char)bytes[i];
    return text;
}

WebRequest::WebRequest (juce::URL urlToUse, Method m, int timeout, bool follow)
    : url (std::move (urlToUse)), method (m), timeoutMs (timeout),
      followRedirects (follow && m == Method::get)
{
    owningThread = juce::Thread::getCurrentThread();
    if (owningThread != nullptr)
    {
        owningThread->addListener (this);
        if (owningThread->threadShouldExit())
            cancelled = true;
    }
}

WebRequest::~WebRequest()
{
    if (owningThread != nullptr)
        owningThread->removeListener (this);

    const juce::ScopedLock sl (streamLock);
    stream.reset();
}

void WebRequest::cancel()
{
    cancelled = true;
    const juce::ScopedLock sl (streamLock);
    if (stream != nullptr)
        stream->cancel();
}

bool WebRequest::connectOnce (const juce::URL& address)
{
    if (!isPermittedAddress (address))
        return false;

    {
        const juce::ScopedLock sl (streamLock);
        if (cancelled)
            return false;
        stream = std::make_unique<juce::WebInputStream> (address, method == Method::post);
        stream->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
    }

    // Not under the lock: cancel() must be able to interrupt the connection.
    const bool ok = stream->connect (nullptr);
    if (!ok || stream->isError() || cancelled)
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

    for (int hop = 0;; ++hop)
    {
        if (!connectOnce (address))
        {
            statusCode = 0;
            totalLength = -1;
            return false;
        }

        if (!followRedirects || hop >= maxRedirects || !isRedirect (statusCode))
            return true;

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
    if (stream == nullptr || cancelled)
        return true;
    if (stream->isError())
        return true;
    return totalLength >= 0 && bytesRead != totalLength;
}

WebAnswer WebRequest::readAll()
{
    WebAnswer answer;
    if (!open())
        return answer;

    answer.connected = true;
    answer.statusCode = statusCode;

    juce::int64 total = 0;
    {
        juce::MemoryOutputStream out (answer.body, false);
        char buffer[16384];
        while (!cancelled)
        {
            const int n = stream->read (buffer, (int)sizeof (buffer));
            if (n <= 0)
                break;
            out.write (buffer, (size_t)n);
            total += n;
        }
    }
    answer.complete = !transferBrokeOff (total);
    if (!answer.complete)
        answer.body.reset();
    return answer;
}

WebAnswer WebRequest::fetch (const juce::URL& url, Method method, int timeoutMs, bool followRedirects)
{
    WebRequest request (url, method, timeoutMs, followRedirects);
    return request.readAll();
}
} // namespace gl::online
