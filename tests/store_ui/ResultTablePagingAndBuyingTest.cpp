/*
 * Checks how a result table asks for the next page of a search and how its price cells buy rows,
 * against a test server that records each request. A test builds a ValueTree of rows, gives it to
 * a ValueTreeTable and clicks a CellComponent laid over a row. The answer comes back later, so the
 * test runs the message loop before it reads the row's "owned" property and the recorded requests.
 * The account is in the static API_Adaptor::userData, which SetUp() fills before each test.
 */
#include "StoreTestSupport.h"

#include "online/JsonToJuceReader.h"
#include "online/ServiceNumbers.h"
#include "store_ui/CellComponent.h"
#include "store_ui/ValueTreeTable.h"
#include "support/MessageLoop.h"
#include "support/TimerTicks.h"

namespace
{
// Ids count up from 7, so the first row has id 7, the value the purchase tests look for in
// "preset_id" or "clip_id". The "searchtype" on the root, not on the rows, decides which of the
// two purchase paths a click uses.
juce::ValueTree resultRows (const char* searchType, int count)
{
    juce::ValueTree results ("results");
    results.setProperty ("searchtype", searchType, nullptr);
    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree row ("object");
        row.setProperty ("id", 7 + i, nullptr);
        row.setProperty ("name", "Kick " + juce::String (i), nullptr);
        row.setProperty ("price", 4.99, nullptr);
        results.appendChild (row, nullptr);
    }
    return results;
}

class ResultTableTest : public storetest::StoreFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the account values written here are not overwritten
        // by its own set-up.
        storetest::StoreFixture::SetUp();
        API_Adaptor::userData.setProperty ("id", 42, nullptr);
        API_Adaptor::userData.setProperty ("email", "dj@example.com", nullptr);
    }

    /** Clicks the buy button of a price cell over the first row. */
    static void buyFirstRow (ValueTreeTable& table)
    {
        // The cell lives only until this helper returns, while the purchase is still on its way.
        // The result therefore has to reach the row without the cell that was clicked.
        CellComponent cell (table.tree.getChild (0), "price", &table);
        auto* button = dynamic_cast<juce::Button*> (cell.getChildComponent (0));
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_NE (button, nullptr);
        cell.buttonClicked (button);
    }
};
} // namespace

TEST_F (ResultTableTest, WheelAtTheEndAsksOnceForTheNextPage)
{
    ValueTreeTable table (resultRows ("clips", 40));
    table.setColumns ({"name", "price"});
    table.setBounds (0, 0, 400, 200);
    table.setSearchClient (&library->api);
    server.setDefaultReply (gltest::Reply (200, "{}", "application/json", 1500)); // keeps the worker busy
    library->api.currentSearch.page = 1;
    library->api.currentSearch.pages = 3;

    auto* view = table.table.getViewport();
    // The greatest scroll offset: content height less visible height. It must be above 0, or the
    // middle and the end of the list would be the same position.
    const int range = view->getViewedComponent()->getHeight() - view->getViewHeight();
    ASSERT_GT (range, 0);

    view->setViewPosition (0, range / 2);
    EXPECT_FALSE (table.pageOnReachingEnd()) << "middle of the list";
    EXPECT_EQ (library->api.currentSearch.page, 1);

    view->setViewPosition (0, range);
    EXPECT_TRUE (table.pageOnReachingEnd());
    // Reaching the end moves the view back to 95 % of the range, for example from 1000 to 950, so
    // the list no longer stands at its end and has to be scrolled there again.
    EXPECT_EQ (view->getViewPositionY(), juce::roundToInt (0.95 * range));
    EXPECT_EQ (library->api.currentSearch.page, 2);

    // The second attempt only means something once the first request occupies the worker, which
    // the 1500 ms reply delay then keeps busy.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->api.isThreadRunning(); }, 2000));
    view->setViewPosition (0, range);
    // The return value is true here as well, so it tells that the end was reached and not that a
    // page was requested; the unchanged page number shows the difference.
    EXPECT_TRUE (table.pageOnReachingEnd()) << "worker busy: no further page";
    EXPECT_EQ (library->api.currentSearch.page, 2);

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !server.requests().empty(); }, 5000));
    // The extra time gives a wrongly sent second request the chance to arrive before the count is
    // taken.
    gltest::runMessageLoop (200);
    const auto sent = server.requests();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].field ("page"), "2");
}

