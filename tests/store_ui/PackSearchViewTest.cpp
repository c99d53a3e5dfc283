/*
 * Checks how a PackSearchView turns search answers into a grid of pack tiles. An answer is stored
 * on the library's API client and announced by a change message; a visible grid then merges the
 * packs into its packs tree, updates its tiles and the search's page numbers, and removes the
 * response. The answer helper does the storing and announcing, and its effects are checked
 * straight after it returns. Tests for tile actions and pictures go through the loopback server
 * and have to pump the message loop. Responses left on the client are inspected as well, because
 * an unread one would be handled again with the next message.
 */
#include "StoreTestSupport.h"
#include "globals/globals.h"
#include "store_ui/PackSearchView.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <vector>

using storetest::packFromJson;

namespace
{
// Search addresses are relative to server.baseUrl(), which ends in a slash, so they start without
// one, unlike the paths given to server.reply.
constexpr const char* packSearch = "pack/search/?search=x&page=1";
constexpr const char* presetPackSearch = "presets/search_packs/?search=x";

/** {"packs":[{"id":...,"name":"Pack ..."}, ...]} for the given id texts (JSON values). */
juce::String packsAnswer (std::initializer_list<const char*> ids)
{
    juce::StringArray items;
    // The id text goes in unchanged, so a caller chooses between a number and a string: 5 gives
    // {"id":5,"name":"Pack 5"}, and "7" with its quotes gives {"id":"7","name":"Pack 7"}.
    // unquoted() keeps those quotes out of the name, where they would break the JSON.
    for (const auto* id : ids)
        items.add (juce::String (R"({"id":)") + id + R"(,"name":"Pack )" + juce::String (id).unquoted() +
                   "\"}");
    return R"({"packs":[)" + items.joinIntoString (",") + "]}";
}

// Lists the ids in tree order. Numbers and strings look alike here, so a 7 and a "7" that failed
// to merge would show as "7 7".
juce::StringArray idsOf (const juce::ValueTree& packs)
{
    juce::StringArray ids;
    for (const auto& p : packs)
        ids.add (p["id"].toString());
    return ids;
}

// Differs from getNumTiles once a smaller result follows a larger one, because surplus tiles are
// hidden and kept.
int visibleTiles (const PackSearchView& grid)
{
    int n = 0;
    for (int i = 0; i < grid.getNumTiles(); ++i)
        n += grid.getTile (i)->isVisible() ? 1 : 0;
    return n;
}

class PackSearchViewTest : public storetest::StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        grid = std::make_unique<PackSearchView> (*library);
        // Starts far too low for a row of tiles, so any height beyond 10 comes from the grid's own
        // growth.
        grid->setBounds (0, 0, 400, 10);
        // JUCE components start out invisible, and a hidden grid leaves answers unread.
        grid->setVisible (true);
    }
    void TearDown() override
    {
        // The grid was built on *library, so it has to go before the base class tears down.
        grid.reset();
        StoreFixture::TearDown();
    }
    /** The responses left on the client, by address. */
    juce::StringArray responseAddresses()
    {
        juce::StringArray found;
        // Held for the whole loop, so that the array cannot change between two elements.
        const juce::ScopedLock hold (library->api.responses.getLock());
        // Drops the server's base and the query: a stored search for
        // "pack/search/?search=x&page=1" is listed as "pack/search/".
        for (const auto& r : library->api.responses)
            found.add (
                API_Adaptor::addressOf (r.requestUrl).fromFirstOccurrenceOf (server.baseUrl(), false, false));
        return found;
    }

    std::unique_ptr<PackSearchView> grid;
};
} // namespace

