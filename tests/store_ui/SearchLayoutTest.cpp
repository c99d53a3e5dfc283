/*
 * Exercises the store's search page from end to end: its start mode and layout, the search box,
 * the busy overlay, the reading of answers, local library searches, purchases and preset loading.
 * A test makes a SearchLayout for a stand-alone processor, lets it settle, and then either feeds
 * an answer text for a URL or lets the test server reply with a delay. Answers turn into rows of
 * page->results, which the result table shows. Pages share one current search through the library,
 * so a test sets the search type, text and page it depends on. Clicks and answers are handled on
 * the message loop, which has to run before anything is checked.
 */
#include "StoreTestSupport.h"

#include "shared/SharedData.h"
#include "globals/globals.h"
#include "store_ui/CellComponent.h"
#include "store_ui/SearchLayout.h"
#include "support/MessageRecorder.h"
#include "support/MessageLoop.h"
#include "support/PeerMouse.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "style/Style.h"

#include <gtest/gtest.h>

namespace
{
/** A processor with a chosen name and browse flags. */
class BrowsingProcessor : public gltest::IdleProcessor
{
public:
    // The two flags are inherited, so they are assigned in the body; an initialiser list can only
    // name the class's own members and direct bases.
    BrowsingProcessor (juce::String nameToUse, bool presets, bool clips) : name (std::move (nameToUse))
    {
        usesPresetPacks = presets;
        usesClips = clips;
    }
    const juce::String getName() const override { return name; }

    juce::String name;
};

/** The search page against a loopback server, with the library of the shared data object. */
class SearchLayoutTest : public storetest::SharedLibraryFixture
{
protected:
    std::unique_ptr<SearchLayout> makePage (InternalPlugin& processor, int w = 1600, int h = 1200)
    {
        auto page = std::make_unique<SearchLayout> (&processor);
        page->setSize (w, h);
        // Settling ends what building the page set off, so that later request counts begin at 0.
        settle();
        return page;
    }

    // Fixture members outlive the pages, which are locals of the tests and are given a pointer to
    // their processor.
    BrowsingProcessor player{"Sample Player", true, false};
    BrowsingProcessor looper{"Looper", true, true};
};

/** The ids of the rows, joined by ",". */
juce::String ids (const juce::ValueTree& rows)
{
    juce::StringArray list;
    // A row without an id adds an empty entry, so "3,,9" shows a nameless row between 3 and 9, and
    // a trailing comma shows one at the end.
    for (const auto& row : rows)
        list.add (row["id"].toString());
    return list.joinIntoString (",");
}
} // namespace