TEST_F (ResultTableTest, PurchasesSetOwnedOnlyOnSuccess)
{
    struct Case
    {
        const char* searchType;
        const char* answer;
        bool owned;
        std::vector<std::string> paths;
        const char* name;
    };
    // For clips the audio info is requested whether or not the purchase succeeds, but the
    // "/presets/CM_asset_purchased/" notice goes out only after a success. Presets send the
    // purchase alone.
    const std::vector<Case> cases{
        {"presets", R"({"balance": 10})", true, {"/presets/purchase/"}, "preset bought"},
        {"presets",
         R"({"error_message": "Insufficient Funds"})",
         false,
         {"/presets/purchase/"},
         "preset refused"},
        {"clips",
         R"({"balance": 10})",
         true,
         {"/clips/purchase", "/presets/CM_asset_purchased/", "/audioclip/get_audio_info/"},
         "clip bought"},
        {"clips",
         R"({"error_message": "Insufficient Funds"})",
         false,
         {"/clips/purchase", "/audioclip/get_audio_info/"},
         "clip refused"},
    };
    for (const auto& c : cases)
    {
        server.clearRequests();
        // The std::string makes this a comparison of text; two const char* would compare
        // addresses.
        server.reply (c.searchType == std::string ("presets") ? "/presets/purchase/" : "/clips/purchase",
                      gltest::Reply (200, c.answer));
        ValueTreeTable table (resultRows (c.searchType, 1));
        buyFirstRow (table);
        // The result of the wait is ignored on purpose: if a request never comes, the path
        // comparison below fails and shows which one. The 300 ms after it let surplus requests
        // show up too.
        gltest::runMessageLoopUntil ([&] { return server.requests().size() >= c.paths.size(); }, 5000);
        gltest::runMessageLoop (300);

        const auto row = table.tree.getChild (0);
        EXPECT_EQ (static_cast<bool> (row.getProperty ("owned", false)), c.owned) << c.name;
        EXPECT_EQ (CellComponent::cellText (row, "price"), c.owned ? "Owned" : "$4.99") << c.name;
        std::vector<std::string> paths;
        for (const auto& r : server.requests())
            paths.push_back (r.path);
        // Both lists are sorted because the order in which the requests arrive is not part of what
        // is checked.
        std::sort (paths.begin(), paths.end());
        auto expected = c.paths;
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (paths, expected) << c.name;
        for (const auto& r : server.requests())
            if (r.path != "/audioclip/get_audio_info/" && r.path != "/presets/CM_asset_purchased/")
            {
                EXPECT_EQ (r.field (c.searchType == std::string ("presets") ? "preset_id" : "clip_id"), "7")
                    << c.name;
            }
    }
}

TEST_F (ResultTableTest, ARowIsNotBoughtAgainWhileItsPurchaseWaits)
{
    for (const auto* answer : {R"({"error_message": "Insufficient Funds"})", R"({"balance": 10})"})
        for (const char* searchType : {"presets", "clips"})
        {
            const std::string path =
                searchType == std::string ("presets") ? "/presets/purchase/" : "/clips/purchase";
            const auto name = juce::String (searchType) + " " + answer;
            server.clearRequests();
            // The answer is held back for 1000 ms, so the further clicks below fall while the
            // purchase is still waiting.
            server.reply (path, {200, answer, "application/json", 1000});
            ValueTreeTable table (resultRows (searchType, 1));
            auto row = table.tree.getChild (0);
            CellComponent cell (row, "price", &table);
            auto* button = dynamic_cast<juce::Button*> (cell.getChildComponent (0));
            ASSERT_NE (button, nullptr);

            // Counting starts before the click. If the click blocked until the answer came, the
            // timer could not tick during that second and the count would stay below 20.
            gltest::TimerTicks ticks;
            cell.buttonClicked (button);
            EXPECT_FALSE (cell.canBuy()) << name;
            EXPECT_FALSE (button->isEnabled()) << name;
            cell.buttonClicked (button);
            // Another cell showing the same row (the table recycles its cells) does not buy either.
            CellComponent (row, "price", &table).buttonClicked (button);
            // The waiting state is asked of the table by row, which is how a second cell over the
            // same row can know of a purchase it did not start.
            ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !table.isPurchaseWaiting (row); }, 20000))
                << name;
            EXPECT_GE (ticks.count, 20) << name << ": the message loop ran while the service answered";
            gltest::runMessageLoop (300);
            EXPECT_EQ (requestsTo (path).size(), 1u) << name;
            const bool bought = juce::String (answer).contains ("balance");
            EXPECT_EQ (static_cast<bool> (row.getProperty ("owned", false)), bought) << name;
            EXPECT_EQ (cell.canBuy(), !bought) << name << ": buyable again after a refusal";
        }
}

