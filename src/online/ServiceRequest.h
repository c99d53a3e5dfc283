#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace gl::online
{
/** One request of the web service or the store, ready to send: its address with the
    parameters in wire order, how it travels and its time-out. Built by the functions below
    (one per request), sent with API_Adaptor::send or API_Adaptor::fetch. A plain value; any
    thread.
*/
struct ServiceRequest
{
    /** How a request travels. */
    enum class Way
    {
        queuedText,   ///< the client's queue, textRequest (GET, 7000 ms)
        queuedImage,  ///< the client's queue, imageRequest (GET, 7000 ms)
        blockingCall, ///< the client's makeAPICall (POST, 5000 ms), saved and announced
        post,         ///< a POST on the calling thread with timeoutMs; follows no redirect
        stream        ///< not sent by the client: streamed by the preview player
    };

    juce::URL url;
    Way way = Way::queuedText;
    /** The time-out of a post; the queue and makeAPICall use their own. */
    int timeoutMs = 0;

    /** False for a request that was refused while it was built (see the staff rows). */
    bool isValid() const { return !url.isEmpty(); }
};

//==============================================================================
/** customer/login/ (POST 8000): "email" (the typed user name or e-mail), "password". The
    password travels only in the form body.
*/
ServiceRequest logInRequest (const juce::String& userOrEmail, const juce::String& password);
/** customer/register/ (POST 6000): "email", "password", "user_name". */
ServiceRequest signUpRequest (const juce::String& email, const juce::String& password,
                              const juce::String& userName);
/** registration/get_user_info/ (queued text): "user_id". */
ServiceRequest userInfoRequest (juce::int64 userId);
/** registration/upload_profile_image/ (POST 5000): file part "profile_image" (image/jpeg),
    "user_email" = the user data's "email", "none" when it has none.
*/
ServiceRequest profileImageUploadRequest (const juce::File& picture);
/** marketing/get_news/ (queued text, as makeAPICall without blocking): "OS". */
ServiceRequest newsRequest();
/** usage/start_session/ (queued text): "user_email", "product_name", "version", "OS" (the
    crash report's), "host" (the file name of the host application), "region" (the
    locale's country code, a space, the user's language code). */
ServiceRequest usagePingRequest (const juce::String& email);

/** presets/purchase/ (POST 20000): "user_id", "preset_id". */
ServiceRequest presetPurchaseRequest (juce::int64 presetId);
/** clips/purchase (POST 20000): "user_id", "clip_id". */
ServiceRequest clipPurchaseRequest (juce::int64 clipId);
/** presets/purchase_pack/ (POST 20000): "user_id", "pack_id". */
ServiceRequest presetPackPurchaseRequest (juce::int64 packId);
/** clips/purchase_pack (POST 20000): "user_id", "pack_id". */
ServiceRequest audioPackPurchaseRequest (juce::int64 packId);
/** presets/CM_asset_purchased/ (queued text): "user_id", "cratemart_asset_id". */
ServiceRequest assetPurchasedRequest (juce::int64 assetId);

/** pack/get_pack_image/ (queued image): "pack_id". */
ServiceRequest packImageRequest (juce::int64 packId);
/** The store's producer/get_producer_info/ (queued text): "id". */
ServiceRequest producerInfoRequest (juce::int64 producerId);
/** The store's producer/get_producer_image/ (queued image): "id". */
ServiceRequest producerImageRequest (juce::int64 producerId);
/** The store's audioclip/download/ followed by the asset id in decimal (streamed); no
    parameters.
*/
ServiceRequest storeAssetRequest (juce::int64 assetId);
/** The store's audioclip/set_audio_thumbnail/ (POST 100000): "id", file part "thumb_file"
    (image/png whatever the picture's format). It carries no credential: only the store can
    refuse it.
*/
ServiceRequest thumbnailUploadRequest (juce::int64 assetId, const juce::File& picture);

//==============================================================================
// Staff rows: built only while the staff check says the user is staff; otherwise the
// request is invalid and sending it does nothing. The service decides what staff may do.

/** presets/delete/ (blocking makeAPICall): "id", "preset_name", "email". */
ServiceRequest presetDeleteRequest (const juce::String& presetId, const juce::String& presetName,
                                    const juce::String& email);
/** presets/add_preset_to_pack/ (POST 3000): "preset_id", "pack_id". */
ServiceRequest addPresetToPackRequest (juce::int64 presetId, juce::int64 packId);
/** presets/list_packs/ (POST 3500): "product" = the product name. */
ServiceRequest packListRequest();

/** Installs the check that decides whether the logged-in user is staff (the shared state
    installs its isUserAdmin); an empty check, the default, refuses every staff row. The
    check is called on the thread that builds a staff row. Any thread.
*/
void setStaffCheck (std::function<bool()> check);
/** The installed staff check's verdict, false without one. */
bool isStaffUser();

/** The user data's "id" as a 64-bit number (serviceId); -1 when it has none (nobody is logged
    in) or when it is not a whole number in range (userIdIsUnusable).
*/
juce::int64 loggedInUserId();
/** True when the user data holds an "id" that is not a whole number in the 64-bit range. */
bool userIdIsUnusable();
} // namespace gl::online
