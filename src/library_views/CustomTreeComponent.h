#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"
#include "core/InternalPlugin.h"
#include "library_views/LibraryRowKind.h"

/** One visible row of the library browser, made by its LibraryTreeItem over the entry's
    display node: a kind icon and text, the text tinted by the entry's store state, and the
    hover buttons Delete, Download and Buy. A click previews the entry, a drag of more than
    dragThreshold pixels carries its "path" or "identString", a double click loads a preset or
    an effect into the browser's processor, and a staff account's pop-up click opens a menu of
    the entry's values with "Delete" (myMenuCallback).

    The row acts on the processor of the LibraryView that shows it, and does nothing of that
    kind when there is none or it is gone. What it changes in the library it announces through
    the library, whose change message rebuilds every row. Message thread only. */
class CustomTreeComponent : public juce::Component,
                            public juce::Button::Listener,
                            public juce::ValueTree::Listener
{
public:
    /** A row over node, 100 by 20 pixels, listening to it. */
    explicit CustomTreeComponent (juce::ValueTree node);
    ~CustomTreeComponent() override;

    /** Recomputes text and icon from the node's kind. */
    void refreshUI();

    /** The browser's processor that the row loads into; null without a live one. */
    InternalPlugin* targetProcessor() const;
    /** The text colour of the last paint. */
    juce::Colour getTextColour() const noexcept { return textColour; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    /** Opens the staff menu on a staff account's pop-up click; then, for any click, previews
        the entry's "path", else "download_link", else "preview_link". */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    /** A preset is selected by name in the processor (fetched if need be, behind the view's
        fetchOverlay meanwhile); an effect known to the plug-in list goes into the processor's
        first free effect slot. */
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    /** Delete: removes the entry's own copies (only inside the downloads or preset folder)
        and the library's entry. Download: fetches downloadLink, else the store clip. Buy:
        buys the preset by "id"; "owned" is set only when that succeeded. While a preset's
        purchase waits for its answer, Buy is disabled and a click on any row's Buy for that
        preset is ignored. */
    void buttonClicked (juce::Button* button) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { repaint(); }

    /** The staff menu's entries for the row's node, "Delete" carrying staffDeleteItem. */
    juce::PopupMenu createStaffMenu();

    /** A drag starts once the mouse is further than this from where it was pressed. */
    static constexpr int dragThreshold = 4;
    /** The staff menu's "Delete" item. */
    static constexpr int staffDeleteItem = 1;
    /** Values longer than this show only their last this many characters in the staff menu. */
    static constexpr int staffValueLength = 20;

    /** The entry's display node. */
    juce::ValueTree itemTree;
    juce::DrawablePath icon;
    juce::String text;
    juce::DrawableButton deleteButton{"Delete", juce::DrawableButton::ImageFitted};
    juce::DrawableButton downloadButton{"Download", juce::DrawableButton::ImageFitted};
    juce::DrawableButton buyButton{"Buy", juce::DrawableButton::ImageFitted};
    /** The mouse is over the row or one of its buttons. */
    bool hovered = false;

private:
    friend void myMenuCallback (int result, CustomTreeComponent* row);

    /** The entry's store state, read from the disk now. */
    LibraryRowState currentState();
    void removeOwnFiles();
    void removeLibraryEntry();
    void download();
    void buy();
    /** The staff "Delete": the web service's preset goes, then the node and the preset's
        file in the processor's folder. */
    void deleteOnWebService();

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::Colour textColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTreeComponent)
};

/** The staff menu's result for row: "Delete" (checked again to be a staff account) deletes
    the preset on the web service, removes the row's node from the display tree and deletes
    the file named exactly "<preset_name>.fx" below the row's processor's preset folder. Any
    other result, or a row already destroyed (null), does nothing. Message thread. */
void myMenuCallback (int result, CustomTreeComponent* row);
