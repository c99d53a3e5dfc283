/*
 * Runs the search page: its controls edit one current search, refreshSearch empties the rows and
 * pack tiles and then asks the web client or searches locally, and the client's change messages
 * lead to readClientAnswers, which adds the rows to results. The search type is 0 for the clip
 * list, 1 for the audio pack grid, 2 for the preset list and 3 for the preset pack grid. refreshUI
 * derives buttons and views from it and ends in resized. A row marked as owned is carried over to
 * the focused item and from there to the processor.
 */
#include "SearchLayout.h"

#include "SearchAnswers.h"
#include "online/ServiceNumbers.h"
#include "globals/UserMessage.h"
#include "store_ui/ResultRowKeys.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace keys = gl::resultRows;

namespace
{
/** The processor whose page starts in the audio-pack grid with the kind fixed to audio. */
constexpr const char* samplePlayerName = "Sample Player";
// This entry has id 1 in the pack list; comboBoxChanged recognises it by its text and turns it
// into an empty filter.
constexpr const char* anyPack = " - Any - ";
/** Pixels before the grid's end at which the scroll bar asks for the next page. */
constexpr int pagingMargin = 15;
// Shorter than the 300 ms after which searchingText adds a dot, so no step is skipped.
constexpr int overlayIntervalMs = 100;

const StyleSheet* styleSheet()
{
    // Gives null when the default look and feel is not a StyleSheet; the callers then leave out
    // the icons.
    return dynamic_cast<const StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

/** The rows of the results by "id", built once per answer, finding what the framework's
    value equality finds: an int and a string are equal when the int's text is the string, so
    ints and strings in their canonical integer form are found by number, other strings by
    their text; rows whose id is of another kind (a double, a bool) are compared one by one. */
class RowIdIndex
{
public:
    explicit RowIdIndex (const juce::ValueTree& rowsToIndex) : rows (rowsToIndex)
    {
        const int count = rows.getNumChildren();
        // The extra room takes the rows one answer may add without rehashing at once.
        byNumber.reserve ((size_t)count + 128);
        for (int i = 0; i < count; ++i)
            if (const auto* id = rows.getChild (i).getPropertyPointer (keys::id))
                add (*id, i);
    }

    /** The first row whose "id" equals id, or -1. */
    int find (const juce::var& id) const
    {
        juce::int64 number = 0;
        juce::String text;
        const auto kind = classify (id, number, text);
        if (kind == Kind::other)
        {
            // A double such as 7.0 equals the int 7 under var's comparison, so no map key would do
            // and each row is compared in turn.
            for (int i = 0; i < rows.getNumChildren(); ++i)
                if (const auto* rowId = rows.getChild (i).getPropertyPointer (keys::id);
                    rowId != nullptr && *rowId == id)
                    return i;
            return -1;
        }

        int match = -1;
        if (kind == Kind::number)
        {
            if (const auto found = byNumber.find (number); found != byNumber.end())
                match = found->second;
        }
        else if (const auto found = byText.find (text); found != byText.end())
        {
            match = found->second;
        }
        // The maps do not know rows with ids of other kinds, and one of those may come earlier.
        // With a match at row 5 and others at 2 and 9, row 2 is compared and 9 ends the loop. This
        // relies on others being in ascending order, so add must be called with rising indexes.
        for (const int index : others)
        {
            if (match >= 0 && index > match)
                break;
            if (rows.getChild (index)[keys::id] == id)
                return index;
        }
        return match;
    }

    /** Records that row index carries id (the first row with an id wins). */
    void add (const juce::var& id, int index)
    {
        juce::int64 number = 0;
        juce::String text;
        switch (classify (id, number, text))
        {
        case Kind::number:
            // emplace leaves an existing entry alone, which keeps the lowest row for a repeated
            // id.
            byNumber.emplace (number, index);
            break;
        case Kind::text:
            byText.emplace (text, index);
            break;
        case Kind::other:
            others.push_back (index);
            break;
        }
    }

private:
    enum class Kind
    {
        number,
        text,
        other
    };

    static Kind classify (const juce::var& id, juce::int64& number, juce::String& text)
    {
        if (id.isInt() || id.isInt64())
        {
            number = (juce::int64)id;
            return Kind::number;
        }
        if (!id.isString())
            return Kind::other;
        text = id.toString();
        const auto value = text.getLargeIntValue();
        // The round trip through a number decides: "42" is filed as 42, while "042", "4-2" and
        // digits beyond 64 bits do not come back as the same text and stay text. An empty string
        // is text as well.
        if (text.isNotEmpty() && text.containsOnly ("-0123456789") && juce::String (value) == text)
        {
            number = value;
            return Kind::number;
        }
        return Kind::text;
    }

    // Held by reference, so the tree variable given to the constructor must outlive the index.
    // Rows appended later reach the maps through add alone.
    const juce::ValueTree& rows;
    std::unordered_map<juce::int64, int> byNumber;
    std::unordered_map<juce::String, int> byText;
    std::vector<int> others;
};

/** An id as a 64-bit number, 0 when missing or not a whole number in range (a stored id is
    outside input). */
juce::int64 idNumber (const juce::var& id)
{
    return gl::online::serviceId (id).value_or (0);
}

/** Holds the result table's tree callbacks back while many rows change, then refreshes the
    table once. */
class BatchedRowChanges
{
public:
    explicit BatchedRowChanges (ValueTreeTable& tableToRefresh) : table (tableToRefresh)
    {
        // ValueTree listeners belong to one handle, so just the table stops hearing; the page's
        // own listener on results still gets the changes.
        table.tree.removeListener (&table);
    }
    ~BatchedRowChanges()
    {
        // Two of these must not be nested for one table: the inner one would reconnect it while
        // the outer one is still changing rows.
        table.tree.addListener (&table);
        table.resized();
        table.table.updateContent();
        table.table.repaint();
    }

private:
    ValueTreeTable& table;

    JUCE_DECLARE_NON_COPYABLE (BatchedRowChanges)
};
} // namespace

//==============================================================================
SearchBox::SearchBox()
{
    setName ("search");
    // Set without notification, so creating the box starts no search.
    setText (placeholder, juce::dontSendNotification);
}

void SearchBox::mouseDown (const juce::MouseEvent&)
{
    // A single space is used because setText calls textWasChanged, which would turn an empty text
    // straight back into the placeholder.
    if (getText() == placeholder)
        setText (" ", juce::dontSendNotification);
}

void SearchBox::textWasChanged()
{
    // The synchronous notification lets labelTextChanged see the placeholder and clear the search
    // text. The nested call of this method finds text that is not empty and stops.
    if (getText().isEmpty())
        setText (placeholder, juce::sendNotificationSync);
}

void SearchBox::editorShown (juce::TextEditor* shownEditor)
{
    shownEditor->setColour (juce::TextEditor::backgroundColourId, findColour (StyleSheet::baseColourId));
    shownEditor->setColour (juce::TextEditor::textColourId,
                            findColour (juce::Label::textWhenEditingColourId));
}

void SearchBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // editorShown reads this colour, so a new palette reaches the editor once the box has been
    // repainted.
    setColour (juce::Label::textWhenEditingColourId, findColour (StyleSheet::textColourId));
    g.setColour (findColour (StyleSheet::darkColourId));
    g.fillRect (1, 1, w - 2, h - 2);
    g.setColour (findColour (StyleSheet::baseColourId).withBrightness (0.8f));

