// The request builders of API_Adaptor: uploads and reports, store searches, account and
// profile, preset and clip look-ups and downloads.
#include "online/API_Adaptor.h"

#include "globals/globals.h"
#include "online/BackgroundCall.h"
#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"
#include "online/StoreAssetPaths.h"
#include "online/WebRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>

using gl::online::WebAnswer;
using gl::online::WebRequest;

namespace
{
constexpr juce::int64 maxAudioUploadBytes = 200000000;
constexpr int clipInfoTimeoutMs = 1500;
constexpr int clipLinksTimeoutMs = 5000;

juce::String userEmail()
{
    // A missing property reads as empty text, so callers can test with isNotEmpty().
    return API_Adaptor::userData["email"].toString();
}

bool hasUserEmail()
{
    // Tests presence, not content: an email property holding empty text still counts, unlike the
    // isNotEmpty() tests on userEmail().
    return API_Adaptor::userData.hasProperty ("email");
}

/** Not empty and not the address that stands for nobody. */
bool isRealAddress (const juce::String& email)
{
    return email.isNotEmpty() && email != gl::online::placeholderEmail();
}

// The reader's result is ignored, so a valid tree of the given type comes back even for empty
// text. Callers have to test for the properties they need.
juce::ValueTree treeFromText (const juce::String& text, const juce::Identifier& type)
{
    juce::ValueTree tree (type);
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous (text, tree);
    return tree;
}

// Holds the calling thread until the answer or the timeout. An incomplete answer is still saved on
// the client, as empty text with code 0.
API_Adaptor::Response blockingPost (API_Adaptor& client, const juce::URL& url, int timeoutMs)
{
    const auto answer = WebRequest::fetch (url, WebRequest::Method::post, timeoutMs);
    return client.saveResponse (url, answer.complete ? answer.text() : juce::String(),
                                answer.complete ? answer.statusCode : 0);
}
} // namespace

//==============================================================================
bool API_Adaptor::isUploadableAudioFile (const juce::File& file)
{
    // The size limit is inclusive: a file of exactly 200000000 bytes passes, one byte more does
    // not.
    return file.getFullPathName().isNotEmpty() && file.existsAsFile() &&
           file.getSize() <= maxAudioUploadBytes;
}

std::optional<juce::URL> API_Adaptor::presetUploadURL (juce::ValueTree meta, const juce::File& presetFile)
{
    if (!presetFile.existsAsFile())
        return std::nullopt;

    // meta shares its data with the caller's tree, so this property remains there after the call.
    meta.setProperty ("product_version", gl::online::productVersion, nullptr);

    auto url = gl::online::webServiceURL ("presets/upload_preset/");
    for (int i = 0; i < meta.getNumProperties(); ++i)
    {
        const auto name = meta.getPropertyName (i).toString();
        const auto value = meta[meta.getPropertyName (i)].toString();
        // Empty values are left out, and so are "state" and "owned" in any letter case, for
        // example "State". Everything else in meta becomes a parameter under its own name.
        if (name.isEmpty() || value.isEmpty() || name.equalsIgnoreCase ("state") ||
            name.equalsIgnoreCase ("owned"))
            continue;
        url = url.withParameter (name, value);
    }
    return url.withFileToUpload ("preset_file", juce::File (presetFile.getFullPathName()), "txt")
        .withParameter ("user_email", userEmail());
}

// Returns the text to show rather than showing it, because uploadPresetInBackground() runs it on a
// pool thread. Empty text means there is nothing to tell the user.
juce::String API_Adaptor::sendPresetUpload (const juce::URL& url)
{
    const auto answer = WebRequest::fetch (url, WebRequest::Method::post, 4000);
    if (!answer.connected || !answer.complete)
        return "Network Error";

    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    const bool parsed = reader.ReadJsonSynchronous (answer.text(), tree);

    // Tested before the status code, so an error status that carries an error_message shows the
    // service's own words instead of the general failure text.
    if (parsed && tree.hasProperty ("error_message"))
    {
        const auto error = tree["error_message"].toString();
        // This call blocks as well, so its timeout of 2500 ms can come on top of the 4000 ms of
        // the upload.
        sendEmail ("ERROR", "connection error " + error);
        return error;
    }
    if (!answer.succeeded())
        return "Preset Upload Failed";
    // A success status with an unreadable body gives empty text, and the callers then show no
    // message.
    return parsed ? "Preset Saved" : juce::String();
}

