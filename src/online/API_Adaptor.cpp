/*
 * Runs each queued web request in a worker run of its own: addRequest fills the queue, run takes
 * the front entry, one of the serve methods fetches it and stores the answer, and the thread then
 * ends. The timer watches for that end and calls threadComplete, which starts the thread again
 * while requests wait. Blocking calls and finished downloads put their answers into the same
 * response list through saveResponse. The queue and the list are shared between threads, so
 * entries are looked at and removed under the array's own lock.
 */
#include "online/API_Adaptor.h"

#include "globals/globals.h"
#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"
#include "online/PictureBounds.h"
#include "online/StoreAssetPaths.h"
#include "online/WebRequest.h"

using gl::online::WebRequest;

juce::ValueTree API_Adaptor::userData{"userData"};
std::atomic<bool> API_Adaptor::uploadingCrash{false};

namespace
{
constexpr int queuedTimeoutMs = 7000;
constexpr int uploadTimeoutMs = 150000;
constexpr int blockingCallTimeoutMs = 5000;
constexpr int crashLogTimeoutMs = 4000;
// stopThread ends a thread by force once its wait runs out, so this is kept far above the 7000 ms
// time-out of queued text and image requests. An upload's time-out is longer still, so a stop
// during an upload depends on the transfer ending early.
constexpr int workerStopWaitMs = 100000;
constexpr juce::uint32 responseLifetimeMs = 5000;
constexpr int imageFileBufferBytes = 16384;
} // namespace

API_Adaptor::API_Adaptor() : juce::Thread ("API connection")
{
    const auto crashLog = appDir.getChildFile ("crashLog");
    // The file test comes first, so the flag is set only when there is a log to send. exchange
    // returns the old value in one atomic step, so of several clients built at once on different
    // threads just one gets false and goes on.
    if (crashLog.existsAsFile() && !uploadingCrash.exchange (true))
    {
        const auto email =
            userData.hasProperty ("email") ? userData["email"].toString() : gl::online::placeholderEmail();
        auto url = gl::online::webServiceURL ("crashlogs/report_crash/")
                       .withParameter ("product_name", gl::online::currentProductName)
                       .withParameter ("version", gl::online::productVersion)
                       .withParameter ("OS", gl::online::crashReportOS())
                       .withParameter ("user_email", email);

        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<API_Adaptor> (this), url]
            {
                if (auto* client = weak.get())
                    client->sendCrashLog (url);
            });
    }

    responses.ensureStorageAllocated (8);

    // A change listener has to be added on the message thread, while the constructor may run on
    // another one. The weak reference turns the posted call into nothing when the client is gone
    // before it runs.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<API_Adaptor> (this)]
        {
            if (auto* client = weak.get())
                client->downloader.addChangeListener (client);
        });
}

API_Adaptor::~API_Adaptor()
{
    stopTimer();
    signalThreadShouldExit();
    stopThread (workerStopWaitMs);
    if (juce::MessageManager::existsAndIsCurrentThread())
        downloader.removeChangeListener (this);
    // Callbacks posted earlier may still be waiting in the message queue; from here on their weak
    // references give null instead of this object.
    masterReference.clear();
}

//==============================================================================
juce::String API_Adaptor::addressOf (const juce::URL& url)
{
    return url.toString (false);
}

bool API_Adaptor::isExpired (juce::uint32 stamp, juce::uint32 now) noexcept
{
    // Unsigned subtraction gives the right age even when the millisecond counter has wrapped past
    // zero between the two readings: stamp 4294967000 and now 5000 give 296 + 5000 = 5296, which
    // is expired. An age of exactly 5000 is still kept.
    return (juce::uint32) (now - stamp) > responseLifetimeMs;
}

void API_Adaptor::addRequest (juce::URL url, RequestType type)
{
    const auto address = addressOf (url);

    // The lock is taken anew for each step, so another thread may shorten the queue in between;
    // hence the second index check. Going backwards keeps a removal from shifting entries not yet
    // visited. The full queued address is compared with the new one stripped of its query, so a
    // waiting request with "?page=1" stays. A request already being served has left the queue and
    // is not affected.
    for (int i = requests.size(); --i >= 0;)
    {
        const juce::ScopedLock sl (requests.getLock());
        if (i < requests.size() && requests.getReference (i).requestUrl.toString (true) == address)
            requests.remove (i);
    }

    requests.add ({std::move (url), type});

    // A running worker serves only the request it has already taken, so the timer must be active
    // to notice its end and start the next run. An idle worker is started at once.
    if (isThreadRunning())
        startTimer (100);
    else
        startThread();
}

