/*
 * Checks how a library node becomes what its row shows: text and icon, download link, store state
 * and hover buttons. Each test runs a table of cases through one call and streams the case's name
 * into any failure, so the failing entry can be told from the others. The stages are tested apart:
 * the button test fills in LibraryRowState values by hand, while the store state test derives them
 * from nodes and needs real files below downloadDirectory.
 */
#include "globals/globals.h"
#include "library_views/LibraryRowKind.h"

#include <gtest/gtest.h>

namespace
{
using Icon = LibraryRowKind::Icon;

// Sets the properties in list order, so a name given twice would keep its last value. The returned
// ValueTree is a handle to shared data, which is why the case tables can hold and copy nodes
// cheaply.
juce::ValueTree node (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree (type);
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    return tree;
}
} // namespace

TEST (LibraryRowKindTest, TextAndIconFollowTheNodeKind)
{
    struct Case
    {
        juce::ValueTree node;
        const char* text;
        Icon icon;
        bool ownedFill;
        const char* name;
    };
    // The entries fix precedence as well as mapping. An artist group takes "artist" before "name"
    // ("Bob", not "x"), a preset takes "preset_name" before "name" ("Lead", not "n"), and a node
    // with no such property falls back to its type name. The lower-case "artist" and upper-case
    // "PACK" show that the type is matched whatever its case.
    const Case cases[] = {
        {node ("Artist", {{"artist", "Bob"}, {"name", "x"}}), "Bob", Icon::folder, false, "artist group"},
        {node ("artist", {{"artist", "bob"}}), "bob", Icon::folder, false, "artist any case"},
        {node ("Sample", {{"title", "Big KICK 01"}}), "Big KICK 01", Icon::play, false, "sample"},
        {node ("Samples", {}), "Samples", Icon::play, false, "sample without title"},
        {node ("Track", {{"title", "Song"}}), "Song", Icon::list, false, "track"},
        {node ("Tracks", {}), "Tracks", Icon::list, false, "tracks branch"},
        {node ("Instrument", {{"name", "Synth"}}), "Synth", Icon::keyboard, false, "instrument"},
        {node ("Effects", {}), "Effects", Icon::star, false, "effects branch"},
        {node ("effect", {{"name", "Delay"}}), "Delay", Icon::star, false, "effect"},
        {node ("PresetPack", {{"name", "No Pack"}}), "No Pack", Icon::pack, false, "preset pack"},
        {node ("PACK", {{"name", "Drums"}}), "Drums", Icon::pack, false, "pack any case"},
        {node ("Preset", {{"preset_name", "Lead"}, {"name", "n"}, {"owned", true}}), "Lead", Icon::check,
         true, "owned preset"},
        {node ("Preset", {{"name", "Pad"}, {"owned", false}}), "Pad", Icon::folder, false,
         "unowned preset by name"},
        {node ("Thing", {{"preset_name", "Bass"}}), "Bass", Icon::folder, false, "any node with preset_name"},
        {node ("Presets", {{"name", "Presets"}}), "Presets", Icon::folder, false, "named node"},
        {node ("Clip", {{"title", "Hit"}}), "Hit", Icon::play, false, "titled node"},
        {node ("Presets", {}), "Presets", Icon::folder, false, "type name"},
    };
    for (const auto& c : cases)
    {
        const auto kind = LibraryRowKind::of (c.node);
        EXPECT_EQ (kind.text, juce::String (c.text)) << c.name;
        EXPECT_EQ (kind.icon, c.icon) << c.name;
        EXPECT_EQ (kind.ownedFill, c.ownedFill) << c.name;
    }
}