TEST_F (SearchLayoutTest, StartsInTheProcessorsModeAndButtonsSwitchIt)
{
    struct Start
    {
        BrowsingProcessor* processor;
        // Search types as the cases use them: 0 lists clips, 1 shows audio packs, 2 lists presets
        // and 3 shows preset packs. Types 1 and 3 use the pack grid, 0 and 2 the result table.
        int type;
        bool kind, packsAndClips;
        const char* name;
    };
    // Has the same name as looper but no preset packs, so a difference between the two comes from
    // the flag and not from the name.
    BrowsingProcessor plain ("Looper", false, true);
    const Start starts[] = {
        {&player, 1, false, true, "Sample Player: audio packs, kind hidden though its audio flag is off"},
        {&looper, 2, true, true, "another processor: the preset list"},
        {&plain, 2, true, false, "no preset packs: Packs and Clips hidden"},
    };
    for (const auto& c : starts)
    {
        auto page = makePage (*c.processor);
        // The pointer difference is the index of the case, which gives the snapshots the endings 0
        // to 2.
        EXPECT_TRUE (gltest::hasContent (
            gltest::saveSnapshot (*page, "SearchLayoutStart" + juce::String (&c - starts))));
        EXPECT_EQ (page->search().searchType, c.type) << c.name;
        EXPECT_EQ (page->kindButton.isVisible(), c.kind) << c.name;
        EXPECT_EQ (page->packsButton.isVisible(), c.packsAndClips) << c.name;
        EXPECT_EQ (page->clipsButton.isVisible(), c.packsAndClips) << c.name;
        EXPECT_EQ (page->packViewport.isVisible(), c.type == 1) << c.name;
        EXPECT_EQ (page->resultTable.isVisible(), c.type != 1) << c.name;
    }

    struct Click
    {
        BrowsingProcessor* processor;
        // A function picks the button because the page is only made inside the loop. The lambdas
        // below capture nothing, which lets them convert to this plain function pointer.
        juce::Button& (*button) (SearchLayout&);
        int fromType, toType, pageAfter;
        const char* name;
        const char* shot;
    };
    const auto kind = [] (SearchLayout& p) -> juce::Button& { return p.kindButton; };
    const auto packs = [] (SearchLayout& p) -> juce::Button& { return p.packsButton; };
    const auto clips = [] (SearchLayout& p) -> juce::Button& { return p.clipsButton; };
    // The kind button swaps between clips and presets within the same view, list to list (2 to 0)
    // or grid to grid (1 to 3), and keeps page 5. Packs and Clips change the view within the same
    // kind and start again at page 1. Without preset packs there is no type 3 to go to, so 1 leads
    // to 2.
    const Click clicks[] = {
        {&looper, kind, 2, 0, 5, "kind: preset list to clips, page kept", "ClipList"},
        {&looper, kind, 1, 3, 5, "kind: audio packs to preset packs", "PresetPackGrid"},
        {&plain, kind, 1, 2, 5, "kind without preset packs: the preset list only", "PresetListWithoutPacks"},
        {&looper, packs, 2, 3, 1, "Packs: preset packs, page 1", "PacksButton"},
        {&looper, clips, 1, 0, 1, "Clips: clips, page 1", "ClipsButton"},
    };
    for (const auto& c : clicks)
    {
        auto page = makePage (*c.processor);
        // The type is written directly, so refreshUI() has to bring the buttons and views in line
        // with it before the click.
        page->search().searchType = c.fromType;
        page->refreshUI();
        // Page 5 of 9 differs from the first page, so a kept page number can be told from a reset
        // one.
        page->search().page = 5;
        page->search().pages = 9;
        c.button (*page).triggerClick();
        // triggerClick() only posts the click; without running the loop the old mode would still
        // be in place.
        gltest::runMessageLoop (30);
        EXPECT_EQ (page->search().searchType, c.toType) << c.name;
        EXPECT_EQ (page->search().page, c.pageAfter) << c.name;
        EXPECT_EQ (page->packViewport.isVisible(), c.toType == 1 || c.toType == 3) << c.name;
        settle();
        EXPECT_TRUE (
            gltest::hasContent (gltest::saveSnapshot (*page, juce::String ("SearchLayoutClick") + c.shot)))
            << c.name;
    }
}

TEST_F (SearchLayoutTest, WideAndCompactLayouts)
{
    // At 300 by 100 the page is wide: the table ends at x = 151 + 145 = 296 and y = 4 + 92 = 96,
    // leaving a margin of 4 on the right and at the bottom. The search box ends at 139, short of
    // the table.
    auto page = makePage (looper, 300, 100);
    EXPECT_EQ (page->resultTable.getBounds(), juce::Rectangle<int> (151, 4, 145, 92))
        << "wide: the sidebar keeps room for a search box";
    EXPECT_EQ (page->searchBox.getBounds(), juce::Rectangle<int> (79, 4, 60, 20)) << "wide";
    EXPECT_FALSE (page->packsButton.isVisible()) << "wide";

    // At 200 by 100 the table moves below a top row and takes the full width, from y = 24 to 100.
    // In that row the search box ends at 29 + 73 = 102, the kind button covers 106 to 146, Clips
    // starts at 150 and Packs ends at 200, so nothing overlaps.
    page->setSize (200, 100);
    EXPECT_EQ (page->resultTable.getBounds(), juce::Rectangle<int> (0, 24, 200, 76)) << "compact";
    EXPECT_EQ (page->searchBox.getBounds(), juce::Rectangle<int> (29, 0, 73, 20))
        << "compact: narrower, so that the kind button stops short of the mode buttons";
    EXPECT_EQ (page->kindButton.getBounds(), juce::Rectangle<int> (106, 0, 40, 20)) << "compact";
    EXPECT_EQ (page->packsButton.getBounds(), juce::Rectangle<int> (175, 0, 25, 20)) << "compact";
    EXPECT_EQ (page->clipsButton.getBounds(), juce::Rectangle<int> (150, 0, 25, 20)) << "compact";
}

