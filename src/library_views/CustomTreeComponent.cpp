/*
 * Draws a library row and carries out its mouse and button actions. refreshUI takes the text and
 * icon from the node's kind, while paint works out the store state again each time and from it
 * sets the button visibility and the tint, so a repaint is what brings a changed state on screen.
 * buttonClicked hands over to the delete, download and buy helpers, which work on the shared
 * library. Purchases in progress are kept outside the rows, because a row may be gone before the
 * answer arrives.
 */
#include "library_views/CustomTreeComponent.h"

#include "core/PresetFiles.h"
#include "globals/globals.h"
#include "library_views/LibraryView.h"
#include "library_model/LibraryManager.h"
#include "online/OnlineSettings.h"
#include "online/ServiceNumbers.h"
#include "online/StoreAssetPaths.h"
#include "style/Style.h"

#include <set>

namespace
{
// Null when the default look and feel is not a StyleSheet; the icon helpers below pass that null
// on instead of dereferencing it.
const StyleSheet* styleSheet()
{
    return dynamic_cast<const StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

// Points into the style sheet, which keeps ownership, so callers copy what they need. The folder
// case leaves the switch and shares the final return, which also serves as the fallback for a
// value without a case.
const juce::DrawablePath* kindIcon (LibraryRowKind::Icon kind)
{
    const auto* style = styleSheet();
    if (style == nullptr)
        return nullptr;
    switch (kind)
    {
    case LibraryRowKind::Icon::play:
        return &style->playOutlineIcon;
    case LibraryRowKind::Icon::list:
        return &style->listIcon;
    case LibraryRowKind::Icon::keyboard:
        return &style->keyboardIcon;
    case LibraryRowKind::Icon::star:
        return &style->starIcon;
    case LibraryRowKind::Icon::pack:
        return &style->packIcon;
    case LibraryRowKind::Icon::check:
        return &style->checkIcon;
    case LibraryRowKind::Icon::folder:
        break;
    }
    return &style->folderIcon;
}

std::unique_ptr<juce::Drawable> iconCopy (const juce::DrawablePath StyleSheet::*icon)
{
    const auto* style = styleSheet();
    return style != nullptr ? (style->*icon).createCopy() : nullptr;
}

juce::Colour defaultColour (int colourId)
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (colourId);
}

/** The preview text of a node: its "path", else "download_link", else "preview_link". */
juce::String previewText (const juce::ValueTree& node)
{
    for (const auto* key : {"path", "download_link", "preview_link"})
        if (node.hasProperty (key))
            return node[key].toString();
    return {};
}

/** True when a and b have the same type and the same properties. */
bool sameEntry (const juce::ValueTree& a, const juce::ValueTree& b)
{
    // With equal property counts, finding each of a's properties in b with the same value is
    // enough to prove the sets equal, in whatever order they are stored. Children are not
    // compared.
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties())
        return false;
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto key = a.getPropertyName (i);
        if (!b.hasProperty (key) || b[key] != a[key])
            return false;
    }
    return true;
}

/** Removes every node below tree that is the same entry as entry; true when one went. */
bool removeEntry (juce::ValueTree tree, const juce::ValueTree& entry)
{
    bool removed = false;
    // Runs backwards so that removing a child does not shift the indices still to be visited. A
    // matching child goes with its whole subtree; otherwise the search descends, and the recursive
    // call stands before the || so that an earlier removal does not short-circuit it.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (sameEntry (child, entry))
        {
            tree.removeChild (i, nullptr);
            removed = true;
        }
        else
            removed = removeEntry (child, entry) || removed;
    }
    return removed;
}

/** A file the program itself put on disk: below the downloads or the preset folder. */
bool isOwnCopy (const juce::File& file)
{
    return gl::presets::isInside (downloadDirectory, file) || gl::presets::isInside (presetDir, file);
}

/** The presets whose purchase from a library row waits for its answer, whichever row
    shows them. Message thread. */