void API_Adaptor::uploadPreset (juce::ValueTree meta, juce::File presetFile)
{
    // Everything here happens on the calling thread, which waits for the upload to end.
    const auto url = presetUploadURL (meta, presetFile);
    const auto shown = url ? sendPresetUpload (*url) : juce::String ("Preset Upload Failed");
    if (shown.isNotEmpty())
        gl::online::showMessage (shown);
}

void API_Adaptor::uploadPresetInBackground (juce::ValueTree meta, juce::File presetFile,
                                            std::function<void()> done)
{
    // Built on the calling thread because it reads meta and userData. The pool job gets only the
    // finished URL.
    const auto url = presetUploadURL (meta, presetFile);
    if (!url)
    {
        gl::online::showMessage ("Preset Upload Failed");
        // On this path done runs before the function returns, whereas after an upload it runs
        // later on the message thread.
        if (done)
            done();
        return;
    }
    gl::online::callInBackground<juce::String> ([url = *url] { return sendPresetUpload (url); },
                                                [done = std::move (done)] (juce::String shown)
                                                {
                                                    if (shown.isNotEmpty())
                                                        gl::online::showMessage (shown);
                                                    if (done)
                                                        done();
                                                });
}

// Only a blocking upload returns the service's answer. A rejected file and a queued upload both
// give an invalid tree, so the caller cannot tell them apart by the result.
juce::ValueTree API_Adaptor::uploadAudio (juce::File audioFile, juce::String pack, bool blocking)
{
    if (!isUploadableAudioFile (audioFile))
        return {};

    auto url = gl::online::webServiceURL ("audioclip/upload_audio/")
                   .withParameter ("user_id", juce::String (gl::online::loggedInUserId()))
                   .withParameter ("title", audioFile.getFileNameWithoutExtension());
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);
    url = url.withFileToUpload ("audio_file", audioFile, "audio/wav");

    if (!blocking)
    {
        addRequest (url, uploadRequest);
        return {};
    }

    return blockingPost (*this, url, 20000).responseTree;
}

void API_Adaptor::sendEmail (juce::String subject, juce::String message)
{
    const auto url = gl::online::webServiceURL ("send_error_email/")
                         .withParameter ("subject", subject)
                         .withParameter ("message", message);
    // The answer is ignored, so a failed report goes unnoticed by the caller, which may still wait
    // up to the timeout.
    WebRequest::fetch (url, WebRequest::Method::get, 2500);
}

