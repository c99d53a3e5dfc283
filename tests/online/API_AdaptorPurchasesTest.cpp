/*
 * Runs the purchase calls against a test web server with prepared answers and checks what each
 * leaves behind: the outcome, the notices shown, the stored balance and the client's saved
 * responses. Login and balance share the static API_Adaptor::userData, so logInAs replaces that
 * tree before a test uses the client. Outcomes arrive through a callback once the message loop has
 * run, and purchaseOutcome turns that into a plain bool for the tables. Two tests pass their own
 * callback instead, to watch a slow answer and a client destroyed before its answer.
 */
#include "OnlineTestSupport.h"
#include "online/API_Adaptor.h"
#include "support/PurchaseOutcome.h"
#include "support/TimerTicks.h"

using gltest::ChangeCounter;
using gltest::Reply;

namespace
{
class API_AdaptorPurchasesTest : public gltest::OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        API_Adaptor::uploadingCrash = true;
    }

    // Swaps in a whole new tree, so a balance stored by an earlier case can't satisfy the next
    // one's checks. An id of -1 leaves the property off while the e-mail stays set, so the "nobody
    // logged in" case depends on the id alone.
    static void logInAs (int id)
    {
        API_Adaptor::userData = juce::ValueTree ("userData");
        API_Adaptor::userData.setProperty ("email", "dj@example.com", nullptr);
        if (id != -1)
            API_Adaptor::userData.setProperty ("id", id, nullptr);
    }
};

/** One kind of purchase and what sets it apart. */
struct Kind
{
    const char* name;
    std::function<bool (API_Adaptor&)> buy;
    const char* path;
    bool balanceOnRoot;
    bool alreadyOwnedShown;
    bool recordedHere; // the answer is saved and announced by the client that was asked
};

// Only the preset pack copies the balance to the root of the user tree and shows "Already Owned".
// Only the audio pack leaves the asked client's responses and change listeners untouched, although
// its balance still reaches the shared tree.
const Kind kinds[] = {
    {"preset",
     [] (API_Adaptor& c)
     { return gltest::purchaseOutcome ([&] (auto done) { c.purchase_preset (7, done); }); },
     "/presets/purchase/", false, false, true},
    {"clip",
     [] (API_Adaptor& c)
     { return gltest::purchaseOutcome ([&] (auto done) { c.purchaseAudioClip (7, done); }); },
     "/clips/purchase", false, false, true},
    {"preset pack",
     [] (API_Adaptor& c)
     {
         return gltest::purchaseOutcome ([&] (auto done)
                                         { c.purchasePack (7, API_Adaptor::PackKind::presetPack, done); });
     },
     "/presets/purchase_pack/", true, true, true},
    {"audio pack",
     [] (API_Adaptor& c)
     {
         return gltest::purchaseOutcome ([&] (auto done)
                                         { c.purchasePack (7, API_Adaptor::PackKind::audioPack, done); });
     },
     "/clips/purchase_pack", false, false, false},
};
} // namespace

