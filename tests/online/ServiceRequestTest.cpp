#include "OnlineTestSupport.h"
#include "globals/globals.h"
#include "online/API_Adaptor.h"
#include "online/JsonToJuceReader.h"
#include "online/ServiceNumbers.h"
#include "online/ServiceRequest.h"
#include "support/PurchaseOutcome.h"

using gl::online::ServiceRequest;
using gltest::Reply;
using Way = ServiceRequest::Way;

namespace
{
class ServiceRequestTest : public gltest::OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        gl::DeploymentSettings::set (gl::online::settingKeys::store, server.baseUrl() + "store/");
        API_Adaptor::uploadingCrash = true;
        API_Adaptor::userData = juce::ValueTree ("userData");
        API_Adaptor::userData.setProperty ("email", "dj@example.com", nullptr);
        API_Adaptor::userData.setProperty ("id", 42, nullptr);
        gl::online::setStaffCheck ([] { return true; });
    }

    void TearDown() override
    {
        gl::online::setStaffCheck ({});
        OnlineTest::TearDown();
    }
};
} // namespace

TEST_F (ServiceRequestTest, EveryRowGoesOutAsCatalogued)
{
    const auto picture = appDir.getChildFile ("scratch/face.jpeg");
    picture.getParentDirectory().createDirectory();
    picture.replaceWithText ("jpeg");

    struct Case
    {
        const char* name;
        std::function<ServiceRequest()> build;
        Way way;
        int timeoutMs;
        const char* method;
        const char* path;
        const char* fields; // wire order; sorted by name for multipart bodies
        const char* filePart = "";
        const char* fileType = "";
    };
    const Case cases[] = {
        {"log-in", [] { return gl::online::logInRequest ("dj & co", "p&ss word"); }, Way::post, 8000, "POST",
         "/customer/login/", "email=dj & co&password=p&ss word"},
        {"sign-up", [] { return gl::online::signUpRequest ("a@b.c", "pw", "dj_x"); }, Way::post, 6000, "POST",
         "/customer/register/", "email=a@b.c&password=pw&user_name=dj_x"},
        {"user info by id", [] { return gl::online::userInfoRequest (12); }, Way::queuedText, 0, "GET",
         "/registration/get_user_info/", "user_id=12"},
        {"profile picture upload", [&] { return gl::online::profileImageUploadRequest (picture); }, Way::post,
         5000, "POST", "/registration/upload_profile_image/", "user_email=dj@example.com", "profile_image",
         "image/jpeg"},
        {"profile picture upload without an e-mail",
         [&]
         {
             API_Adaptor::userData.removeProperty ("email", nullptr);
             auto request = gl::online::profileImageUploadRequest (picture);
             API_Adaptor::userData.setProperty ("email", "dj@example.com", nullptr);
             return request;
         },
         Way::post, 5000, "POST", "/registration/upload_profile_image/", "user_email=none", "profile_image",
         "image/jpeg"},
        {"news", [] { return gl::online::newsRequest(); }, Way::queuedText, 0, "GET", "/marketing/get_news/",
         "OS=OSX"},
        {"store thumbnail upload", [&] { return gl::online::thumbnailUploadRequest (77, picture); },
         Way::post, 100000, "POST", "/store/audioclip/set_audio_thumbnail/", "id=77", "thumb_file",
         "image/png"},
        {"preset purchase", [] { return gl::online::presetPurchaseRequest (7); }, Way::post, 20000, "POST",
         "/presets/purchase/", "user_id=42&preset_id=7"},
        {"clip purchase", [] { return gl::online::clipPurchaseRequest (8); }, Way::post, 20000, "POST",
         "/clips/purchase", "user_id=42&clip_id=8"},
        {"preset pack purchase", [] { return gl::online::presetPackPurchaseRequest (3); }, Way::post, 20000,
         "POST", "/presets/purchase_pack/", "user_id=42&pack_id=3"},
        {"audio pack purchase", [] { return gl::online::audioPackPurchaseRequest (4); }, Way::post, 20000,
         "POST", "/clips/purchase_pack", "user_id=42&pack_id=4"},
        {"asset purchased", [] { return gl::online::assetPurchasedRequest (9); }, Way::queuedText, 0, "GET",
         "/presets/CM_asset_purchased/", "user_id=42&cratemart_asset_id=9"},
        {"pack picture", [] { return gl::online::packImageRequest (5); }, Way::queuedImage, 0, "GET",
         "/pack/get_pack_image/", "pack_id=5"},
        {"producer info", [] { return gl::online::producerInfoRequest (6); }, Way::queuedText, 0, "GET",
         "/store/producer/get_producer_info/", "id=6"},
        {"producer picture", [] { return gl::online::producerImageRequest (6); }, Way::queuedImage, 0, "GET",
         "/store/producer/get_producer_image/", "id=6"},
        {"preset delete", [] { return gl::online::presetDeleteRequest ("7", "Deep Bass", "staff@x.com"); },
         Way::blockingCall, 0, "POST", "/presets/delete/", "id=7&preset_name=Deep Bass&email=staff@x.com"},
        {"add preset to pack", [] { return gl::online::addPresetToPackRequest (7, 11); }, Way::post, 3000,
         "POST", "/presets/add_preset_to_pack/", "preset_id=7&pack_id=11"},
        {"pack list", [] { return gl::online::packListRequest(); }, Way::post, 3500, "POST",
         "/presets/list_packs/", "product=Gramo Lux"},
    };

    API_Adaptor client;
    for (const auto& c : cases)
    {
        const auto request = c.build();
        EXPECT_EQ (request.way, c.way) << c.name;
        EXPECT_EQ (request.timeoutMs, c.timeoutMs) << c.name;

        const auto r = sentBy ([&] { client.send (request); }, c.name);
        gltest::expectWireForm (r, c.method, c.path, c.fields, c.filePart, c.fileType, c.name);
        if (c.way == Way::post || c.way == Way::blockingCall)
        {
            EXPECT_TRUE (r.query.empty()) << c.name << ": parameters travel in the body";
        }
    }

    const auto asset = gl::online::storeAssetRequest (1234);
    EXPECT_EQ (asset.way, Way::stream);
    EXPECT_EQ (asset.url.toString (true), server.baseUrl() + "store/audioclip/download/1234");
    server.clearRequests();
    client.send (asset);
    gltest::runMessageLoop (200);
    EXPECT_EQ (server.requestCount(), 0u) << "the preview player streams the asset";
}