//==============================================================================
void API_Adaptor::refreshSearch (SearchParameters record)
{
    // record is passed by value, which lets nextPageOfSearchResults() hand in currentSearch
    // itself. The record is stored even when its type lies outside 0 to 3 and nothing is sent.
    currentSearch = record;
    const auto& s = currentSearch;
    if (s.searchType < 0 || s.searchType > 3)
        return;

    const auto email = userEmail();

    if (s.searchType == 0 || s.searchType == 1)
    {
        // Clip and pack searches stop the worker before queuing their own request. The preset
        // searches below, types 2 and 3, queue theirs without stopping it.
        stopWorker();
        if (s.searchType == 0 && s.packId != -1)
        {
            // s refers to currentSearch, which viewPack() rewrites. Both arguments are passed by
            // value, so the id and page are copied before that happens. The search text and the
            // filters are not sent on this path.
            viewPack (s.packId, s.page);
            return;
        }

        const bool clips = s.searchType == 0;
        auto url = gl::online::webServiceURL (clips ? "audioclip/search_audio/" : "pack/search/")
                       .withParameter ("search", s.searchText)
                       .withParameter ("searchPlatform", gl::online::searchPlatform);
        if (s.pages > 0)
            url = url.withParameter ("page", juce::String (s.page));
        // Clip searches send a lower bound only from 80 upwards, while pack searches send any
        // value but 0. A bpmLow of 70 is therefore dropped for clips and sent for packs.
        if (clips ? s.bpmLow >= 80.0f : s.bpmLow != 0.0f)
            url = url.withParameter ("bpm_low", juce::String (s.bpmLow));
        // The same split with 85 as the clip threshold: a bpmHigh of 84 is left out of a clip
        // search but sent with a pack search.
        if (clips ? s.bpmHigh >= 85.0f : s.bpmHigh != 0.0f)
            url = url.withParameter ("bpm_high", juce::String (s.bpmHigh));
        // An id of -1 means none is set. A known id wins, and the artist's name is sent under the
        // same parameter only without one.
        if (s.artistId != -1)
            url = url.withParameter ("artist", juce::String (s.artistId));
        else if (s.artistName.isNotEmpty())
            url = url.withParameter ("artist", s.artistName);
        if (s.type.isNotEmpty())
            url = url.withParameter ("type", s.type);
        if (s.genre.isNotEmpty())
            url = url.withParameter ("genre", s.genre);
        if (email.isNotEmpty())
            url = url.withParameter ("email", email);
        addRequest (url, textRequest);
        return;
    }

    // Preset listing. The address goes out as "user_email" even when it is empty, unlike in the
    // other searches, which leave out an empty address.
    if (s.searchType == 2)
    {
        auto url = gl::online::webServiceURL ("presets/get_presets/")
                       .withParameter ("product_name", s.productName)
                       .withParameter ("user_email", email)
                       .withParameter ("page", juce::String (s.page));
        if (s.packId != -1)
            url = url.withParameter ("pack_id", juce::String (s.packId));
        if (s.searchText.isNotEmpty())
            url = url.withParameter ("search", s.searchText);
        if (s.ownedOnly)
            url = url.withParameter ("owned_only", "1");
        addRequest (url, textRequest);
        return;
    }

    // Only type 3, the search for preset packs, gets this far.
    auto url = gl::online::webServiceURL ("presets/search_packs/")
                   .withParameter ("search", s.searchText)
                   .withParameter ("product_name", s.productName)
                   .withParameter ("page", juce::String (s.page));
    if (email.isNotEmpty())
        url = url.withParameter ("email", email);
    addRequest (url, textRequest);
}

void API_Adaptor::nextPageOfSearchResults()
{
    // page is raised before the record is sent again, so page 1 of 3 asks for page 2, and on page
    // 3 nothing is sent.
    if (currentSearch.page < currentSearch.pages)
    {
        ++currentSearch.page;
        refreshSearch (currentSearch);
    }
}

// Rewrites currentSearch to describe the pack's clip listing, so a later refresh of it leads back
// here through refreshSearch(). The tempo, artist, type and genre fields keep their values but are
// not sent.
void API_Adaptor::viewPack (juce::int64 packId, int page)
{
    stopWorker();
    currentSearch.packId = packId;
    currentSearch.page = 0;
    currentSearch.pages = 1;
    currentSearch.searchType = 0;
    currentSearch.searchText = {};

    auto url = gl::online::webServiceURL ("audioclip/search_audio/")
                   .withParameter ("pack", juce::String (packId))
                   .withParameter ("search", {})
                   .withParameter ("searchPlatform", gl::online::searchPlatform)
                   .withParameter ("page", juce::String (page));
    if (const auto email = userEmail(); email.isNotEmpty())
        url = url.withParameter ("email", email);
    addRequest (url, textRequest);
}

// The preset counterpart of viewPack(). Type 2 with the pack id makes a later refresh go through
// the preset listing of refreshSearch(), which adds the product name that this request leaves out.
void API_Adaptor::viewPresetPackItems (juce::int64 packId)
{
    stopWorker();
    currentSearch.packId = packId;
    currentSearch.page = 0;
    currentSearch.pages = 1;
    currentSearch.searchType = 2;
    currentSearch.searchText = {};

    auto url = gl::online::webServiceURL ("presets/get_presets/")
                   .withParameter ("pack_id", juce::String (packId))
                   .withParameter ("search", {})
                   .withParameter ("page", "1");
    if (const auto email = userEmail(); email.isNotEmpty())
        url = url.withParameter ("user_email", email);
    addRequest (url, textRequest);
}

//==============================================================================
juce::ValueTree API_Adaptor::get_BW_UserInfo (juce::String email, bool blocking)
{
    const auto url =
        gl::online::webServiceURL ("registration/get_user_info/").withParameter ("user_email", email);
    // Queued, the call returns an invalid tree at once. Blocking, it returns a valid "userData"
    // tree even when the request failed, so test for properties rather than for validity.
    if (!blocking)
    {
        addRequest (url, textRequest);
        return {};
    }

    const auto answer = WebRequest::fetch (url, WebRequest::Method::post, 6000);
    return treeFromText (answer.complete ? answer.text() : juce::String(), "userData");
}

