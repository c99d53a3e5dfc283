/*
 * Checks the strip that shows a pack's price, preset count and title and carries its view,
 * download and buy buttons. Most tests give a PackInfoBox a pack built from JSON through setPack,
 * then read its texts or press a button and look at what reached the loopback server and which
 * messages were shown. A press made with triggerClick is only posted, so the message loop has to
 * run before its effect can be seen. Purchases also need a user id in API_Adaptor::userData, which
 * the buying tests set first.
 */
#include "StoreTestSupport.h"
#include "store_ui/PackInfoBox.h"
#include "support/MessageLoop.h"

using storetest::packFromJson;

namespace
{
// Adds nothing to StoreFixture; GoogleTest takes the suite name from this class.
class PackInfoBoxTest : public storetest::StoreFixture
{
};
} // namespace

TEST_F (PackInfoBoxTest, StripTextsAndDownloadButtonFollowThePack)
{
    struct Case
    {
        const char* json;
        const char* price;
        const char* presets;
        bool downloadShown;
        const char* name;
    };
    // A missing price counts as 0 and reads "FREE". The last two rows show that the presence of a
    // link decides whether the download button is visible, not whether the link is a usable
    // address. Each row has a positive id, because setPack ignores a pack without one.
    const Case cases[] = {
        {R"({"id":1,"price":0})", "FREE", "", false, "price 0"},
        {R"({"id":2})", "FREE", "", false, "no price"},
        {R"({"id":3,"price":15})", "$15", "", false, "price 15"},
        {R"({"id":4,"presets":["a","b","c","d","e"]})", "FREE", "5 presets", false, "five presets"},
        {R"({"id":5,"installer_link_mac":"https://example.invalid/p.zip"})", "FREE", "", true, "installer"},
        {R"({"id":6,"installer_link_mac":"not an address"})", "FREE", "", true, "link not web"},
    };
    PackInfoBox strip (*library);
    for (const auto& c : cases)
    {
        const auto pack = packFromJson (c.json);
        strip.setPack (pack);
        // ValueTree equality means the same underlying node, so this checks that the strip holds
        // the given pack and not a copy with equal content.
        EXPECT_EQ (strip.getPack(), pack) << c.name;
        EXPECT_EQ (PackInfoBox::priceText (pack), juce::String (c.price)) << c.name;
        EXPECT_EQ (PackInfoBox::presetCountText (pack), juce::String (c.presets)) << c.name;
        EXPECT_EQ (strip.downloadButton.isVisible(), c.downloadShown) << c.name;
    }
}

TEST_F (PackInfoBoxTest, TitleAndDescriptionFallBackToTheSecondKey)
{
    const auto both =
        packFromJson (R"({"id":1,"name":"N","pack_name":"P","comments":"C","description":"D"})");
    // Covers both ways to reach the second key: "name" is there but empty, and "comments" is
    // absent.
    const auto second = packFromJson (R"({"id":1,"name":"","pack_name":"P","description":"D"})");
    EXPECT_EQ (PackInfoBox::titleText (both), "N");
    EXPECT_EQ (PackInfoBox::descriptionText (both), "C");
    EXPECT_EQ (PackInfoBox::titleText (second), "P");
    EXPECT_EQ (PackInfoBox::descriptionText (second), "D");
}

TEST_F (PackInfoBoxTest, APackWithoutIdKeepsThePreviousOne)
{
    PackInfoBox strip (*library);
    const auto first = packFromJson (R"({"id":9,"installer_link_mac":"https://example.invalid/a.zip"})");
    strip.setPack (first);
    // An id of -1 is treated like no id. Neither pack has an installer link, so a strip that had
    // taken one of them would also have hidden its download button.
    for (const auto* json : {R"({"name":"x"})", R"({"id":-1})"})
    {
        strip.setPack (packFromJson (json));
        EXPECT_EQ (strip.getPack(), first) << json;
        EXPECT_TRUE (strip.downloadButton.isVisible()) << json;
    }
}

TEST_F (PackInfoBoxTest, ButtonsSitInARowBelowTheTop)
{
    PackInfoBox strip (*library);
    // The x positions advance by 58, a 33 wide button plus a gap of 25: 25, 83, 141. The row's y
    // of 70 lies beyond the strip's height of 50, so the height given here does not limit it.
    strip.setBounds (0, 0, 200, 50);
    EXPECT_EQ (strip.viewButton.getBounds(), juce::Rectangle<int> (25, 70, 33, 33));
    EXPECT_EQ (strip.downloadButton.getBounds(), juce::Rectangle<int> (83, 70, 33, 33));
    EXPECT_EQ (strip.buyButton.getBounds(), juce::Rectangle<int> (141, 70, 33, 33));
}

TEST_F (PackInfoBoxTest, ADownloadLinkThatIsNoWebAddressSendsNothing)
{
    PackInfoBox strip (*library);
    // The button is visible for this link, as the table of the first test shows, so the press is a
    // real one and the address has to be rejected after it.
    strip.setPack (packFromJson (R"({"id":6,"installer_link_mac":"packs/p.zip"})"));
    strip.downloadButton.triggerClick();
    gltest::runMessageLoop (200);
    EXPECT_EQ (library->pendingDownloads(), 0);
    EXPECT_EQ (server.requestCount(), 0u);
}

TEST_F (PackInfoBoxTest, BuySendsThePurchaseOfThePacksKind)
{
    server.reply ("/presets/purchase_pack/", gltest::Reply (200, R"({"balance":12.5})"));
    server.reply ("/clips/purchase_pack", gltest::Reply (200, R"({"error_message":"Sold Out"})"));
    struct Case
    {
        const char* json;
        const char* path;
        const char* message;
        const char* name;
    };
    // The "producer" key makes a pack an audio pack and sends its purchase to the clips address;
    // without it the presets address is used. An error_message in the answer is shown as it
    // stands, while a balance leads to the completion text.
    const Case cases[] = {
        {R"({"id":5})", "/presets/purchase_pack/", "Purchase Complete!", "preset pack"},
        {R"({"id":8,"producer":"someone"})", "/clips/purchase_pack", "Sold Out", "audio pack"},
    };
    // Without a user id the strip shows "Not Logged In!" and sends nothing. userData is static, so
    // this is not tied to one strip or library.
    API_Adaptor::userData.setProperty ("id", 42, nullptr);
    for (const auto& c : cases)
    {
        server.clearRequests();
        PackInfoBox strip (*library);
        const auto pack = packFromJson (c.json);
        strip.setPack (pack);
        strip.buyButton.triggerClick();
        // Lets the posted click start the purchase. Without this, isPurchasing could still be
        // false and the wait below would end before anything was sent.
        gltest::runMessageLoop (50);
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !library->api.isPurchasing(); }, 25000))
            << c.name;
        gltest::runMessageLoop (50);

        const auto sent = requestsTo (c.path);
        ASSERT_EQ (sent.size(), 1u) << c.name;
        // Compares the whole field text, so the order of the fields counts too:
        // "user_id=42&pack_id=5" for the first case.
        EXPECT_EQ (sent[0].describeFields(), "user_id=42&pack_id=" + pack["id"].toString().toStdString())
            << c.name;
        // Counts requests to any address, which rules out a second purchase sent to the other
        // kind's path.
        EXPECT_EQ (server.requestCount(), 1u) << c.name;
        // Messages add up over the cases, hence a search for the text and not a comparison of the
        // whole list.
        EXPECT_TRUE (messages.get().contains (c.message)) << c.name;
    }
}

