// API_Adaptor: sending catalogue requests, log-in and sign-up, purchases.
#include "online/API_Adaptor.h"

#include "online/BackgroundCall.h"
#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"
#include "online/ServiceNumbers.h"
#include "online/WebRequest.h"

#include <juce_gui_basics/juce_gui_basics.h>

using gl::online::ServiceRequest;
using gl::online::WebRequest;

namespace
{
constexpr const char* storeAccountType = "CrateMart";
// Compared letter for letter with the service's error_message in takePurchaseAnswer(). Only this
// exact text turns a refusal into ownership.
constexpr const char* alreadyOwned = "Already Owned";

/** Shows the wait cursor (nothing off the message thread or without a display); true when
    it was shown, so the caller hides it again.
*/
bool showWaitCursor()
{
    // The thread test comes first, so a worker thread leaves before Desktop::getInstance() is
    // reached.
    if (!juce::MessageManager::existsAndIsCurrentThread() || juce::Desktop::getInstance().isHeadless())
        return false;
    juce::MouseCursor::showWaitCursor();
    return true;
}

/** The user data's store-account child, appended when missing. */
juce::ValueTree storeAccount()
{
    // A ValueTree is a handle on shared data, so properties set on the returned child change
    // userData itself. The null undo manager below keeps the append out of any undo history.
    auto& user = API_Adaptor::userData;
    auto store = user.getChildWithName (storeAccountType);
    if (!store.isValid())
    {
        store = juce::ValueTree (storeAccountType);
        user.appendChild (store, nullptr);
    }
    return store;
}
} // namespace

//==============================================================================
API_Adaptor::Response API_Adaptor::send (const ServiceRequest& request)
{
    if (!request.isValid())
        return {};

    // Only the blocking call and the post hand back an answer. The queued ways return an empty
    // Response at once, and a stream request is not sent from here at all.
    switch (request.way)
    {
    case ServiceRequest::Way::queuedText:
        addRequest (request.url, textRequest);
        return {};
    case ServiceRequest::Way::queuedImage:
        addRequest (request.url, imageRequest);
        return {};
    case ServiceRequest::Way::blockingCall:
        return makeAPICall (request.url, true);
    case ServiceRequest::Way::post:
        return fetch (request);
    case ServiceRequest::Way::stream:
        break;
    }
    return {};
}

// The job owns a copy of the request and a client of its own, so it does not depend on the caller
// staying alive. The Response is dropped.
void API_Adaptor::sendInBackground (const ServiceRequest& request)
{
    gl::online::runInBackground (
        [request]
        {
            API_Adaptor client;
            client.send (request);
        });
}

// Uses no member state, which lets purchase() run it on a pool thread. An incomplete answer keeps
// the default code, text and tree but still gets its URL and time stamp, so callers must look at
// the content to tell success.
API_Adaptor::Response API_Adaptor::fetch (const ServiceRequest& request)
{
    Response response;
    if (!request.isValid() || request.way != ServiceRequest::Way::post)
        return response;

    const auto answer = WebRequest::fetch (request.url, WebRequest::Method::post, request.timeoutMs, false);
    response.requestUrl = juce::URL (addressOf (request.url));
    if (answer.complete)
    {
        response.responseCode = answer.statusCode;
        response.responseText = answer.text();
        JsonToJuceReader reader;
        reader.ReadJsonSynchronous (response.responseText, response.responseTree);
    }
    response.timeStamp = juce::Time::getMillisecondCounter();
    return response;
}

API_Adaptor::Response API_Adaptor::logIn (juce::String userOrEmail, juce::String password)
{
    return fetch (gl::online::logInRequest (userOrEmail, password));
}

API_Adaptor::Response API_Adaptor::signUp (juce::String email, juce::String password, juce::String userName)
{
    return fetch (gl::online::signUpRequest (email, password, userName));
}

//==============================================================================
void API_Adaptor::purchase_preset (juce::int64 presetId, PurchaseDone done)
{
    purchase (gl::online::presetPurchaseRequest (presetId), {}, std::move (done));
}