    const auto text = getText();
    const auto textArea = juce::Rectangle<int> (4, 2, w - 8, h - 4);
    if (text.containsIgnoreCase ("Search") || text.trim().isEmpty())
    {
        // The icon's side is the height less 10, so below 11 nothing is left to scale to. In a 20
        // pixel box it is 10 pixels wide and ends 5 pixels before the right edge.
        if (const auto* style = styleSheet(); style != nullptr && h >= 11)
        {
            const float side = (float)(h - 10);
            auto icon = style->searchIcon.getPath();
            icon.applyTransform (
                icon.getTransformToScaleToFit ({(float)w - side - 5.0f, 5.0f, side, side}, true));
            g.strokePath (
                icon, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
        g.drawText ("Search", textArea, juce::Justification::centredLeft, false);
    }
    else
    {
        g.drawText (text, textArea, juce::Justification::centredLeft, false);
    }
    paintBorder (g, this);
}

//==============================================================================
SearchLayout::SearchLayout (InternalPlugin* processorToServe)
    : library (*sharedData->getLibrary()), client (&library.api), processor (processorToServe),
      libraryTree (processorToServe)
{
    searchBox.setJustificationType (juce::Justification::centred);
    // One click starts editing, and losing the focus discards what was typed, so a text counts
    // once it is confirmed with Return.
    searchBox.setEditable (true, false, true);
    searchBox.setColour (juce::Label::textColourId, findColour (StyleSheet::textColourId));

    libraryTree.setName ("Lib Tree View");
    resultTable.setSearchClient (client);
    if (processor != nullptr)
        search().productName = processor->getName();

    addAndMakeVisible (libraryTree);
    addAndMakeVisible (packList);
    packList.addItem (anyPack, 1);
    if (processor != nullptr)
    {
        // Ids start at 2 because 1 is the "any" entry and a combo box reserves 0 for no selection.
        // Empty names leave gaps, which do no harm since the filter is read from the text.
        const auto names = processor->getPresetPacks();
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty())
                packList.addItem (names[i], i + 2);
    }
    packList.addListener (this);
    // The notification comes by message after the constructor has returned, and comboBoxChanged
    // then starts a refresh with an empty pack filter.
    packList.setSelectedId (1, juce::sendNotificationAsync);
    packList.setVisible (false);

    addAndMakeVisible (searchBox);
    searchBox.addListener (this);
    addAndMakeVisible (resultTable);
    resultTable.setColumns ({"name", "user_name"});
    addChildComponent (fetchOverlay);

    setAlwaysOnTop (true);
    toFront (false);

    const auto* style = styleSheet();
    const auto teal = juce::Colours::teal;
    const auto setUp = [&] (juce::DrawableButton& button, const juce::DrawablePath StyleSheet::*normal,
                            const juce::DrawablePath StyleSheet::*on, const char* tip)
    {
        // Pointers to members let one helper pick each button's pair of icons; without a style the
        // button still works, just without images.
        if (style != nullptr)
            button.setImages (&(style->*normal), nullptr, nullptr, nullptr, &(style->*on));
        button.addListener (this);
        button.setTooltip (tip);
        button.setColour (StyleSheet::lightColourId, juce::Colours::transparentBlack);
    };

    addAndMakeVisible (packsButton);
    packsButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setUp (packsButton, &StyleSheet::packIcon, &StyleSheet::packOnIcon, "Search for audio or preset packs");
    packsButton.setColour (juce::TextButton::buttonOnColourId, teal);
    packsButton.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (clipsButton);
    clipsButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setUp (clipsButton, &StyleSheet::listIcon, &StyleSheet::listOnIcon,
           "Search clips or presets as a list view");
    clipsButton.setColour (juce::TextButton::buttonOnColourId, teal);
    clipsButton.setToggleState (false, juce::dontSendNotification);

    addChildComponent (kindButton);
    kindButton.setButtonText ("Presets");
    kindButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    kindButton.addListener (this);
    kindButton.setTooltip ("Search Audio or Presets");
    kindButton.setToggleState (false, juce::dontSendNotification);
    kindButton.setColour (juce::TextButton::buttonColourId, juce::Colours::darkblue);
    kindButton.setColour (StyleSheet::lightColourId, juce::Colours::blue.withAlpha ((juce::uint8)0x33));

    addAndMakeVisible (libraryButton);
    setUp (libraryButton, &StyleSheet::homeIcon, &StyleSheet::homeOnIcon, "Search online or local presets");
    libraryButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    // This button alone toggles itself on a click. The toggle states of the packs and list buttons
    // are derived from the search type in refreshUI.
    libraryButton.setClickingTogglesState (true);
    libraryButton.setToggleState (false, juce::dontSendNotification);

    packViewport.getVerticalScrollBar().setColour (juce::ScrollBar::backgroundColourId,
                                                   findColour (StyleSheet::darkColourId));
    packGrid.setSize (resultTable.getWidth(), resultTable.getHeight());
    packGrid.setVisible (true);
    // The false keeps ownership here: packGrid is a member and the viewport must not delete it.
    packViewport.setViewedComponent (&packGrid, false);
    packViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (packViewport);
    packViewport.getVerticalScrollBar().addListener (this);

    client->addChangeListener (this);
    resultTable.addChangeListener (this);

    // This is a second handle on the table's node, with its own listener. The table has to change
    // that node's children; if it were given another tree, this page would go on watching the old
    // one.
    focused = resultTable.focusedItem;
    focused.addListener (this);
    results.addListener (this);

    if (processor != nullptr)
    {
        presetsEnabled = processor->usesPresetPacks;
        refreshUI();
        audioEnabled = processor->usesClips;
    }
    refreshUI();

    // Listening to nested children as well is what lets mouseWheelMove hear the wheel over the
    // pack tiles.
    addMouseListener (this, true);
    search().searchType = 2;

    if (processor != nullptr && processor->getName() == samplePlayerName)
    {
        audioEnabled = true;
        refreshUI();
        // Set before the first refreshSearch below, so the page opens with the audio pack grid;
        // kindFixed then keeps showModeButtons from bringing the kind button back.
        search().searchType = 1;
        kindFixed = true;
        kindButton.setButtonText ("Audio");
        for (auto* button : std::initializer_list<juce::Button*>{&kindButton, &packsButton, &clipsButton})
            button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::orangered);
        kindButton.setVisible (false);
    }