TEST_F (SearchLayoutTest, TheSearchBoxCommitsTextAndThePlaceholderEmptiesIt)
{
    struct Case
    {
        const char* committed;
        const char* searchText;
        const char* name;
    };
    const Case cases[] = {
        {"kick", "kick", "a word is searched for"},
        {"SeArCh", "", "the placeholder in any case empties the search"},
        {"", "", "an empty box empties the search"},
    };
    auto page = makePage (looper);
    for (const auto& c : cases)
    {
        // A non-empty old text is set first; otherwise the two emptying cases would pass even if
        // the commit did nothing.
        page->search().searchText = "old";
        page->searchBox.setText (c.committed, juce::sendNotificationSync);
        EXPECT_EQ (page->search().searchText, c.searchText) << c.name;
        // Even after an empty commit the box shows some text, although the search text itself is
        // empty.
        EXPECT_TRUE (page->searchBox.getText().isNotEmpty()) << c.name;
        settle();
    }

    page->searchBox.setText (page->searchBox.placeholder, juce::sendNotificationSync);
    settle();
    gltest::PeerMouse mouse (*page);
    // The mouse events go through the page's native window, so the page must be on the desktop and
    // visible before the press.
    page->addToDesktop (0);
    page->setVisible (true);
    const auto centre = page->searchBox.getBounds().getCentre();
    mouse.press (centre);
    mouse.release (centre);
    gltest::runMessageLoop (30);
    EXPECT_EQ (page->searchBox.getText(), " ") << "a click on the placeholder leaves one space";
    // Passing false keeps the editor's contents rather than discarding them. They equal the
    // label's text, so no change is reported and no search may start.
    page->searchBox.hideEditor (false);
    gltest::runMessageLoop (30);
    EXPECT_EQ (page->searchBox.getText(), " ");
    EXPECT_EQ (server.requestCount(), 0u) << "leaving the editor untouched runs no search";

    auto other = makePage (looper);
    // The text is typed into one page and read through the other.
    page->searchBox.setText ("snare", juce::sendNotificationSync);
    EXPECT_EQ (other->search().searchText, "snare") << "two pages share one current search";
}

TEST_F (SearchLayoutTest, TheBusyOverlayCountsDotsAndEndsWithTheAnswer)
{
    struct Case
    {
        juce::int64 ms;
        const char* text;
    };
    // The cases agree with one more dot for each 300 ms of the current second: 299 / 300 is 0 and
    // gives one dot, 300 / 300 is 1 and gives two, 999 / 300 is 3 and gives four, and at 6000 the
    // count starts over.
    const Case cases[] = {
        {5299, " Searching ."}, {5300, " Searching .."}, {5999, " Searching ...."}, {6000, " Searching ."}};
    for (const auto& c : cases)
        EXPECT_EQ (SearchLayout::searchingText (c.ms), c.text) << c.ms;

    auto page = makePage (looper, 400, 300);
    // A fixed clock keeps the number of dots the same in each run; 1999 is 999 ms into its second,
    // the longest text.
    page->clock = [] { return juce::int64 (1999); };
    // The 800 ms delay leaves time to see the page searching and to take the snapshot before the
    // answer comes.
    server.reply ("/presets/get_presets/", gltest::Reply (200, "{}", "application/json", 800));
    page->refreshSearch();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return page->isSearching(); }, 2000));
    const auto busy = gltest::saveSnapshot (*page, "SearchLayoutSearching");
    EXPECT_TRUE (page->isTimerRunning()) << "the overlay keeps repainting";
    // The timer has to stop by itself once the answer is in, or the page would go on repainting
    // with nothing to show.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !page->isTimerRunning(); }, 5000));
    EXPECT_FALSE (page->isSearching());
    EXPECT_TRUE (gltest::differ (busy, gltest::saveSnapshot (*page, "SearchLayoutAnswered")));
}