TEST_F (ResultTableTest, RowsOutsideASearchBuyByAssetIdOrNotAtAll)
{
    server.reply ("/clips/purchase", gltest::Reply (200, R"({"balance": 3})"));
    // This root has no "searchtype", so the row's "cratemart_asset_id" has to identify what is
    // bought; a row without one buys nothing.
    ValueTreeTable table (juce::ValueTree ("rows"));
    juce::ValueTree asset ("object");
    asset.setProperty ("cratemart_asset_id", 31, nullptr);
    asset.setProperty ("price", 1, nullptr);
    // createCopy() is needed because a plain assignment would refer to the same node, and removing
    // the property would strip it from the asset row as well.
    juce::ValueTree plain = asset.createCopy();
    plain.removeProperty ("cratemart_asset_id", nullptr);
    table.tree.appendChild (asset, nullptr);
    table.tree.appendChild (plain, nullptr);

    buyFirstRow (table);
    CellComponent other (plain, "price", &table);
    other.buttonClicked (dynamic_cast<juce::Button*> (other.getChildComponent (0)));
    // A cell of another column must ignore a click even though its row could be bought.
    CellComponent nameCell (asset, "name", &table);
    nameCell.buttonClicked (nullptr);
    gltest::runMessageLoopUntil ([&] { return server.requests().size() >= 3u; }, 5000);
    gltest::runMessageLoop (300);

    EXPECT_TRUE (static_cast<bool> (asset["owned"]));
    EXPECT_FALSE (plain.hasProperty ("owned"));
    const auto bought = requestsTo ("/clips/purchase");
    ASSERT_EQ (bought.size(), 1u) << "only the asset row buys, only from a price cell";
    EXPECT_EQ (bought[0].field ("clip_id"), "31");
    ASSERT_EQ (requestsTo ("/presets/CM_asset_purchased/").size(), 1u);
    EXPECT_EQ (requestsTo ("/presets/CM_asset_purchased/")[0].field ("cratemart_asset_id"), "31");
}

TEST_F (ResultTableTest, SixtyFourBitIdsBuyTheAssetTheyName)
{
    // Rows as the reader makes them from a search answer; the user id as the log-in stored it.
    API_Adaptor::userData.setProperty ("id", "4294967313", nullptr);
    juce::ValueTree rows ("results");
    JsonToJuceReader reader;
    ASSERT_TRUE (reader.ReadJsonSynchronous (
        R"([{"cratemart_asset_id": 4294967301, "price": 1}, {"cratemart_asset_id": 9007199254740991, "price": 1}])",
        rows));
    server.reply ("/clips/purchase", gltest::Reply (200, R"({"balance": 3})"));

    for (const auto* id : {"4294967301", "9007199254740991"})
    {
        server.clearRequests();
        auto row = rows.getChild (juce::String (id) == "4294967301" ? 0 : 1);
        ValueTreeTable table (juce::ValueTree ("rows"));
        // A node can have only one parent. Appending the row itself would take it out of "rows",
        // and index 1 would find nothing on the second pass.
        table.tree.appendChild (row.createCopy(), nullptr);
        EXPECT_TRUE (CellComponent (row, "name", nullptr)
                         .getNodeAssetURL()
                         .endsWith (juce::String ("audioclip/download/") + id))
            << id;

        buyFirstRow (table);
        gltest::runMessageLoopUntil ([&] { return server.requests().size() >= 3u; }, 5000);
        const auto bought = requestsTo ("/clips/purchase");
        ASSERT_EQ (bought.size(), 1u) << id;
        EXPECT_EQ (bought[0].field ("clip_id"), id);
        EXPECT_EQ (bought[0].field ("user_id"), "4294967313");
        const auto notice = requestsTo ("/presets/CM_asset_purchased/");
        ASSERT_EQ (notice.size(), 1u) << id;
        EXPECT_EQ (notice[0].field ("cratemart_asset_id"), id);
        EXPECT_EQ (notice[0].field ("user_id"), "4294967313");
        EXPECT_TRUE (static_cast<bool> (table.tree.getChild (0)["owned"])) << id;
    }
}

TEST_F (ResultTableTest, AnUnusableIdBuysNothingAndSaysSo)
{
    // A fraction, digits followed by letters, a number beyond the 64-bit range and a bool: each
    // could be converted to some integer, which would then buy the wrong item.
    const juce::var unusable[] = {2.5, "12abc", 1.0e30, true};
    for (const auto& id : unusable)
    {
        server.clearRequests();
        messages.clear();
        for (const char* searchType : {"presets", "clips"})
        {
            ValueTreeTable table (resultRows (searchType, 1));
            table.tree.getChild (0).setProperty ("id", id, nullptr);
            buyFirstRow (table);
            EXPECT_FALSE (table.tree.getChild (0).hasProperty ("owned")) << id.toString();
        }
        gltest::runMessageLoop (100);
        EXPECT_EQ (server.requestCount(), 0u) << id.toString();
        // One message for each of the two search types, so neither path drops the click silently.
        EXPECT_EQ (messages.get(), juce::StringArray ({gl::online::badIdMessage, gl::online::badIdMessage}))
            << id.toString();
    }
}