    refreshSearch();
    if (processor != nullptr)
        processor->addChangeListener (this);
    refreshUI();
}

SearchLayout::~SearchLayout()
{
    // The page registered itself with objects that may outlive it, such as the processor and the
    // client of the shared library, so each registration is undone here.
    stopTimer();
    if (processor != nullptr)
        processor->removeChangeListener (this);
    client->removeChangeListener (this);
    resultTable.removeChangeListener (this);
    focused.removeListener (this);
    results.removeListener (this);
    packViewport.getVerticalScrollBar().removeListener (this);
    removeMouseListener (this);
}

bool SearchLayout::isGridMode() const noexcept
{
    const int type = client->currentSearch.searchType;
    return type == 1 || type == 3;
}

bool SearchLayout::isPresetsKind() const noexcept
{
    const int type = client->currentSearch.searchType;
    return type == 2 || type == 3;
}

bool SearchLayout::isSearching() const
{
    return client->isThreadRunning();
}

//==============================================================================
void SearchLayout::refreshUI()
{
    const bool presetsKind = isPresetsKind();
    const auto text = presetsKind ? "Presets" : "Audio";
    const auto onColour = presetsKind ? juce::Colours::orangered : juce::Colours::teal;
    if (kindButton.getButtonText() != text)
        kindButton.setButtonText (text);
    for (auto* button : std::initializer_list<juce::Button*>{&kindButton, &packsButton, &clipsButton})
        button->setColour (juce::TextButton::buttonOnColourId, onColour);

    if (libraryButton.getToggleState())
    {
        packsButton.setToggleState (false, juce::dontSendNotification);
        packsButton.setEnabled (false);
        packsButton.setVisible (false);
        clipsButton.setToggleState (true, juce::dontSendNotification);
        clipsButton.setVisible (false);
        kindButton.setVisible (false);
        libraryTree.showAudio = audioEnabled;
        libraryTree.refreshView();
        packGrid.setVisible (false);
    }
    else
    {
        packsButton.setEnabled (true);
        showModeButtons();
        packGrid.setVisible (packsButton.getToggleState());
    }

    // The search type has the last word on both toggle states, whatever the branches above set,
    // and the two buttons stay opposites.
    packsButton.setToggleState (isGridMode(), juce::dontSendNotification);
    clipsButton.setToggleState (!packsButton.getToggleState(), juce::dontSendNotification);
    // Layout follows visibility: the place of the search box and the list button depends on which
    // buttons are shown.
    resized();
}