void API_Adaptor::purchaseAudioClip (juce::int64 clipId, PurchaseDone done)
{
    purchase (gl::online::clipPurchaseRequest (clipId), {}, std::move (done));
}

void API_Adaptor::purchasePack (juce::int64 packId, PackKind kind, PurchaseDone done)
{
    // The two kinds of pack take opposite values for all three rules, while single presets and
    // clips pass {} and so take the defaults of PurchaseRules.
    if (kind == PackKind::presetPack)
        purchase (gl::online::presetPackPurchaseRequest (packId), {true, true, false}, std::move (done));
    else
        purchase (gl::online::audioPackPurchaseRequest (packId), {false, false, true}, std::move (done));
}

void API_Adaptor::setPresetPurchased (juce::int64 assetId)
{
    send (gl::online::assetPurchasedRequest (assetId));
}

// Refusals report through done before this returns. Otherwise the request runs on a pool thread
// and everything that touches this object happens later on the message thread.
void API_Adaptor::purchase (const ServiceRequest& request, PurchaseRules rules, PurchaseDone done)
{
    // Holds done by reference, so it may only be used before done is moved into the completion
    // below.
    const auto refuse = [&done] (const juce::String& message)
    {
        gl::online::showMessage (message);
        if (done)
            done (false);
    };
    if (gl::online::userIdIsUnusable())
        return refuse (gl::online::badIdMessage);
    if (gl::online::loggedInUserId() == -1)
        return refuse ("Not Logged In!");

    ++purchasesWaiting;
    const bool cursorShown = showWaitCursor();
    // The worker captures nothing but the request, and the completion holds a weak reference, so
    // this object may be deleted while the purchase is under way. In that case done is not called.
    gl::online::callInBackground<Response> (
        [request] { return fetch (request); },
        [self = juce::WeakReference<API_Adaptor> (this), url = request.url, rules, done = std::move (done),
         cursorShown] (Response answer)
        {
            // Done before the weak reference is tested, otherwise the wait cursor would stay on
            // when the adaptor has gone.
            if (cursorShown)
                juce::MouseCursor::hideWaitCursor();
            if (self == nullptr)
                return;
            // Lowered before done runs, so done sees a count that no longer includes this
            // purchase.
            --self->purchasesWaiting;
            const bool owned = self->takePurchaseAnswer (url, answer, rules);
            if (done)
                done (owned);
        });
}

bool API_Adaptor::takePurchaseAnswer (const juce::URL& url, const Response& answer, PurchaseRules rules)
{
    std::unique_ptr<API_Adaptor> temporary;
    if (rules.recordedOnTemporary)
        temporary = std::make_unique<API_Adaptor>();
    // With recordedOnTemporary set, the response and the change message go to a short-lived
    // object, so this one is not asked to save or to notify its listeners.
    auto& recorder = temporary != nullptr ? *temporary : *this;
    recorder.saveResponse (url, answer.responseText, answer.responseCode);
    const auto& tree = answer.responseTree;

    // Only a number counts as a balance; a null, text, bool or out-of-range "balance" is a
    // refusal like any answer without one.
    if (const auto credit = gl::online::serviceBalance (tree["balance"]))
    {
        // The detour through float rounds the stored value to about seven significant digits:
        // 16777217 is kept as 16777216.
        const auto balance = (double)(float)*credit;
        storeAccount().setProperty ("balance", balance, nullptr);
        if (rules.balanceOnRoot)
            userData.setProperty ("balance", balance, nullptr);
        gl::online::showMessage ("Purchase Complete!");
        recorder.sendChangeMessage();
        return true;
    }

    // Reached only without a usable balance. "Already Owned" returns true, so done hears success
    // although nothing was bought, and the text is shown only if the rules ask for it.
    if (tree.hasProperty ("error_message"))
    {
        const auto error = tree["error_message"].toString();
        const bool owned = error == alreadyOwned;
        if (!owned || rules.alreadyOwnedShown)
            gl::online::showMessage (error);
        return owned;
    }

    // Also the end for a request that never completed, since its tree has neither property.
    gl::online::showMessage ("Purchase Failed!");
    return false;
}
