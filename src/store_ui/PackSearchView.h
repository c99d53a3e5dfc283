#pragma once

#include "PackInfoBox.h"
#include "library_model/LibraryManager.h"
#include "ui/ImageBox.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The grid of store packs on the search page: square tiles, two per row, filled from the
    answers of pack searches that arrive at the library's web client. Pages of one search
    accumulate without repeats; the grid's height only grows. The grid writes each answer's
    page numbers into the client's current search. Message thread. */
class PackSearchView : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    /** One pack: its picture, its info strip, hover arrows and dimming, a corner band, the
        shared border and, while the pack's installer downloads, a progress bar.
        Double-clicking it lists the pack's items. Message thread. */
    class PresetPackItem : public ColorShiftingComponent
    {
    public:
        /** library must outlive the tile. */
        PresetPackItem (juce::ValueTree pack, LibraryManager& library);

        /** Shows node (referred to, not copied), or hides the tile for an invalid tree. */
        void setNode (juce::ValueTree node);
        juce::ValueTree getNode() const { return node; }
        /** True while the library's downloader transfers exactly this pack's installer. */
        bool isDownloadingInstaller() const;

        void resized() override;
        void paint (juce::Graphics&) override {}
        void paintOverChildren (juce::Graphics& g) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;

        ImageBox picture;
        PackInfoBox infoBox;

    private:
        juce::ValueTree node;
        LibraryManager& library;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPackItem)
    };

    /** Shown on an empty grid. */
    static constexpr const char* noPacksText = "No Packs Found";
    /** Gap below the last row of tiles. */
    static constexpr int bottomMargin = 20;

    /** Listens to the library's web client until destruction; library must outlive the grid. */
    explicit PackSearchView (LibraryManager& library);
    ~PackSearchView() override;

    /** Reads the pack answers of the library's client (none while the grid is hidden). */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Appends each child of answerPacks whose "id" is set (not -1) and not yet held. */
    void parsePacksTree (juce::ValueTree answerPacks);

    /** Creates, re-targets and places the tiles; hides the surplus ones. */
    void resized() override;
    void paint (juce::Graphics& g) override;

    int getNumTiles() const { return tiles.size(); }
    PresetPackItem* getTile (int index) const { return tiles[index]; }

    /** One child per pack in order of arrival; the search page replaces it with an empty
        tree at a new search and calls resized(). */
    juce::ValueTree packs{"packs"};

private:
    /** True when r answers a pack search (its address without the query). */
    static bool isPackAnswer (const API_Adaptor::Response& r);
    /** Reads one pack answer; false when it is a failure (no connection, a status that is
        not 2xx, or text that is not JSON). */
    bool readAnswer (const API_Adaptor::Response& r);

    LibraryManager& library;
    juce::OwnedArray<PresetPackItem> tiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackSearchView)
};