void SearchLayout::showModeButtons()
{
    const bool online = !libraryButton.getToggleState();
    // The kind button needs a processor with clips and a kind that is not fixed; the grid and list
    // buttons need preset packs. All three are hidden in local mode.
    kindButton.setVisible (online && audioEnabled && !kindFixed);
    packsButton.setVisible (online && presetsEnabled);
    clipsButton.setVisible (online && presetsEnabled);
}

void SearchLayout::placePackGrid()
{
    const int width = juce::jmax (0, packViewport.getWidth() - packViewport.getScrollBarThickness());
    // The grid keeps a height greater than the viewport's, so loaded tiles stay reachable: 900 in
    // a viewport of 392 remains 900.
    packGrid.setSize (width, juce::jmax (packGrid.getHeight(), packViewport.getHeight()));
    // setSize calls resized just when the size changes, so the explicit call places new tiles in a
    // grid of the same size.
    packGrid.resized();
}

void SearchLayout::resized()
{
    fetchOverlay.setBounds (getLocalBounds());
    const int w = getWidth(), h = getHeight();
    // The page inside a 700 x 450 browser is 458 x 416 and takes the stacked layout; a page more
    // than twice as wide as high gets the sidebar.
    if (w > 2 * h)
    {
        resized_sidebar();
        return;
    }

    showModeButtons();
    int x = 0;
    if (libraryButton.isVisible())
    {
        libraryButton.setBounds (0, 0, 25, 20);
        x = libraryButton.getRight() + 4;
    }
    // The search box gives up width before the kind button would reach the mode buttons.
    const int modeButtonsX = w - (packsButton.isVisible() ? 50 : 25);
    // With both mode buttons and the library button shown at a width of 200, the box gets the
    // smaller of 100 and 150 - 48 - 29 = 73. It ends at 102, the kind button covers 106 to 146,
    // and the mode buttons start at 150. At 458 half the width, 229, is the smaller value.
    searchBox.setBounds (x, 0, juce::jmax (0, juce::jmin (w / 2, modeButtonsX - 4 - 40 - 4 - x)), 20);
    kindButton.setBounds (searchBox.getRight() + 4, 0, 40, 20);
    if (packsButton.isVisible())
    {
        packsButton.setBounds (w - 25, 0, 25, 20);
        clipsButton.setBounds (packsButton.getX() - 25, 0, 25, 20);
    }
    else
    {
        clipsButton.setBounds (w - 25, 0, 25, 20);
    }

    const int top = searchBox.getBottom() + 4;
    const auto area = juce::Rectangle<int> (0, top, w, juce::jmax (0, h - top));
    resultTable.setBounds (area);
    libraryTree.setBounds (area);
    libraryTree.toFront (false);
    libraryTree.setVisible (libraryButton.getToggleState());

    packViewport.setBounds (area);
    packViewport.toFront (false);
    packViewport.setVisible (isGridMode());
    placePackGrid();
    resultTable.setVisible (!isGridMode());
}

