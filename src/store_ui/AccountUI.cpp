/*
 * Shows a fixed-size account panel: the log-in form while logged out, or a section selector beside
 * a viewport with the chosen page while logged in. The selector, the log-in form and the profile
 * page all report through change messages, and each one ends in resized, which asks isLoggedIn
 * again and rearranges everything. The panel owns its pages and the viewport only borrows them, so
 * a page must leave the viewport before it is deleted.
 */
#include "store_ui/AccountUI.h"

#include "online/ServiceRequest.h"
#include "store_ui/NewsList.h"
#include "store_ui/SearchLayout.h"
#include "store_ui/UserProfileLayout.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
constexpr int titleHeight = 30;
constexpr juce::uint8 titleAlpha = 0x99;
constexpr juce::uint8 selectedTabAlpha = 0x80;
} // namespace

juce::String AccountUI::SectionSelector::sectionName (int index)
{
    static const char* const names[numSections] = {"NEWS", "MY ACCOUNT", "LATEST PRESETS"};
    return juce::isPositiveAndBelow (index, numSections) ? names[index] : "";
}

void AccountUI::SectionSelector::mouseDown (const juce::MouseEvent& event)
{
    // Whole-pixel bands, the same division as in paint, so a click selects the band drawn under
    // it. With a height of 300 each band is 100, and a click at y 150 gives index 1. A height
    // below numSections gives 0 and would divide by zero further down.
    const int band = getHeight() / numSections;
    if (band <= 0)
        return;
    selectedIndex = juce::roundToInt (event.position.y) / band;
    repaint();
    sendChangeMessage();
}

void AccountUI::SectionSelector::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto band = (float)(getHeight() / numSections);
    g.setFont (juce::Font (17.0f));
    for (int i = 0; i < numSections; ++i)
    {
        const float y = (float)i * band;
        const bool selected = i == selectedIndex;
        if (selected)
        {
            g.setColour (findColour (StyleSheet::lightColourId).withAlpha (selectedTabAlpha));
            g.fillRect (4.0f, y, w, band);
            g.setColour (findColour (StyleSheet::highlightColourId));
            g.drawLine (4.0f, y, 4.0f, y + band, 10.0f);
        }
        g.setColour (findColour (selected ? StyleSheet::highlightColourId : StyleSheet::textColourId));
        g.drawText (sectionName (i), juce::Rectangle<float> (24.0f, y, w, band),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
AccountUI::AccountUI (InternalPlugin* processorToUse) : processor (processorToUse)
{
    closeButton.setButtonText ("X");
    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    addAndMakeVisible (sectionSelector);
    addAndMakeVisible (loginForm);

    // The order of adding is the order of the names in sectionName, since selectedIndex is used
    // directly as an index into pages. The profile must also stay at profilePage, where the
    // destructor looks for it. The news request is sent at once, whether or not a user is logged
    // in.
    auto* news = new NewsList();
    news->webClient.send (gl::online::newsRequest());
    pages.add (news);

    auto* profile = new UserProfileLayout();
    profile->addChangeListener (this);
    pages.add (profile);

    pages.add (new SearchLayout (processor));
    for (auto* page : pages)
        page->addComponentListener (&pageWatcher);

    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (true, false, false, false);

    sectionSelector.addChangeListener (this);
    loginForm.addChangeListener (this);
    // Comes last because the size change calls resized, which needs the pages and child components
    // in place.
    setSize (pageWidth, pageHeight);
}

AccountUI::~AccountUI()
{
    sectionSelector.removeChangeListener (this);
    loginForm.removeChangeListener (this);
    // Detaches the borrowed page and then the watcher before any page is deleted, so neither
    // reacts to the deletions below.
    viewport.setViewedComponent (nullptr, false);
    for (auto* page : pages)
        if (page != nullptr)
            page->removeComponentListener (&pageWatcher);
    // A slot emptied by the watcher holds null; the cast then gives null and the step is skipped.
    if (auto* profile = dynamic_cast<UserProfileLayout*> (pages[profilePage]))
        profile->removeChangeListener (this);
    for (int i = pages.size(); --i >= 0;)
        pages.remove (i, true);
}

void AccountUI::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    paintAsPanel (g, getLocalBounds().toFloat(), findColour (StyleSheet::surfaceColourId));
    g.setColour (findColour (StyleSheet::lightColourId).withAlpha (titleAlpha));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)w, (float)titleHeight, 4.0f);
    g.setColour (findColour (StyleSheet::highlightColourId));
    g.setFont (juce::Font (20.0f));
    g.drawText ("Welcome to Brindlewick!", 0, 0, w, titleHeight, juce::Justification::centred, true);
    // The divider is h - 70 high, so 71 is the smallest height that leaves a visible pixel.
    if (h >= 71)
    {
        g.setColour (findColour (StyleSheet::baseColourId));
        g.fillRect (240, 50, 1, h - 70);
    }
}

void AccountUI::resized()
{
    // Forces the fixed size whatever the parent asked for. A differing size makes this call
    // resized once more from inside, and that nested call ends the recursion because the size then
    // matches.
    setBounds (getX(), getY(), pageWidth, pageHeight);
    const int w = pageWidth, h = pageHeight;
    closeButton.setBounds (w - 25, 5, 20, 20);

    const bool loggedIn = isLoggedIn();
    loginForm.setVisible (!loggedIn);
    sectionSelector.setVisible (loggedIn);
    loginForm.setBounds (20, 140, 200, h - 100);
    sectionSelector.setBounds (20, 50, 200, h - 70);

    if (loggedIn)
    {
        // A page deleted elsewhere leaves a null slot; the viewport then keeps what it has.
        if (auto* page = pages[sectionSelector.selectedIndex])
        {
            page->setBounds (0, 0, w - 260, h - 40);
            viewport.setViewedComponent (page, false);
        }
        viewport.setBounds (250, 40, w - 260, h - 50);
    }
    viewport.setVisible (loggedIn);
}

void AccountUI::buttonClicked (juce::Button* button)
{
    // The panel deletes itself, so it must have been created with new, and no member may be used
    // after this.
    if (button == &closeButton)
        delete this;
}

void AccountUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    resized();
}

void AccountUI::PageWatcher::componentBeingDeleted (juce::Component& page)
{
    if (owner.viewport.getViewedComponent() == &page)
        owner.viewport.setViewedComponent (nullptr, false);
    // The slot is set to null rather than removed, which keeps the other pages at their section
    // indices. Passing false stops the array from deleting a page whose destructor is already
    // running.
    if (const int index = owner.pages.indexOf (&page); index >= 0)
        owner.pages.set (index, nullptr, false);
}