TEST_F (PackSearchViewTest, AnswersMergeByIdWithoutRepeats)
{
    struct Case
    {
        std::vector<std::pair<const char*, juce::String>> answers;
        const char* ids;
        const char* name;
    };
    // The second case mixes both search addresses and both id types, and still expects one pack.
    // The third drops a pack without an id and one with -1 but keeps the valid one beside them.
    // The last shows that ids are not sorted.
    const std::vector<Case> cases = {
        {{{packSearch, packsAnswer ({"5", "6"})}, {packSearch, packsAnswer ({"5", "7"})}},
         "5 6 7",
         "pack 5 twice"},
        {{{packSearch, packsAnswer ({"7"})}, {presetPackSearch, packsAnswer ({"\"7\""})}},
         "7",
         "7 and \"7\""},
        {{{packSearch, R"({"packs":[{"name":"none"},{"id":-1},{"id":3}]})"}},
         "3",
         "no id and -1 never shown"},
        {{{presetPackSearch, packsAnswer ({"2", "1"})}}, "2 1", "order of arrival"},
    };
    for (const auto& c : cases)
    {
        // Packs accumulate over answers, so each case needs a grid of its own; it repeats the size
        // and visibility from SetUp.
        grid = std::make_unique<PackSearchView> (*library);
        grid->setBounds (0, 0, 400, 10);
        grid->setVisible (true);
        for (const auto& [path, text] : c.answers)
            answer (path, text);
        EXPECT_EQ (idsOf (grid->packs).joinIntoString (" "), juce::String (c.ids)) << c.name;
        EXPECT_EQ (visibleTiles (*grid), grid->packs.getNumChildren()) << c.name;
        EXPECT_TRUE (responseAddresses().isEmpty()) << c.name;
    }
}

TEST_F (PackSearchViewTest, TilesTwoPerRowAndTheGridOnlyGrows)
{
    answer (packSearch, packsAnswer ({"1", "2", "3", "4", "5", "6"}));
    ASSERT_EQ (grid->getNumTiles(), 6);
    // Tiles are 200 square with an offset of 2. Tile 3 is column 1 of row 1, so x and y are both 2
    // + 200 = 202; tile 4 opens row 2 at y = 2 + 400 = 402.
    EXPECT_EQ (grid->getTile (3)->getBounds(), juce::Rectangle<int> (202, 202, 200, 200));
    EXPECT_EQ (grid->getTile (4)->getBounds(), juce::Rectangle<int> (2, 402, 200, 200));
    EXPECT_GE (grid->getHeight(), 422);
    const int heightOfThreeRows = grid->getHeight();
    // The third row ends at 602, and 20 more remain below it.
    EXPECT_EQ (heightOfThreeRows, 622);

    // A new search: the page replaces the packs tree and lays the grid out again.
    grid->packs = juce::ValueTree ("packs");
    grid->resized();
    answer (packSearch, packsAnswer ({"7", "8", "9"}));
    // The six tiles stay: three are bound to the new packs and the other three are hidden. Code
    // that walks the tiles must therefore check visibility and not rely on the count.
    EXPECT_EQ (grid->getNumTiles(), 6);
    EXPECT_EQ (visibleTiles (*grid), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (grid->getTile (i)->getNode(), grid->packs.getChild (i)) << "tile " << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE (grid->getTile (i)->isVisible()) << "tile " << i;
    // Two rows would fit in 422, but the height reached by the earlier search is kept.
    EXPECT_EQ (grid->getHeight(), heightOfThreeRows);
}

TEST_F (PackSearchViewTest, PaginationSetsThePagesOfTheCurrentSearch)
{
    struct Case
    {
        const char* text;
        int page, pages;
        const char* name;
    };
    // The rows build on each other and must stay in order. The second resets pages to 1 instead of
    // keeping the 5 from the first, and the last expects the 4 and 6 left by the third, because an
    // answer without pagination changes neither value.
    const Case cases[] = {
        {R"({"packs":[],"pagination":{"page":2,"pages":5}})", 2, 5, "both"},
        {R"({"packs":[],"pagination":{"page":3}})", 3, 1, "page without pages"},
        {R"({"pagination":{"page":4,"pages":6}})", 4, 6, "no packs"},
        {R"({"packs":[]})", 4, 6, "no pagination keeps them"},
    };
    for (const auto& c : cases)
    {
        answer (packSearch, c.text);
        EXPECT_EQ (library->api.currentSearch.page, c.page) << c.name;
        EXPECT_EQ (library->api.currentSearch.pages, c.pages) << c.name;
        EXPECT_TRUE (responseAddresses().isEmpty()) << c.name;
    }
    // None of these answers brought a pack, and that alone must not raise a message.
    EXPECT_TRUE (messages.get().isEmpty());
}

TEST_F (PackSearchViewTest, OnlyPackAnswersAreReadAndRemoved)
{
    // This response also contains a "packs" array, so pack 99 would appear if the grid chose
    // responses by content. It goes by address, and leaves the clip search on the client for its
    // own reader.
    library->api.saveResponse (juce::URL (server.baseUrl() + "audioclip/search_audio/?search=x"),
                               R"({"clips":[{"id":1}],"packs":[{"id":99}]})", 200);
    answer (presetPackSearch, packsAnswer ({"4"}));
    EXPECT_EQ (idsOf (grid->packs).joinIntoString (" "), "4");
    EXPECT_EQ (responseAddresses(), juce::StringArray ("audioclip/search_audio/"));
}

TEST_F (PackSearchViewTest, AHiddenGridWaitsForTheNextMessageOnceShown)
{
    grid->setVisible (false);
    answer (packSearch, packsAnswer ({"1"}));
    EXPECT_EQ (grid->packs.getNumChildren(), 0);
    // The unread answer has to stay on the client; if a hidden grid removed it, the result would
    // be lost.
    EXPECT_EQ (responseAddresses(), juce::StringArray ("pack/search/"));

    grid->setVisible (true);
    // The stored answer is picked up through a new change message, with no second request.
    library->api.sendSynchronousChangeMessage();
    EXPECT_EQ (idsOf (grid->packs).joinIntoString (" "), "1");
    EXPECT_TRUE (responseAddresses().isEmpty());
}

TEST_F (PackSearchViewTest, AFailedSearchShowsNetworkErrorOnceAndKeepsTheGrid)
{
    struct Case
    {
        const char* text;
        int status;
        const char* name;
    };
    // Three separate ways to fail: status 0 with no text, an error status whose body is valid
    // JSON, and a good status whose body cannot be parsed.
    const Case cases[] = {
        {"", 0, "no connection"},
        {R"({"error":"busy"})", 503, "status 503"},
        {"<html>not json</html>", 200, "not JSON"},
    };
    // Gives the grid two packs first, so that a failure which cleared them would be noticed.
    answer (packSearch, packsAnswer ({"1", "2"}));
    for (const auto& c : cases)
    {
        // Messages add up over the cases; the old count is also the index of the one new message.
        const int before = messages.get().size();
        answer (packSearch, c.text, c.status);
        EXPECT_EQ (messages.get().size(), before + 1) << c.name;
        EXPECT_EQ (messages.get()[before], "Network Error") << c.name;
        EXPECT_EQ (idsOf (grid->packs).joinIntoString (" "), "1 2") << c.name;
        EXPECT_EQ (visibleTiles (*grid), 2) << c.name;
        // A failed response is removed like a good one, otherwise the next change message would
        // report the same error again.
        EXPECT_TRUE (responseAddresses().isEmpty()) << c.name;
    }
}

TEST_F (PackSearchViewTest, AnEmptyAnswerShowsNoPacksFound)
{
    answer (packSearch, R"({"packs":[]})");
    EXPECT_TRUE (messages.get().isEmpty());
    EXPECT_EQ (grid->getNumTiles(), 0);
    // At a height of 10 there would be hardly any room to draw in, so the grid is enlarged before
    // the snapshot. The empty result is shown by painting, with no tile and no message.
    grid->setSize (400, 300);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*grid, "PackGridEmpty")));
}