void SearchLayout::resized_sidebar()
{
    // The sidebar is a quarter of the width, and never too narrow for a search box.
    constexpr int minimumSearchWidth = 60;
    const int outer = getWidth() - 8;
    // At a width of 500 a quarter would be 123, so the minimum of 143 applies and leaves the
    // search box its 60 pixels; at 1000 the side is 248 and the box 165.
    const int side = juce::jmax (outer / 4, 4 + 30 + 45 + minimumSearchWidth + 4);

    libraryButton.setBounds (4, 4, 30, 20);
    showModeButtons();
    kindButton.setBounds (libraryButton.getRight(), 4, 45, 20);
    searchBox.setBounds (kindButton.getRight(), 4, juce::jmax (0, side - kindButton.getRight() - 4), 20);
    // Hidden after showModeButtons, which may just have shown them; the sidebar has no place for
    // these two.
    clipsButton.setVisible (false);
    packsButton.setVisible (false);
    packList.setBounds (searchBox.getRight(), searchBox.getBottom() + 4, side / 2, 20);

    resultTable.setBounds (side + 8, 4, juce::jmax (0, getWidth() - 4 - (side + 8)),
                           juce::jmax (0, getHeight() - 8));
    packViewport.setBounds (resultTable.getBounds());
    packViewport.toFront (false);
    packViewport.setVisible (isGridMode());
    placePackGrid();
}

