#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace gl::online
{
/** Room a download, or a pack unpacked from one, must leave free on its volume. */
inline constexpr juce::int64 reservedDiskBytes = 16 * 1024 * 1024;
} // namespace gl::online

/** Copies one URL into one local file, in the background on its own thread "Downloading"
    (triggerDownload) or at once on the caller's thread (downloadNow), and sends a change
    message when it is done, failed or found nothing to do.

    The body is written to a hidden temporary file beside the target and moved into place
    only when it arrived whole with a 2xx status: a failed, short or interrupted download
    leaves no file and never harms an existing one. A target that already exists is not
    downloaded again unless replaceExisting is set.

    A body must fit maxBytes and the free space of the target's volume (an announced length
    is checked before anything is written, and the bytes read against it), and arrive within
    the connection time-out plus the time its announced length takes at 16 kB/s (ten minutes
    when no length is announced); otherwise the download fails.

    Set downloadUrl and targetFile (message thread, while no download runs), then trigger.
    The change message arrives on the message thread; listeners look at targetFile.
*/
class Downloader : public juce::ChangeBroadcaster,
                   public juce::Thread,
                   public juce::ReferenceCountedObject,
                   public juce::Timer
{
public:
    Downloader();
    /** Stops a running transfer (waiting up to 5000 ms); its temporary file is removed. */
    ~Downloader() override;

    /** Starts a background download and returns at once (message thread). */
    void triggerDownload();

    /** Downloads on the calling thread; returns at once (after 50 ms) while a background
        download runs. The change message follows asynchronously.
    */
    void downloadNow();
    /** Stops a triggered transfer (one still waiting to start never starts): it ends at once,
        its temporary file goes, the target is left as it was and the change message follows.
        Message thread. */
    void cancel();

    /** The transfer, on the "Downloading" thread. */
    void run() override;
    /** Starts a delayed transfer and notices its end (every 100 ms, message thread). */
    void timerCallback() override;

    /** Timer ticks to wait before a transfer started while the system millisecond counter
        read counter: 100 (about 10 s) in the first 10 s after the computer started, else 0.
    */
    static float startDelayFor (juce::uint32 counter) noexcept;

    /** What to fetch. */
    juce::URL downloadUrl;
    /** Where to write it; emptied when a transfer is stopped by shut-down. */
    juce::File targetFile;
    /** Replace an existing target (only ever by a complete download). Default false. */
    bool replaceExisting = false;
    /** The longest body accepted, in bytes. */
    juce::int64 maxBytes = defaultMaxBytes;
    /** The whole transfer's deadline (connecting, redirects and the body) in milliseconds;
        0 for the default: 5000 ms to connect, then a time that follows the announced length
        (10 minutes without one). */
    int deadlineMs = 0;

    /** Deletes, in folder and below, the hidden temporary files transfers write before they
        move a body into place (".<name>_temp<hex>[.<extension>]") that have not been written
        for staleAfterMs, left behind by a process that was killed. Any thread; returns the
        number deleted. */
    static int removeStaleTemporaries (const juce::File& folder);
    /** How long a temporary file must have been left alone to count as stale. */
    static constexpr int staleAfterMs = 15 * 60 * 1000;

    /** The default of maxBytes: 2 GiB. */
    static constexpr juce::int64 defaultMaxBytes = (juce::int64)2 * 1024 * 1024 * 1024;

    /** Bytes written / announced length of the current transfer; 0 before it starts, -1 while
        the server announced no length. Any thread may read it.
    */
    std::atomic<double> progress{0.0};
    /** Bytes written by the current transfer. */
    std::atomic<juce::int64> bytesWritten{0};
    /** The announced length of the current transfer, -1 when unknown. */
    std::atomic<juce::int64> totalBytes{-1};
    /** HTTP status of the last transfer, 0 when no connection was made. */
    std::atomic<int> lastStatusCode{0};
    /** Timer ticks still to wait before the thread starts. */
    float startDelayTicks = 0.0f;
    /** True when the last transfer moved a whole body into place at its target. */
    std::atomic<bool> arrivedWhole{false};
    /** True while a body is being written. */
    std::atomic<bool> isTransferring{false};

private:
    void transfer();
    void complete();

    JUCE_DECLARE_NON_COPYABLE (Downloader)
};