API_Adaptor::Response API_Adaptor::saveResponse (juce::URL url, juce::String text, int statusCode)
{
    Response response;
    response.requestUrl = url;
    response.responseText = text;
    response.responseCode = statusCode;
    response.responseTree.removeAllChildren (nullptr);
    response.responseTree.removeAllProperties (nullptr);
    {
        JsonToJuceReader reader;
        reader.ReadJsonSynchronous (text, response.responseTree);
    }
    response.timeStamp = juce::Time::getMillisecondCounter();

    // The query is left out of the key, so answers for page=1 and page=2 of one address replace
    // each other and only the later one stays. Appending afterwards keeps the newest answer last,
    // where getLastTree looks for it.
    const auto key = addressOf (url);
    for (int i = responses.size(); --i >= 0;)
    {
        const juce::ScopedLock sl (responses.getLock());
        if (i < responses.size() && addressOf (responses.getReference (i).requestUrl) == key)
            responses.remove (i);
    }

    responses.add (response);
    return response;
}

void API_Adaptor::removeOldResponses()
{
    const auto now = juce::Time::getMillisecondCounter();
    for (int i = responses.size(); --i >= 0;)
    {
        const juce::ScopedLock sl (responses.getLock());
        if (i < responses.size() && isExpired (responses.getReference (i).timeStamp, now))
            responses.remove (i);
    }
}

juce::Array<API_Adaptor::Response> API_Adaptor::copyResponses()
{
    // Below ten entries nothing is dropped, so the copy may hold answers older than the lifetime.
    if (responses.size() >= 10)
        removeOldResponses();
    juce::Array<Response> copy;
    const juce::ScopedLock hold (responses.getLock());
    // Trees and images are reference-counted handles, so each copied Response still shares its
    // tree and pixels with the stored one; changing them here changes them there too.
    copy.addArray (responses);
    return copy;
}

void API_Adaptor::removeResponse (Response r)
{
    const auto key = r.requestUrl.toString (true);
    for (int i = responses.size(); --i >= 0;)
    {
        const juce::ScopedLock sl (responses.getLock());
        if (i < responses.size() &&
            responses.getReference (i).requestUrl.toString (true).equalsIgnoreCase (key))
            responses.remove (i);
    }
}

juce::ValueTree API_Adaptor::getLastTree()
{
    removeOldResponses();
    // The emptiness test and the read happen under one lock, so no other thread can remove the
    // last entry between them.
    const juce::ScopedLock sl (responses.getLock());
    if (responses.isEmpty())
        return {};
    return responses.getReference (responses.size() - 1).responseTree;
}

API_Adaptor::Response API_Adaptor::makeAPICall (juce::URL url, bool synchronous)
{
    if (!synchronous)
    {
        addRequest (std::move (url), textRequest);
        return {};
    }

    const auto answer = WebRequest::fetch (url, WebRequest::Method::post, blockingCallTimeoutMs);
    // A transfer that breaks off after a 200 status is saved with code 0 and empty text, so part
    // of a body is never taken for an answer.
    auto response = saveResponse (url, answer.complete ? answer.text() : juce::String(),
                                  answer.complete ? answer.statusCode : 0);
    sendChangeMessage();
    return response;
}

//==============================================================================
void API_Adaptor::run()
{
    // Started before the request is served: the callback does nothing while the thread runs and
    // acts on the first tick after it has ended.
    startTimer (100);

    const auto request = requests.removeAndReturn (0);
    const auto& url = request.requestUrl;

    bool announce = true;
    switch (request.requestType)
    {
    case uploadRequest:
        announce = serveUpload (url);
        break;
    case textRequest:
        announce = serveText (url);
        break;
    case imageRequest:
        announce = serveImage (url);
        break;
    default:
        break;
    }

    if (announce && !threadShouldExit())
        sendChangeMessage();
}

bool API_Adaptor::serveText (const juce::URL& url)
{
    WebRequest web (url, WebRequest::Method::get, queuedTimeoutMs);
    const auto answer = web.readAll();
    // A stopped request leaves no response, because code 0 would look like a network failure. A
    // real failure is saved and announced, so waiting listeners learn of it.
    if (threadShouldExit() || web.wasCancelled())
        return false;
    saveResponse (url, answer.complete ? answer.text() : juce::String(),
                  answer.complete ? answer.statusCode : 0);
    return true;
}

bool API_Adaptor::serveUpload (const juce::URL& url)
{
    isBusy = true;
    WebRequest web (url, WebRequest::Method::post, uploadTimeoutMs);
    const auto answer = web.readAll();
    const bool stopped = threadShouldExit() || web.wasCancelled();
    if (!stopped)
        saveResponse (url, answer.complete ? answer.text() : juce::String(),
                      answer.complete ? answer.statusCode : 0);
    // Reached on the stopped path as well, since nothing returns early above; otherwise the client
    // would stay marked as busy.
    isBusy = false;
    return !stopped;
}

