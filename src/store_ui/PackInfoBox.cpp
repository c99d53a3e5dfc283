/*
 * Draws a pack's details on a strip that slides within its parent tile, and carries out the
 * strip's three actions. setPack supplies the tree that painting and the buttons read. Mouse
 * events from the strip and its buttons drive slideTo, which moves the strip through one animator.
 * Views and purchases go to the library's web client and installers to its downloader; a purchase
 * answers later through a callback.
 */
#include "PackInfoBox.h"

#include "online/OnlineSettings.h"
#include "online/ServiceNumbers.h"
#include "style/Style.h"

PackInfoBox::PackInfoBox (LibraryManager& libraryToUse) : library (libraryToUse)
{
    setAlwaysOnTop (true);

    // The icons belong to the program's own look-and-feel. It must be the default one before a
    // strip is built, otherwise the buttons get no images.
    auto* style = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    if (style != nullptr)
    {
        viewButton.setImages (&style->listIcon, nullptr, nullptr, nullptr, &style->listOnIcon);
        buyButton.setImages (&style->dollarIcon, &style->lockIcon, nullptr, nullptr, &style->dollarIcon);
        downloadButton.setImages (&style->downloadIcon);
    }

    viewButton.setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
    viewButton.setColour (juce::TextButton::buttonColourId, juce::Colours::gold);
    viewButton.setColour (StyleSheet::lightColourId, juce::Colours::gold);
    viewButton.setTooltip ("Explore");

    buyButton.setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
    buyButton.setColour (juce::TextButton::buttonColourId, juce::Colours::green);
    buyButton.setColour (StyleSheet::lightColourId, juce::Colours::green);
    buyButton.setTooltip ("Unlock");

    downloadButton.setTooltip ("Download");

    for (auto* button : {&viewButton, &buyButton, &downloadButton})
    {
        button->addListener (this);
        // Mouse events on the buttons also reach the strip's mouseMove and mouseExit, so the slide
        // keeps working while the mouse is over a button.
        button->addMouseListener (this, true);
        addAndMakeVisible (button);
    }

    setInterceptsMouseClicks (true, true);
    setRepaintsOnMouseActivity (true);
}

PackInfoBox::~PackInfoBox()
{
    // The slide is dropped where it stands, without a jump to its final position.
    animator.cancelAllAnimations (false);
    for (auto* button : {&viewButton, &buyButton, &downloadButton})
    {
        button->removeMouseListener (this);
        button->removeListener (this);
    }
}

void PackInfoBox::setPack (juce::ValueTree newPack)
{
    // The default of -1 makes a missing id, or an invalid tree, count as no pack. An id for which
    // serviceId gives no value passes this test; viewItems and buy report it when they are used.
    if (gl::online::serviceId (newPack.getProperty ("id", -1)) == -1)
        return;
    pack = newPack;
    downloadButton.setVisible (pack.hasProperty ("installer_link_mac"));
}

juce::String PackInfoBox::priceText (const juce::ValueTree& p)
{
    const int price = p.getProperty ("price", 0);
    return price == 0 ? juce::String ("FREE") : "$" + juce::String (price);
}

juce::String PackInfoBox::presetCountText (const juce::ValueTree& p)
{
    const auto presets = p.getChildWithName ("presets");
    // The entries are properties of the child, not children of it. A child without properties
    // gives "0 presets".
    return presets.isValid() ? juce::String (presets.getNumProperties()) + " presets" : juce::String();
}

juce::String PackInfoBox::titleText (const juce::ValueTree& p)
{
    const auto name = p["name"].toString();
    return name.isNotEmpty() ? name : p["pack_name"].toString();
}

juce::String PackInfoBox::descriptionText (const juce::ValueTree& p)
{
    const auto comments = p["comments"].toString();
    return comments.isNotEmpty() ? comments : p["description"].toString();
}

void PackInfoBox::paint (juce::Graphics& g)
{
    const int w = getWidth();
    // The gradient reaches the full base colour 20 pixels down, so the strip's top edge fades into
    // the picture and everything below is opaque.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.0f,
                                             findColour (StyleSheet::baseColourId), 0.0f, 20.0f, false));
    g.fillRect (getLocalBounds());

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawFittedText (titleText (pack), 7, 10, w - 14, 15, juce::Justification::centred, 1);

    // Count and price share one row: in a strip 200 wide each gets 93, the count from 7 and the
    // price from 100.
    const int half = (int)((float)(w - 14) / 2.0f);
    g.setFont (juce::Font (14.0f));
    if (const auto count = presetCountText (pack); count.isNotEmpty())
        g.drawText (count, 7, 32, half, 10, juce::Justification::centredLeft, true);
    g.setColour (juce::Colours::green);
    g.drawText (priceText (pack), 7 + half, 32, half, 10, juce::Justification::centredRight, true);

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawFittedText (descriptionText (pack), 7, 44, w - 14, 20, juce::Justification::topLeft, 4, 0.75f);
}