TEST_F (SearchLayoutTest, ClipAnswersBecomeMergedRowsWithTheirPaths)
{
    auto page = makePage (looper);
    page->refreshSearch();
    settle();
    answer ("audioclip/search_audio/?search=a",
            R"({"clips": [{"id": 1, "download_link": "https://x/d.wav", "preview_link": "https://x/p.mp3"},
                          {"id": 2, "preview_link": "https://x/p2.mp3"},
                          {"id": 3, "download_link": "", "preview_link": "https://x/p3.mp3"},
                          {"name": "no id"}],
                "pagination": {"page": 2}})");
    // A reference to the page's own member, so the checks further down see the rows as later
    // answers change them.
    const auto& rows = page->results;
    EXPECT_EQ (rows["searchtype"].toString(), "clips");
    ASSERT_EQ (rows.getNumChildren(), 4);
    EXPECT_EQ (rows.getChild (0)["path"].toString(), "https://x/d.wav") << "download link first";
    EXPECT_EQ (rows.getChild (1)["path"].toString(), "https://x/p2.mp3") << "else the preview link";
    EXPECT_TRUE (rows.getChild (2).hasProperty ("path")) << "a present, empty download link";
    // What counts is whether the download link is there, not whether it has text: an empty one
    // still wins over the preview link, so this path stays empty.
    EXPECT_EQ (rows.getChild (2)["path"].toString(), "");
    EXPECT_FALSE (rows.getChild (3).hasProperty ("path"));
    EXPECT_EQ (page->search().page, 2);
    EXPECT_EQ (page->search().pages, 1) << "a missing \"pages\" reads 1";

    answer ("audioclip/search_audio/?search=b",
            R"({"clips": [{"id": "2", "title": "Two"}, {"id": 9}, {"name": "no id"}]})");
    // The text "2" finds the row held with the number 2 and adds a title to it. Id 9 is new. The
    // two rows without an id are not taken for the same row, hence two empty entries.
    EXPECT_EQ (ids (rows), "1,2,3,,9,") << "the same id merges, rows without one are appended";
    EXPECT_EQ (rows.getChild (1)["title"].toString(), "Two");
    EXPECT_EQ (rows.getChild (1)["path"].toString(), "https://x/p2.mp3") << "kept properties stay";
    // Page 0 of 0 leaves no next page, so scrolling cannot ask for more after an answer without
    // pagination.
    EXPECT_EQ (page->search().page, 0) << "no pagination ends paging";
    EXPECT_EQ (page->search().pages, 0);

    page->refreshSearch();
    settle();
    answer ("pack/search/?search=d", R"({"packs": []})");
    // Three answers are stored before the page hears of any of them, in the order pack, clip,
    // pack. The synchronous message then makes the page look at them all at once.
    client().saveResponse (juce::URL (server.baseUrl() + "pack/search/?search=e"), R"({"packs": []})", 200);
    client().saveResponse (juce::URL (server.baseUrl() + "audioclip/search_audio/?search=f"),
                           R"({"clips": [{"id": 6}]})", 200);
    client().saveResponse (juce::URL (server.baseUrl() + "pack/search/?search=g"), R"({"packs": []})", 200);
    client().sendSynchronousChangeMessage();
    // Had the clip answer been read, its row with id 6 would be here.
    EXPECT_EQ (rows.getNumChildren(), 0) << "a newer pack answer leaves the older clip answer unread";
    bool clipAnswerKept = false;
    // The skipped answer must also still be in the client's list, not thrown away.
    for (const auto& r : client().responses)
        clipAnswerKept = clipAnswerKept || r.requestUrl.toString (true).contains ("search=f");
    EXPECT_TRUE (clipAnswerKept);

    page->refreshSearch();
    settle();
    answer ("presets/get_presets/?search=h",
            R"({"presets": [{"id": 7, "name": "P"}, {"id": 7, "name": "Q"}], "clips": [{"id": 8}]})");
    // Both preset rows with id 7 stay: ids are matched among clips, not among presets. The clips
    // come first although the text lists them second.
    EXPECT_EQ (ids (rows), "8,7,7") << "clips first, then presets, never merged";
    EXPECT_EQ (rows["searchtype"].toString(), "presets");
}

