/*
 * Checks what a table cell makes of its row: the text for a column, the buy button, the asset
 * address and the text colour. The tests walk through tables of cases, building rows from property
 * lists, and the name in a case identifies it when a check fails. Text is computed by a static
 * function, while the other results need a cell built for a row and a column. The colour test also
 * depends on the disk, so it creates a downloaded file before it builds its cells.
 */
#include "globals/globals.h"
#include "online/StoreAssetPaths.h"
#include "store_ui/CellComponent.h"
#include "store_ui/ValueTreeTable.h"
#include "style/Style.h"

#include <gtest/gtest.h>

namespace
{
// The value is a var so that a case can pass the same price as a whole number, a fraction or text;
// the type is part of what is tested.
struct Property
{
    const char* key;
    juce::var value;
};

// Builds a new row holding just the listed properties, so an omitted one is really absent. A
// ValueTree is a reference to shared data: copying a row into a cell still leaves both looking at
// the same properties.
juce::ValueTree row (std::initializer_list<Property> properties)
{
    juce::ValueTree tree ("object");
    for (const auto& p : properties)
        tree.setProperty (p.key, p.value, nullptr);
    return tree;
}

class CellComponentTest : public ::testing::Test
{
protected:
    // Members are built before the constructor body runs and destroyed after the destructor body,
    // so the default look-and-feel points at sheet only while sheet exists.
    CellComponentTest() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    ~CellComponentTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    StyleSheet sheet;
};
} // namespace

