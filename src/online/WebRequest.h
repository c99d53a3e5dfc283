#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace gl::online
{
/** True for "https" addresses with a host, and for plain "http" only to the loopback host
    (127.0.0.1, localhost, ::1). Everything else (other schemes, local files) is refused
    before any connection is tried.
*/
bool isPermittedAddress (const juce::URL& url);

/** An answer body as text: UTF-8, or byte by byte (Latin-1) when the bytes are not valid
    UTF-8, so no answer is ever misread past its end.
*/
juce::String textFromBytes (const void* data, size_t size);

/** What one exchange brought back. */
struct WebAnswer
{
    /** A status line arrived. */
    bool connected = false;
    /** The HTTP status, 0 without a connection. */
    int statusCode = 0;
    /** The whole body arrived (no transfer error, length as announced). */
    bool complete = false;
    juce::MemoryBlock body;

    /** Connected, complete and a 2xx status. */
    bool succeeded() const noexcept { return connected && complete && statusCode >= 200 && statusCode < 300; }
    /** The body as text (textFromBytes). */
    juce::String text() const { return textFromBytes (body.getData(), body.getSize()); }
};

/** One HTTP request over JUCE's WebInputStream: GET with the parameters in the address,
    POST with them in a form body (multipart when the URL carries files).

    No extra headers are sent; TLS certificates are checked by the HTTP stack. Redirects are
    followed by hand (at most 5, each checked with isPermittedAddress) and only for GET
    requests built with followRedirects; POST requests follow none. When built on a
    juce::Thread, asking that thread to exit cancels the transfer at once.

    One object serves one request on one thread; cancel() may be called from any thread.
*/
class WebRequest : private juce::Thread::Listener
{
public:
    enum class Method
    {
        get,
        post
    };

    WebRequest (juce::URL url, Method method, int timeoutMs, bool followRedirects = true);
    ~WebRequest() override;

    /** Connects (and follows redirects); false when no status line arrived, the address is
        refused, the time-out passed or the request was cancelled.
    */
    bool open();

    /** The status of the final answer, 0 before open() or without a connection. */
    int getStatusCode() const noexcept { return statusCode; }

    /** The announced body length, -1 when unknown. Valid after a successful open(). */
    juce::int64 getTotalLength() const noexcept { return totalLength; }

    /** The body stream after a successful open(), else null. */
    juce::InputStream* getStream() const noexcept { return stream.get(); }

    /** After the body has been read: true when the transfer broke off (error, short body). */
    bool transferBrokeOff (juce::int64 bytesRead) const;

    /** Aborts a connect or a read in progress; any thread. */
    void cancel();

    /** True once cancel() was called or the owning thread was asked to exit. */
    bool wasCancelled() const noexcept { return cancelled.load(); }

    /** Opens the request and reads the whole body into memory. */
    WebAnswer readAll();

    /** Convenience: one request read whole. */
    static WebAnswer fetch (const juce::URL& url, Method method, int timeoutMs, bool followRedirects = true);

private:
    void exitSignalSent() override { cancel(); }
    bool connectOnce (const juce::URL& address);

    juce::URL url;
    Method method;
    int timeoutMs;
    bool followRedirects;
    juce::Thread* owningThread = nullptr;

    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> stream;
    std::atomic<bool> cancelled{false};
    int statusCode = 0;
    juce::int64 totalLength = -1;

    JUCE_DECLARE_NON_COPYABLE (WebRequest)
};
} // namespace gl::online
