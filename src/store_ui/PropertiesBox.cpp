/*
 * Draws the details pane by hand, choosing between welcome text, store clip and preset from the
 * item and kind that setItem leaves behind. setItem also sends the card's request for the producer
 * or author. resized places just the card; the thumbnail and pack picture are filled, placed and
 * shown while a store clip is painted. The static helpers work out tags and description from their
 * arguments alone.
 */
#include "store_ui/PropertiesBox.h"

#include "online/ServiceNumbers.h"
#include "online/OnlineSettings.h"
#include "online/ServiceRequest.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
const juce::String welcomeText =
    "Welcome to the Preset Browser! \n\n Search for the latest presets from Brindlewick "
    "users worldwide!\n\n";

/** The text of the first of keys whose value is not empty. */
juce::String firstNonEmpty (const juce::ValueTree& tree, std::initializer_list<const char*> keys)
{
    // A missing property reads as empty text, so absent and empty keys are skipped alike.
    for (const auto* key : keys)
        if (const auto text = tree[key].toString(); text.isNotEmpty())
            return text;
    return {};
}
} // namespace

PropertiesBox::PropertiesBox()
{
    addAndMakeVisible (card);
    setItem (juce::ValueTree());
    thumbnail.border = true;
    packPicture.fillMode = ImageBox::coverFill;
    // Both pictures start hidden; paintStoreItem shows them when the item has the matching
    // property.
    addChildComponent (thumbnail);
    addChildComponent (packPicture);
}

void PropertiesBox::setItem (juce::ValueTree newItem)
{
    item = newItem;
    // An invalid tree stops before any request is sent, which is why the constructor can pass one.
    if (!item.isValid())
        return;

    // The presence of the property decides the layout, not its value; an unusable id is asked for
    // as 0.
    if (item.hasProperty ("producer_id"))
    {
        kind = storeItem;
        const auto producerId = gl::online::serviceId (item["producer_id"]).value_or (0);
        card.webClient.send (gl::online::producerInfoRequest (producerId));
        card.pictureBox.setProducerId (producerId);
    }
    else
    {
        kind = otherItem;
        const auto userId = gl::online::serviceId (item.getProperty ("userId", 0)).value_or (0);
        card.webClient.send (gl::online::userInfoRequest (userId));
        card.pictureBox.setUserId (userId);
    }
    card.setVisible (true);
    // Pictures of the previous clip must not stay over the new item; painting shows again those
    // the new one has.
    thumbnail.setVisible (false);
    packPicture.setVisible (false);
    repaint();
}

void PropertiesBox::resized()
{
    // At a height of 386 the card starts at 277, exactly where the 20 pixel "artist" label drawn
    // at 257 ends.
    const int y = 2 * getHeight() / 3 + 20;
    card.setBounds (4, y, getWidth() - 8, getHeight() - y - 8);
}

void PropertiesBox::paint (juce::Graphics& g)
{
    paintShadedPanel (g, *this);
    // A valid tree without properties, such as the browser's initial one, also counts as nothing
    // chosen.
    if (!item.isValid() || item.getNumProperties() == 0)
    {
        // The card is hidden here and comes back through setItem.
        card.setVisible (false);
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (juce::Font (16.0f));
        g.drawFittedText (welcomeText, 10, 45, getWidth() - 20, getHeight(), juce::Justification::centredTop,
                          10);
        return;
    }
    if (kind == storeItem)
        paintStoreItem (g);
    else
        paintPreset (g);
}