std::set<juce::int64>& waitingPresetPurchases()
{
    // One set for all rows, so a second row showing the same preset, or a row rebuilt meanwhile,
    // still sees the purchase as waiting.
    static std::set<juce::int64> ids;
    return ids;
}

void deleteOwnCopy (const juce::File& file)
{
    // The folder test is what protects the user's own samples: a file elsewhere on the disk stays,
    // even when its library entry is deleted.
    if (file.existsAsFile() && isOwnCopy (file))
        file.deleteFile();
}

juce::String staffLine (const juce::ValueTree& node, int index, bool shortened)
{
    const auto key = node.getPropertyName (index);
    auto value = node[key].toString();
    // Keeps the end of a long value: with a limit of 20, a text of 25 characters loses its first
    // 5.
    if (shortened && value.length() > CustomTreeComponent::staffValueLength)
        value = value.getLastCharacters (CustomTreeComponent::staffValueLength);
    return key.toString() + ": " + value;
}
} // namespace

CustomTreeComponent::CustomTreeComponent (juce::ValueTree node) : itemTree (std::move (node))
{
    itemTree.addListener (this);

    const auto cross = iconCopy (&StyleSheet::closeIcon);
    const auto plus = iconCopy (&StyleSheet::plusIcon);
    const auto lock = iconCopy (&StyleSheet::lockIcon);
    const auto dollar = iconCopy (&StyleSheet::dollarIcon);
    // The button keeps its own copies of the images, so the local drawables may go at the end of
    // the constructor.
    deleteButton.setImages (cross.get());
    downloadButton.setImages (plus.get());
    // The slots are normal, over, down, disabled and normal-on: Buy shows the lock at rest and the
    // dollar under the mouse.
    buyButton.setImages (lock.get(), dollar.get(), nullptr, nullptr, lock.get());
    // The buttons are added without being made visible; paint shows them when the row's state and
    // the hover call for it.
    for (auto* button : {&deleteButton, &downloadButton, &buyButton})
    {
        button->addListener (this);
        addChildComponent (*button);
    }
    setSize (100, 20);
    refreshUI();
}

CustomTreeComponent::~CustomTreeComponent()
{
    itemTree.removeListener (this);
}

void CustomTreeComponent::refreshUI()
{
    icon.setStrokeThickness (2.0f);
    icon.setFill (defaultColour (StyleSheet::surfaceColourId));
    icon.setStrokeFill (defaultColour (StyleSheet::accentColourId));

    const auto kind = LibraryRowKind::of (itemTree);
    text = kind.text;
    // Without a style sheet the icon keeps its earlier path and the surface fill set above. With
    // one, the shape's own fill is used unless the kind asks for the owned look.
    if (const auto* shape = kindIcon (kind.icon))
    {
        icon.setPath (shape->getPath());
        icon.setFill (kind.ownedFill ? defaultColour (StyleSheet::surfaceColourId) : shape->getFill());
    }
    repaint();
}

InternalPlugin* CustomTreeComponent::targetProcessor() const
{
    // Searched for at each call, since the answer depends on where the row sits at that moment; a
    // row outside a LibraryView has no target.
    if (auto* view = findParentComponentOfClass<LibraryView>())
        return view->getProcessor();
    return nullptr;
}

LibraryRowState CustomTreeComponent::currentState()
{
    auto* library = sharedData->getLibrary();
    // The lookup is passed as a function so that the library is searched only when the node has a
    // store id but no link of its own.
    return LibraryRowState::of (itemTree,
                                [library] (juce::int64 id) { return library->getAudioWith_CM_ID (id); });
}