TEST_F (SearchLayoutTest, ClipsMergeByTheFrameworksValueEquality)
{
    struct Case
    {
        juce::var held, arriving;
        const char* name;
    };
    const Case cases[] = {
        {7, "7", "an int and its text"}, {"7", 7, "a text and its int"},
        {7, "07", "a padded text"},      {7, juce::int64 (7), "an int and a 64-bit int"},
        {7, 7.0, "an int and a double"}, {7.5, 7, "a fraction and an int"},
        {"kick", "kick", "equal texts"}, {"kick", "Kick", "texts differing in case"},
        {true, 1, "a bool and an int"},
    };
    auto page = makePage (looper);
    for (const auto& c : cases)
    {
        // A new search empties the rows of the previous case; otherwise the row count below would
        // not tell a merge from an append.
        page->refreshSearch();
        settle();
        juce::ValueTree first ("clips"), second ("clips");
        // An unrelated row comes first, so a match has to be found beyond the start of the list.
        first.appendChild (juce::ValueTree ("object", {{"id", 12345}}), nullptr);
        first.appendChild (juce::ValueTree ("object", {{"id", c.held}}), nullptr);
        second.appendChild (juce::ValueTree ("object", {{"id", c.arriving}, {"title", "new"}}), nullptr);
        // The trees are passed in directly to keep the exact type of each id; JSON text could not
        // tell an int 7 from a 64-bit 7.
        page->parseClipsTree (first);
        page->parseClipsTree (second);
        // Two rows mean that the arriving one went into the row at index 1; three mean that it was
        // appended at index 2. The title is looked for at the matching index.
        const bool merged = page->results.getNumChildren() == 2;
        // The expectation comes from juce::var's own == and not from a fixed list, so the page has
        // to agree with it for each pair, including those of mixed types.
        EXPECT_EQ (merged, c.held == c.arriving) << c.name;
        EXPECT_EQ (page->results.getChild (merged ? 1 : 2)["title"].toString(), "new") << c.name;
    }
}

TEST_F (SearchLayoutTest, AFailedSearchIsToldOnceAndLeavesAnEmptyTable)
{
    struct Case
    {
        juce::String text;
        int status;
        int messages;
        const char* name;
    };
    // The status decides before the text does: the 500 answer carries a well-formed clip, yet no
    // row may appear. An answer that is valid but empty is no failure and shows no message.
    const Case cases[] = {
        {"", 0, 1, "no connection"},
        {R"({"clips": [{"id": 1}]})", 500, 1, "a server error"},
        {"<html>", 200, 1, "text that is not JSON"},
        {R"({"clips": []})", 200, 0, "an answer without rows"},
    };
    auto page = makePage (looper);
    for (const auto& c : cases)
    {
        page->search().searchType = 0;
        page->refreshSearch();
        settle();
        answer ("audioclip/search_audio/?search=x", c.text, c.status);
        EXPECT_EQ (shown().size(), c.messages) << c.name;
        if (c.messages > 0)
        {
            EXPECT_EQ (shown()[0], "Network Error") << c.name;
        }
        EXPECT_EQ (page->results.getNumChildren(), 0) << c.name;
        // The table must have been told of the emptied tree too, or it would go on painting rows
        // that no longer exist.
        EXPECT_EQ (page->resultTable.getNumRows(), page->results.getNumChildren()) << c.name;
    }
}

TEST_F (SearchLayoutTest, TheLibraryButtonSearchesLocally)
{
    // Leaves only the two presets below, so the number of matches is known.
    looper.presetsTree.removeAllChildren (nullptr);
    for (const auto& [name, pack] : {std::pair<const char*, const char*>{"Snare", "drums"}, {"Pad", "keys"}})
        looper.presetsTree.appendChild (juce::ValueTree ("Preset", {{"name", name}, {"pack", pack}}),
                                        nullptr);

    // A square page gets the compact layout, while the 900 by 300 page further down gets the wide
    // one. The same button leads to a different view in each.
    auto compact = makePage (looper, 600, 600);
    compact->search().searchText = "Snare";
    compact->libraryButton.triggerClick();
    gltest::runMessageLoop (30);
    ASSERT_TRUE (compact->libraryTree.isVisible()) << "compact: the library tree";
    ASSERT_NE (compact->libraryTree.getTree().getRootItem(), nullptr);
    // The tree only hands out its base item type, so the cast relies on the root being a
    // LibraryTreeItem.
    EXPECT_EQ (static_cast<LibraryTreeItem*> (compact->libraryTree.getTree().getRootItem())
                   ->itemTree.getType()
                   .toString(),
               "search")
        << "the tree shows the search's matches";
    EXPECT_EQ (server.requestCount(), 0u) << "nothing asked online";
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*compact, "SearchLayoutLibrary")));
    // The first page goes before the second is made, since both would act on the same current
    // search.
    compact.reset();

    auto wide = makePage (looper, 900, 300);
    wide->libraryButton.triggerClick();
    gltest::runMessageLoop (30);
    // "DRUMS" is in neither preset's name. It matches the pack "drums" without regard to case,
    // which leaves Snare as the one result and drops Pad.
    wide->searchBox.setText ("DRUMS", juce::sendNotificationSync);
    EXPECT_FALSE (wide->libraryTree.isVisible()) << "wide: the processor's presets";
    ASSERT_EQ (wide->results.getNumChildren(), 1);
    EXPECT_EQ (wide->results.getChild (0)["name"].toString(), "Snare")
        << "a word in capitals matches its pack";
    EXPECT_EQ (wide->results["searchtype"].toString(), "presets");
    EXPECT_EQ (server.requestCount(), 0u);
    looper.presetsTree.removeAllChildren (nullptr);
}

