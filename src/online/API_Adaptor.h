#pragma once

#include "online/Downloader.h"
#include "online/SearchParameters.h"
#include "online/ServiceRequest.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <optional>

namespace juce
{
class AudioPluginInstance;
}

/** The program's gateway to the maker's web service and the CrateMart store.

    Two ways to talk to a service: a queue of requests served one at a time, in order, by the
    client's worker thread "API connection" (each answer becomes a Response in `responses`,
    followed by a change message that listeners receive on the message thread), and
    blocking calls that send one request on the calling thread and return their own answer.

    Text answers are converted into a tree of type "response" (JsonToJuceReader) and kept
    about five seconds; listeners find theirs by the request address without the query.
    A Response carries the HTTP status in responseCode (0 when no whole answer arrived, in
    which case its text is empty), so a failure can be told from an answer.

    Every address is checked before it is used: https, or plain http to the loopback host.
    Nothing logs a request's query or body.

    Any thread may build a client, queue requests or make blocking calls; the listener
    hook-up, the crash-log upload, timers and change messages run on the message thread.
*/
class API_Adaptor : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public juce::Thread,
                    public juce::Timer
{
public:
    /** How the worker sends a queued request; any other value sends nothing. */
    enum RequestType : int
    {
        textRequest = 1,  ///< GET, 7000 ms, answer read as text and converted
        imageRequest = 2, ///< GET, 7000 ms, answer decoded as an image and cached on disk
        uploadRequest = 4 ///< POST (form or multipart), 150000 ms, answer read as text
    };

    /** One queued request. */
    struct API_Request
    {
        juce::URL requestUrl;
        RequestType requestType = textRequest;
    };

    /** One answer in the response list (a value; copied whenever it leaves the list). */
    struct Response
    {
        /** HTTP status of a whole answer; 0 without a connection or when the transfer broke off. */
        int responseCode = 0;
        /** The body as text; empty on failure; "downloaded" for a finished download. */
        juce::String responseText;
        /** The decoded picture of an image request, else null. */
        juce::Image responseImage;
        /** The converted JSON answer; empty for images, invalid JSON and empty text. */
        juce::ValueTree responseTree{"response"};
        /** The system millisecond counter when the response was made. */
        juce::uint32 timeStamp = 0;
        /** The request, parameters included. */
        juce::URL requestUrl;
    };

    /** Builds the client; posts the listener hook-up and, once per process, the crash-log
        upload to the message thread. Any thread.
    */
    API_Adaptor();
    /** Stops the timer and the worker (cancelling a request in flight); queued requests are
        dropped unsent.
    */
    ~API_Adaptor() override;

    //==============================================================================
    /** Queues a request; a queued parameterless request to the same address is replaced. */
    void addRequest (juce::URL url, RequestType type);

    /** Blocking (synchronous true): POST with a 5000 ms time-out on the calling thread; the
        answer is saved, announced by a change message and returned. Otherwise queued as a
        text request and an empty Response is returned.
    */
    Response makeAPICall (juce::URL url, bool synchronous);

    /** Makes a response from url, text and status, converts the text, replaces older responses
        to the same address (query ignored), appends it and returns a copy. Any thread.
    */
    Response saveResponse (juce::URL url, juce::String text, int statusCode = 0);

    /** Removes every response 5001 ms old or older. */
    void removeOldResponses();
    /** The responses, copied under the list's lock, the expired ones dropped first when the
        list holds ten or more. */
    juce::Array<Response> copyResponses();

    /** Removes every response whose full address (query included) equals r's, ignoring case. */
    void removeResponse (Response r);

    /** The tree of the newest response after expiry, or an invalid tree when there is none. */
    juce::ValueTree getLastTree();

    /** Called on the message thread after the worker served a request: starts the next one. */
    virtual void threadComplete();

    /** Serves one queued request ("API connection" thread). */
    void run() override;
    /** Notices the worker's end (message thread). */
    void timerCallback() override;
    /** Records the downloader's completion as the answer "downloaded". */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** True when a response stamped at stamp is expired at now (unsigned age of 5001 ms or more). */
    static bool isExpired (juce::uint32 stamp, juce::uint32 now) noexcept;

    /** The address of url without its query. */
    static juce::String addressOf (const juce::URL& url);

    /** Where the picture of an image request is cached: the URL's path below the downloads
        folder, with a digest of the query in the name when there is one, so each whole
        address has its own file. Empty when the path is refused.
    */
    static juce::File getImageCacheFile (const juce::URL& url);

    //==============================================================================
    /** Uploads a saved preset with its description (blocking, 4000 ms) and shows the outcome:
        "Preset Saved" only for a real success, else the service's "error_message" (also sent
        as an error e-mail), "Network Error" or "Preset Upload Failed". meta gets
        "product_version".
    */
    void uploadPreset (juce::ValueTree meta, juce::File presetFile);
    /** uploadPreset with the request sent in the background: the outcome is shown, then done
        runs, on the message thread (done captures a weak reference to whatever may be gone).
        Message thread. */
    static void uploadPresetInBackground (juce::ValueTree meta, juce::File presetFile,
                                          std::function<void()> done);

    /** Uploads an audio file for the store: blocking (20000 ms) returns the tree of its own
        answer; otherwise queued as an upload and an invalid tree is returned. A missing,
        folder or oversized (over 200000000 bytes) file sends nothing and gives an invalid tree.
    */
    juce::ValueTree uploadAudio (juce::File audioFile, juce::String pack, bool blocking);

    /** Sends an error e-mail through the web service (GET, 2500 ms); the answer is ignored. */
    static void sendEmail (juce::String subject, juce::String message);

    /** A file uploadAudio accepts: a path, an existing regular file, at most 200000000 bytes. */
    static bool isUploadableAudioFile (const juce::File& file);

    //==============================================================================
    /** Stores record as the current search and queues the request of its search type
        (message thread).
    */
    void refreshSearch (SearchParameters record);
    /** Asks for the next page of the current search, if there is one. */
    void nextPageOfSearchResults();
    /** Lists the clips of one audio pack, page `page`. */
    void viewPack (juce::int64 packId, int page);
    /** Lists the presets of one preset pack. */
    void viewPresetPackItems (juce::int64 packId);

    //==============================================================================
    /** Asks for the profile of email: blocking (POST, 6000 ms) returns a "userData" tree made
        from the answer (empty without one); otherwise queued and an invalid tree is returned.
    */
    juce::ValueTree get_BW_UserInfo (juce::String email, bool blocking);
    /** Writes the non-empty profile fields (POST, 1000 ms, sent in the background); the answer
        is not read. */
    void setUserInfo (juce::ValueTree profile);
    /** Queues the profile picture of a user as an image request. */
    void getUserImage (juce::int64 userId);
    /** Queues the request for the current versions of all products. */
    void getAllCurrentVersions();

    //==============================================================================
    /** Downloads the preset `name` of the processor's product into presetDir / product /
        name.fx with the client's downloader (at once when blocking). An existing preset is
        replaced only by a complete download, within presetDownloadMaxBytes and
        presetDownloadDeadlineMs. A name (or product) that is not a plain file name is refused
        with a message that says why.
    */
    void downloadPreset (juce::String name, juce::AudioPluginInstance* processor, bool blocking);
    /** The longest preset file a download accepts (the XML reader's limit for states). */
    static constexpr juce::int64 presetDownloadMaxBytes = 16 * 1024 * 1024;
    /** The whole deadline of a preset download, in milliseconds. */
    static constexpr int presetDownloadDeadlineMs = 30000;
    /** Looks a preset up by name and product (makeAPICall). */
    Response getPreset (juce::String name, juce::String productName, bool blocking);
    /** Looks a preset up by id (makeAPICall). */
    Response getPreset (juce::int64 presetId, bool blocking);
    /** Asks for a clip's information: blocking (POST, 1500 ms) saves the answer without a
        change message; otherwise queued.
    */
    void getClipInfo (juce::int64 clipId, bool blocking, bool owned);
    /** What an answered clip look-up calls on the message thread with the answer's tree
        (empty without an answer). */
    using ClipInfoDone = std::function<void (juce::ValueTree)>;
    /** Asks for the information of a clip by file name. blocking: the POST (1500 ms) is sent
        in the background, then on the message thread the answer is saved and announced and
        done gets its tree (neither once this client is gone). Otherwise queued.
    */
    void getClipInfoForFilename (juce::String fileName, bool blocking, juce::String pack,
                                 ClipInfoDone done = {});
    /** Fetches a clip's links (GET, 5000 ms) and downloads its "download_link", else its
        "preview_link", below the downloads folder unless a local copy exists (then only a
        change message is sent). blocking: all on the calling thread, and the clip's local file
        is returned when it exists on return (the copy found or the file downloaded), else an
        empty file. Otherwise the links are fetched in the background and the rest follows on
        the message thread (not once this client is gone); an empty file is returned.
    */
    juce::File downloadAudio (juce::int64 clipId, bool blocking, juce::String pack, bool owned);

    //==============================================================================
    /** Sends a request its way: queued rows join this client's queue and an empty Response
        is returned; a blocking call goes through makeAPICall; a post is fetched (not saved).
        Invalid and streamed requests send nothing.
    */
    Response send (const gl::online::ServiceRequest& request);
    /** Sends a request as send does, by a client of its own in the background; the answer is
        not read. Any thread. */
    static void sendInBackground (const gl::online::ServiceRequest& request);

    /** Sends a post request on the calling thread and returns its answer: the HTTP status (0
        without a whole answer, the text then empty), the text and its converted tree. Not
        saved and not announced; requestUrl holds the address alone, so no parameter (a
        password) is kept. Requests of other ways send nothing. Any thread.
    */
    static Response fetch (const gl::online::ServiceRequest& request);

    /** Logs in with the typed user name or e-mail and password (POST, 8000 ms, no redirect
        followed). The password travels only in the form body; it is neither logged nor kept.
    */
    static Response logIn (juce::String userOrEmail, juce::String password);
    /** Signs up (POST, 6000 ms, no redirect followed), the password as in logIn. */
    static Response signUp (juce::String email, juce::String password, juce::String userName);

    //==============================================================================
    // Purchases: message thread. The request is sent in the background (the wait cursor showing
    // meanwhile) and its answer taken on the message thread, then done is called with true
    // when the user owns the item afterwards; neither happens once this client is gone.
    // Nobody logged in shows "Not Logged In!", sends nothing and calls done (false) at once; an
    // answer whose "balance" is a finite number within the 64-bit range stores it (single
    // precision) in the user data's "CrateMart" child, shows "Purchase Complete!" and announces
    // the saved answer; an "error_message" is shown and fails; any other answer shows
    // "Purchase Failed!".

    /** What a purchase calls on the message thread with its outcome. */
    using PurchaseDone = std::function<void (bool owned)>;

    /** Buys one preset ("Already Owned" is owned and silent). */
    void purchase_preset (juce::int64 presetId, PurchaseDone done = {});
    /** Buys one clip, as purchase_preset. */
    void purchaseAudioClip (juce::int64 clipId, PurchaseDone done = {});

    /** The two kinds of pack the store sells. */
    enum class PackKind
    {
        presetPack, ///< recorded on this client; the balance also goes on the user data's root
        audioPack   ///< recorded on a temporary client; "Already Owned" is silent
    };
    /** Buys one pack. A preset pack shows "Already Owned" like any error text (and still
        counts as owned).
    */
    void purchasePack (juce::int64 packId, PackKind kind, PurchaseDone done = {});

    /** True while a purchase of this client waits for its answer (message thread). */
    bool isPurchasing() const noexcept { return purchasesWaiting > 0; }

    /** Queues the notice that the store asset assetId has been bought. Send it only after a
        purchase that returned true.
    */
    void setPresetPurchased (juce::int64 assetId);

    //==============================================================================
    /** The client's file downloader; its completion becomes a "downloaded" response. */
    Downloader downloader;
    /** The store search that the search requests use (message thread). */
    SearchParameters currentSearch;
    /** The request queue, first in, first out. */
    juce::Array<API_Request, juce::CriticalSection> requests;
    /** The answer store; listeners copy it under its lock or read single entries. */
    juce::Array<Response, juce::CriticalSection> responses;
    /** True while a queued upload is being sent. */
    std::atomic<bool> isBusy{false};

    /** The logged-in user's data ("email", "id"); a processor points it at the shared user
        data. Starts as an empty tree of type "userData".
    */
    static juce::ValueTree userData;
    /** Set by the first client that finds a crash log: the log is sent at most once per process. */
    static std::atomic<bool> uploadingCrash;

private:
    /** The part of downloadAudio after the clip's links arrived as clipInfo. */
    juce::File downloadClipOf (const juce::String& clipInfo, bool blocking);
    /** The upload request of a saved preset and its description, none when the file is missing. */
    static std::optional<juce::URL> presetUploadURL (juce::ValueTree meta, const juce::File& presetFile);
    /** Sends a preset upload (blocking) and, for an "error_message", the error e-mail; returns
        what to show (empty for nothing). Any thread. */
    static juce::String sendPresetUpload (const juce::URL& url);

    void sendCrashLog (juce::URL url);
    void stopWorker();
    bool serveText (const juce::URL& url);
    bool serveUpload (const juce::URL& url);
    bool serveImage (const juce::URL& url);
    static void writeImageCache (const juce::URL& url, const juce::Image& image);
    void startDownload (const juce::URL& source, const juce::File& target, bool replace, bool blocking,
                        juce::int64 maxBytes = Downloader::defaultMaxBytes, int deadlineMs = 0);

    /** How one kind of purchase treats its answer. */
    struct PurchaseRules
    {
        bool balanceOnRoot = false;
        bool alreadyOwnedShown = false;
        bool recordedOnTemporary = false;
    };
    void purchase (const gl::online::ServiceRequest& request, PurchaseRules rules, PurchaseDone done);
    bool takePurchaseAnswer (const juce::URL& url, const Response& answer, PurchaseRules rules);
    int purchasesWaiting = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE (API_Adaptor)
};

/** A client that deletes itself once its first queued request has been served (or at
    shut-down). Create it on the heap, queue one request and keep no pointer.
*/
class API_Adaptor_Deleting : public API_Adaptor, public juce::DeletedAtShutdown
{
public:
    void threadComplete() override;
};
