#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

/** What a row of the library browser shows for one display node: its text and the shape of
    its kind icon. Chosen from the node's type name and properties alone. Message thread. */
struct LibraryRowKind
{
    /** The kind icon's shape (the look-and-feel draws it). */
    enum class Icon
    {
        folder,
        play,
        list,
        keyboard,
        star,
        pack,
        check
    };

    /** The row text; shown as plain text. */
    juce::String text;
    /** The kind icon's shape. */
    Icon icon = Icon::folder;
    /** True for an owned preset, whose tick is filled with the surface colour. */
    bool ownedFill = false;

    /** The row kind of a node: groups, samples, tracks, instruments, effects, packs, presets,
        then any named or titled node, else the type name. Type tests ignore case. */
    static LibraryRowKind of (const juce::ValueTree& node);

    /** The link the row's Download button fetches: "installer_link_mac" over "preview_link"
        over "download_link", the last present wins; empty when the node has none. */
    static juce::String downloadLink (const juce::ValueTree& node);
};

/** The store state of a row's entry, which tints its text and picks its hover buttons.
    Reads the disk at every call. Message thread. */
struct LibraryRowState
{
    /** How the text is tinted. */
    enum class Store
    {
        plain,          ///< no store link: plain text colour
        unknownStoreId, ///< a store id the library does not know: red-tinted
        notOwned,       ///< local copy present, not owned: gold, Buy on hover
        owned,          ///< local copy present and owned: green-yellow
        missing         ///< local copy absent: dimmed, Download on hover when downloadable
    };

    /** The entry's local copy; empty when it has no store link. */
    juce::File localFile;
    Store store = Store::plain;
    /** True when a missing copy can be fetched (a store id or a link). */
    bool downloadable = false;

    /** The state of node. findStoreItem gives the library item of a store id (invalid when
        unknown); the local copy comes from the "asset" child's "preview_link", else the
        node's own, else the store item's. */
    static LibraryRowState of (const juce::ValueTree& node,
                               const std::function<juce::ValueTree (juce::int64)>& findStoreItem);

    /** The visibility a paint gives the hover buttons; an empty value leaves that button as
        it last was. */
    struct Buttons
    {
        std::optional<bool> deleteVisible, downloadVisible, buyVisible;
    };

    /** The hover buttons of node in this state, with the mouse over the row when hovered. */
    Buttons buttonsFor (const juce::ValueTree& node, bool hovered) const;
};
