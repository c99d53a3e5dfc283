/*
 * Builds each request as a plain value holding its address, parameters, way of travel and, for
 * direct posts, a time-out; nothing is sent here. Builders start from the web service's or the
 * store's base, and the purchase ones add the user id found in the shared user data at the moment
 * of the call. Staff rows first ask an installable check, kept under a lock, and come back invalid
 * when it refuses.
 */
#include "online/ServiceRequest.h"

#include "online/API_Adaptor.h"
#include "online/OnlineSettings.h"
#include "online/ServiceNumbers.h"

#include <mutex>

namespace gl::online
{
namespace
{
constexpr int logInTimeoutMs = 8000;
constexpr int signUpTimeoutMs = 6000;
constexpr int profileImageTimeoutMs = 5000;
constexpr int thumbnailUploadTimeoutMs = 100000;
constexpr int purchaseTimeoutMs = 20000;
constexpr int addToPackTimeoutMs = 3000;
constexpr int packListTimeoutMs = 3500;

using Way = ServiceRequest::Way;

// Guards staffCheck, which one thread may replace while another is building a staff row.
std::mutex staffCheckLock;
std::function<bool()> staffCheck;

// Ways other than post leave timeoutMs at 0, since the value applies to posts alone.
ServiceRequest row (juce::URL url, Way way, int timeoutMs = 0)
{
    return {std::move (url), way, timeoutMs};
}

// Adds "user_id" before the caller chains its own parameter, which keeps the wire order. No login
// check is made: without a usable id the parameter is sent as "-1".
juce::URL withUserId (const juce::String& path)
{
    return webServiceURL (path).withParameter ("user_id", juce::String (loggedInUserId()));
}
} // namespace

// An "id" of 42, 42.0 or the text "42" gives 42, while 42.5 gives -1. A missing id gives -1 too,
// so a caller that must tell the two cases apart needs userIdIsUnusable().
juce::int64 loggedInUserId()
{
    const auto& user = API_Adaptor::userData;
    if (!user.hasProperty ("id"))
        return -1;
    return serviceId (user["id"]).value_or (-1);
}

// A missing id returns false here, so a user who is merely logged out is not reported as bad
// service data.
bool userIdIsUnusable()
{
    const auto& user = API_Adaptor::userData;
    return user.hasProperty ("id") && !serviceId (user["id"]).has_value();
}

// Another thread may have copied the previous check just before this call and still run it
// afterwards, so whatever that check captures must outlive such a call.
void setStaffCheck (std::function<bool()> check)
{
    std::scoped_lock sl (staffCheckLock);
    staffCheck = std::move (check);
}

bool isStaffUser()
{
    std::function<bool()> check;
    {
        std::scoped_lock sl (staffCheckLock);
        // Copied under the lock but called after its release: the mutex is not recursive, so a
        // check that called setStaffCheck() while it was held would lock up, and a slow one would
        // block other threads.
        check = staffCheck;
    }
    // The null test comes first because calling an empty std::function throws.
    return check != nullptr && check();
}

//==============================================================================
ServiceRequest logInRequest (const juce::String& userOrEmail, const juce::String& password)
{
    return row (webServiceURL ("customer/login/")
                    .withParameter ("email", userOrEmail)
                    .withParameter ("password", password),
                Way::post, logInTimeoutMs);
}

ServiceRequest signUpRequest (const juce::String& email, const juce::String& password,
                              const juce::String& userName)
{
    return row (webServiceURL ("customer/register/")
                    .withParameter ("email", email)
                    .withParameter ("password", password)
                    .withParameter ("user_name", userName),
                Way::post, signUpTimeoutMs);
}

// The id comes from the caller and not from the user data, so this can be built before that data
// holds an id.
ServiceRequest userInfoRequest (juce::int64 userId)
{
    return row (
        webServiceURL ("registration/get_user_info/").withParameter ("user_id", juce::String (userId)),
        Way::queuedText);
}

// The URL keeps only the File; its contents are read when the request is sent, so the picture must
// still exist then.
ServiceRequest profileImageUploadRequest (const juce::File& picture)
{
    const auto& user = API_Adaptor::userData;
    // Only a missing "email" becomes "none"; one that is present but empty is sent empty.
    const auto email = user.hasProperty ("email") ? user["email"].toString() : juce::String ("none");
    return row (webServiceURL ("registration/upload_profile_image/")
                    .withFileToUpload ("profile_image", picture, "image/jpeg")
                    .withParameter ("user_email", email),
                Way::post, profileImageTimeoutMs);
}

ServiceRequest newsRequest()
{
    return row (webServiceURL ("marketing/get_news/").withParameter ("OS", osToken()), Way::queuedText);
}

ServiceRequest usagePingRequest (const juce::String& email)
{
    // Only the file name is sent, without the folders that lead to it.
    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
    return row (webServiceURL ("usage/start_session/")
                    .withParameter ("user_email", email)
                    .withParameter ("product_name", currentProductName)
                    .withParameter ("version", productVersion)
                    .withParameter ("OS", crashReportOS())
                    .withParameter ("host", host)
                    .withParameter ("region", juce::SystemStats::getUserRegion() + " " +
                                                  juce::SystemStats::getUserLanguage()),
                Way::queuedText);
}

//==============================================================================
ServiceRequest presetPurchaseRequest (juce::int64 presetId)
{
    return row (withUserId ("presets/purchase/").withParameter ("preset_id", juce::String (presetId)),
                Way::post, purchaseTimeoutMs);
}

ServiceRequest clipPurchaseRequest (juce::int64 clipId)
{
    // The path has no closing slash, unlike the preset one. Paths are joined exactly as given, so
    // adding a slash would change the address requested.
    return row (withUserId ("clips/purchase").withParameter ("clip_id", juce::String (clipId)), Way::post,
                purchaseTimeoutMs);
}

ServiceRequest presetPackPurchaseRequest (juce::int64 packId)
{
    return row (withUserId ("presets/purchase_pack/").withParameter ("pack_id", juce::String (packId)),
                Way::post, purchaseTimeoutMs);
}

// Both pack purchases send their id as "pack_id", and only the path tells the service which kind
// of pack is meant, so the two builders cannot stand in for each other.
ServiceRequest audioPackPurchaseRequest (juce::int64 packId)
{
    return row (withUserId ("clips/purchase_pack").withParameter ("pack_id", juce::String (packId)),
                Way::post, purchaseTimeoutMs);
}

ServiceRequest assetPurchasedRequest (juce::int64 assetId)
{
    // Goes through the queue, so purchaseTimeoutMs does not apply to it as it does to the
    // purchases above.
    return row (withUserId ("presets/CM_asset_purchased/")
                    .withParameter ("cratemart_asset_id", juce::String (assetId)),
                Way::queuedText);
}

//==============================================================================
ServiceRequest packImageRequest (juce::int64 packId)
{
    return row (webServiceURL ("pack/get_pack_image/").withParameter ("pack_id", juce::String (packId)),
                Way::queuedImage);
}

ServiceRequest producerInfoRequest (juce::int64 producerId)
{
    return row (storeURL ("producer/get_producer_info/").withParameter ("id", juce::String (producerId)),
                Way::queuedText);
}

ServiceRequest producerImageRequest (juce::int64 producerId)
{
    return row (storeURL ("producer/get_producer_image/").withParameter ("id", juce::String (producerId)),
                Way::queuedImage);
}

ServiceRequest storeAssetRequest (juce::int64 assetId)
{
    // The id is part of the path: asset 42 gives "audioclip/download/42".
    return row (storeURL ("audioclip/download/" + juce::String (assetId)), Way::stream);
}

ServiceRequest thumbnailUploadRequest (juce::int64 assetId, const juce::File& picture)
{
    return row (storeURL ("audioclip/set_audio_thumbnail/")
                    .withParameter ("id", juce::String (assetId))
                    .withFileToUpload ("thumb_file", picture, "image/png"),
                Way::post, thumbnailUploadTimeoutMs);
}

//==============================================================================
ServiceRequest presetDeleteRequest (const juce::String& presetId, const juce::String& presetName,
                                    const juce::String& email)
{
    // The empty result has an empty URL, which is what isValid() tests. The check runs anew for
    // each staff row, so a change of user takes effect at the next build. The preset id is text
    // here and is passed on unchanged, without going through serviceId().
    if (!isStaffUser())
        return {};
    return row (webServiceURL ("presets/delete/")
                    .withParameter ("id", presetId)
                    .withParameter ("preset_name", presetName)
                    .withParameter ("email", email),
                Way::blockingCall);
}

ServiceRequest addPresetToPackRequest (juce::int64 presetId, juce::int64 packId)
{
    if (!isStaffUser())
        return {};
    return row (webServiceURL ("presets/add_preset_to_pack/")
                    .withParameter ("preset_id", juce::String (presetId))
                    .withParameter ("pack_id", juce::String (packId)),
                Way::post, addToPackTimeoutMs);
}

ServiceRequest packListRequest()
{
    if (!isStaffUser())
        return {};
    // Sends "Gramo Lux", without the "BW " that searchPlatform carries.
    return row (webServiceURL ("presets/list_packs/").withParameter ("product", currentProductName),
                Way::post, packListTimeoutMs);
}
} // namespace gl::online