// Sends without reporting back, and the answer is dropped. The URL is finished here, so the pool
// job reads neither profile nor userData.
void API_Adaptor::setUserInfo (juce::ValueTree profile)
{
    auto url =
        gl::online::webServiceURL ("registration/set_user_info/").withParameter ("user_email", userEmail());
    for (int i = 0; i < profile.getNumProperties(); ++i)
    {
        const auto name = profile.getPropertyName (i);
        const auto value = profile[name].toString();
        // Empty values are not sent, so a field cannot be cleared through this call.
        if (value.isNotEmpty())
            url = url.withParameter (name.toString(), value);
    }
    gl::online::runInBackground ([url] { WebRequest::fetch (url, WebRequest::Method::post, 1000); });
}

void API_Adaptor::getUserImage (juce::int64 id)
{
    addRequest (gl::online::webServiceURL ("registration/get_profile_image/")
                    .withParameter ("user_id", juce::String (id)),
                imageRequest);
}

void API_Adaptor::getAllCurrentVersions()
{
    addRequest (gl::online::webServiceURL ("updates/get_all_current_versions/")
                    .withParameter ("OS", gl::online::osToken()),
                textRequest);
}

//==============================================================================
void API_Adaptor::downloadPreset (juce::String name, juce::AudioPluginInstance* processor, bool blocking)
{
    if (processor == nullptr)
        return;

    auto product = processor->getName();
    // Drops the three characters of the prefix: "BW Reverb" becomes "Reverb", which then names
    // both the folder and the product_name parameter.
    if (product.startsWith ("BW "))
        product = product.substring (3);

    const auto fileName = name + ".fx";
    // A problem reads "it ...": told as "its name ..." or "its product's name ...".
    const auto nameProblem = gl::online::fileNameProblem (name.isEmpty() ? name : fileName);
    // An empty product is allowed: the file then goes straight into presetDir instead of a product
    // folder.
    const auto productProblem = product.isEmpty() ? juce::String() : gl::online::fileNameProblem (product);
    if (nameProblem.isNotEmpty() || productProblem.isNotEmpty())
    {
        // substring (3) cuts off the leading "it ", so "it is too long" is told as "its name is
        // too long". This relies on the wording of fileNameProblem(). When both names have a
        // problem, only the preset's is told.
        const auto why = nameProblem.isNotEmpty() ? "its name " + nameProblem.substring (3)
                                                  : "its product's name " + productProblem.substring (3);
        gl::online::showMessage ("The preset \"" + name + "\" cannot be downloaded: " + why + ".");
        return;
    }

    const auto target =
        gl::online::safeChildFile (presetDir, product.isEmpty() ? fileName : product + "/" + fileName);
    // An empty File means no acceptable path below presetDir. This ends without a message, unlike
    // the name problems above.
    if (target == juce::File())
        return;

    const auto url = gl::online::webServiceURL ("presets/download_preset/")
                         .withParameter ("preset_name", name)
                         .withParameter ("product_name", product);
    startDownload (url, target, true, blocking, presetDownloadMaxBytes, presetDownloadDeadlineMs);
}

API_Adaptor::Response API_Adaptor::getPreset (juce::String name, juce::String productName, bool blocking)
{
    auto url = gl::online::webServiceURL ("presets/get_preset/")
                   .withParameter ("preset_name", name)
                   .withParameter ("product_name", productName);
    // The placeholder address is treated like no address, so the request then goes out without a
    // user.
    if (const auto email = userEmail(); isRealAddress (email))
        url = url.withParameter ("user_email", email);
    return makeAPICall (url, blocking);
}

API_Adaptor::Response API_Adaptor::getPreset (juce::int64 presetId, bool blocking)
{
    auto url = gl::online::webServiceURL ("presets/get_preset/")
                   .withParameter ("preset_id", juce::String (presetId));
    if (const auto email = userEmail(); isRealAddress (email))
        url = url.withParameter ("user_email", email);
    return makeAPICall (url, blocking);
}

