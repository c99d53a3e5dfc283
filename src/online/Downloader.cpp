/*
 * Fetches one URL into one file, on its own thread or on the caller's. triggerDownload() starts
 * the thread, at once or after a countdown, and timerCallback() watches for its end; downloadNow()
 * runs the same transfer() directly. URL, target and limits must be set beforehand, because
 * transfer() copies them as it begins. The body is written to a temporary file that replaces the
 * target only after a complete arrival. Listeners may hear several change messages for one
 * download, so they should read the state and not count messages.
 */
#include "online/Downloader.h"

#include "online/WebRequest.h"

#include <limits>

namespace
{
constexpr int connectionTimeoutMs = 5000;
constexpr int fileBufferBytes = 32768;
constexpr int pieceBytes = 204800;
constexpr int tickMs = 100;
/** The slowest average rate a body with an announced length may arrive at. */
constexpr juce::int64 slowestBytesPerSecond = 16384;
/** The time a body without an announced length may take. */
constexpr int unannouncedBodyMs = 10 * 60 * 1000;

/** How much longer than the connection the body may take. */
int transferAllowanceMs (juce::int64 totalLength)
{
    if (totalLength < 0)
        return unannouncedBodyMs;
    // 1638400 bytes at 16384 bytes per second give 100000 ms. The product is worked out in 64 bits
    // and capped before it is narrowed to int.
    return (int)juce::jmin ((juce::int64)std::numeric_limits<int>::max(),
                            totalLength * 1000 / slowestBytesPerSecond);
}
} // namespace

Downloader::Downloader() : juce::Thread ("Downloading") {}

Downloader::~Downloader()
{
    // Stopped first, so that no later tick starts the thread while it is being shut down.
    stopTimer();
    signalThreadShouldExit();
    stopThread (5000);
}

float Downloader::startDelayFor (juce::uint32 counter) noexcept
{
    // Below 10000 ms on the system's counter the result is 100 ticks of 100 ms, a wait of about
    // ten seconds; after that there is none.
    return counter <= 9999 ? 100.0f : 0.0f;
}

void Downloader::run()
{
    transfer();
}

void Downloader::transfer()
{
    using gl::online::WebRequest;

    const auto url = downloadUrl;
    const auto target = targetFile;
    if (url.isEmpty() || target.getFullPathName().isEmpty())
        return;

    lastStatusCode = 0;
    arrivedWhole = false;
    bytesWritten = 0;
    totalBytes = -1;

    const auto limit = maxBytes;
    const int deadline = deadlineMs;
    const int openMs = deadline > 0 ? deadline : connectionTimeoutMs;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto request = std::make_unique<WebRequest> (url, WebRequest::Method::get, openMs, true, limit);
    bool connected = request->open();
    if (threadShouldExit())
        return;

    if (!connected)
    {
        // The POST attempt shares an explicit deadline with the GET: of 8000 ms with 3000 spent,
        // 5000 remain. Without a deadline it gets the full connection timeout again.
        const int left =
            deadline > 0 ? (int)(deadline - (juce::Time::getMillisecondCounterHiRes() - started)) : openMs;
        if (left <= 0)
            return;
        request = std::make_unique<WebRequest> (url, WebRequest::Method::post, left, true, limit);
        connected = request->open();
    }
    if (!connected || threadShouldExit())
        return;

    const int status = request->getStatusCode();
    lastStatusCode = status;

    // Tested after connecting, so lastStatusCode is known even when the existing file is kept.
    if (target.existsAsFile() && !replaceExisting)
    {
        sendChangeMessage();
        return;
    }

    if (status < 200 || status >= 300)
    {
        sendChangeMessage();
        return;
    }

    const auto total = request->getTotalLength();
    totalBytes = total;
    target.getParentDirectory().createDirectory();
    // A body may fill at most what the volume can spare: the announced length is checked
    // before anything is written, an unannounced one as it arrives.
    const auto room = juce::jmin (limit, target.getParentDirectory().getBytesFreeOnVolume() -
                                             gl::online::reservedDiskBytes);
    // An unannounced length is negative and passes here; the loop below then enforces the limit.
    if (total > room)
    {
        sendChangeMessage();
        return;
    }
    // An explicit deadline covers the body too, so only the default connection timeout is
    // extended.
    if (deadline <= 0)
        request->extendDeadline (transferAllowanceMs (total));

    isTransferring = true;
    {
        juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
        auto* input = request->getStream();
        progress = total > 0 ? 0.0 : -1.0;

        bool stopped = false;
        juce::int64 written = 0;
        bool writeOk = false;
        {
            juce::FileOutputStream out (temp.getFile(), fileBufferBytes);
            if (out.openedOk())
            {
                out.setPosition (0);
                for (;;)
                {
                    if (threadShouldExit())
                    {
                        stopped = true;
                        break;
                    }
                    // Asks for up to one byte more than allowed, so an overlong body is noticed
                    // and not cut short. With room for 1000 bytes, a count of 1001 fails, while a
                    // body of exactly 1000 ends normally.
                    const auto n = out.writeFromInputStream (
                        *input, juce::jmin ((juce::int64)pieceBytes, room + 1 - written));
                    if (n <= 0)
                        break;
                    written += n;
                    if (written > room)
                        break; // past the limit or the free space: a failure, the file goes
                    bytesWritten = written;
                    if (total > 0)
                        progress = (double)written / (double)total;
                }
                // Flushed before the status is read, so an error in writing the last buffered
                // bytes counts.
                out.flush();
                writeOk = out.getStatus().wasOk();
            }
        }

        if (stopped || threadShouldExit())
        {
            // An empty target tells callers that the transfer was stopped.
            targetFile = juce::File();
        }
        else if (writeOk && written > 0 && written <= room && !request->transferBrokeOff (written))
        {
            if (temp.overwriteTargetFileWithTemporary())
                arrivedWhole = true;
            else
                target.deleteFile();
        }
        // The temporary file goes with `temp` unless it was moved into place.
    }
    isTransferring = false;
    sendChangeMessage();
}