TEST_F (SearchLayoutTest, OnlyABoughtRowMarksTheFocusedItemOwned)
{
    struct Case
    {
        // Each case is an action on the page. Only the purchase of a row may mark anything as
        // owned; buying a pack or changing the account writes shared data as well, but must not be
        // mistaken for it.
        std::function<void (SearchLayout&)> act;
        bool owned;
        int currentPresetId;
        const char* name;
    };
    const auto buy = [] (SearchLayout& page)
    {
        // Buys the first row, the clip with id 7, which is also the focused one.
        CellComponent cell (page.results.getChild (0), "price", &page.resultTable);
        cell.buttonClicked (dynamic_cast<juce::Button*> (cell.getChildComponent (0)));
    };
    const Case cases[] = {
        {buy, true, 7, "a clip bought from its cell"},
        {buy, true, 8, "a clip bought that is not the loaded preset"},
        {[this, buy] (SearchLayout& page)
         {
             // Takes the place of the success reply that the loop sets before each action, so it
             // holds for this case only.
             server.reply ("/clips/purchase",
                           gltest::Reply (200, R"({"error_message": "Insufficient Funds"})"));
             buy (page);
         },
         false, 7, "a refused purchase"},
        {[this] (SearchLayout&) { library->api.purchasePack (3, API_Adaptor::PackKind::audioPack); }, false,
         7, "a pack bought in the grid"},
        {[this] (SearchLayout&) { shared->storeUserData.setProperty ("balance", 12.5, nullptr); }, false, 7,
         "a balance written"},
        {[this] (SearchLayout&) { shared->emptyAccount(); }, false, 7, "an emptied account"},
    };
    auto page = makePage (looper);
    for (const auto& c : cases)
    {
        API_Adaptor::userData.setProperty ("id", 42, nullptr);
        server.reply ("/clips/purchase", gltest::Reply (200, R"({"balance": 10})"));
        server.reply ("/pack/purchase/", gltest::Reply (200, R"({"balance": 10})"));
        looper.metaTree.setProperty ("id", c.currentPresetId, nullptr);
        // The first case leaves this mark on the loaded preset; kept, it would make the second
        // case fail.
        looper.metaTree.removeProperty ("owned", nullptr);
        page->search().searchType = 0;
        page->refreshSearch();
        settle();
        answer ("audioclip/search_audio/?search=x", R"({"clips": [{"id": 7, "name": "Kick", "price": 4.99},
                                                                   {"id": 8, "name": "Hat", "price": 1}]})");
        // A ValueTree is a handle to shared data, so this one shows an "owned" property that is
        // written to the row later.
        const auto row = page->results.getChild (0);
        page->resultTable.setFocusedItem (row, false);

        c.act (*page);
        // Both clients are watched because a cell buys through the table's own one, while the pack
        // purchase runs on the library's.
        EXPECT_TRUE (gltest::runMessageLoopUntil (
            [&] { return !page->resultTable.api.isPurchasing() && !library->api.isPurchasing(); }, 25000))
            << c.name;
        gltest::runMessageLoop (100);
        const auto focusedItem = page->resultTable.focusedItem.getChild (0);
        EXPECT_EQ (static_cast<bool> (focusedItem["owned"]), c.owned) << c.name;
        EXPECT_EQ (static_cast<bool> (row["owned"]), c.owned) << c.name;
        // The clip bought has id 7, so the loaded preset is marked only if its id is 7 too. With 8
        // loaded, the row becomes owned and the preset stays as it is.
        EXPECT_EQ (static_cast<bool> (looper.metaTree["owned"]), c.owned && c.currentPresetId == 7)
            << c.name << ": the loaded preset";
        // The neighbouring row with id 8 shows that the mark goes to the bought row alone.
        EXPECT_FALSE (page->results.getChild (1).hasProperty ("owned")) << c.name;
        settle();
    }
}

