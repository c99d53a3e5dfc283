#pragma once

#include <juce_core/juce_core.h>

/** The settings of one store search: what API_Adaptor::refreshSearch turns into a request.
    A plain value; copies are independent. Read and written on the message thread.
*/
struct SearchParameters
{
    SearchParameters();

    /** The search words, sent as "search". */
    juce::String searchText;
    /** The pack chosen in the search page's pack list; not sent. */
    juce::String packFilter;
    /** Carried only. */
    juce::String spareText;
    /** The processor the search is for, sent as "product_name" by preset searches. */
    juce::String productName;
    /** Artist by name, sent as "artist" while artistId is -1. */
    juce::String artistName;
    /** Artist by id; -1 means none. */
    juce::int64 artistId = -1;
    /** Sent as "genre" when not empty. */
    juce::String genre;
    /** The name that goes with packId; not sent. */
    juce::String packText;
    /** The pack whose contents are listed; -1 means no pack. */
    juce::int64 packId = -1;
    /** Carried only. */
    float spareLow = 0.0f;
    /** Carried only. */
    float spareHigh = 100.0f;
    /** Lower tempo bound ("bpm_low"). */
    float bpmLow = 0.0f;
    /** Upper tempo bound ("bpm_high"). */
    float bpmHigh = 0.0f;
    /** Item type, sent as "type" when not empty. */
    juce::String type;
    /** Carried only. */
    bool spareFlag1 = true;
    /** Carried only. */
    bool spareFlag2 = true;
    /** Preset searches ask for owned presets only. */
    bool ownedOnly = false;
    /** The result page to ask for, from 1. */
    int page = 1;
    /** The number of result pages the last answer reported. */
    int pages = 1;
    /** 0 clips, 1 audio packs, 2 presets, 3 preset packs. */
    int searchType = 0;
};
