/*
 * Collects the packs found by searches and shows them as a grid of tiles, two to a row. A change
 * message from the library's web client makes the view take the pack answers out of that client,
 * merge their packs into its own tree and store the page numbers in the client's current search.
 * resized then matches the tiles to the tree, creating, refilling or hiding them. Each tile hands
 * its pack to its information strip and its picture.
 */
#include "PackSearchView.h"

#include "SearchAnswers.h"
#include "online/ServiceNumbers.h"
#include "globals/UserMessage.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <vector>

//==============================================================================
PackSearchView::PresetPackItem::PresetPackItem (juce::ValueTree pack, LibraryManager& libraryToUse)
    : infoBox (libraryToUse), library (libraryToUse)
{
    addAndMakeVisible (picture);
    addAndMakeVisible (infoBox);
    setNode (pack);
    setName ("PresetPackItem");
}

void PackSearchView::PresetPackItem::setNode (juce::ValueTree newNode)
{
    node = newNode;
    infoBox.setPack (node);
    auto address = node["image_link"].toString();
    if (address.isEmpty())
        address = node["artwork_link"].toString();

    // An invalid tree empties the tile for later reuse. The strip ignores such a tree and keeps
    // its former pack, so hiding the tile is what takes that pack off the screen.
    if (!node.isValid())
    {
        setVisible (false);
        picture.setImageURL ({});
        return;
    }
    picture.setImageURL (address);
    setVisible (true);
}

bool PackSearchView::PresetPackItem::isDownloadingInstaller() const
{
    // The tiles share the library's one downloader, so a tile recognises its own transfer by
    // comparing the address with its installer link.
    const auto& downloader = library.api.downloader;
    return downloader.isTransferring.load() && node.hasProperty ("installer_link_mac") &&
           downloader.downloadUrl.toString (true) == node["installer_link_mac"].toString();
}

void PackSearchView::PresetPackItem::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    picture.setBounds (2, 2, w - 4, w - 4);
    // This is the strip's resting place, the lower quarter. JUCE calls resized only when the size
    // changes, so laying the grid out again at the same width does not pull down a raised strip.
    infoBox.setBounds (0, 3 * h / 4, w, h / 4);
    infoBox.toFront (false);
}

void PackSearchView::PresetPackItem::mouseDoubleClick (const juce::MouseEvent&)
{
    PackInfoBox::viewItems (library.api, node);
}

void PackSearchView::PresetPackItem::paintOverChildren (juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();

    if (isMouseOver (false))
    {
        g.setColour (juce::Colours::lightgrey.withAlpha ((juce::uint8)0xB2));
        for (const float x : {9.0f, w - 9.0f})
            g.drawArrow ({x, h - 20.0f, x, h - 5.0f}, 4.0f, 6.0f, 5.0f);
    }
    // The cast selects the overload that takes alpha from 0 to 255; 0x4C is 76, about 30 percent.
    // The tile is dimmed unless the mouse is over it or one of its children.
    if (!isMouseOver (true))
        g.fillAll (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8)0x4C));

    paintShine (g, this);
    paintBorder (g, this);

    if (isDownloadingInstaller())
    {
        const int iw = getWidth();
        const int middle = getHeight() / 2;
        // The limit keeps the bar inside its frame. In a tile 200 wide the frame spans 20 to 180,
        // and the fill starts at 21 and grows to at most 158, so half done is 79.
        const auto progress = juce::jlimit (0.0, 1.0, library.api.downloader.progress.load());
        g.fillAll (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8)0xCC));
        g.setColour (findColour (StyleSheet::textColourId));
        g.drawText ("Downloading", 0, middle - 25, iw, 15, juce::Justification::centred, true);
        g.drawRect (juce::Rectangle<float> (0.1f * w, (float)(middle - 5), 0.8f * w, 10.0f), 1.0f);
        g.fillRect (juce::Rectangle<float> (0.1f * w + 1.0f, (float)(middle - 3),
                                            (0.8f * w - 2.0f) * (float)progress, 6.0f));
    }
}

//==============================================================================
PackSearchView::PackSearchView (LibraryManager& libraryToUse) : library (libraryToUse)
{
    library.api.addChangeListener (this);
}

PackSearchView::~PackSearchView()
{
    library.api.removeChangeListener (this);
    for (int i = tiles.size(); --i >= 0;)
        tiles.remove (i);
}

