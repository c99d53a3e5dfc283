/*
 * Feeds news answers from a loopback server to a NewsList and checks the items it builds, their
 * layout, their replacement and what their button does. The tests fill the list through showNews,
 * which sets the answer, sends the request and pumps the message loop until the expected number of
 * items is there. A page that would open in a browser lands in the fixture's opened array, and a
 * download shows up as a request on the server, so both outcomes can be compared per case. Answers
 * and pictures arrive asynchronously, so checks on them come after a wait.
 */
#include "AccountTestSupport.h"

#include "shared/WebPageOpener.h"
#include "online/ServiceRequest.h"
#include "store_ui/NewsList.h"

namespace
{
/** The news list with its answers served by the loopback server, and the web-page opener
    recording instead of starting a browser. */
class NewsListTest : public accounttest::AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // The launcher is static state and captures this fixture, so TearDown has to clear it;
        // otherwise it would keep pointing at a destroyed test object.
        WebPageOpener::setLauncher ([this] (const juce::URL& url) { opened.add (url.toString (true)); });
    }
    void TearDown() override
    {
        WebPageOpener::setLauncher ({});
        AccountFixture::TearDown();
    }

    /** Serves answer for the news request and waits until list shows count items. */
    bool showNews (NewsList& list, const juce::String& answer, int count)
    {
        // The answer must be registered before the request goes out. The wait compares the item
        // count alone, so a list that already holds count items returns true at once; the tests
        // call this on a new, empty list.
        server.reply ("/marketing/get_news/", gltest::Reply (200, answer.toStdString()));
        list.webClient.send (gl::online::newsRequest());
        return gltest::runMessageLoopUntil ([&] { return list.items.size() == count; });
    }

    // Addresses handed to the launcher, in order, with their GET parameters included.
    juce::StringArray opened;
};
} // namespace

TEST_F (NewsListTest, StacksTheEntriesAndGrowsToHoldThem)
{
    NewsList list;
    // The height of 382 is deliberately below the 460 that three items need, so the growth checked
    // further down is real.
    list.setBounds (0, 0, 380, 382);
    ASSERT_TRUE (showNews (list, newsAnswer (3), 3));
    const auto asked = requestsTo ("/marketing/get_news/");
    ASSERT_FALSE (asked.empty());
    EXPECT_EQ (asked[0].field ("OS"), "OSX");

    // Items are 150 high with a gap of 2, which gives steps of 152: 2, 154, 306. The last one ends
    // at 456, and the list's height of 460 leaves 4 below it.
    const int tops[] = {2, 154, 306};
    for (int i = 0; i < 3; ++i)
    {
        auto* item = list.items[i];
        EXPECT_EQ (item->getBounds(), juce::Rectangle<int> (2, tops[i], 366, 150)) << "item " << i;
        EXPECT_EQ (item->entry["headline"].toString(), "Headline " + juce::String (i))
            << "in the answer's order";
        EXPECT_EQ (item->picture.getBounds(), juce::Rectangle<int> (8, 8, 134, 134)) << "item " << i;
        EXPECT_EQ (item->actionButton.getBounds(), juce::Rectangle<int> (256, 120, 100, 25)) << "item " << i;
    }
    EXPECT_EQ (list.getHeight(), 460);
    // Items exist before their pictures do, so the item count says nothing about them; the
    // snapshot has to wait until each picture is valid.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&]
        {
            for (auto* item : list.items)
                if (!item->picture.picture.isValid())
                    return false;
            return true;
        }))
        << "the pictures come from the server";
    gltest::runMessageLoop (100);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (list, "account_news_list")));

    list.setBounds (0, 0, 380, 100);
    EXPECT_EQ (list.getHeight(), 460) << "a list too low for its items grows again";
}