void PackInfoBox::resized()
{
    const int w = getWidth();
    const int s = w / 6;
    // Three buttons leave four equal gaps. A strip 240 wide has buttons of 40 and gaps of 30, so
    // they start at 30, 100 and 170. A hidden download button leaves its place empty.
    const double gap = (w - 3 * s) * 0.25;
    viewButton.setBounds ((int)gap, buttonTop, s, s);
    downloadButton.setBounds ((int)(2 * gap + s), buttonTop, s, s);
    buyButton.setBounds ((int)(3 * gap + 2 * s), buttonTop, s, s);
}

void PackInfoBox::slideTo (int y, int durationMs)
{
    // The strip takes the tile's full height, and the tile clips what hangs below it, so y alone
    // decides how much shows. In a tile 200 high, y = 50 shows 150 pixels and y = 150 shows the
    // lower 50.
    if (auto* tile = getParentComponent())
        animator.animateComponent (this, {0, y, tile->getWidth(), tile->getHeight()}, 1.0f, durationMs, false,
                                   0.5, 1.0);
}

void PackInfoBox::mouseMove (const juce::MouseEvent&)
{
    auto* tile = getParentComponent();
    // A running slide is left to finish; otherwise each mouse move would start it anew.
    if (tile == nullptr || animator.isAnimating (this))
        return;
    const int h = tile->getHeight();
    slideTo (isMouseOver (true) ? h / 4 : 3 * h / 4, slideUpMs);
}

void PackInfoBox::mouseExit (const juce::MouseEvent& e)
{
    auto* tile = getParentComponent();
    // Moving from the strip onto one of its buttons also counts as an exit, but isMouseOver (true)
    // includes the buttons, so the strip stays up.
    if (tile == nullptr || isMouseOver (true) || animator.isAnimating (this))
        return;
    // The event may come from a button and then holds that button's coordinates, so it is
    // converted before the bounds check.
    const auto position = e.getEventRelativeTo (this).position;
    if (!getLocalBounds().toFloat().contains (position))
        slideTo (3 * tile->getHeight() / 4, slideDownMs);
}

void PackInfoBox::buttonClicked (juce::Button* button)
{
    if (button == &viewButton)
        viewItems (library.api, pack);
    else if (button == &downloadButton)
        downloadInstaller();
    else if (button == &buyButton)
        buy();
}

void PackInfoBox::viewItems (API_Adaptor& client, const juce::ValueTree& p)
{
    const auto id = gl::online::serviceId (p.getProperty ("id", 0));
    if (!id)
    {
        gl::online::showMessage (gl::online::badIdMessage);
        return;
    }
    // A "producer" property marks an audio pack; buy tells the two kinds apart in the same way.
    if (p.hasProperty ("producer"))
        client.viewPack (*id, 1);
    else
        client.viewPresetPackItems (*id);
}

void PackInfoBox::downloadInstaller()
{
    juce::URL url;
    if (pack.hasProperty ("installer_link_mac"))
        url = juce::URL (pack["installer_link_mac"].toString());
    // Without a link the URL is empty and fails this test, so nothing is downloaded.
    if (juce::URL::isProbablyAWebsiteURL (url.toString (true)))
        library.downloadFile (url, {});
}

void PackInfoBox::buy()
{
    if (purchaseWaiting)
        return;
    const auto id = gl::online::serviceId (pack.getProperty ("id", -1));
    if (!id)
    {
        gl::online::showMessage (gl::online::badIdMessage);
        return;
    }
    // Both are set before the request goes out, so the callback can undo them whenever it comes.
    purchaseWaiting = true;
    buyButton.setEnabled (false);
    library.api.purchasePack (*id,
                              pack.hasProperty ("producer") ? API_Adaptor::PackKind::audioPack
                                                            : API_Adaptor::PackKind::presetPack,
                              [safe = juce::Component::SafePointer<PackInfoBox> (this)] (bool)
                              {
                                  // The strip may be deleted before the answer arrives. The
                                  // callback ignores the result, so Buy is enabled again after
                                  // success and failure alike.
                                  if (safe == nullptr)
                                      return;
                                  safe->purchaseWaiting = false;
                                  safe->buyButton.setEnabled (true);
                              });
}