int Downloader::removeStaleTemporaries (const juce::File& folder)
{
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*_temp*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        // ".<name>_temp<hex>" without an extension reads as all extension.
        auto stem = file.getFileNameWithoutExtension();
        if (stem.isEmpty())
            stem = file.getFileName();
        const auto hex = stem.fromLastOccurrenceOf ("_temp", false, false);
        const auto age = juce::Time::getCurrentTime() - file.getLastModificationTime();
        // ".loop_temp1f3a.wav" matches through "1f3a", while ".loop_tempo.wav" leaves "o" and is
        // kept. The age test spares files that a running transfer may still be writing.
        if (stem.startsWithChar ('.') && stem.contains ("_temp") && hex.isNotEmpty() && hex.length() <= 8 &&
            hex.containsOnly ("0123456789abcdef") && age.inMilliseconds() >= staleAfterMs &&
            file.deleteFile())
            ++removed;
    }
    return removed;
}

void Downloader::complete()
{
    sendChangeMessage();
}

void Downloader::triggerDownload()
{
    if (downloadUrl.isEmpty() || targetFile.getFullPathName().isEmpty())
        return;

    progress = 0.0;

    if (targetFile.existsAsFile() && !replaceExisting)
    {
        arrivedWhole = false;
        sendChangeMessage();
        startTimer (tickMs);
        return;
    }

    // One transfer at a time: a second trigger during a transfer starts nothing.
    if (isThreadRunning())
        return;

    startDelayTicks = startDelayFor (juce::Time::getMillisecondCounter());
    if (startDelayTicks <= 0.0f)
        startThread();
    // Needed with or without a countdown, since the tick is what notices the end of the thread.
    startTimer (tickMs);
}

void Downloader::timerCallback()
{
    if (startDelayTicks > 0.0f)
    {
        // Exact comparison works because the countdown holds whole numbers, from 100 down in steps
        // of 1.
        if (startDelayTicks == 1.0f)
            startThread();
        startDelayTicks -= 1.0f;
        return;
    }

    if (isThreadRunning())
        return;

    stopTimer();
    waitForThreadToExit (1000);
    complete();
}

void Downloader::cancel()
{
    if (startDelayTicks > 0.0f && !isThreadRunning())
        startDelayTicks = 0.0f; // the next tick completes without a transfer
    signalThreadShouldExit();
}

void Downloader::downloadNow()
{
    if (downloadUrl.isEmpty() || targetFile.getFullPathName().isEmpty())
        return;

    // A running background transfer is not waited for: after 50 ms this returns without having
    // downloaded anything.
    if (isThreadRunning())
    {
        juce::Thread::sleep (50);
        return;
    }

    progress = 0.0;
    transfer();
    complete();
}
