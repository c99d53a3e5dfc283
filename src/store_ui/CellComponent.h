#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"

class ValueTreeTable;

/** One cell of the result table: the text of its column for its row, coloured by the state of
    the row's files, a play icon in the "name" and "title" columns, and a buy button in a
    "price" column. A click chooses the row in the table, a double click chooses it with a
    change message; the cell can be dragged within the program, carrying the row's link. The
    buy button buys the row through the table's web client. A click in the play icon's square
    previews the row's asset in the shared preview player, a click on any cell of the row
    playing stops it; a staff account's pop-up click opens the staff menu (adminMenuCallback).

    Made and owned by ValueTreeTable::refreshComponentForCell. Message thread only.
*/
class CellComponent : public juce::Component, public juce::DragAndDropContainer, public juce::Button::Listener
{
public:
    /** A cell of row (possibly invalid) in the column titled column, inside table. */
    CellComponent (juce::ValueTree row, juce::String column, ValueTreeTable* table);
    ~CellComponent() override;

    /** The text the cell shows (see cellText). */
    juce::String getCellTextValue() const { return cellText (node, columnName); }

    /** The text of a row in a column, by the rules of the columns: "name" falls back to
        "title", "preset" to its alternative keys, "bpm" is its whole part, "price" "Owned" or
        "$5"/"$4.99", "length" "mm:ss" or "h:mm:ss", author columns to the other author keys,
        "pack" and "group" to their folder keys; "-" when nothing fits; first letter in upper
        case. A row may hold a value as a child tree whose type is the key. */
    static juce::String cellText (const juce::ValueTree& row, const juce::String& column);

    /** The address of the row's audio: the first web address of "download_link",
        "preview_link" and "path", else the store's download address of a positive
        "cratemart_asset_id", else the text of "path". */
    juce::String getNodeAssetURL() const;

    /** The text colour for a base colour: pale red without a link, the base's file tint for a
        local file, brighter when the downloaded copy of a "download_link" exists (then
        written into "path"), dimmer for a web address without one; green-yellow when the
        asset's local copy exists. Writes "path" as said. */
    juce::Colour getTextColour (juce::Colour base);

    /** The row shown; the table replaces it when it reuses the cell. */
    juce::ValueTree node;
    /** The title of the cell's column; kept when the cell is reused. */
    const juce::String columnName;

    /** Whether the shared preview player is playing this row's asset (getNodeAssetURL). */
    bool isCurrentlyPreviewing() const;

    /** The staff menu of the row: the submenu "Packs" (each pack of packList, the tree of the
        web service's pack list answer, as firstPackItem + its id, the row's "pack" ticked by
        exact name; empty without an answer), "Delete" (adminDeleteItem), then the row's values
        (firstValueItem + index). */
    juce::PopupMenu createAdminMenu (const juce::ValueTree& packList) const;
    /** Asks for the pack list in the background, then shows the staff menu at this cell (not
        when the cell is gone by then). */
    void openAdminMenu();

    /** Items of the staff menu. */
    static constexpr int adminDeleteItem = 1;
    static constexpr int firstPackItem = 1000;
    static constexpr int firstValueItem = 2000;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    /** Chooses the row; opens the staff menu on a staff account's pop-up click; then stops the
        row's preview, or starts it from a click in a name cell's icon square. */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** Whether this cell carries the buy button (a "price" column). */
    bool hasBuyButton() const { return buyButton.isVisible(); }
    /** Whether the buy button would buy: the row is not owned, its price is not 0 and no
        purchase of it waits for its answer. */
    bool canBuy() const;

    /** The buy button of a "price" cell: buys the row's preset or clip through the table's
        client (in the background). A preset row ("searchtype" "presets" on the parent) is bought by
        "id"; a clip row ("clips", or a row with "cratemart_asset_id" outside a search) is
        bought, told to the web service as bought only after a success, and its information
        asked for whatever the outcome. "owned" becomes true only on success. The button is
        disabled, and a click ignored, until the row's purchase has its answer.
    */
    void buttonClicked (juce::Button* button) override;

    /** The 200 x 20 image an in-program drag of this cell shows. */
    juce::Image createDragImage();

private:
    bool isNameColumn() const;

    juce::SharedResourcePointer<MySharedData> sharedData;
    ValueTreeTable* owner;
    juce::DrawableButton buyButton{"buy", juce::DrawableButton::ImageOnButtonBackground};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellComponent)
};

/** The staff menu's result for cell (null when the cell is gone: nothing happens). With a
    staff account still logged in: adminDeleteItem deletes the row's preset on the web service
    and empties the cell (the table gives it its row again); a pack item adds the row's preset
    ("id", -1 when absent) to that pack; both requests are sent in the background. Any other
    result does nothing. Message thread. */
void adminMenuCallback (int result, CellComponent* cell);