//==============================================================================
juce::String SearchLayout::searchingText (juce::int64 nowMs)
{
    // The second remainder keeps a negative time in 0 to 999. 650 gives 650 / 300 = 2 and so three
    // dots; -100 becomes 900 and gives four.
    const int dots = 1 + (int)(((nowMs % 1000) + 1000) % 1000) / 300;
    return " Searching " + juce::String::repeatedString (".", dots);
}

void SearchLayout::paintOverChildren (juce::Graphics& g)
{
    if (!isSearching())
        return;
    const auto box = juce::Rectangle<int> (getWidth() / 2 - 60, getHeight() / 2 - 20, 120, 40);
    g.setColour (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8)230));
    g.fillRoundedRectangle (box.toFloat(), 3.0f);
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (14.0f);
    g.drawFittedText (searchingText (clock()), box, juce::Justification::centred, 1, 1.0f);
    // Painting starts the timer, so the dots move from the first repaint during a search. The
    // check avoids restarting the countdown with every repaint.
    if (!isTimerRunning())
        startTimer (overlayIntervalMs);
}

void SearchLayout::timerCallback()
{
    // The repaint comes before the check, so the last tick still wipes the overlay after the
    // search has ended.
    repaint();
    if (!isSearching())
        stopTimer();
}

//==============================================================================
void SearchLayout::refreshSearch (bool)
{
    {
        // The block ends the batch before parsePresetsTree below opens its own on the same table.
        const BatchedRowChanges batch (resultTable);
        for (int i = results.getNumChildren(); --i >= 0;)
            results.removeChild (i, nullptr);
        // Drops the search type too, so a late table selection is not taken for a preset of the
        // previous search.
        results.removeAllProperties (nullptr);
    }

    packGrid.packs = juce::ValueTree ("packs");
    packGrid.resized();

    const auto text = search().searchText;
    // A visible library tree filters itself and fills no rows. With local mode on but the tree
    // hidden, the processor's presets are matched into the result table instead. Otherwise the web
    // client is asked.
    if (libraryTree.isVisible())
    {
        libraryTree.searchFor (text);
        return;
    }
    if (libraryButton.getToggleState())
    {
        juce::ValueTree found ("presets");
        if (processor != nullptr)
            for (const auto& entry : processor->presetsTree.createCopy())
                LibraryView::match (entry, text, found);
        parsePresetsTree (found);
        return;
    }
    client->refreshSearch (search());
    refreshUI();
}

void SearchLayout::parsePresetsTree (juce::ValueTree presets)
{
    const BatchedRowChanges batch (resultTable);
    // Callers rely on this value: changeListenerCallback selects a program just for rows of a
    // preset search.
    results.setProperty (keys::searchtype, keys::presetsSearch, nullptr);
    // A node has one parent, so each row is copied rather than taken out of the tree being walked.
    for (const auto& preset : presets)
        results.appendChild (preset.createCopy(), nullptr);
}

void SearchLayout::parseClipsTree (const juce::ValueTree& answerClips)
{
    const BatchedRowChanges batch (resultTable);
    results.setProperty (keys::searchtype, keys::clipsSearch, nullptr);

    // Answers can repeat rows already held, so rows are merged by id; the index saves a scan of
    // all results for each clip.
    RowIdIndex index (results);
    for (const auto& clip : answerClips)
    {
        auto row = clip.createCopy();
        if (row.hasProperty (keys::download_link))
            row.setProperty (keys::path, row[keys::download_link], nullptr);
        else if (row.hasProperty (keys::preview_link))
            row.setProperty (keys::path, row[keys::preview_link], nullptr);

        const auto* id = row.getPropertyPointer (keys::id);
        // A row without an id cannot be recognised again, so it is appended each time.
        if (id == nullptr)
        {
            results.appendChild (row, nullptr);
            continue;
        }

        const int match = index.find (*id);
        if (match < 0)
        {
            // The child count before the append is the index the row is about to get: with 50 rows
            // held, the new one is row 50. Adding it at once also catches repeats within the same
            // answer.
            index.add (*id, results.getNumChildren());
            results.appendChild (row, nullptr);
            continue;
        }
        // A known row keeps its place and any properties the answer does not mention; the others
        // are overwritten. A changed "owned" value reaches valueTreePropertyChanged from here.
        auto existing = results.getChild (match);
        for (int p = 0; p < row.getNumProperties(); ++p)
        {
            const auto name = row.getPropertyName (p);
            existing.setProperty (name, row[name], nullptr);
        }
    }
}

