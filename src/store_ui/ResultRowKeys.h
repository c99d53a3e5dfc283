#pragma once

#include <juce_core/juce_core.h>

/** The keys of the search "results" tree and its rows, which the search page writes and the
    result table, its cells, the properties box and the preset browser read. Rows carry
    whatever the service sent; these are the keys the program itself reads or writes.
*/
namespace gl::resultRows
{
/** Type of the tree of rows, and its one property: "clips" or "presets". */
inline const juce::Identifier resultsType{"results"}, searchtype{"searchtype"};
/** Values of searchtype. */
inline constexpr const char* clipsSearch = "clips";
inline constexpr const char* presetsSearch = "presets";
/** Type of the table's tree whose only child is a copy of the chosen row. */
inline const juce::Identifier focusedItemType{"focusedItem"};

/** The item's id on the web service, and its names. */
inline const juce::Identifier id{"id"}, name{"name"}, title{"title"}, preset{"preset"},
    preset_name{"preset_name"}, presetName{"presetName"};
/** Links and the local file ("path" is written for clip rows and for a found downloaded copy). */
inline const juce::Identifier download_link{"download_link"}, preview_link{"preview_link"}, path{"path"};
/** Ownership, price and the store's asset id. */
inline const juce::Identifier owned{"owned"}, price{"price"}, cratemart_asset_id{"cratemart_asset_id"};
/** Owner ids and author fields. */
inline const juce::Identifier producer_id{"producer_id"}, userId{"userId"}, user_name{"user_name"},
    user{"user"}, username{"username"}, creator{"creator"}, producer{"producer"},
    producer_name{"producer_name"}, artist{"artist"};
/** Pack and grouping fields. */
inline const juce::Identifier pack{"pack"}, pack_id{"pack_id"}, pack_name{"pack_name"},
    pack_subdir{"pack_subdir"}, group{"group"}, group_subdir{"group_subdir"}, group_name{"group_name"},
    preset_group{"preset_group"};
/** Description fields of the properties box. */
inline const juce::Identifier tags{"tags"}, comments{"comments"}, thumb_link{"thumb_link"};
/** Numbers shown by the cells. */
inline const juce::Identifier bpm{"bpm"}, length{"length"};
} // namespace gl::resultRows