TEST_F (PackSearchViewTest, DoubleClickListsThePacksItems)
{
    struct Case
    {
        const char* json;
        const char* path;
        const char* field;
        const char* value;
        const char* name;
    };
    // The "producer" key decides both the address and the name of the field that carries the id:
    // "pack" for audio packs, "pack_id" for preset packs.
    const Case cases[] = {
        {R"({"id":5,"producer":"someone"})", "/audioclip/search_audio/", "pack", "5", "audio pack"},
        {R"({"id":6})", "/presets/get_presets/", "pack_id", "6", "preset pack"},
    };
    for (const auto& c : cases)
    {
        server.clearRequests();
        // The tile stands alone, outside any grid; it needs just a pack and the library.
        PackSearchView::PresetPackItem tile (packFromJson (c.json), *library);
        // Built by hand with a click count of 2 and no drag, and with the tile as both the
        // receiving and the original component.
        tile.mouseDoubleClick (juce::MouseEvent (
            juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tile,
            &tile, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false));
        ASSERT_TRUE (server.waitForRequests (1, 5000)) << c.name;
        // The wait above ends at the first request; this extra time lets a wrongly repeated one
        // arrive, which the count below would catch.
        gltest::runMessageLoop (50);
        const auto sent = requestsTo (c.path);
        ASSERT_EQ (sent.size(), 1u) << c.name;
        EXPECT_EQ (sent[0].field (c.field), c.value) << c.name;
        EXPECT_EQ (sent[0].field ("page"), "1") << c.name;
    }
}