void SearchLayout::readClientAnswers()
{
    const auto copy = client->copyResponses();
    const API_Adaptor::Response* answer = nullptr;
    // Walks from the last response to the first and handles one answer per call. If a pack answer
    // comes up first, it is left in the client for the pack grid, which listens there too.
    for (int i = copy.size(); --i >= 0 && answer == nullptr;)
    {
        const auto& r = copy.getReference (i);
        if (gl::store::answers (r, "audioclip/search_audio/") ||
            gl::store::answers (r, "presets/get_presets/"))
            answer = &r;
        else if (gl::store::answers (r, "pack/search/") || gl::store::answers (r, "presets/search_packs/"))
            return;
    }
    if (answer == nullptr)
        return;

    // A failure is told once and read as an answer without rows or pages.
    const bool failed = gl::store::isFailedAnswer (*answer);
    const auto tree = failed ? juce::ValueTree ("response") : answer->responseTree;
    // Removed so that the next change message does not add the same rows again. answer points into
    // the local copy and tree holds its own reference, so both stay usable.
    client->removeResponse (*answer);
    refreshUI();

    auto& s = search();
    if (const auto pagination = tree.getChildWithName ("pagination"); pagination.isValid())
    {
        s.page = pagination.getProperty ("page", 1);
        s.pages = pagination.getProperty ("pages", 1);
    }
    else
    {
        // Overwrites the counts of the previous answer, which would otherwise still describe pages
        // of another result.
        s.page = 0;
        s.pages = 0;
    }

    if (const auto clips = tree.getChildWithName ("clips"); clips.isValid())
        parseClipsTree (clips);
    if (const auto presets = tree.getChildWithName ("presets"); presets.isValid())
        parsePresetsTree (presets);
    if (failed)
        gl::showMessage ("Network Error");
}

void SearchLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == client)
    {
        // An online answer that arrives late must not mix its rows with the local ones.
        if (libraryButton.getToggleState())
            return;
        readClientAnswers();
    }
    else if (source == &resultTable)
    {
        // With no row chosen this reads the holder, whose missing name gives an empty text. When
        // the program cannot be selected at once, the overlay follows the processor under that
        // name.
        const auto name = focusedOrHolder()[keys::name].toString();
        if (name.isNotEmpty() && results[keys::searchtype].toString() == keys::presetsSearch &&
            processor != nullptr && !processor->setCurrentProgramByName (name, true))
            fetchOverlay.watch (processor, name);
    }

    // A change sent by the processor goes through neither branch above and gets just this step.
    if (search().searchText.isEmpty())
        refreshUI();
}

void SearchLayout::labelTextChanged (juce::Label* label)
{
    if (label != &searchBox)
        return;
    auto& s = search();
    const auto text = searchBox.getText();
    // A new text starts at page 1 and drops the restriction to one pack. The placeholder means no
    // text, and it triggers a refresh just when there was a text to clear.
    if (!text.equalsIgnoreCase (searchBox.placeholder))
    {
        s.searchText = text;
        s.page = 1;
        s.packId = -1;
        s.packText = {};
        refreshSearch();
    }
    else if (s.searchText.isNotEmpty())
    {
        s.searchText = {};
        refreshSearch();
    }
}

void SearchLayout::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &packList)
        return;
    const auto text = packList.getText();
    search().packFilter = text.equalsIgnoreCase (anyPack) ? juce::String() : text;
    refreshSearch();
}