TEST_F (CellComponentTest, TextFollowsTheRulesOfItsColumn)
{
    // The row itself has no "tags" property. The value sits in a child tree of that name, under a
    // different key.
    auto withChild = row ({});
    juce::ValueTree tags ("tags");
    tags.setProperty ("first", "nested value", nullptr);
    withChild.appendChild (tags, nullptr);
    struct Case
    {
        juce::ValueTree row;
        const char* column;
        const char* expected;
        const char* name;
    };
    // Worked values: 3725 seconds is 1 * 3600 + 2 * 60 + 5, shown as 1:02:05, and the hours appear
    // only from 3600 on. The huge length stops at 2147483647, the largest 32-bit int, which is
    // 596523:14:07. A bpm is cut off, not rounded, so 127.9 gives 127. Names get a capital first
    // letter, but a path is left as it is. Where a row has several candidate properties, the case
    // shows which one wins.
    const Case cases[] = {
        {row ({{"price", 0}}), "price", "Owned", "price 0"},
        {row ({{"price", 5}}), "price", "$5", "whole price"},
        {row ({{"price", 4.99}}), "price", "$4.99", "cents"},
        {row ({{"price", 0.5}}), "price", "$0.50", "two decimals"},
        {row ({{"price", "4.99"}}), "price", "$4.99", "price as text"},
        {row ({}), "price", "Owned", "no price"},
        {row ({{"price", 5}, {"owned", true}}), "price", "Owned", "owned"},
        {row ({{"price", 5}, {"owned", 1}}), "price", "Owned", "owned as 1"},
        {row ({{"length", 59}}), "length", "00:59", "under a minute"},
        {row ({{"length", 65}}), "length", "01:05", "minutes"},
        {row ({{"length", 3600}}), "length", "1:00:00", "an hour"},
        {row ({{"length", 3725}}), "length", "1:02:05", "hours"},
        {row ({{"length", 1.0e30}}), "length", "596523:14:07", "huge length is bounded"},
        {row ({{"bpm", 127.9}}), "bpm", "127", "bpm number"},
        {row ({{"bpm", "127.9"}}), "bpm", "127", "bpm text"},
        {row ({}), "bpm", "-", "no bpm"},
        {row ({{"user_name", "dj"}, {"producer", "p"}}), "user", "Dj", "user reads user_name"},
        {row ({{"producer", "prod"}, {"artist", "art"}}), "user", "Prod", "producer first"},
        {row ({{"artist", "art"}, {"username", "u"}}), "user", "Art", "artist next"},
        {row ({{"username", "u"}}), "user", "U", "username last"},
        {row ({{"user_name", "-"}, {"producer_name", "pn"}}), "user", "Pn", "dash falls back"},
        {row ({}), "user", "-", "no author"},
        {row ({{"title", "drum loop"}}), "name", "Drum loop", "name falls back to title"},
        {row ({}), "name", "", "no name or title"},
        {row ({{"preset_name", "warm"}}), "preset", "Warm", "preset alternative"},
        {row ({{"pack_name", "pn"}, {"pack_subdir", "ps"}}), "pack", "Pn", "pack name"},
        {row ({{"pack", "p"}, {"pack_subdir", "ps"}}), "pack", "Ps", "pack folder"},
        {row ({{"group", "g"}, {"group_name", "gn"}}), "group", "Gn", "group name before group"},
        {row ({{"path", "/music/kit/a.wav"}}), "path", "/music/kit/a.wav", "path text itself"},
        {withChild, "tags", "Nested value", "value in a child tree"},
        {juce::ValueTree(), "name", "", "invalid row"},
        {row ({{"name", "x"}}), "", "-", "empty column"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (CellComponent::cellText (c.row, c.column), juce::String (c.expected)) << c.name;
}

// The two questions are separate: the column decides whether a cell has a buy button, and the row
// decides whether it can be used.
TEST_F (CellComponentTest, BuyButtonOnlyInPriceColumnsAndOnlyForUnownedPrices)
{
    struct Case
    {
        juce::ValueTree row;
        bool canBuy;
        const char* name;
    };
    // Buying needs a price above zero and no ownership. Text that isn't a number counts as no
    // price, so "abc" can't be bought.
    const Case cases[] = {
        {row ({{"price", 0}}), false, "free"},
        {row ({{"price", 5}}), true, "5"},
        {row ({{"price", 4.99}}), true, "4.99"},
        {row ({{"price", 0.5}}), true, "0.5"},
        {row ({}), false, "no price"},
        {row ({{"price", 5}, {"owned", true}}), false, "owned"},
        {row ({{"price", "abc"}}), false, "not a number"},
    };
    for (const auto& c : cases)
    {
        CellComponent cell (c.row, "price", nullptr);
        EXPECT_TRUE (cell.hasBuyButton()) << c.name;
        EXPECT_EQ (cell.canBuy(), c.canBuy) << c.name;
    }
    CellComponent nameCell (row ({{"price", 5}}), "name", nullptr);
    EXPECT_FALSE (nameCell.hasBuyButton());
}

TEST_F (CellComponentTest, AssetAddressPrefersWebLinksThenTheStoreAsset)
{
    struct Case
    {
        juce::ValueTree row;
        juce::String expected;
        const char* name;
    };
    // The cases fix the order of preference. A local download link loses to a preview link on the
    // web, and a web path wins over asset id 4. With no web link, an asset id above 0 gives a
    // store address, and a local path is returned when the id is 0.
    const Case cases[] = {
        {row ({{"download_link", "https://a.example/d.wav"}, {"preview_link", "https://a.example/p.mp3"}}),
         "https://a.example/d.wav", "download link"},
        {row ({{"download_link", "/local/d.wav"}, {"preview_link", "https://a.example/p.mp3"}}),
         "https://a.example/p.mp3", "preview link"},
        {row ({{"path", "https://a.example/x.wav"}, {"cratemart_asset_id", 4}}), "https://a.example/x.wav",
         "web path"},
        {row ({{"path", "/local/x.wav"}, {"cratemart_asset_id", 0}}), "/local/x.wav", "asset id 0 ignored"},
        {row ({}), "", "nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (CellComponent (c.row, "name", nullptr).getNodeAssetURL(), c.expected) << c.name;

    // Only the ending and the general form are compared, so the check doesn't depend on which
    // server the program is set to use.
    const auto store =
        CellComponent (row ({{"path", "/local/x.wav"}, {"cratemart_asset_id", 42}}), "name", nullptr)
            .getNodeAssetURL();
    EXPECT_TRUE (store.endsWith ("audioclip/download/42")) << store;
    EXPECT_TRUE (juce::URL::isProbablyAWebsiteURL (store)) << store;
}

TEST_F (CellComponentTest, ColourShowsTheStateOfTheRowsFiles)
{
    // The path below the download directory mirrors the path in the link. The name contains a
    // space because the link carries it as %20 and has to be decoded to find the file.
    const auto downloaded = downloadDirectory.getChildFile ("media/cells/owned clip.wav");
    ASSERT_TRUE (downloaded.getParentDirectory().createDirectory());
    ASSERT_TRUE (downloaded.replaceWithText ("x"));

    // The expected colours are derived from one base with the same JUCE operations, in the same
    // order, so they can be compared exactly as ARGB values.
    const auto base = juce::Colour (0xff8090a0);
    const auto plainTint = base.withMultipliedSaturation (0.5f);
    const auto downloadTint = base.withMultipliedBrightness (1.2f).withRotatedHue (-0.15f);
    const auto paleRed = juce::Colours::red.withSaturation (0.3f);
    struct Case
    {
        juce::ValueTree row;
        juce::Colour expected;
        juce::String pathAfter;
        const char* name;
    };
    // A download link takes downloadTint, while a preview link or a path takes plainTint. A web
    // link without a copy on disk is darkened by 0.66. Pale red for a missing link and
    // green-yellow for a downloaded copy ignore the base colour.
    const Case cases[] = {
        {row ({}), paleRed, "", "no link"},
        {row ({{"path", "null"}}), paleRed, "null", "null link"},
        {row ({{"preview_link", "https://store.example/media/cells/missing_p.mp3"}}),
         plainTint.withMultipliedBrightness (0.66f), "", "web link without copy"},
        {row ({{"download_link", "https://store.example/media/cells/owned%20clip.wav"}}),
         juce::Colours::greenyellow, downloaded.getFullPathName(), "downloaded copy present"},
        {row ({{"path", "/music/a.wav"}}), plainTint, "/music/a.wav", "local file"},
        {row ({{"download_link", "https://store.example/media/../cells/owned%20clip.wav"}}),
         downloadTint.withMultipliedBrightness (0.66f), "", "dot-dot link has no copy"},
    };
    for (const auto& c : cases)
    {
        CellComponent cell (c.row, "name", nullptr);
        EXPECT_EQ (cell.getTextColour (base).getARGB(), c.expected.getARGB()) << c.name;
        // When a downloaded copy is found, its full path is written into the row. This is checked
        // after the colour was asked for; in the other cases the path must be unchanged.
        EXPECT_EQ (cell.node["path"].toString(), c.pathAfter) << c.name;
    }
    // A file left behind would be found as a downloaded copy by a later run.
    downloaded.getParentDirectory().deleteRecursively();
}