//==============================================================================
void CustomTreeComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    auto background = findColour (StyleSheet::surfaceColourId);
    if (hovered || isMouseOver())
        background = background.withMultipliedBrightness (1.5f);
    g.fillAll (background);

    // Looks at the disk at each paint, so a copy that has been downloaded or deleted since shows
    // up with the next repaint.
    const auto state = currentState();
    const auto buttons = state.buttonsFor (itemTree, hovered);
    // A value that is not set means no decision, and the button then keeps the visibility it had.
    if (buttons.deleteVisible)
        deleteButton.setVisible (*buttons.deleteVisible);
    if (buttons.downloadVisible)
        downloadButton.setVisible (*buttons.downloadVisible);
    if (buttons.buyVisible)
        buyButton.setVisible (*buttons.buyVisible);
    // Download shares Buy's place: once the copy is on disk it no longer shows (an installer
    // link, which always offers Download, excepted).
    if (state.localFile.existsAsFile() && !itemTree.hasProperty ("installer_link_mac"))
        downloadButton.setVisible (false);

    auto colour = findColour (StyleSheet::textColourId);
    switch (state.store)
    {
    case LibraryRowState::Store::unknownStoreId:
        colour = colour.interpolatedWith (juce::Colours::red, 0.5f);
        break;
    case LibraryRowState::Store::notOwned:
        colour = colour.interpolatedWith (juce::Colours::goldenrod, 0.5f);
        break;
    case LibraryRowState::Store::owned:
        colour = colour.interpolatedWith (juce::Colours::greenyellow, 0.5f);
        break;
    case LibraryRowState::Store::missing:
        colour = colour.withMultipliedBrightness (0.6f);
        break;
    case LibraryRowState::Store::plain:
        break;
    }
    // Playing overrides the store tint. The test against an empty File keeps an entry without a
    // local copy from matching a player by an empty path.
    if (const auto* player = sharedData->previewPlayer.get();
        player != nullptr && player->isPlaying() && state.localFile != juce::File() &&
        player->getCurrentFile().equalsIgnoreCase (state.localFile.getFullPathName()))
        colour = juce::Colours::green;
    textColour = colour;

    if (icon.getStrokeFill() != juce::FillType (colour))
        icon.setStrokeFill (colour);
    // A row 20 pixels high gives an icon side of 12, drawn from 4 to 16, and text from x = 20.
    // Below 8 pixels the side stops at 0 instead of turning negative.
    const float s = (float)juce::jmax (0, h - 8);
    icon.drawWithin (g, {4.0f, 4.0f, s, s}, juce::RectanglePlacement::stretchToFit, 0.7f);

    const int x = (int)(s + 8.0f);
    g.setColour (colour);
    g.drawText (text, x, 0, w - x, h, juce::Justification::centredLeft, true);
}

void CustomTreeComponent::resized()
{
    // At 100 by 20 the buttons are 16 wide: Delete starts at 84, and Download and Buy both at 68.
    // They share that place, so the two must not be visible together.
    const int w = getWidth(), b = getHeight() - 4;
    deleteButton.setBounds (w - b, 2, b, b);
    downloadButton.setBounds (w - 2 * b, 2, b, b);
    buyButton.setBounds (w - 2 * b, 2, b, b);
}

//==============================================================================
void CustomTreeComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void CustomTreeComponent::mouseExit (const juce::MouseEvent&)
{
    // Child components count as part of the row here, so moving from the row onto one of its
    // buttons does not end the hover.
    hovered = isMouseOver (true);
}

void CustomTreeComponent::mouseDown (const juce::MouseEvent& event)
{
    if (!itemTree.isValid())
        return;
    // The menu opens asynchronously and the method carries on, so the preview below starts for
    // this click as well. The choice arrives later in myMenuCallback.
    if (sharedData->isUserAdmin() && event.mods.isPopupMenu())
        createStaffMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                         juce::ModalCallbackFunction::forComponent (myMenuCallback, this));
    if (const auto preview = previewText (itemTree); preview.isNotEmpty())
        sharedData->getPreviewPlayer()->play (preview);
}

void CustomTreeComponent::mouseDrag (const juce::MouseEvent& event)
{
    // Drag events keep coming while the mouse moves: a distance of 4 is still a click, 5 starts
    // the drag, and the active check below stops later events from starting another.
    if (event.getDistanceFromDragStart() <= dragThreshold)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    // "path" comes first, so a node that has both properties is dragged as a file; with neither,
    // no drag starts.
    for (const auto* key : {"path", "identString"})
        if (itemTree.hasProperty (key))
        {
            container->startDragging (itemTree[key].toString(), this);
            return;
        }
}

void CustomTreeComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* processor = targetProcessor();
    if (processor == nullptr)
        return;
    // Either sign makes the node a preset: its type or a "preset_name". When both names exist,
    // "preset_name" wins over "name".
    if (itemTree.getType().toString() == "preset" || itemTree.hasProperty ("preset_name"))
    {
        const auto name =
            (itemTree.hasProperty ("preset_name") ? itemTree["preset_name"] : itemTree["name"]).toString();
        // A false result means that the preset was not selected right away; the view's overlay
        // then watches for that name.
        if (!processor->setCurrentProgramByName (name, true))
            if (auto* view = findParentComponentOfClass<LibraryView>())
                view->fetchOverlay.watch (processor, name);
    }
    else if (itemTree.getType().toString() == "effect")
    {
        // An identifier that the plug-in list does not know gives null, and the double click then
        // has no effect.
        if (auto description =
                sharedData->knownPluginList.getTypeForIdentifierString (itemTree["identString"].toString()))
            processor->loadEffect (std::move (description));
    }
}

//==============================================================================
void CustomTreeComponent::buttonClicked (juce::Button* button)
{
    if (button == &deleteButton)
    {
        removeOwnFiles();
        removeLibraryEntry();
    }
    else if (button == &downloadButton)
        download();
    else if (button == &buyButton)
        buy();
}

void CustomTreeComponent::removeOwnFiles()
{
    // Only an absolute path is made into a File, which must not be built from relative text; an
    // empty "path" is skipped here too.
    if (const auto path = itemTree["path"].toString(); juce::File::isAbsolutePath (path))
        deleteOwnCopy (juce::File (path));
    // The downloaded copy's place is worked out from the link, as in LibraryRowState::of, so it is
    // found even when the node has no "path".
    if (itemTree.hasProperty ("preview_link"))
        deleteOwnCopy (get_CM_Path_From_URL (juce::URL (itemTree["preview_link"].toString())));
}

void CustomTreeComponent::removeLibraryEntry()
{
    // The row's node and the library's entries are matched by content, so every equal duplicate
    // goes too. The detached copy stays intact as the pattern while nodes are being removed.
    const auto entry = itemTree.createCopy();
    auto* library = sharedData->getLibrary();
    removeEntry (library->libraryTree, entry);
    if (auto* processor = targetProcessor())
        removeEntry (processor->presetsTree, entry);
    itemTree.getParent().removeChild (itemTree, nullptr);
    // Sent after both trees and the display node have changed, so that rows rebuilt on this
    // message start from the new contents.
    library->sendChangeMessage();
}

void CustomTreeComponent::download()
{
    auto* library = sharedData->getLibrary();
    const juce::URL link (LibraryRowKind::downloadLink (itemTree));
    // A link that looks like a web address wins; otherwise the store id decides. With neither, the
    // click does nothing.
    if (juce::URL::isProbablyAWebsiteURL (link.toString (true)))
        library->downloadFile (link, {});
    else if (itemTree.hasProperty ("cratemart_asset_id"))
    {
        if (const auto id = gl::online::serviceId (itemTree["cratemart_asset_id"]))
            library->api.downloadAudio (*id, false, {}, false);
        else
            gl::online::showMessage (gl::online::badIdMessage);
    }
}