TEST_F (PackInfoBoxTest, BuyWaitsForItsAnswerBeforeBuyingAgain)
{
    API_Adaptor::userData.setProperty ("id", 42, nullptr);
    // Runs a refused and a successful purchase, since the button has to come back after either.
    for (const auto* answer : {R"({"error_message":"Sold Out"})", R"({"balance":12.5})"})
    {
        server.clearRequests();
        server.reply ("/presets/purchase_pack/", {200, answer, "application/json", 1000});
        PackInfoBox strip (*library);
        strip.setPack (packFromJson (R"({"id":5})"));
        strip.buyButton.triggerClick();
        gltest::runMessageLoop (50);
        EXPECT_TRUE (strip.isPurchaseWaiting()) << answer;
        EXPECT_FALSE (strip.buyButton.isEnabled()) << answer;
        // A disabled button would swallow a triggerClick, so the handler is called directly to
        // prove that the strip itself refuses a second purchase while one is waiting.
        strip.buttonClicked (&strip.buyButton);
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !strip.isPurchaseWaiting(); }, 25000))
            << answer;
        gltest::runMessageLoop (50);
        EXPECT_EQ (requestsTo ("/presets/purchase_pack/").size(), 1u) << answer << ": one purchase sent";
        EXPECT_TRUE (strip.buyButton.isEnabled()) << answer << ": enabled again after the answer";
    }
}

TEST_F (PackInfoBoxTest, BuyWithoutAUserSendsNothing)
{
    PackInfoBox strip (*library);
    // The pack has a valid id, so the absent user is what stops this purchase.
    strip.setPack (packFromJson (R"({"id":5})"));
    strip.buyButton.triggerClick();
    gltest::runMessageLoop (100);
    EXPECT_EQ (server.requestCount(), 0u);
    // Comparing the whole array also proves that the message appears once.
    EXPECT_EQ (messages.get(), juce::StringArray ("Not Logged In!"));
}