TEST_F (NewsListTest, ASecondAnswerRebuildsTheListWithNewItemsInTheSameOrder)
{
    NewsList list;
    list.setBounds (0, 0, 380, 382);
    ASSERT_TRUE (showNews (list, newsAnswer (3), 3));
    const juce::Array<NewsList::NewsItem*> before (list.items.begin(), list.items.size());
    // A SafePointer turns null when its component is deleted. Comparing raw addresses would prove
    // nothing, because a new item may be allocated where an old one was.
    const juce::Component::SafePointer<juce::Component> first (list.items[0]);

    // Sends no new request: the answer still stored in webClient.responses is announced again, and
    // the list rebuilds from it.
    list.webClient.sendSynchronousChangeMessage();
    ASSERT_EQ (list.items.size(), 3);
    EXPECT_EQ (first.getComponent(), nullptr) << "the old items are deleted";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list.items[i]->entry["headline"].toString(), "Headline " + juce::String (i));
    // Counts the child components as well as the items array, so an old item left behind in the
    // list would show.
    EXPECT_EQ (list.getNumChildComponents(), 3);

    // With the stored responses gone, the same change message finds no news to read and must leave
    // the three items alone.
    list.webClient.removeOldResponses();
    list.webClient.responses.clear();
    list.webClient.sendSynchronousChangeMessage();
    EXPECT_EQ (list.items.size(), 3) << "a change message without a news answer changes nothing";
}

TEST_F (NewsListTest, ActionsOpenTheirPageOrDownloadAnArchiveIntoTheLibrary)
{
    auto* library = shared->getLibrary();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
    // A 404 is enough here, since the test looks for the request and not for an installed pack.
    server.reply ("/packs/news.zip", gltest::Reply (404, ""));
    const auto archive = server.baseUrl() + "packs/news.zip";

    struct Case
    {
        juce::String action, url;
        bool buttonShown, opens, downloads;
        const char* name;
    };
    // The ending is compared with case: "news.zip" downloads, while "news.ZIP" is opened like an
    // ordinary page. The last row has a valid address but an empty action, which alone hides the
    // button.
    const Case cases[] = {
        {"Get It", archive, true, false, true, "a \".zip\" action downloads"},
        {"Get It", "https://example.com/packs/news.ZIP", true, true, false, "\".ZIP\" is no archive"},
        {"Read", "https://x/y", true, true, false, "a web page"},
        {"", "https://x/y", false, false, false, "an empty action hides the button"},
    };
    for (const auto& c : cases)
    {
        // Requests and opened pages would otherwise carry over from the previous case and spoil
        // the checks for "nothing opened" and "nothing downloaded".
        server.clearRequests();
        opened.clear();
        NewsList list;
        list.setBounds (0, 0, 380, 382);
        ASSERT_TRUE (showNews (list, newsAnswer (1, c.action, c.url), 1)) << c.name;
        auto* item = list.items[0];
        // The image is thrown away; the call paints the list and its items once before the
        // button's visibility is read.
        list.createComponentSnapshot (list.getLocalBounds());
        EXPECT_EQ (item->actionButton.isVisible(), c.buttonShown) << c.name;
        if (!c.buttonShown)
            continue;
        EXPECT_EQ (item->actionButton.getButtonText(), c.action) << c.name;

        // Called directly instead of through triggerClick, which only posts a message, so opened
        // can be checked on the next line.
        item->buttonClicked (&item->actionButton);
        EXPECT_EQ (opened, c.opens ? juce::StringArray (c.url) : juce::StringArray()) << c.name;
        if (c.downloads)
            EXPECT_TRUE (
                gltest::runMessageLoopUntil ([&] { return !requestsTo ("/packs/news.zip").empty(); }))
                << c.name;
        else
        {
            // An absent request gives nothing to wait for, so the loop runs for a fixed time in
            // which a wrongly started download could reach the server.
            gltest::runMessageLoop (50);
            EXPECT_TRUE (requestsTo ("/packs/news.zip").empty()) << c.name;
        }
    }
    // Lets the download from the first case finish before the fixture is torn down; the result is
    // not checked.
    gltest::runMessageLoopUntil ([&] { return library->pendingDownloads() == 0; });
}