void CustomTreeComponent::buy()
{
    if (!itemTree.hasProperty ("id"))
        return;
    const auto id = gl::online::serviceId (itemTree["id"]);
    if (!id)
    {
        gl::online::showMessage (gl::online::badIdMessage);
        return;
    }
    // insert reports false when the id is already in the set, so a second click cannot send a
    // second purchase for the same preset.
    if (!waitingPresetPurchases().insert (*id).second)
        return;
    buyButton.setEnabled (false);
    auto* library = sharedData->getLibrary();
    library->api.purchase_preset (
        *id,
        [safe = juce::Component::SafePointer<CustomTreeComponent> (this), library, id] (bool bought)
        {
            // Erased whether or not the purchase succeeded, and before anything else, so that a
            // failed one can be tried again.
            waitingPresetPurchases().erase (*id);
            if (safe != nullptr)
                safe->buyButton.setEnabled (true);
            if (bought)
            {
                // Ids are compared as optionals: the captured one has a value, so a preset whose
                // "id" cannot be read never matches.
                const auto hasId = [id] (const juce::ValueTree& preset)
                { return preset.hasProperty ("id") && gl::online::serviceId (preset["id"]) == id; };
                for (const auto& processorPresets : library->presets)
                    for (auto preset : processorPresets)
                        if (hasId (preset))
                        {
                            // Marks the library's own preset rather than this row's node, so the
                            // change holds even when the row is gone. The search ends at the first
                            // match.
                            preset.setProperty ("owned", true, nullptr);
                            if (safe != nullptr)
                                safe->repaint();
                            return;
                        }
            }
            if (safe != nullptr)
                safe->repaint();
        });
}

//==============================================================================
juce::PopupMenu CustomTreeComponent::createStaffMenu()
{
    juce::PopupMenu menu;
    // 0 is also the result of a dismissed menu, so choosing one of these information lines does
    // nothing in myMenuCallback.
    menu.addItem (juce::PopupMenu::Item (itemTree.getType().toString()).setID (0));
    menu.addItem (staffDeleteItem, "Delete");
    menu.addSeparator();

    const auto addLines = [] (juce::PopupMenu& target, const juce::ValueTree& node, bool shortened)
    {
        for (int i = 0; i < node.getNumProperties(); ++i)
            target.addItem (juce::PopupMenu::Item (staffLine (node, i, shortened)).setID (0));
    };
    if (itemTree.hasProperty ("cratemart_asset_id"))
    {
        juce::PopupMenu inLibrary;
        // An unreadable id is looked up as -1. An invalid tree has no properties, so it adds no
        // lines.
        addLines (inLibrary,
                  sharedData->getLibrary()->getAudioWith_CM_ID (
                      gl::online::serviceId (itemTree["cratemart_asset_id"]).value_or (-1)),
                  false);
        menu.addSubMenu ("CM in library", inLibrary);
    }
    if (const auto asset = itemTree.getChildWithName ("asset"); asset.isValid())
    {
        juce::PopupMenu assetMeta;
        addLines (assetMeta, asset, true);
        menu.addSubMenu ("ASSET META", assetMeta);
    }
    addLines (menu, itemTree, true);
    return menu;
}

void CustomTreeComponent::deleteOnWebService()
{
    const auto id = gl::online::serviceId (itemTree["id"]);
    if (!id)
    {
        gl::online::showMessage (gl::online::badIdMessage);
        return;
    }
    // Read before the node is taken out, as both the request and the file search below need it.
    const auto presetName = itemTree["preset_name"].toString();
    API_Adaptor::sendInBackground (
        gl::online::presetDeleteRequest (juce::String (*id), presetName, sharedData->getEmail()));
    itemTree.getParent().removeChild (itemTree, nullptr);
    refreshUI();

    auto* processor = targetProcessor();
    // An empty name would leave just the extension as the file name to look for, so the file step
    // is skipped.
    if (processor == nullptr || presetName.isEmpty())
        return;
    const auto fileName = presetName + gl::presets::presetExtension;
    // Searches subfolders too and stops at the first file with that name, so same-named files in
    // other subfolders stay.
    for (const auto& entry :
         juce::RangedDirectoryIterator (processor->getPresetFolder(), true, "*", juce::File::findFiles))
        if (entry.getFile().getFileName() == fileName)
        {
            entry.getFile().deleteFile();
            return;
        }
}

void myMenuCallback (int result, CustomTreeComponent* row)
{
    // The null test must come first, since the account check reads through row. The account is
    // checked again because it may have changed while the menu was open.
    if (row == nullptr || result != CustomTreeComponent::staffDeleteItem || !row->sharedData->isUserAdmin())
        return;
    row->deleteOnWebService();
}