TEST_F (PackSearchViewTest, AnInstallerShowsItsProgressOnItsOwnTileOnly)
{
    juce::ZipFile::Builder builder;
    // The 3500 bytes are 500 repeats of the 7 characters in "preset ". The stream has to make its
    // own copy (true), since the repeated string is a temporary that is gone after this statement.
    // The builder takes ownership of the stream, and compression level 0 stores the data as it is.
    builder.addEntry (
        new juce::MemoryInputStream (juce::String::repeatedString ("preset ", 500).toUTF8(), 3500, true), 0,
        "Presets/Delay/Slow Pack/Echo.fx", juce::Time::getCurrentTime());
    juce::MemoryOutputStream zip;
    ASSERT_TRUE (builder.writeToStream (zip, nullptr));
    // The size is passed along because zip data contains zero bytes, at which a plain C string
    // would end.
    const std::string body (static_cast<const char*> (zip.getData()), zip.getDataSize());
    server.reply ("/packs/a.zip", gltest::Reply::trickle (body, 3000));
    server.reply ("/packs/b.zip", gltest::Reply::trickle (body, 3000));

    answer (packSearch, R"({"packs":[{"id":1,"name":"A","installer_link_mac":")" + server.baseUrl() +
                            R"(packs/a.zip"},{"id":2,"name":"B","installer_link_mac":")" + server.baseUrl() +
                            R"(packs/b.zip"}]})");
    ASSERT_EQ (grid->getNumTiles(), 2);
    auto& first = *grid->getTile (0);
    auto& second = *grid->getTile (1);
    // Both downloads are requested together but run one after the other, which lets the test see
    // one tile active while the other waits.
    first.infoBox.downloadButton.triggerClick();
    second.infoBox.downloadButton.triggerClick();

    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return first.isDownloadingInstaller(); }, 10000));
    EXPECT_FALSE (second.isDownloadingInstaller()) << "a waiting download shows nothing";
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*grid, "PackGridInstallerProgress")));

    // The progress has to move over to the second tile and leave the first.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return second.isDownloadingInstaller(); }, 20000));
    EXPECT_FALSE (first.isDownloadingInstaller());
    // Both conditions are needed: a finished download leaves the pending count while its pack may
    // still be installing.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return library->pendingDownloads() == 0 && !library->isInstallingPack(); }, 20000));
    EXPECT_EQ (messages.get(), juce::StringArray ({"New Presets Installed", "New Presets Installed"}));
    // The folder path stored in the archive is kept below the application folder.
    EXPECT_TRUE (appDir.getChildFile ("Presets/Delay/Slow Pack/Echo.fx").existsAsFile());
}

TEST_F (PackSearchViewTest, ScreenshotOfSixPacksWithTheirPictures)
{
    juce::StringArray packs;
    // Gives each pack a picture of a different hue, i / 6, and a price of i * 5, so pack 1 costs 0
    // and pack 6 costs 25.
    for (int i = 0; i < 6; ++i)
    {
        juce::Image picture (juce::Image::RGB, 64, 64, true);
        juce::Graphics (picture).fillAll (juce::Colour::fromHSV ((float)i / 6.0f, 0.7f, 0.8f, 1.0f));
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (picture, png);
        const auto path = "/packart/" + std::to_string (i) + ".png";
        server.reply (path, gltest::Reply (200, std::string ((const char*)png.getData(), png.getDataSize()),
                                           "image/png"));
        // server.reply needs the path with its leading slash, while the base address already ends
        // in one, so substring (1) removes it for the link.
        packs.add (R"({"id":)" + juce::String (i + 1) + R"(,"name":"Pack )" + juce::String (i + 1) +
                   R"(","price":)" + juce::String (i * 5) + R"(,"image_link":")" + server.baseUrl() +
                   juce::String (path).substring (1) + "\"}");
    }
    grid->setSize (400, 10);
    answer (packSearch, R"({"packs":[)" + packs.joinIntoString (",") + "]}");
    ASSERT_EQ (visibleTiles (*grid), 6);
    // Tiles appear as soon as the answer is read, but their pictures are fetched afterwards; a
    // snapshot taken without this wait could show empty frames.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&]
        {
            for (int i = 0; i < 6; ++i)
                if (!grid->getTile (i)->picture.picture.isValid())
                    return false;
            return true;
        },
        10000));
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*grid, "PackGridSixPacks")));
}
