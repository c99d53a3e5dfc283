#pragma once

#include "shared/SharedData.h"
#include "core/InternalPlugin.h"
#include "library_views/LibraryView.h"
#include "store_ui/PackSearchView.h"
#include "store_ui/ResultRowKeys.h"
#include "store_ui/ValueTreeTable.h"
#include "ui/BW_Combobox.h"
#include "style/ColorShiftingComponent.h"
#include "ui/ProgramFetchOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The search page's text field: shows "Search" with the magnifier while it holds the
    placeholder or only spaces, and turns back into the placeholder when emptied. Message
    thread. */
class SearchBox : public juce::Label
{
public:
    SearchBox();

    /** Over the placeholder, leaves one space (no notification) so the editor opens nearly
        empty. */
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    /** An emptied box takes the placeholder again, with notification. */
    void textWasChanged() override;
    void editorShown (juce::TextEditor* shownEditor) override;

    /** Shown while nothing is searched for; committing it empties the search. */
    juce::String placeholder{"search"};
};

/** The panel in which the user looks for things to load into one processor: clips, audio
    packs, presets and preset packs on the web service (as the result table or the pack grid),
    or the local library. It edits and runs the current search of the library's web client,
    which every search page of the process shares, and turns that client's clip and preset
    answers into result rows. Message thread only. */
class SearchLayout : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     public juce::Label::Listener,
                     public juce::ComboBox::Listener,
                     public juce::Button::Listener,
                     public juce::ValueTree::Listener,
                     public juce::Timer,
                     public juce::ScrollBar::Listener
{
public:
    /** The page for processor (kept weakly; it may be null). */
    explicit SearchLayout (InternalPlugin* processor);
    ~SearchLayout() override;

    /** Brings the buttons, the visible views and the layout in line with the current mode. */
    void refreshUI();
    /** Empties the rows and the grid and runs the current mode's search: the library tree's
        filter, the processor's own presets, or the web client's search. */
    void refreshSearch (bool unused = false);
    /** Marks the rows as presets and appends a copy of every child of presets. */
    void parsePresetsTree (juce::ValueTree presets);
    /** Merges the clips of answerClips into the rows by "id" (rows without one are
        appended), each with its "path" (download link, else preview link). */
    void parseClipsTree (const juce::ValueTree& answerClips);

    /** The compact layout, used while the width is at most twice the height. */
    void resized() override;
    /** The wide layout: the controls in a sidebar, the results beside them. */
    void resized_sidebar();

    void paint (juce::Graphics&) override {}
    /** The busy overlay while the web client serves a request. */
    void paintOverChildren (juce::Graphics& g) override;
    /** Repaints; stops once the web client's worker is idle. */
    void timerCallback() override;

    /** The overlay's text at the wall-clock time nowMs: " Searching " and one to four dots. */
    static juce::String searchingText (juce::int64 nowMs);

    /** The web client's newest clip or preset answer (a newer pack answer is the grid's), the
        result table's double click (a preset row is selected in the processor by name) and the
        processor's messages; then, while the search text is empty, refreshUI. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** A committed edit of the search box: the placeholder empties the search. */
    void labelTextChanged (juce::Label* label) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    /** A row becoming owned (its purchase succeeded) marks the focused copy with the same "id"
        owned and gives the selected row the copy's properties; the focused copy becoming owned
        merges it into the processor's current preset when their ids match. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    /** The shared current search (the library client's). */
    SearchParameters& search() noexcept { return client->currentSearch; }
    /** True in the grid modes (search types 1 and 3). */
    bool isGridMode() const noexcept;
    /** True while the kind is presets (search types 2 and 3). */
    bool isPresetsKind() const noexcept;
    /** The web client's worker serves a request. */
    bool isSearching() const;

    /** The wall clock the overlay's dots follow, in milliseconds. */
    std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    LibraryManager& library;
    API_Adaptor* client;
    juce::WeakReference<InternalPlugin> processor;

public:
    /** " - Any - " and the processor's pack names; filled but never shown. */
    BW_ComboBox packList{"User"};
    SearchBox searchBox;
    /** The result table's "focusedItem" tree (its first child is the chosen row's copy). */
    juce::ValueTree focused{"focused"};
    /** The result rows, emptied at every search. */
    juce::ValueTree results{gl::resultRows::resultsType};
    /** The list modes' view of the rows. */
    ValueTreeTable resultTable{results};
    /** Covers the page while a preset chosen by a double click is fetched, with Cancel. */
    ProgramFetchOverlay fetchOverlay;
    /** The grid modes' pack tiles, shown in packViewport. */
    PackSearchView packGrid{library};
    juce::Viewport packViewport;
    /** The grid modes. */
    juce::DrawableButton packsButton{"Packs", juce::DrawableButton::ImageFitted};
    /** The list modes. */
    juce::DrawableButton clipsButton{"Clips", juce::DrawableButton::ImageFitted};
    /** Library mode; toggles on click. */
    juce::DrawableButton libraryButton{"Library", juce::DrawableButton::ImageFitted};
    /** "Audio" or "Presets": switches the kind. */
    juce::TextButton kindButton;
    /** The local library, filtered by the search text in library mode. */
    LibraryView libraryTree;

    /** The processor takes audio from the page; its kind button shows. */
    bool audioEnabled = false;
    /** The processor has presets and packs to browse; the Packs and Clips buttons show. */
    bool presetsEnabled = false;

private:
    /** The chosen row's copy, or the "focusedItem" tree itself while it has none. */
    juce::ValueTree focusedOrHolder() const;
    /** Reads the newest clip or preset answer of the web client. */
    void readClientAnswers();
    /** The steps after this page's row became owned: the focused copy and the selected row. */
    void markFocusedOwned (const juce::ValueTree& row);
    /** Shows the kind, Packs and Clips buttons as the mode and the processor's flags say
        (the compact layout restores what the wide one hid). */
    void showModeButtons();
    /** Gives the pack grid the viewport's bounds less the scroll bar. */
    void placePackGrid();

    /** A page for the processor named "Sample Player": the kind stays audio, its button hidden. */
    bool kindFixed = false;
    bool markingOwned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};