TEST_F (API_AdaptorPurchasesTest, OutcomesFollowTheAnswer)
{
    enum class Server
    {
        answers,
        closedPort
    };
    struct Case
    {
        const char* name;
        int userId;
        Reply reply;
        Server where;
        bool result;
        const char* shown; // "" for nothing; "owned?" for "Already Owned" where the kind shows it
        bool balanceStored;
    };
    // The rows fix an order of precedence: a numeric balance means success even beside an error,
    // then the exact text "Already Owned" counts as owned with no balance stored, then other error
    // text is shown as it came. An answer with neither key gives the general failure notice.
    const Case cases[] = {
        {"nobody logged in", -1, {200, R"({"balance": 5})"}, Server::answers, false, "Not Logged In!", false},
        {"balance", 42, {200, R"({"balance": 12.1})"}, Server::answers, true, "Purchase Complete!", true},
        {"balance wins over an error",
         42,
         {200, R"({"error_message": "No", "balance": 12.1})"},
         Server::answers,
         true,
         "Purchase Complete!",
         true},
        {"already owned",
         42,
         {200, R"({"error_message": "Already Owned"})"},
         Server::answers,
         true,
         "owned?",
         false},
        {"already owned in lower case",
         42,
         {200, R"({"error_message": "already owned"})"},
         Server::answers,
         false,
         "already owned",
         false},
        {"other error",
         42,
         {402, R"({"error_message": "Not enough credit"})"},
         Server::answers,
         false,
         "Not enough credit",
         false},
        {"failure status without either key",
         42,
         {500, "{}"},
         Server::answers,
         false,
         "Purchase Failed!",
         false},
        {"not JSON", 42, {200, "<html>", "text/html"}, Server::answers, false, "Purchase Failed!", false},
        {"closed port", 42, {}, Server::closedPort, false, "Purchase Failed!", false},
        {"dropped connection",
         42,
         {200, "{}", "application/json", 0, Reply::Mode::drop},
         Server::answers,
         false,
         "Purchase Failed!",
         false},
    };

    for (const auto& kind : kinds)
        for (const auto& c : cases)
        {
            const juce::String name = juce::String (kind.name) + ": " + c.name;
            logInAs (c.userId);
            server.reply (kind.path, c.reply);
            server.clearRequests();
            clearMessages();
            if (c.where == Server::closedPort)
                useClosedPort();

            API_Adaptor client;
            ChangeCounter changes (client);
            EXPECT_EQ (kind.buy (client), c.result) << name;
            // Change broadcasts are delivered by the message loop, so it runs a little longer
            // before the counts are read; otherwise a count of zero would prove nothing.
            gltest::runMessageLoop (50);

            const juce::String shown = juce::String (c.shown) == "owned?"
                                           ? (kind.alreadyOwnedShown ? "Already Owned" : "")
                                           : juce::String (c.shown);
            EXPECT_EQ (shownMessages(), shown.isEmpty() ? juce::StringArray() : juce::StringArray (shown))
                << name;

            const auto store = API_Adaptor::userData.getChildWithName ("CrateMart");
            EXPECT_EQ (store.isValid(), c.balanceStored) << name;
            if (c.balanceStored)
            {
                EXPECT_EQ (store.getNumProperties(), 1) << name;
                // The balance passes through single precision before it is stored as a double.
                // 12.1 becomes about 12.10000038, so a comparison with the plain double 12.1 would
                // fail.
                EXPECT_EQ ((double)store["balance"], (double)12.1f) << name;
                EXPECT_EQ (API_Adaptor::userData.hasProperty ("balance"), kind.balanceOnRoot) << name;
                if (kind.balanceOnRoot)
                {
                    EXPECT_EQ ((double)API_Adaptor::userData["balance"], (double)12.1f) << name;
                }
                EXPECT_EQ (changes.count > 0, kind.recordedHere) << name;
            }
            else
            {
                // A purchase without a balance must not leave even an empty store child behind.
                EXPECT_EQ (API_Adaptor::userData.getNumChildren(), 0) << name;
                EXPECT_EQ (changes.count, 0) << name;
            }

            const bool attempted = c.userId != -1;
            // A dropped connection still reached the server and counts as one request; exactly one
            // also rules out a retry.
            EXPECT_EQ (server.requestCount(), attempted && c.where == Server::answers ? 1u : 0u) << name;
            // The closed port shows the difference between the two counts: a preset purchase there
            // gives 0 requests at the server but 1 saved response.
            EXPECT_EQ (client.responses.size(), attempted && kind.recordedHere ? 1 : 0)
                << name << ": every attempt is recorded, a failed one with empty text";
            // Undoes useClosedPort, since the web service setting outlives the case and the next
            // one needs the server again.
            gl::DeploymentSettings::set (gl::online::settingKeys::webService, server.baseUrl());
        }
}

TEST_F (API_AdaptorPurchasesTest, OnlyAFiniteNumberInRangeIsABalance)
{
    struct Case
    {
        const char* name;
        const char* answer;
        bool bought;
        const char* shown;
        double stored; // checked when bought
    };
    // Text and booleans must be rejected by type, because juce::var would readily convert "5" to 5
    // and true to 1. 1e39 is above the largest float, about 3.4e38, and 2^64 + 5 would turn into a
    // believable 5 if it wrapped at 64 bits. Negative numbers are accepted. 4294967313 is 2^32 +
    // 17; floats are 512 apart there, so 4294967296 is stored.
    const Case cases[] = {
        {"null beside an error", R"({"balance": null, "error_message": "Insufficient credit"})", false,
         "Insufficient credit", 0.0},
        {"null", R"({"balance": null})", false, "Purchase Failed!", 0.0},
        {"text", R"({"balance": "n/a"})", false, "Purchase Failed!", 0.0},
        {"digits as text", R"({"balance": "5"})", false, "Purchase Failed!", 0.0},
        {"true", R"({"balance": true})", false, "Purchase Failed!", 0.0},
        {"beyond single and 64-bit range", R"({"balance": 1e39})", false, "Purchase Failed!", 0.0},
        {"2^64 + 5", R"({"balance": 18446744073709551621})", false, "Purchase Failed!", 0.0},
        {"an object", R"({"balance": {"credits": 5}})", false, "Purchase Failed!", 0.0},
        {"-1", R"({"balance": -1})", true, "Purchase Complete!", -1.0},
        {"a whole number", R"({"balance": 250})", true, "Purchase Complete!", 250.0},
        {"a 64-bit number", R"({"balance": 4294967313})", true, "Purchase Complete!", (double)4294967313.0f},
    };

    for (const auto& c : cases)
    {
        logInAs (42);
        server.reply ("/clips/purchase", {200, c.answer});
        clearMessages();

        API_Adaptor client;
        EXPECT_EQ (gltest::purchaseOutcome ([&] (auto done) { client.purchaseAudioClip (7, done); }),
                   c.bought)
            << c.name;
        gltest::runMessageLoop (20);
        EXPECT_EQ (shownMessages(), juce::StringArray (c.shown)) << c.name;

        const auto store = API_Adaptor::userData.getChildWithName ("CrateMart");
        EXPECT_EQ (store.isValid(), c.bought) << c.name;
        if (c.bought)
        {
            // JSON parsing yields an integer for 250, so this checks that the balance is converted
            // to a double before it is stored.
            EXPECT_TRUE (store["balance"].isDouble()) << c.name;
            EXPECT_EQ ((double)store["balance"], c.stored) << c.name;
        }
    }
}