TEST_F (SearchLayoutTest, ADoubleClickedPresetRowIsSelectedAndAClipRowSendsNothing)
{
    server.reply (
        "/presets/download_preset/",
        gltest::Reply (200, R"(<Looper name="Remote" product_version="7.28"/>)", "application/octet-stream"));
    auto page = makePage (looper);
    // Clips go first: after the preset pass "Remote" is among the program names, and the check
    // that a clip adds nothing would fail.
    for (const auto* kind : {"clips", "presets"})
    {
        page->refreshSearch();
        settle();
        answer (juce::String (kind == juce::String ("clips") ? "audioclip/search_audio/"
                                                             : "presets/get_presets/") +
                    "?x=1",
                juce::String ("{\"") + kind + R"(": [{"id": 4, "name": "Remote"}]})");
        // The second argument, true, stands for a double click; the purchase test passes false
        // just to focus a row.
        page->resultTable.setFocusedItem (page->results.getChild (0), true);
        // Gives the fetch time to start. Asked at once, isFetchingProgram() could still be false
        // and the wait below would end too early.
        gltest::runMessageLoop (100);
        gltest::runMessageLoopUntil ([&] { return !looper.isFetchingProgram(); },
                                     5000); // fetched in the background
        const bool preset = kind == juce::String ("presets");
        EXPECT_EQ (looper.programNames.contains ("Remote"), preset) << kind;
        bool asked = false;
        for (const auto& path : requestPaths())
            asked = asked || path == "/presets/download_preset/";
        EXPECT_EQ (asked, preset) << kind << ": downloaded first when missing";
    }
    presetDir.getChildFile ("Looper").deleteRecursively();
}

TEST_F (SearchLayoutTest, ADoubleClickedStorePresetLoadsBehindTheOverlayAndCancelKeepsTheOldProgram)
{
    // The 1000 ms delay keeps the download open long enough to see the overlay and to press its
    // cancel button.
    server.reply ("/presets/download_preset/", {200, R"(<Looper name="Remote" product_version="7.28"/>)",
                                                "application/octet-stream", 1000});
    auto page = makePage (looper);
    // The cancelled pass comes first, while "Remote" is not yet a known program; after the
    // completed pass its absence could not be checked.
    for (const bool cancel : {true, false})
    {
        const char* name = cancel ? "cancelled" : "waited for";
        // Without a stored copy the preset has to be downloaded, which is what brings up the
        // overlay.
        presetDir.getChildFile ("Looper").deleteRecursively();
        const auto before = looper.getProgramName (looper.getCurrentProgram());
        page->refreshSearch();
        settle();
        answer ("presets/get_presets/?x=1", R"({"presets": [{"id": 4, "name": "Remote"}]})");
        page->resultTable.setFocusedItem (page->results.getChild (0), true);
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return looper.isFetchingProgram(); }, 2000)) << name;
        EXPECT_TRUE (page->fetchOverlay.isVisible()) << name;
        // Covering the whole page puts the overlay in front of the rows and buttons while a preset
        // loads.
        EXPECT_EQ (page->fetchOverlay.getBounds(), page->getLocalBounds()) << name;
        EXPECT_EQ (page->fetchOverlay.text.getText(), "Loading Remote...") << name;
        if (cancel)
        {
            EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*page, "SearchLayoutLoadingOverlay")));
            page->fetchOverlay.cancelButton.triggerClick();
        }
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !page->fetchOverlay.isVisible(); }, 10000))
            << name;
        EXPECT_FALSE (looper.isFetchingProgram()) << name;
        EXPECT_EQ (looper.programNames.contains ("Remote"), !cancel) << name;
        if (cancel)
        {
            EXPECT_EQ (looper.getProgramName (looper.getCurrentProgram()), before) << name;
            // A transfer that went on after the cancel could still write its file during this
            // time. Only then is the folder searched for anything named after the preset.
            gltest::runMessageLoop (100);
            for (const auto& file :
                 presetDir.getChildFile ("Looper").findChildFiles (juce::File::findFiles, true))
                EXPECT_FALSE (file.getFileName().contains ("Remote"))
                    << name << ": left " << file.getFullPathName();
            // The cancelled transfer winds down before the next one is asked for.
            const auto& downloader = looper.apiAdaptor.downloader;
            ASSERT_TRUE (gltest::runMessageLoopUntil (
                [&] { return !downloader.isThreadRunning() && !downloader.isTimerRunning(); }, 10000));
        }
    }
    presetDir.getChildFile ("Looper").deleteRecursively();
}