void SearchLayout::buttonClicked (juce::Button* button)
{
    auto& s = search();
    if (button == &kindButton)
    {
        // The click changes the kind and keeps the view: 3 becomes 1 and 2 becomes 0, and back
        // again. Without preset packs the way back leads to the list, 2, even from the grid.
        if (isPresetsKind())
            s.searchType = packsButton.getToggleState() ? 1 : 0;
        else
            s.searchType = presetsEnabled && packsButton.getToggleState() ? 3 : 2;
        s.packId = -1;
        s.packText = {};
        refreshSearch();
    }
    else if (button == &packsButton || button == &clipsButton)
    {
        // The kind is read from the button's caption, which refreshUI keeps in step with the
        // search type, so the words "Audio" and "Presets" are part of the logic.
        const bool audio = kindButton.getButtonText().containsIgnoreCase ("Audio");
        if (button == &packsButton)
            s.searchType = audio ? 1 : 3;
        else
            s.searchType = audio ? 0 : 2;
        s.page = 1;
        refreshUI();
        refreshSearch();
    }
    else if (button == &libraryButton)
    {
        // refreshUI must come first: through resized it shows or hides the library tree, and
        // refreshSearch picks its route by that visibility.
        refreshUI();
        refreshSearch();
    }
}

void SearchLayout::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (bar != &packViewport.getVerticalScrollBar())
        return;
    // With a range limit of 1000 the next page is asked for once the visible end reaches 985. The
    // search check keeps the many moves of one scroll from asking repeatedly.
    if (bar->getCurrentRange().getEnd() + pagingMargin >= (double)(int)bar->getRangeLimit().getEnd() &&
        !isSearching())
        client->nextPageOfSearchResults();
}

void SearchLayout::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails&)
{
    auto* source = event.eventComponent;
    if (source == nullptr || !(source == &packGrid || packGrid.isParentOf (source)))
        return;
    const auto& bar = packViewport.getVerticalScrollBar();
    // At the very end, or when all tiles fit, the wheel does not move the bar and scrollBarMoved
    // stays silent, so the wheel itself asks for the next page.
    if (packViewport.isVisible() &&
        (int)bar.getCurrentRange().getEnd() >= (int)bar.getRangeLimit().getEnd() && !isSearching())
        client->nextPageOfSearchResults();
}

//==============================================================================
juce::ValueTree SearchLayout::focusedOrHolder() const
{
    // Returning the holder instead of an invalid tree gives callers something to read; its missing
    // properties come out empty.
    return focused.getNumChildren() > 0 ? focused.getChild (0) : focused;
}

void SearchLayout::markFocusedOwned (const juce::ValueTree& row)
{
    auto item = focused.getChild (0);
    // getChild gives an invalid tree when nothing is focused, and a row with another id does not
    // concern the focused item.
    if (!item.isValid() || !item.hasProperty (keys::id) || !(row[keys::id] == item[keys::id]))
        return;

    // Copying properties into the selected row below can set its "owned" and call
    // valueTreePropertyChanged again; the flag stops that from coming back here.
    const juce::ScopedValueSetter<bool> marking (markingOwned, true);
    // This change is heard through focused and takes the second path of valueTreePropertyChanged,
    // which may pass the item to the processor.
    item.setProperty (keys::owned, 1, nullptr);

    auto& table = resultTable.table;
    if (table.getNumSelectedRows() > 0)
    {
        auto selected = results.getChild (table.getSelectedRow (0));
        // The selected row is checked by id, because the selection can have moved on from the
        // focused item.
        if (selected.isValid() && selected[keys::id] == item[keys::id])
            selected.copyPropertiesFrom (item, nullptr);
    }
    table.updateContent();
    table.repaint();

    // The refresh waits until the tree callback has returned, and the safe pointer covers a page
    // deleted in the meantime.
    juce::MessageManager::callAsync (
        [page = juce::Component::SafePointer<SearchLayout> (this)]
        {
            if (page != nullptr)
                page->refreshUI();
        });
}

void SearchLayout::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property != keys::owned)
        return;

    // Two trees report here. A row of results that becomes owned updates the focused item; a
    // change below focused goes on to the processor.
    if (tree.getParent() == results)
    {
        if (!markingOwned && static_cast<bool> (tree[keys::owned]))
            markFocusedOwned (tree);
        return;
    }

    const auto item = focused.getChild (0);
    if (processor == nullptr || !item.isValid() || !tree.isAChildOf (focused))
        return;
    // The processor takes the item's data just when its own metaTree carries the same id, so
    // marking another item as owned leaves its data alone.
    if (idNumber (processor->metaTree[keys::id]) == idNumber (item[keys::id]))
        processor->addMetaData (item);
}