TEST_F (API_AdaptorPurchasesTest, BalanceGoesIntoTheExistingStoreAccount)
{
    logInAs (42);
    auto store = juce::ValueTree ("CrateMart");
    store.setProperty ("email", "dj@example.com", nullptr);
    // Another child comes first, so the store account has to be found by its name and not by its
    // position.
    API_Adaptor::userData.appendChild (juce::ValueTree ("GramoLux"), nullptr);
    API_Adaptor::userData.appendChild (store, nullptr);
    server.reply ("/presets/purchase/", {200, R"({"balance": 3.5})"});

    API_Adaptor client;
    EXPECT_TRUE (gltest::purchaseOutcome ([&] (auto done) { client.purchase_preset (1, done); }));
    EXPECT_EQ (API_Adaptor::userData.getNumChildren(), 2);
    // ValueTree equality compares the underlying node, not its contents. This proves the balance
    // went into the existing account, which keeps its e-mail, and not into a replacement.
    EXPECT_EQ (API_Adaptor::userData.getChildWithName ("CrateMart"), store);
    EXPECT_EQ ((double)store["balance"], 3.5);
    EXPECT_EQ (store["email"].toString(), "dj@example.com");
}

TEST_F (API_AdaptorPurchasesTest, PurchaseNoticeIsSentEvenWhileLoggedOut)
{
    logInAs (-1);
    API_Adaptor client;
    // Unlike a purchase, the notice isn't refused without a login: the missing id goes out as -1.
    const auto r = sentBy ([&] { client.setPresetPurchased (9); }, "logged out");
    EXPECT_EQ (r.describeFields(), "user_id=-1&cratemart_asset_id=9");
}

TEST_F (API_AdaptorPurchasesTest, ASlowServiceLeavesTheMessageThreadFree)
{
    logInAs (42);
    server.reply ("/presets/purchase/", {200, R"({"balance": 9})", "application/json", 1500});
    clearMessages();
    API_Adaptor client;
    std::optional<bool> outcome;
    gltest::TimerTicks ticks;
    client.purchase_preset (7, [&] (bool owned) { outcome = owned; });
    // The call returns with the purchase under way. Neither the outcome nor the balance may exist
    // until the message loop has run, even though the service already has its answer prepared.
    EXPECT_TRUE (client.isPurchasing());
    EXPECT_FALSE (outcome.has_value());
    EXPECT_FALSE (API_Adaptor::userData.getChildWithName ("CrateMart").isValid())
        << "nothing before the answer";

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return outcome.has_value(); }, 20000));
    EXPECT_GE (ticks.count, 20) << "the message loop ran while the service answered";
    EXPECT_TRUE (*outcome);
    EXPECT_FALSE (client.isPurchasing());
    EXPECT_EQ ((double)API_Adaptor::userData.getChildWithName ("CrateMart")["balance"], 9.0);
    gltest::runMessageLoop (50);
    EXPECT_EQ (shownMessages(), juce::StringArray ("Purchase Complete!"));
}

TEST_F (API_AdaptorPurchasesTest, AnAnswerForAClientThatIsGoneIsDropped)
{
    logInAs (42);
    server.reply ("/presets/purchase/", {200, R"({"balance": 9})", "application/json", 300});
    clearMessages();
    bool called = false;
    {
        API_Adaptor client;
        client.purchase_preset (7, [&] (bool) { called = true; });
    }
    // Waits until the request has really reached the server, so that the checks below can't pass
    // merely because nothing was sent. The 800 ms that follow exceed the 300 ms delay of the
    // answer, leaving it time to arrive and be dropped.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return server.requestCount() > 0; }, 5000));
    gltest::runMessageLoop (800);
    EXPECT_FALSE (called);
    EXPECT_FALSE (API_Adaptor::userData.getChildWithName ("CrateMart").isValid());
    EXPECT_TRUE (shownMessages().isEmpty());
}
