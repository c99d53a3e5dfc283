/*
 * Shows the entries of a news answer as a column of items whose buttons open or download
 * something. A change message from the list's own client reaches changeListenerCallback, which
 * finds the answer by its address and passes its tree to rebuild; that replaces the items and lays
 * them out. Each item keeps a handle to its entry, so painting and clicking read the same data.
 */
#include "store_ui/NewsList.h"

#include "shared/WebPageOpener.h"
#include "online/OnlineSettings.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
// The width divided by this is the distance between item tops: 200 for a list 500 wide.
constexpr double itemsPerWidth = 2.5;
constexpr int buttonWidth = 100;
constexpr int buttonHeight = 25;
constexpr int bodyLines = 5;
} // namespace

NewsList::NewsItem::NewsItem (juce::ValueTree entryToShow) : entry (std::move (entryToShow))
{
    addAndMakeVisible (picture);
    if (entry.hasProperty ("news_image"))
        picture.setImageURL (entry["news_image"].toString());
    actionButton.addListener (this);
    addChildComponent (actionButton);
    const auto action = entry["action"].toString();
    actionButton.setButtonText (action);
    actionButton.setVisible (action.isNotEmpty());
}

NewsList::NewsItem::~NewsItem() = default;

void NewsList::NewsItem::resized()
{
    const int w = getWidth(), h = getHeight();
    const int side = h - 16;
    picture.setBounds (8, 8, side, side);
    actionButton.setBounds (w - 110, h - 30, buttonWidth, buttonHeight);
}

void NewsList::NewsItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    paintAsPanel (g, getLocalBounds().toFloat(), findColour (StyleSheet::surfaceColourId));

    const int left = h + 8;
    // The square picture fills a column as wide as the item is high. In an item of 486 by 198 the
    // text starts at 206 and is 264 wide, ending 16 before the right edge.
    const int textWidth = w - (h + 8) - 16;
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (15.0f));
    g.drawText (entry["headline"].toString(), left, 4, textWidth, h / 3 - 4, juce::Justification::centredLeft,
                true);
    g.setFont (juce::Font (12.5f));
    g.drawFittedText (entry["body"].toString(), left, h / 3 + 4, textWidth, 2 * h / 3 - 8,
                      juce::Justification::topLeft, bodyLines, 0.0f);

    // The entry's tree is shared and can change after construction, so each paint matches the
    // button to it.
    const auto action = entry["action"].toString();
    if (action.isNotEmpty() && actionButton.getButtonText() != action)
        actionButton.setButtonText (action);
    actionButton.setVisible (action.isNotEmpty());
}

void NewsList::NewsItem::buttonClicked (juce::Button*)
{
    const auto target = entry["action_url"].toString();
    // Only the end of the address counts: "a.zip" is downloaded, "a.zip?x=1" is opened as a page.
    if (target.endsWith (".zip"))
        sharedData->getLibrary()->downloadFile (juce::URL (target), {});
    else
        WebPageOpener::open (target);
}

//==============================================================================
NewsList::NewsList()
{
    webClient.addChangeListener (this);
}

NewsList::~NewsList()
{
    webClient.removeChangeListener (this);
    removeAllChildren();
    items.clear (true);
}

juce::String NewsList::newsAddress()
{
    return API_Adaptor::addressOf (gl::online::webServiceURL ("marketing/get_news/"));
}

void NewsList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &webClient)
        return;
    // Both sides of the comparison below go through addressOf, so they are compared in the same
    // form.
    const auto address = newsAddress();
    for (const auto& answer : webClient.copyResponses())
        if (API_Adaptor::addressOf (answer.requestUrl) == address)
        {
            rebuild (answer.responseTree);
            return;
        }
}

void NewsList::rebuild (const juce::ValueTree& answer)
{
    // The old items leave the component tree before they are deleted.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent (i);
    for (int i = items.size(); --i >= 0;)
        items.remove (i, true);
    items.clear (true);

    items.ensureStorageAllocated (answer.getNumChildren());
    for (const auto& child : answer)
        addAndMakeVisible (items.add (new NewsItem (child)));
    resized();
}

void NewsList::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));
}

void NewsList::resized()
{
    if (items.isEmpty())
        return;
    const int w = getWidth();
    const auto pitch = (float)(w / itemsPerWidth);
    const int itemHeight = (int)(pitch - 2.0f);
    for (int i = 0; i < items.size(); ++i)
        items.getUnchecked (i)->setBounds (2, (int)((float)i * pitch + 2.0f), w - 14, itemHeight);
    const int needed = items.getLast()->getBottom() + 4;
    // Growing calls resized again; the width is unchanged, so the second pass needs the same
    // height and stops here.
    if (getHeight() < needed)
        setBounds (getX(), getY(), w, needed);
}
