/*
 * Turns a library node into what a row shows: its text and icon, its download link, and its store
 * state with the buttons that follow from it. LibraryRowState::of finds the local file from a link
 * or, failing that, through the store lookup, and then checks the disk; buttonsFor reads that
 * result together with the hover.
 */
#include "LibraryRowKind.h"

#include "online/ServiceNumbers.h"
#include "online/StoreAssetPaths.h"

namespace
{
juce::String textOr (const juce::ValueTree& node, const juce::Identifier& property, const char* absent)
{
    return node.hasProperty (property) ? node[property].toString() : juce::String (absent);
}
} // namespace

LibraryRowKind LibraryRowKind::of (const juce::ValueTree& node)
{
    const auto type = node.getType().toString();
    const auto has = [&node] (const char* property) { return node.hasProperty (property); };

    if (type.equalsIgnoreCase ("Artist"))
        return {node["artist"].toString(), Icon::folder};
    // The tests run in order and match parts of the type name, so their order matters: a type
    // "SampleTrack" is taken as a sample, never as a track.
    if (type.containsIgnoreCase ("Sample"))
        return {textOr (node, "title", "Samples"), Icon::play};
    if (type.containsIgnoreCase ("Track"))
        return {textOr (node, "title", "Tracks"), Icon::list};
    if (type.containsIgnoreCase ("instrument"))
        return {textOr (node, "name", "Instruments"), Icon::keyboard};
    if (type.containsIgnoreCase ("effect"))
        return {textOr (node, "name", "Effects"), Icon::star};
    if (type.equalsIgnoreCase ("PresetPack") || type.equalsIgnoreCase ("pack"))
        return {node["name"].toString(), Icon::pack};
    if (type.equalsIgnoreCase ("Preset") || has ("preset_name"))
    {
        const auto text = has ("preset_name") ? node["preset_name"].toString() : node["name"].toString();
        const bool owned = node.getProperty ("owned", false);
        return {text, owned ? Icon::check : Icon::folder, owned};
    }
    if (has ("name"))
        return {node["name"].toString(), Icon::folder};
    if (has ("title"))
        return {node["title"].toString(), Icon::play};
    return {type, Icon::folder};
}

juce::String LibraryRowKind::downloadLink (const juce::ValueTree& node)
{
    juce::String link;
    // The loop does not stop at a hit, so the last property present wins: with "preview_link" and
    // "installer_link_mac" the result is the installer.
    for (const char* property : {"download_link", "preview_link", "installer_link_mac"})
        if (node.hasProperty (property))
            link = node[property].toString();
    return link;
}

LibraryRowState LibraryRowState::of (const juce::ValueTree& node,
                                     const std::function<juce::ValueTree (juce::int64)>& findStoreItem)
{
    LibraryRowState state;
    const auto localCopy = [] (const juce::var& link)
    { return get_CM_Path_From_URL (juce::URL (link.toString())); };
    // A node without an "asset" child gives an invalid tree here, whose property reads as empty
    // text.
    const auto assetLink = node.getChildWithName ("asset")["preview_link"].toString();
    const auto ownLink = node["preview_link"].toString();
    // -1 stands for a store id that is absent or unreadable.
    const auto storeId = gl::online::serviceId (node.getProperty ("cratemart_asset_id", -1)).value_or (-1);
    bool linked = false;

    if (assetLink.isNotEmpty() || ownLink.isNotEmpty())
    {
        state.localFile = localCopy (assetLink.isNotEmpty() ? assetLink : ownLink);
        linked = true;
    }
    else if (node.hasProperty ("cratemart_asset_id") && storeId != -1)
    {
        const auto item = findStoreItem != nullptr ? findStoreItem (storeId) : juce::ValueTree();
        // A store id that the lookup cannot resolve ends here, before the disk is checked.
        if (!item.isValid())
        {
            state.store = Store::unknownStoreId;
            return state;
        }
        state.localFile = localCopy (item["preview_link"]);
        linked = true;
    }

    if (state.localFile.existsAsFile())
        state.store = (bool)node.getProperty ("owned", false) ? Store::owned : Store::notOwned;
    else if (linked && state.localFile != juce::File())
    {
        state.store = Store::missing;
        // A node linked only through its "asset" child, without a store id or link of its own, is
        // missing but not downloadable.
        state.downloadable =
            storeId != -1 || node.hasProperty ("download_link") || node.hasProperty ("preview_link");
    }
    return state;
}

LibraryRowState::Buttons LibraryRowState::buttonsFor (const juce::ValueTree& node, bool hovered) const
{
    // A field left unset tells the caller to leave that button alone. Owned sets Buy to false even
    // under the mouse, and a missing copy that cannot be downloaded sets neither Buy nor Download
    // by its state.
    Buttons buttons;
    if (node.getNumProperties() > 0)
        buttons.deleteVisible = hovered;
    if (node.hasProperty ("installer_link_mac"))
        buttons.downloadVisible = hovered;
    if (store == Store::notOwned)
        buttons.buyVisible = hovered;
    else if (store == Store::owned)
        buttons.buyVisible = false;
    else if (store == Store::missing && downloadable)
        buttons.downloadVisible = hovered;
    return buttons;
}