bool API_Adaptor::serveImage (const juce::URL& url)
{
    WebRequest web (url, WebRequest::Method::get, queuedTimeoutMs, true, gl::online::maxImageAnswerBytes);
    const auto answer = web.readAll();
    // Unlike a text request, an image request without a connection adds no response and sends no
    // change message.
    if (!answer.connected || threadShouldExit() || web.wasCancelled())
        return false;

    Response response;
    response.requestUrl = url;
    response.responseCode = answer.complete ? answer.statusCode : 0;
    // An unsuccessful, broken-off or very short answer is not decoded. It still becomes a
    // response, with its status (0 if broken off) and a null picture, and nothing is written to
    // the cache.
    if (answer.succeeded() && answer.body.getSize() >= 5)
        response.responseImage =
            gl::online::decodeBoundedPicture (answer.body.getData(), answer.body.getSize());
    response.timeStamp = juce::Time::getMillisecondCounter();

    if (response.responseImage.isValid())
        writeImageCache (url, response.responseImage);

    // Added directly rather than through saveResponse, so pictures whose addresses differ only in
    // the query can stand side by side until they expire.
    responses.add (response);
    return true;
}

juce::File API_Adaptor::getImageCacheFile (const juce::URL& url)
{
    auto file = gl::online::localFileForURL (url, downloadDirectory);
    if (file == juce::File())
        return {};

    const auto query = url.toString (true).fromFirstOccurrenceOf ("?", false, false);
    if (query.isNotEmpty())
    {
        const auto digest = juce::String::toHexString (query.hashCode64());
        // The digest goes before the extension, so cover.png with a query becomes
        // cover-<digest>.png and writeImageCache can still choose the format from the name.
        file =
            file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + digest + file.getFileExtension());
    }
    return file;
}

void API_Adaptor::writeImageCache (const juce::URL& url, const juce::Image& image)
{
    const auto file = getImageCacheFile (url);
    // A cached picture is never overwritten; once the file exists, later answers for the same
    // address leave it alone.
    if (file == juce::File() || file.exists())
        return;

    std::unique_ptr<juce::ImageFileFormat> format;
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".png")
        format = std::make_unique<juce::PNGImageFormat>();
    else if (extension == ".jpg" || extension == ".jpeg")
        format = std::make_unique<juce::JPEGImageFormat>();
    else
        return;

    if (!file.getParentDirectory().createDirectory())
        return;

    // The picture is written to a hidden temporary file and moved into place when complete, so
    // nobody can read a half-written cache file.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        // The inner block closes the stream before the move, since some platforms refuse to rename
        // an open file.
        juce::FileOutputStream out (temp.getFile(), imageFileBufferBytes);
        if (out.openedOk())
        {
            written = format->writeImageToStream (image, out);
            // Buffered bytes may reach the disk only here, so the status is checked after the
            // flush to catch a late write error such as a full disk.
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    // Checked again because another client may have stored the same picture during the write.
    if (written && !file.exists())
        temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
void API_Adaptor::timerCallback()
{
    if (isThreadRunning())
        return;

    stopTimer();
    // Must stay the last statement: the override in API_Adaptor_Deleting deletes this object, so
    // no member may be touched afterwards.
    threadComplete();
}

void API_Adaptor::threadComplete()
{
    if (!requests.isEmpty())
    {
        startThread();
        startTimer (50);
    }
    removeOldResponses();
}

void API_Adaptor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &downloader)
        return;

    // The text is the same whatever the outcome, so listeners have to judge the download by
    // responseCode.
    saveResponse (downloader.downloadUrl, "downloaded", downloader.lastStatusCode.load());
    sendChangeMessage();
}

void API_Adaptor::stopWorker()
{
    signalThreadShouldExit();
    waitForThreadToExit (10000);
}

void API_Adaptor::sendCrashLog (juce::URL url)
{
    const auto crashLog = appDir.getChildFile ("crashLog");
    if (crashLog.existsAsFile())
    {
        WebRequest web (url.withFileToUpload ("crash_file", crashLog, "text/plain"), WebRequest::Method::post,
                        crashLogTimeoutMs);
        web.readAll();
    }
    // The log is removed even when the upload failed, so the next start does not find and send it
    // again.
    crashLog.deleteFile();
}

void API_Adaptor::startDownload (const juce::URL& source, const juce::File& target, bool replace,
                                 bool blocking, juce::int64 maxBytes, int deadlineMs)
{
    // The downloader serves one transfer at a time; its source and target stay untouched
    // while one runs.
    if (downloader.isThreadRunning() || downloader.isTimerRunning())
        return;

    downloader.downloadUrl = source;
    downloader.targetFile = target;
    downloader.replaceExisting = replace;
    downloader.maxBytes = maxBytes;
    downloader.deadlineMs = deadlineMs;

    if (blocking)
        downloader.downloadNow();
    else
        downloader.triggerDownload();
}

//==============================================================================
void API_Adaptor_Deleting::threadComplete()
{
    // Runs from the timer callback after the first request, so further requests queued on this
    // client are dropped with it.
    delete this;
}