void PropertiesBox::paintStoreItem (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto text = findColour (StyleSheet::textColourId);
    const auto dim = text.withAlpha ((juce::uint8)0xb2);

    g.setColour (text);
    g.setFont (juce::Font (22.0f));
    g.drawText (item["title"].toString(), 10, 10, w - 20, 20, juce::Justification::centredLeft, true);
    if (item.hasProperty ("thumb_link"))
    {
        thumbnail.setImageURL (item["thumb_link"].toString());
        thumbnail.setBounds (10, 30, w - 20, 30);
        thumbnail.setVisible (true);
    }

    g.setColour (dim);
    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.drawText ("pack", 10, h / 3, w - 20, 20, juce::Justification::centredLeft);
    if (item.hasProperty ("pack_id"))
    {
        // At a height of 386 the "pack" label covers 128 to 148 and the picture starts at 150.
        const int y = (int)((float)h / 3.0f + 22.0f);
        packPicture.setImageURL (
            gl::online::packImageRequest (gl::online::serviceId (item["pack_id"]).value_or (0))
                .url.toString (true));
        packPicture.setBounds (10, y, w - 20, 80);
        packPicture.setVisible (true);
        g.setFont (juce::Font (12.0f));
        g.drawText (item["pack"].toString(), 60, y, w - 70, 25, juce::Justification::centredLeft);
    }
    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.drawText ("artist", 10, 2 * h / 3, w - 20, 20, juce::Justification::centredLeft);
}

void PropertiesBox::paintPreset (juce::Graphics& g)
{
    const int w = getWidth();
    const auto text = findColour (StyleSheet::textColourId);
    g.setColour (text);
    const juce::Font titleFont (22.0f);
    g.setFont (titleFont);
    g.drawText (firstNonEmpty (item, {"preset_name", "name"}), 10, 8, w - 20, 20,
                juce::Justification::centred, true);

    // The tags in a font that fits their rows, each pill within its row.
    const juce::Font tagFont ((float)tagRowHeight - 2.0f);
    g.setFont (tagFont);
    const auto tokens = tagTokens (item["tags"].toString());
    const auto bounds = tagBounds (tokens, tagFont, w);
    for (int i = 0; i < tokens.size(); ++i)
    {
        // Each pill is one pixel wider than its label on both sides, so the 5 pixel step between
        // labels leaves 3 pixels between pills.
        const auto r = bounds[i];
        g.setColour (text.withAlpha ((juce::uint8)0x80));
        g.fillRoundedRectangle (r.expanded (1, 0).toFloat(), 2.0f);
        g.setColour (text);
        g.drawText (tokens[i], r, juce::Justification::centred, true);
    }

    g.setFont (juce::Font (14.0f));
    g.drawFittedText (descriptionOf (item), 10, 100, w - 20, getHeight(), juce::Justification::centredTop,
                      10);
}

juce::StringArray PropertiesBox::tagTokens (const juce::String& tags)
{
    juce::StringArray tokens;
    // Two spaces in a row yield an empty token, which is dropped next: warm "deep bass"  pad gives
    // three tokens, the middle one with its quotes.
    tokens.addTokens (tags, " \n\r\t", "\"");
    tokens.removeEmptyStrings();
    return tokens;
}

juce::Array<juce::Rectangle<int>> PropertiesBox::tagBounds (const juce::StringArray& tokens,
                                                            const juce::Font& font, int width)
{
    // The first pass measures the labels and decides whether one row is enough, the second places
    // them. In a box 229 wide, labels of 40, 60 and 30 sum to 160 with 10 added for each; that is
    // within 209, so the row starts at 114 - 80 = 34 and the labels go to x 34, 79 and 144.
    juce::Array<int> widths;
    int sum = 0;
    bool fits = true;
    for (const auto& token : tokens)
    {
        widths.add ((int)std::ceil (font.getStringWidthFloat (token)));
        sum += widths.getLast() + 10;
        fits = fits && sum <= width - 20;
    }

    juce::Array<juce::Rectangle<int>> bounds;
    int x = fits ? width / 2 - sum / 2 : 10;
    int y = 38;
    for (const int t : widths)
    {
        // A row that passed the fit test does not wrap here, because it was measured with 10
        // pixels per gap and is laid out with 5. A label too wide for a whole row still moves down
        // one row and keeps its full width.
        if (x + t >= width - 10)
        {
            x = 10;
            y += tagRowPitch;
        }
        bounds.add ({x, y, t, tagRowHeight});
        x += t + 5;
    }
    return bounds;
}

juce::String PropertiesBox::descriptionOf (const juce::ValueTree& item)
{
    const auto text = firstNonEmpty (item, {"preset_group", "comments"});
    // The test applies to whichever key supplied the text, so a "preset_group" reading "comments"
    // also gives an empty description.
    return text == "comments" ? juce::String() : text;
}
