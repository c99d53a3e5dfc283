#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace gl::online
{
/** True for "https" addresses with a host, and for plain "http" to the loopback host
    (127.0.0.1, localhost, ::1) only while the deployment setting settingKeys::allowLoopbackHttp
    is "1" (off by default; tests turn it on). Everything else (other schemes, local files,
    addresses with user information, "user@host") is refused before any connection is tried.
*/
bool isPermittedAddress (const juce::URL& url);

/** The largest body of a text (JSON) answer. */
inline constexpr juce::int64 maxTextAnswerBytes = 4 * 1024 * 1024;
/** The largest body of a picture answer. */
inline constexpr juce::int64 maxImageAnswerBytes = 16 * 1024 * 1024;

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
    /** The whole body arrived (no transfer error, length as announced, within the limit and
        the deadline). */
    bool complete = false;
    /** The request's deadline passed before the answer was whole. */
    bool timedOut = false;
    /** The body (announced or read) was longer than the request's limit; nothing was kept. */
    bool tooLarge = false;
    juce::MemoryBlock body;

    /** Connected, complete and a 2xx status. */
    bool succeeded() const noexcept { return connected && complete && statusCode >= 200 && statusCode < 300; }
    /** The body as text (textFromBytes). */
    juce::String text() const { return textFromBytes (body.getData(), body.getSize()); }
};

/** One HTTP request over JUCE's WebInputStream: GET with the parameters in the address,
    POST with them in a form body (multipart when the URL carries files).

    The time-out is the whole request's deadline, counted from open(): connecting, redirects
    and reading the body must all end by then. The read loop checks it between pieces, and a
    shared watcher thread cancels a read that is still blocked when it passes. A body longer
    than the request's limit is refused (an announced length at once, else when the limit is
    reached) and never held whole.

    No extra headers are sent; TLS certificates are checked by the HTTP stack. Redirects are
    followed by hand (at most 5, each checked with isPermittedAddress) and only for GET
    requests built with followRedirects; POST requests follow none. When built on a
    juce::Thread (or in a thread-pool job), asking that thread (or job) to exit cancels the
    transfer at once.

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

    WebRequest (juce::URL url, Method method, int timeoutMs, bool followRedirects = true,
                juce::int64 maxBodyBytes = maxTextAnswerBytes);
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

    /** True once the deadline passed (the transfer was then aborted). */
    bool hasTimedOut() const noexcept { return timedOut.load(); }

    /** Moves the deadline extraMs later (after open(), for a body whose size is known only
        then). */
    void extendDeadline (int extraMs);

    /** Milliseconds left before the deadline (negative once it has passed). */
    double millisecondsLeft() const noexcept;

    /** Opens the request and reads the whole body into memory, up to the body limit. */
    WebAnswer readAll();

    /** Convenience: one request read whole. */
    static WebAnswer fetch (const juce::URL& url, Method method, int timeoutMs, bool followRedirects = true,
                            juce::int64 maxBodyBytes = maxTextAnswerBytes);

    /** Called by the deadline watcher when the deadline has passed; any thread. */
    void expire();

private:
    void exitSignalSent() override { cancel(); }
    bool connectOnce (const juce::URL& address);
    void abortStream();
    bool stopped() const noexcept { return cancelled.load() || timedOut.load(); }

    juce::URL url;
    Method method;
    int timeoutMs;
    bool followRedirects;
    juce::Thread* owningThread = nullptr;
    juce::ThreadPoolJob* owningJob = nullptr;

    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> stream;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> timedOut{false};
    juce::int64 maxBodyBytes;
    /** juce::Time::getMillisecondCounterHiRes() value of the deadline; 0 before open(). */
    std::atomic<double> deadline{0.0};
    bool watched = false;
    int statusCode = 0;
    juce::int64 totalLength = -1;

    JUCE_DECLARE_NON_COPYABLE (WebRequest)
};
} // namespace gl::online
