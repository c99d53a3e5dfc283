#include "store_ui/CellComponent.h"

#include "globals/globals.h"
#include "online/BackgroundCall.h"
#include "online/OnlineSettings.h"
#include "online/ServiceNumbers.h"
#include "online/ServiceRequest.h"
#include "online/StoreAssetPaths.h"
#include "store_ui/ResultRowKeys.h"
#include "store_ui/ValueTreeTable.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>
#include <limits>

namespace keys = gl::resultRows;

namespace
{
/** A value as a number, text being parsed. */
double numberOf (const juce::var& value)
{
    return value.isString() ? value.toString().getDoubleValue() : static_cast<double> (value);
}

/** A value's whole part, limited to the int range; 0 when it is not a finite number. */
int wholeNumber (const juce::var& value)
{
    const double number = numberOf (value);
    if (!std::isfinite (number))
        return 0;
    constexpr double low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    return static_cast<int> (std::trunc (juce::jlimit (low, high, number)));
}

/** The first of the keys that the row holds, or fallback. */
juce::var firstHeld (const juce::ValueTree& row, std::initializer_list<juce::Identifier> keys,
                     const juce::var& fallback)
{
    for (const auto& key : keys)
        if (row.hasProperty (key))
            return row[key];
    return fallback;
}

bool isOneOf (const juce::String& key, std::initializer_list<const char*> names)
{
    for (const auto* name : names)
        if (key.equalsIgnoreCase (name))
            return true;
    return false;
}

juce::String priceText (const juce::ValueTree& row, const juce::var& value)
{
    const auto price = static_cast<float> (numberOf (value));
    if (static_cast<bool> (row.getProperty (keys::owned, false)) || value.toString() == "-" ||
        !std::isfinite (price) || price == 0.0f)
        return "Owned";
    if (price == std::floor (price) && std::abs (price) < 1.0e15f)
        return "$" + juce::String (static_cast<juce::int64> (price));
    return "$" + juce::String (price, 2);
}

juce::String lengthText (int seconds)
{
    seconds = juce::jmax (0, seconds);
    const auto twoDigits = [] (int n) { return juce::String (n).paddedLeft ('0', 2); };
    const int hours = seconds / 3600;
    const auto minutesAndSeconds = twoDigits ((seconds / 60) % 60) + ":" + twoDigits (seconds % 60);
    return hours == 0 ? minutesAndSeconds : juce::String (hours) + ":" + minutesAndSeconds;
}

const StyleSheet* styleSheet()
{
    return dynamic_cast<const StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

std::unique_ptr<juce::Drawable> iconCopy (const juce::DrawablePath StyleSheet::*icon, float alpha = 1.0f)
{
    const auto* style = styleSheet();
    if (style == nullptr)
        return nullptr;
    auto copy = (style->*icon).createCopy();
    copy->setAlpha (alpha);
    return copy;
}
} // namespace

CellComponent::CellComponent (juce::ValueTree row, juce::String column, ValueTreeTable* table)
    : node (std::move (row)), columnName (std::move (column)), owner (table)
{
    setInterceptsMouseClicks (true, true);
    setRepaintsOnMouseActivity (true);

    if (columnName.equalsIgnoreCase ("price"))
    {
        addAndMakeVisible (buyButton);
        const auto normal = iconCopy (&StyleSheet::lockIcon);
        const auto over = iconCopy (&StyleSheet::dollarIcon);
        const auto disabled = iconCopy (&StyleSheet::lockIcon, 0.5f);
        buyButton.setImages (normal.get(), over.get(), nullptr, disabled.get(), normal.get());
        buyButton.setColour (StyleSheet::lightColourId, juce::Colours::transparentBlack);
        buyButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        buyButton.addListener (this);
    }
}

CellComponent::~CellComponent() = default;

juce::String CellComponent::cellText (const juce::ValueTree& row, const juce::String& column)
{
    const auto key = column.equalsIgnoreCase ("user") ? juce::String ("user_name") : column;

    juce::var value ("-");
    if (key.isNotEmpty())
    {
        const juce::Identifier id (key);
        if (row.hasProperty (id))
            value = row[id];
        else if (const auto child = row.getChildWithName (id);
                 child.isValid() && child.getNumProperties() > 0)
            value = child.getProperty (child.getPropertyName (0));
    }
    const bool missing = value.toString() == "-";

    if (key.equalsIgnoreCase ("name") && missing)
        value = row[keys::title];
    else if (key.equalsIgnoreCase ("preset") && missing)
        value = firstHeld (row, {keys::preset, keys::preset_name, keys::presetName}, value);
    else if (key.equalsIgnoreCase ("bpm") && !missing)
        value = wholeNumber (value);
    else if (key.equalsIgnoreCase ("price"))
        value = priceText (row, value);
    else if (key.equalsIgnoreCase ("length") && !missing)
        value = lengthText (wholeNumber (value));
    else if (isOneOf (key, {"creator", "user", "user_name", "producer", "artist"}) && missing)
        value = firstHeld (
            row, {keys::producer, keys::artist, keys::producer_name, keys::username, keys::user_name}, value);
    else if (key.equalsIgnoreCase ("pack"))
        value = firstHeld (row, {keys::pack_name, keys::pack_subdir}, value);
    else if (key.equalsIgnoreCase ("group"))
        value = firstHeld (row, {keys::group_subdir, keys::group_name, keys::group}, value);

    const auto text = value.toString();
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

juce::String CellComponent::getNodeAssetURL() const
{
    for (const auto& key : {keys::download_link, keys::preview_link, keys::path})
    {
        const auto link = node[key].toString();
        if (juce::URL::isProbablyAWebsiteURL (link))
            return link;
    }
    if (node.hasProperty (keys::cratemart_asset_id))
        if (const auto assetId = gl::online::serviceId (node[keys::cratemart_asset_id]);
            assetId && *assetId > 0)
            return gl::online::storeAssetRequest (*assetId).url.toString (true);
    return node[keys::path].toString();
}

juce::Colour CellComponent::getTextColour (juce::Colour base)
{
    const bool hasDownload = node.hasProperty (keys::download_link);
    const auto tint = hasDownload ? base.withMultipliedBrightness (1.2f).withRotatedHue (-0.15f)
                                  : base.withMultipliedSaturation (0.5f);
    const auto link = firstHeld (node, {keys::path, keys::download_link, keys::preview_link}, {}).toString();

    auto colour = tint;
    if (link.isEmpty() || link == "null")
    {
        colour = juce::Colours::red.withSaturation (0.3f);
    }
    else if (!link.startsWith ("/") && !link.startsWith ("~") && juce::URL::isProbablyAWebsiteURL (link))
    {
        const auto local = gl::online::localFileForURL (juce::URL (link), downloadDirectory);
        if (hasDownload && local != juce::File() && local.existsAsFile())
        {
            node.setProperty (keys::path, local.getFullPathName(), nullptr);
            colour = tint.withMultipliedBrightness (1.2f);
        }
        else
        {
            colour = tint.withMultipliedBrightness (0.66f);
        }
    }

    if (const auto copy = get_CM_Path_From_URL (juce::URL (getNodeAssetURL()));
        copy != juce::File() && copy.existsAsFile())
        colour = juce::Colours::greenyellow;
    return colour;
}

bool CellComponent::isNameColumn() const
{
    return columnName.equalsIgnoreCase ("name") || columnName.equalsIgnoreCase ("title");
}

void CellComponent::buttonClicked (juce::Button*)
{
    // A row whose purchase waits for its answer is not bought again.
    if (!columnName.equalsIgnoreCase ("price") || owner == nullptr || owner->isPurchaseWaiting (node))
        return;

    auto& client = owner->api;
    // The row's node is marked owned even when this cell shows another row by then.
    const auto markOwned = [safe = juce::Component::SafePointer<CellComponent> (this),
                            table = juce::Component::SafePointer<ValueTreeTable> (owner),
                            row = node] (bool bought)
    {
        if (table != nullptr)
            table->setPurchaseWaiting (row, false);
        if (bought)
            juce::ValueTree (row).setProperty (keys::owned, true, nullptr);
        if (safe != nullptr)
            safe->repaint();
    };
    const auto buyClip = [&] (juce::int64 clipId)
    {
        client.purchaseAudioClip (clipId,
                                  [&client, clipId, markOwned] (bool bought)
                                  {
                                      if (bought)
                                          client.setPresetPurchased (clipId);
                                      client.getClipInfo (clipId, false, false);
                                      markOwned (bought);
                                  });
    };

    // An id that is not a whole number in the 64-bit range buys nothing.
    const auto buyWith = [this] (const juce::var& id, const auto& buy)
    {
        if (const auto number = gl::online::serviceId (id))
        {
            owner->setPurchaseWaiting (node, true);
            buyButton.setEnabled (false);
            buy (*number);
        }
        else
            gl::online::showMessage (gl::online::badIdMessage);
    };

    const auto rowId = node.getProperty (keys::id, -1);
    const auto parent = node.getParent();
    if (parent.hasProperty (keys::searchtype))
    {
        const auto kind = parent[keys::searchtype].toString();
        if (kind == keys::presetsSearch)
            buyWith (rowId, [&] (juce::int64 id) { client.purchase_preset (id, markOwned); });
        else if (kind == keys::clipsSearch)
            buyWith (rowId, buyClip);
    }
    else if (node.hasProperty (keys::cratemart_asset_id))
    {
        buyWith (node[keys::cratemart_asset_id], buyClip);
    }
}

bool CellComponent::canBuy() const
{
    const auto price = node.getProperty (keys::price, 0);
    const double number = numberOf (price);
    return !static_cast<bool> (node.getProperty (keys::owned, false)) && std::isfinite (number) &&
           number != 0.0 && (owner == nullptr || !owner->isPurchaseWaiting (node));
}

void CellComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    auto base = findColour (StyleSheet::textColourId);
    if (isMouseOverOrDragging (true))
        base = base.withRotatedHue (0.125f);
    const auto colour = getTextColour (base);

    auto text = getCellTextValue();
    if (text.startsWith ("~") || text.startsWith ("/"))
        text = "../" + juce::File (text).getParentDirectory().getFileName();

    int x = 4;
    const auto asset = getNodeAssetURL();
    const auto* style = styleSheet();
    if (style != nullptr && asset.isNotEmpty() && !asset.endsWith (".fx") && isNameColumn())
    {
        const auto square =
            juce::Rectangle<float> (7.0f, 7.0f, static_cast<float> (h - 14), static_cast<float> (h - 14));
        const bool previewing = isCurrentlyPreviewing();
        const bool hovered = !previewing && isMouseOver (false) && getMouseXYRelative().x < h;
        auto icon = (previewing ? style->stopIcon : style->playIcon).getPath();
        icon.applyTransform (icon.getTransformToScaleToFit (square, false));
        const auto fill = previewing ? juce::Colours::blue
                          : hovered  ? juce::Colours::green
                                     : juce::Colours::darkgrey;
        g.setColour (fill);
        g.fillPath (icon);
        if (previewing || hovered)
        {
            g.setColour (fill.withMultipliedBrightness (previewing ? 1.8f : 1.4f));
            g.strokePath (icon, juce::PathStrokeType (0.75f));
        }
        x = h - 3;
    }

    if (buyButton.isVisible())
    {
        x += h;
        buyButton.setEnabled (canBuy());
    }

    g.setColour (colour);
    g.setFont (juce::Font (14.0f, juce::Font::plain));
    g.drawText (text, x, 4, w - x - 4, h - 8, juce::Justification::centredLeft, true);

    g.setColour (findColour (StyleSheet::surfaceColourId).withAlpha (static_cast<juce::uint8> (204)));
    g.fillRect (w - 1, 0, 1, h);
}

void CellComponent::resized()
{
    buyButton.setBounds (0, 0, getHeight(), getHeight());
}

void CellComponent::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void CellComponent::mouseDown (const juce::MouseEvent& event)
{
    if (owner != nullptr)
        owner->setFocusedItem (node, false);
    if (sharedData->isUserAdmin() && event.mods.isPopupMenu())
        openAdminMenu();

    auto* player = sharedData->getPreviewPlayer();
    if (isCurrentlyPreviewing())
    {
        player->stopWebPreview();
        player->unload();
    }
    else if (isNameColumn() && event.x < getHeight())
    {
        // A local copy plays as a file; a web address streams (the player applies the web rules).
        const auto asset = getNodeAssetURL();
        if (asset.startsWith ("/") || asset.startsWith ("~"))
            player->play (asset);
        else if (asset.isNotEmpty())
            player->startWebPreview (juce::URL (asset));
    }
    repaint();
}

bool CellComponent::isCurrentlyPreviewing() const
{
    const auto* player = sharedData->previewPlayer.get();
    if (player == nullptr || !player->isPlaying())
        return false;
    const auto current = player->getCurrentItem();
    return current.isNotEmpty() && current == getNodeAssetURL();
}

void CellComponent::openAdminMenu()
{
    gl::online::callInBackground<juce::ValueTree> (
        [request = gl::online::packListRequest()] { return API_Adaptor::fetch (request).responseTree; },
        [safe = juce::Component::SafePointer<CellComponent> (this)] (juce::ValueTree packList)
        {
            if (safe == nullptr)
                return;
            safe->createAdminMenu (packList).showMenuAsync (
                juce::PopupMenu::Options().withTargetComponent (safe.getComponent()),
                juce::ModalCallbackFunction::forComponent (adminMenuCallback, safe.getComponent()));
        });
}

juce::PopupMenu CellComponent::createAdminMenu (const juce::ValueTree& packList) const
{
    const auto rowPack = node[keys::pack].toString();
    juce::PopupMenu packs;
    for (const auto& pack : packList.getChildWithName ("packs"))
    {
        // Only ids that fit between the pack items and the value items can be offered.
        const auto id = gl::online::serviceId (pack["id"]);
        if (!id || *id < 0 || *id >= firstValueItem - firstPackItem)
            continue;
        const auto name = pack["name"].toString();
        packs.addItem (firstPackItem + (int)*id, name, true, name == rowPack);
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("Packs", packs);
    menu.addItem (adminDeleteItem, "Delete");
    if (node.isValid())
    {
        menu.addSeparator();
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto key = node.getPropertyName (i);
            menu.addItem (firstValueItem + i, key.toString() + ": " + node[key].toString());
        }
    }
    return menu;
}

void adminMenuCallback (int result, CellComponent* cell)
{
    if (cell == nullptr || !gl::online::isStaffUser())
        return;
    auto& row = cell->node;
    if (result == CellComponent::adminDeleteItem)
    {
        API_Adaptor::sendInBackground (
            gl::online::presetDeleteRequest (row[keys::id].toString(), row[keys::name].toString(),
                                             juce::SharedResourcePointer<MySharedData>()->getEmail()));
        row = juce::ValueTree();
        cell->repaint();
    }
    else if (result >= CellComponent::firstPackItem && result < CellComponent::firstValueItem)
    {
        const auto presetId = gl::online::serviceId (row.getProperty (keys::id, -1));
        if (!presetId)
        {
            gl::online::showMessage (gl::online::badIdMessage);
            return;
        }
        gl::online::runInBackground (
            [request = gl::online::addPresetToPackRequest (*presetId, result - CellComponent::firstPackItem)]
            { API_Adaptor::fetch (request); });
    }
}

void CellComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (owner != nullptr)
        owner->setFocusedItem (node, true);
}

juce::Image CellComponent::createDragImage()
{
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    juce::Graphics g (image);
    paintAsPanel (g, image.getBounds().toFloat(), findColour (StyleSheet::surfaceColourId));
    auto label = node[keys::title].toString();
    if (label.isEmpty())
        label = node[keys::name].toString();
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f));
    g.drawText (label, 4, 4, 192, 12, juce::Justification::centredLeft, true);
    g.setColour (findColour (StyleSheet::lightColourId));
    g.drawRect (image.getBounds(), 1);
    return image;
}

void CellComponent::mouseDrag (const juce::MouseEvent& event)
{
    if ((owner != nullptr && owner->isDragAndDropActive()) || isDragAndDropActive())
        return;
    if (juce::roundToInt (event.getDistanceFromDragStart()) < 10)
        return;
    const auto link = ValueTreeTable::rowLink (node);
    startDragging (link, this, juce::ScaledImage (createDragImage()), true);
}