// Returns nothing on either path. After a blocking call the answer is found only in what
// saveResponse() recorded on this object.
void API_Adaptor::getClipInfo (juce::int64 clipId, bool blocking, bool owned)
{
    auto url =
        gl::online::webServiceURL ("audioclip/get_audio_info/").withParameter ("id", juce::String (clipId));
    if (owned)
        url = url.withParameter ("owned", "1");
    if (const auto email = userEmail(); email.isNotEmpty())
        url = url.withParameter ("email", email);

    if (blocking)
        blockingPost (*this, url, clipInfoTimeoutMs);
    else
        addRequest (url, textRequest);
}

// Even with blocking set the caller does not wait: the request runs on a pool thread and done gets
// the tree on the message thread. With blocking false the request is queued and done is not
// called.
void API_Adaptor::getClipInfoForFilename (juce::String fileName, bool blocking, juce::String pack,
                                          ClipInfoDone done)
{
    auto url = gl::online::webServiceURL ("audioclip/get_audio_info/");
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);
    if (hasUserEmail())
        url = url.withParameter ("email", userEmail());
    url = url.withParameter ("filename", fileName);

    if (!blocking)
    {
        addRequest (url, textRequest);
        return;
    }

    gl::online::callInBackground<WebAnswer> (
        [url] { return WebRequest::fetch (url, WebRequest::Method::post, clipInfoTimeoutMs); },
        [self = juce::WeakReference<API_Adaptor> (this), url, done = std::move (done)] (WebAnswer answer)
        {
            // When the adaptor has gone, the answer is dropped and done is not called.
            if (self == nullptr)
                return;
            // Saved before the change message and before done, so both find the response already
            // recorded.
            const auto response = self->saveResponse (url, answer.complete ? answer.text() : juce::String(),
                                                      answer.complete ? answer.statusCode : 0);
            self->sendChangeMessage();
            if (done)
                done (response.responseTree);
        });
}

// Works in two steps: the clip's info is fetched first, then the file behind the link in it. Only
// the blocking form can return a file; the other returns an empty File at once.
juce::File API_Adaptor::downloadAudio (juce::int64 clipId, bool blocking, juce::String pack, bool owned)
{
    auto url =
        gl::online::webServiceURL ("audioclip/get_audio_info/").withParameter ("id", juce::String (clipId));
    if (hasUserEmail())
        url = url.withParameter ("email", userEmail());
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);
    if (owned)
        url = url.withParameter ("owned", "1");

    if (!blocking)
    {
        gl::online::callInBackground<WebAnswer> (
            [url] { return WebRequest::fetch (url, WebRequest::Method::get, clipLinksTimeoutMs); },
            [self = juce::WeakReference<API_Adaptor> (this)] (WebAnswer answer)
            {
                // A failed look-up ends here silently, with no change message and no download.
                if (self != nullptr && answer.succeeded())
                    self->downloadClipOf (answer.text(), false);
            });
        return {};
    }

    const auto answer = WebRequest::fetch (url, WebRequest::Method::get, clipLinksTimeoutMs);
    return answer.succeeded() ? downloadClipOf (answer.text(), true) : juce::File();
}

juce::File API_Adaptor::downloadClipOf (const juce::String& clipInfo, bool blocking)
{
    const auto tree = treeFromText (clipInfo, "response");
    // The first property present decides. preview_link is used only when download_link is absent,
    // so a download_link that is there but empty ends the call below.
    const auto link = tree.hasProperty ("download_link")  ? tree["download_link"].toString()
                      : tree.hasProperty ("preview_link") ? tree["preview_link"].toString()
                                                          : juce::String();
    if (link.isEmpty())
        return {};

    const juce::URL linkUrl (link);
    const auto local = get_CM_Path_From_URL (linkUrl);
    if (local == juce::File())
        return {};

    // A clip already on disk is not fetched again. Listeners are still told, since no download
    // will follow to tell them.
    if (local.existsAsFile())
    {
        sendChangeMessage();
        return local;
    }

    const auto target = gl::online::localFileForURL (linkUrl, downloadDirectory);
    if (target == juce::File())
        return {};
    startDownload (linkUrl, target, false, blocking);
    // Existence alone is not enough, as the downloader may hold another target. Downloader also
    // clears targetFile when a transfer is stopped, so a cancelled download gives an empty File.
    return blocking && downloader.targetFile == target && target.existsAsFile() ? target : juce::File();
}