TEST (LibraryRowKindTest, DownloadTakesTheLastPresentLink)
{
    struct Case
    {
        juce::ValueTree node;
        const char* link;
        const char* name;
    };
    const Case cases[] = {
        {node ("Sample", {{"download_link", "https://d"}}), "https://d", "download only"},
        {node ("Sample", {{"download_link", "https://d"}, {"preview_link", "https://p"}}), "https://p",
         "preview over download"},
        {node ("pack", {{"installer_link_mac", "https://i"},
                        {"preview_link", "https://p"},
                        {"download_link", "https://d"}}),
         "https://i", "installer over both"},
        {node ("Sample", {{"cratemart_asset_id", 7}}), "", "store id only"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (LibraryRowKind::downloadLink (c.node), juce::String (c.link)) << c.name;
}

// A link counts as locally present when the path after its host exists below downloadDirectory:
// ".../row-state/here.wav" is found as row-state/here.wav, and gone.wav is not.
TEST (LibraryRowKindTest, StoreStateFollowsTheLocalCopyAndOwnership)
{
    const auto folder = downloadDirectory.getChildFile ("row-state");
    // Cleared before use so that files left by an interrupted run cannot change which links count
    // as present.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("here.wav").replaceWithText ("x"));
    const juce::String here = "https://store.test/row-state/here.wav";
    const juce::String gone = "https://store.test/row-state/gone.wav";
    const auto storeItem = node ("Sample", {{"preview_link", here}});
    // Stands in for the store lookup: id 5 finds an item whose preview link has a local copy, and
    // other ids give an invalid tree, which is how an unknown id is reported.
    const auto findStoreItem = [&] (int id) { return id == 5 ? storeItem : juce::ValueTree(); };
    // The node's own link points to the absent file and its asset child's link to the present one.
    // Expecting notOwned rather than missing proves that the child's link is the one followed.
    auto withAsset = node ("Preset", {{"preview_link", gone}});
    withAsset.appendChild (node ("asset", {{"preview_link", here}}), nullptr);

    using Store = LibraryRowState::Store;
    struct Case
    {
        juce::ValueTree node;
        Store store;
        bool downloadable;
        const char* name;
    };
    // In these cases downloadable is true just for the missing copy. An id of -1 counts as having
    // no store id, so that sample is plain and not unknownStoreId. The link containing ".." also
    // gives plain rather than missing, so no download is offered for it.
    const Case cases[] = {
        {node ("Sample", {{"preview_link", here}}), Store::notOwned, false, "local copy, not owned"},
        {node ("Sample", {{"preview_link", here}, {"owned", true}}), Store::owned, false, "owned"},
        {withAsset, Store::notOwned, false, "asset link over own link"},
        {node ("Sample", {{"preview_link", gone}}), Store::missing, true, "missing copy"},
        {node ("Sample", {{"cratemart_asset_id", 5}}), Store::notOwned, false, "known store id"},
        {node ("Sample", {{"cratemart_asset_id", 9}}), Store::unknownStoreId, false, "unknown store id"},
        {node ("Sample", {{"cratemart_asset_id", -1}, {"path", "/tmp/a.wav"}}), Store::plain, false,
         "no store id"},
        {node ("Sample", {{"path", "/tmp/a.wav"}}), Store::plain, false, "plain sample"},
        {node ("Sample", {{"preview_link", "https://store.test/../x.wav"}}), Store::plain, false,
         "refused link"},
    };
    for (const auto& c : cases)
    {
        const auto state = LibraryRowState::of (c.node, findStoreItem);
        EXPECT_EQ (state.store, c.store) << c.name;
        EXPECT_EQ (state.downloadable, c.downloadable) << c.name;
    }
    folder.deleteRecursively();
}

TEST (LibraryRowKindTest, HoverButtonsFollowTheStoreState)
{
    using Store = LibraryRowState::Store;
    using Flag = std::optional<bool>;
    const auto sample = node ("Sample", {{"title", "t"}});
    const auto installer = node ("pack", {{"installer_link_mac", "https://i"}});
    struct Case
    {
        juce::ValueTree node;
        LibraryRowState state;
        bool hovered;
        // An empty flag means the button's visibility is left as it was, which differs from false,
        // which hides it.
        Flag deleteVisible, downloadVisible, buyVisible;
        const char* name;
    };
    // The states are written out by hand, so no files or lookups are involved. Delete follows the
    // mouse for a node with properties, and a node without any leaves all three buttons untouched.
    // The installer case expects Download although its state is not downloadable: there the button
    // comes from the node's installer link, alongside Buy from notOwned.
    const Case cases[] = {
        {sample, {{}, Store::plain, false}, true, true, {}, {}, "plain sample: Delete only"},
        {sample, {{}, Store::plain, false}, false, false, {}, {}, "plain sample, mouse away"},
        {juce::ValueTree ("Samples"),
         {{}, Store::plain, false},
         true,
         {},
         {},
         {},
         "no properties: untouched"},
        {sample, {{}, Store::notOwned, false}, true, true, {}, true, "not owned: Buy"},
        {sample, {{}, Store::owned, false}, true, true, {}, false, "owned: Buy hidden"},
        {sample, {{}, Store::missing, true}, true, true, true, {}, "missing: Download"},
        {sample, {{}, Store::missing, false}, true, true, {}, {}, "missing, no link: Download untouched"},
        {sample, {{}, Store::unknownStoreId, false}, true, true, {}, {}, "unknown store id"},
        {installer, {{}, Store::notOwned, false}, true, true, true, true, "installer with local copy: both"},
    };
    for (const auto& c : cases)
    {
        const auto buttons = c.state.buttonsFor (c.node, c.hovered);
        EXPECT_EQ (buttons.deleteVisible, c.deleteVisible) << c.name;
        EXPECT_EQ (buttons.downloadVisible, c.downloadVisible) << c.name;
        EXPECT_EQ (buttons.buyVisible, c.buyVisible) << c.name;
    }
}