TEST_F (ServiceRequestTest, StaffRowsAreBuiltOnlyForStaff)
{
    const std::function<ServiceRequest()> staffRows[] = {
        [] { return gl::online::presetDeleteRequest ("7", "Deep Bass", "dj@example.com"); },
        [] { return gl::online::addPresetToPackRequest (7, 11); },
        [] { return gl::online::packListRequest(); },
    };

    API_Adaptor client;
    for (const std::function<bool()>& check :
         {std::function<bool()> ([] { return false; }), std::function<bool()>()})
    {
        gl::online::setStaffCheck (check);
        for (const auto& build : staffRows)
        {
            const auto request = build();
            EXPECT_FALSE (request.isValid());
            EXPECT_EQ (client.send (request).responseText, "");
        }
    }
    gltest::runMessageLoop (200);
    EXPECT_EQ (server.requestCount(), 0u);
}

TEST_F (ServiceRequestTest, LogInAndSignUpReturnTheAnswerWithItsStatus)
{
    struct Case
    {
        const char* name;
        Reply reply;
        bool closedPort;
        int status;
        const char* id; // the answer's "id", "" for none
    };
    const Case cases[] = {
        {"accepted", {200, R"({"id": 5, "email": "dj@example.com"})"}, false, 200, "5"},
        {"refused", {401, R"({"error_message": "Wrong password"})"}, false, 401, ""},
        {"redirect is not followed",
         {307, "", "text/plain", 0, Reply::Mode::normal, "/elsewhere"},
         false,
         307,
         ""},
        {"no connection", {}, true, 0, ""},
        {"dropped connection", {200, "{}", "application/json", 0, Reply::Mode::drop}, false, 0, ""},
    };

    for (const auto& c : cases)
    {
        server.reply ("/customer/login/", c.reply);
        server.reply ("/customer/register/", c.reply);
        server.reply ("/elsewhere", {200, R"({"id": 99})"});
        if (c.closedPort)
            useClosedPort();

        for (int signUp = 0; signUp < 2; ++signUp)
        {
            const juce::String name = juce::String (c.name) + (signUp ? " (sign-up)" : " (log-in)");
            server.clearRequests();
            const auto answer = signUp ? API_Adaptor::signUp ("dj@example.com", "s3cret pw", "dj")
                                       : API_Adaptor::logIn ("dj@example.com", "s3cret pw");
            EXPECT_EQ (answer.responseCode, c.status) << name;
            EXPECT_EQ (answer.responseTree["id"].toString(), juce::String (c.id)) << name;
            EXPECT_FALSE (answer.requestUrl.toString (true).contains ("s3cret")) << name;

            const auto seen = server.requests();
            ASSERT_EQ (seen.size(), c.closedPort ? 0u : 1u) << name;
            if (!seen.empty())
            {
                EXPECT_EQ (seen[0].method, "POST") << name;
                EXPECT_TRUE (seen[0].query.empty()) << name;
                EXPECT_EQ (seen[0].field ("password"), "s3cret pw") << name;
            }
        }
        gl::DeploymentSettings::set (gl::online::settingKeys::webService, server.baseUrl());
    }
}