bool PackSearchView::isPackAnswer (const API_Adaptor::Response& r)
{
    return gl::store::answers (r, "pack/search/") || gl::store::answers (r, "presets/search_packs/");
}

bool PackSearchView::readAnswer (const API_Adaptor::Response& r)
{
    const auto& tree = r.responseTree;
    if (const auto answerPacks = tree.getChildWithName ("packs"); answerPacks.isValid())
        parsePacksTree (answerPacks);
    // The page numbers go into the search state held by the shared client; a missing number counts
    // as 1.
    if (const auto pagination = tree.getChildWithName ("pagination"); pagination.isValid())
    {
        library.api.currentSearch.page = pagination.getProperty ("page", 1);
        library.api.currentSearch.pages = pagination.getProperty ("pages", 1);
    }

    // Packs and page numbers are taken first, even from an answer that then counts as failed.
    return !gl::store::isFailedAnswer (r);
}

void PackSearchView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // While the view is hidden, pack answers stay in the client; the next change message that
    // finds it visible takes them.
    if (!isVisible())
        return;

    // The loop works on a copy because removeResponse changes the client's own list. Answers of
    // other kinds are left there.
    const auto copy = library.api.copyResponses();

    bool failed = false;
    for (int i = copy.size(); --i >= 0;)
    {
        const auto& r = copy.getReference (i);
        if (!isPackAnswer (r))
            continue;
        if (!readAnswer (r))
            failed = true;
        library.api.removeResponse (r);
    }
    // Several failed answers in one pass give a single message.
    if (failed)
        gl::showMessage ("Network Error");

    // New packs do not change the view's size, so the layout that creates their tiles must be
    // called directly.
    resized();
    repaint();
}

void PackSearchView::parsePacksTree (juce::ValueTree answerPacks)
{
    // The held packs' ids, read once per answer: the check below compares ids in the order
    // of the packs, without a property look-up per comparison.
    std::vector<juce::var> heldIds;
    heldIds.reserve ((size_t)(packs.getNumChildren() + answerPacks.getNumChildren()));
    for (const auto& existing : packs)
        if (existing.hasProperty ("id"))
            heldIds.push_back (existing.getProperty ("id"));

    for (const auto& pack : answerPacks)
    {
        const auto id = pack.getProperty ("id");
        // A pack without an id could not be told from others, so it is left out, as is one with
        // -1.
        if (gl::online::serviceId (pack.getProperty ("id", -1)) == -1)
            continue;
        bool held = false;
        for (const auto& existing : heldIds)
            if (existing == id)
            {
                held = true;
                break;
            }
        if (!held)
        {
            // A tree node can have only one parent, so a copy is added and the answer stays whole
            // while it is being iterated.
            packs.appendChild (pack.createCopy(), nullptr);
            // Repeats within one answer are caught too: ids 5, 7, 5 add two packs. The first one
            // stays, and later ones do not update it.
            heldIds.push_back (id);
        }
    }
    repaint();
}

void PackSearchView::resized()
{
    const int half = getWidth() / 2;
    int bottom = 0;
    for (int i = 0; i < packs.getNumChildren(); ++i)
    {
        auto child = packs.getChild (i);
        // Tiles are only ever added at the end, so one tile per pack index exists by the time it
        // is used below.
        if (i == tiles.size())
            addAndMakeVisible (tiles.add (new PresetPackItem (child, library)));
        else
            tiles[i]->setNode (child);
        auto* tile = tiles[i];
        // In a view 400 wide, half is 200 and the fourth pack (i = 3) lands at 202, 202.
        tile->setBounds ((i % 2) * half + 2, (i / 2) * half + 2, half, half);
        bottom = tile->getBottom() + bottomMargin;
    }
    // Tiles beyond the last pack are hidden, not deleted, and are filled again when more packs
    // arrive.
    for (int i = packs.getNumChildren(); i < tiles.size(); ++i)
        tiles[i]->setNode (juce::ValueTree());

    // The view grows but never shrinks here. setBounds calls resized again, and the unchanged
    // width gives the same bottom, so it ends after that pass.
    if (getHeight() < bottom)
        setBounds (getX(), getY(), getWidth(), bottom);
}

void PackSearchView::paint (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::surfaceColourId).withAlpha ((juce::uint8)0x80));
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f);

    if (!packs.isValid() || packs.getNumChildren() == 0)
    {
        g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0x4C));
        g.setFont (juce::Font (15.0f, juce::Font::italic));
        g.drawText (noPacksText, getLocalBounds(), juce::Justification::centred, true);
    }
}