TEST_F (SearchLayoutTest, WheelAtTheGridsEndAsksOnceWhileAPageIsInFlight)
{
    auto page = makePage (player, 800, 600);
    page->addToDesktop (0);
    page->setVisible (true);
    juce::String packs;
    // Builds ten pack objects with ids 1 to 10; the comma goes in front of each but the first, so
    // the list is valid JSON.
    for (int i = 1; i <= 10; ++i)
        packs << (i > 1 ? "," : "") << R"({"id": )" << i << R"(, "name": "Pack )" << i << "\"}";
    answer ("pack/search/?search=",
            R"({"packs": [)" + packs + R"(], "pagination": {"page": 1, "pages": 3}})");
    // Lays the page out again so that the grid has its full height before it is compared with the
    // viewport. A grid that fitted would leave nothing to scroll.
    page->resized();
    ASSERT_EQ (page->search().pages, 3);
    ASSERT_GT (page->packGrid.getHeight(), page->packViewport.getHeight());
    page->search().pages = 1; // scrolling to the end asks for nothing yet
    page->packViewport.setViewPosition (0, page->packGrid.getHeight());
    // With 3 pages restored, page 1 has a successor again, and only the wheel is left to ask for
    // it.
    page->search().pages = 3;
    settle();

    server.reply ("/pack/search/", gltest::Reply (200, R"({"packs": []})", "application/json", 1500));
    // The pointer is over the middle of the grid, so a turn of the wheel has to work there and not
    // just at the grid's edge.
    const auto overTile = page->packViewport.getBounds().getCentre();
    // Four turns about 20 ms apart all fall within the 1500 ms the reply is held back. Just the
    // first may send a request.
    for (int i = 0; i < 4; ++i)
    {
        gltest::PeerMouse (*page).wheel (overTile);
        gltest::runMessageLoop (20);
    }
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !page->isSearching(); }, 5000));
    const auto sent = server.requests();
    ASSERT_EQ (sent.size(), 1u) << "one page asked for";
    EXPECT_EQ (sent[0].field ("page"), "2");
}

TEST_F (SearchLayoutTest, AProcessorGoneBeforeThePageIsLeftAlone)
{
    auto processor = std::make_unique<BrowsingProcessor> ("Looper", true, true);
    auto page = makePage (*processor);
    answer ("presets/get_presets/?x=1", R"({"presets": [{"id": 4, "name": "Remote"}]})");
    // The page stays alive with the pointer it was given, so from here on each step that would use
    // the processor has to notice that it is gone.
    processor.reset();

    // The next three actions each lead to the processor in their own way: a double click would
    // load the preset, an "owned" mark would be passed on to the loaded preset, and the library
    // search would read the processor's presets.
    page->resultTable.setFocusedItem (page->results.getChild (0), true);
    gltest::runMessageLoop (50);
    page->results.getChild (0).setProperty ("owned", true, nullptr);
    page->libraryButton.triggerClick();
    gltest::runMessageLoop (50);
    EXPECT_EQ (page->results.getNumChildren(), 0) << "the library search empties the rows";
    EXPECT_EQ (server.requestCount(), 0u);
    // Destroying the page inside the test makes its destructor the last step to be checked without
    // a processor.
    page.reset();
}