TEST_F (ServiceRequestTest, IdsTravelWholeFromTheAnswerToTheRequest)
{
    // An id as the reader makes it from an answer, then stored as text as the user data's file
    // keeps it.
    const auto readId = [] (const char* json)
    {
        juce::ValueTree answer ("response");
        JsonToJuceReader reader;
        EXPECT_TRUE (reader.ReadJsonSynchronous (json, answer)) << json;
        return answer["id"];
    };
    struct Case
    {
        const char* name;
        juce::var id;
        const char* sent;
    };
    const Case cases[] = {
        {"2^32 + 17 as read", readId (R"({"id": 4294967313})"), "4294967313"},
        {"2^53 - 1 as read", readId (R"({"id": 9007199254740991})"), "9007199254740991"},
        {"2^32 + 17 as stored text", "4294967313", "4294967313"},
        {"a whole double", 4294967313.0, "4294967313"},
        {"the largest 64-bit id", "9223372036854775807", "9223372036854775807"},
    };

    API_Adaptor client;
    for (const auto& c : cases)
    {
        API_Adaptor::userData.setProperty ("id", c.id, nullptr);
        EXPECT_EQ (juce::String (gl::online::loggedInUserId()), c.sent) << c.name;
        const auto r = sentBy ([&] { client.setPresetPurchased (9007199254740991); }, c.name);
        EXPECT_EQ (r.field ("user_id"), c.sent) << c.name;
        EXPECT_EQ (r.field ("cratemart_asset_id"), "9007199254740991") << c.name;
    }

    const auto asset = gl::online::storeAssetRequest (4294967301);
    EXPECT_EQ (asset.url.toString (true), server.baseUrl() + "store/audioclip/download/4294967301");
}

TEST_F (ServiceRequestTest, AnIdThatIsNotAWholeNumberInRangeRefusesThePurchase)
{
    const juce::var unusable[] = {1.5, "42abc", "", true, 1.0e30, "9223372036854775808", juce::var()};
    API_Adaptor client;
    for (const auto& id : unusable)
    {
        API_Adaptor::userData.setProperty ("id", id, nullptr);
        clearMessages();
        server.clearRequests();
        EXPECT_TRUE (gl::online::userIdIsUnusable()) << id.toString();
        EXPECT_FALSE (gltest::purchaseOutcome ([&] (auto done) { client.purchase_preset (7, done); }))
            << id.toString();
        EXPECT_EQ (shownMessages(), juce::StringArray (gl::online::badIdMessage)) << id.toString();
        EXPECT_EQ (server.requestCount(), 0u) << id.toString();
    }
}

TEST (ServiceNumbers, IdsAreWholeNumbersInTheSixtyFourBitRange)
{
    struct Case
    {
        juce::var value;
        std::optional<juce::int64> expected;
    };
    const Case cases[] = {
        {7, 7},
        {(juce::int64)4294967313LL, 4294967313LL},
        {-1, -1},
        {4294967301.0, 4294967301LL},
        {"4294967313", 4294967313LL},
        {"-9223372036854775808", std::numeric_limits<juce::int64>::min()},
        {"9223372036854775807", std::numeric_limits<juce::int64>::max()},
        {"9223372036854775808", std::nullopt},
        {9223372036854775808.0, std::nullopt},
        {2.5, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {" 7", std::nullopt},
        {"7.0", std::nullopt},
        {"-", std::nullopt},
        {true, std::nullopt},
        {juce::var(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ (gl::online::serviceId (c.value), c.expected) << c.value.toString();
}
