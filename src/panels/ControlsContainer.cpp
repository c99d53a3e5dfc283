/*
 * Switches a cell between a list of buttons and one view created by the host. Whether view is null
 * is the whole state: resized() picks layOutView() or layOutList() from it, setControlToView()
 * enters the view state and clearUI() leaves it. Clicks, lookups by name and clone() all end in
 * setControlToView(), which takes ownership of the component. Both layouts may call setSize() and
 * so run resized() again; this ends once the width no longer changes.
 */
#include "panels/ControlsContainer.h"

#include "effects_host/EffectHost.h"
#include "ui/BW_buttons.h"
#include "style/Style.h"

namespace
{
constexpr const char* listStateName = "Control";
constexpr const char* listTooltip = "Dynamic Control\n select a control to view";
/** Hue step between neighbouring list buttons. */
constexpr float listHueStep = 0.02f;
/** Tallest and shortest row of the list. */
constexpr int maximumRowHeight = 25, minimumRowHeight = 20;
/** Height of the container the list does not use. */
constexpr int listReservedHeight = 24;
} // namespace

//==============================================================================
HostSelectorScreen::HostSelectorScreen (ControlsContainer& ownerCell)
    : owner (ownerCell),
      referencer (ownerCell.referencer != nullptr ? ownerCell.referencer : new EffectsReferencer())
{
    addAndMakeVisible (selectorBox);
    setInterceptsMouseClicks (false, true);
}

HostSelectorScreen::~HostSelectorScreen()
{
    referencer = nullptr;
}

void HostSelectorScreen::paint (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::baseColourId));
    g.fillRoundedRectangle (2.0f, 2.0f, (float)getWidth() - 4.0f, (float)getHeight() - 4.0f, 4.0f);
}

void HostSelectorScreen::resized()
{
    // The bottom edge of the box, not its centre, lies on the vertical middle of the screen.
    selectorBox.setBounds (getWidth() / 2 - 75, getHeight() / 2 - 20, 150, 20);
}

void HostSelectorScreen::SelectorBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (findColour (StyleSheet::baseColourId));
    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText ("Item to Control", 10, 0, w - 30, h, juce::Justification::centredLeft, true);
    // At a height of 5 or less the area below would have no height to scale the arrows into.
    if (h >= 6)
    {
        juce::Path arrows;
        // One triangle points up and one down, 4 units apart, in a shape 10 wide and 20 high. The
        // fit keeps its proportions: a box 20 high leaves an area of 10 by 15, so the arrows are
        // drawn 7.5 by 15.
        arrows.addTriangle (0.0f, 8.0f, 10.0f, 8.0f, 5.0f, 0.0f);
        arrows.addTriangle (0.0f, 12.0f, 10.0f, 12.0f, 5.0f, 20.0f);
        const juce::Rectangle<float> area ((float)w - 13.0f, 2.5f, 10.0f, (float)h - 5.0f);
        g.fillPath (arrows, arrows.getTransformToScaleToFit (area, true));
    }
    g.setColour (findColour (StyleSheet::surfaceColourId));
    g.drawRect (0, 0, w, h, 1);
}

//==============================================================================
ControlsContainer::ControlsContainer (EffectsHost* host) : DynamicControl ("Controls", host)
{
    setName (listStateName);
    baseHueShift = 0.05f;
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    backButton = std::make_unique<juce::DrawableButton> ("load", juce::DrawableButton::ImageFitted);
    backButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight |
                                   juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    backButton->addListener (this);
    if (auto* style = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        backButton->setImages (&style->closeIcon, nullptr, nullptr, nullptr, &style->closeIcon);
    backButton->setWantsKeyboardFocus (false);
    addAndMakeVisible (*backButton);
    backButton->toFront (false);
    if (enableButton != nullptr)
        enableButton->setVisible (false);
    addKeyListener (this);

    if (host != nullptr)
    {
        const auto names = host->getListOfControls();
        const auto* colourSource = getParentComponent() != nullptr ? getParentComponent() : this;
        const auto base = colourSource->findColour (StyleSheet::lightColourId).withSaturation (0.2f);
        for (int i = 0; i < names.size(); ++i)
        {
            auto* button = listButtons.add (new juce::TextButton (names[i]));
            button->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
            button->addListener (this);
            button->setWantsKeyboardFocus (false);
            // Button i is turned by i steps of hue, so the third differs from the first by 0.04.
            // Its off colour is the same hue at 80% brightness.
            const auto on = base.withRotatedHue (listHueStep * (float)i);
            button->setColour (juce::TextButton::buttonOnColourId, on);
            button->setColour (juce::TextButton::buttonColourId, on.withMultipliedBrightness (0.8f));
            addAndMakeVisible (button);
        }
    }

    auto screen = std::make_unique<HostSelectorScreen> (*this);
    // A plain pointer, taken before ownership moves to placeholder. The destructor still uses it,
    // so the placeholder must not be replaced while the container lives.
    selectorScreen = screen.get();
    addAndMakeVisible (*screen);
    placeholder = std::move (screen);

    selectorScreen->addChangeListener (this);
    referencer->addChangeListener (this);
    setSize (120, 150);
}

ControlsContainer::~ControlsContainer()
{
    // Both broadcasters hold a bare pointer to this container as a listener, so it has to be
    // withdrawn while they still exist.
    referencer->removeChangeListener (this);
    selectorScreen->removeChangeListener (this);
    view.reset();
    backButton.reset();
    listButtons.clear();
}

//==============================================================================
void ControlsContainer::setControlToView (juce::Component* newView)
{
    // A host that fails to create a control therefore leaves the current view and name as they
    // were.
    if (newView == nullptr)
        return;
    setComponentID (newView->getName());
    setName (newView->getName());
    newView->setWantsKeyboardFocus (true);
    newView->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    // Resetting the pointer to the component it already holds would delete that component, so
    // showing the current view again only repeats the layout.
    if (view.get() != newView)
    {
        if (view != nullptr)
            removeChildComponent (view.get());
        view.reset (newView);
    }
    addAndMakeVisible (*view);
    setSize (view->getWidth() + 25, getHeight());
    copyAllExplicitColoursTo (*view);
    // Called explicitly because setSize() does nothing when the size is unchanged, and the new
    // view still has to be placed and the list hidden.
    resized();
}

void ControlsContainer::setControlToView (const juce::String& name)
{
    auto* host = getEffectsHost();
    // Without a host the list is empty and the index -1, so the code below the early return can
    // use host unchecked.
    const auto names = host != nullptr ? host->getListOfControls() : juce::StringArray();
    const int index = names.indexOf (name, true);
    if (index < 0)
    {
        clearUI();
        return;
    }
    setControlToView (host->createCustomControl (index));
}

void ControlsContainer::clearUI()
{
    if (view != nullptr)
        removeChildComponent (view.get());
    view.reset();
    setName (listStateName);
    // Brings the list buttons back, which layOutView() had hidden, and shrinks the back button to
    // nothing.
    resized();
    repaint();
}

void ControlsContainer::buttonClicked (juce::Button* button)
{
    if (button == backButton.get())
    {
        clearUI();
        return;
    }
    // A button that is not a text button casts to null, which is not in the list and gives -1. The
    // list is built once, in the constructor, so the index fits only while the host keeps the
    // order of its controls.
    const int index = listButtons.indexOf (dynamic_cast<juce::TextButton*> (button));
    if (index < 0)
        return;
    if (auto* host = getEffectsHost())
        setControlToView (host->createCustomControl (index));
}

bool ControlsContainer::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent != this || !isRemovalKey (key))
        return false;
    // A cell with a view thus takes two presses to remove: the first returns to the list, the
    // second goes to DynamicControl.
    if (view != nullptr)
        clearUI();
    else
        DynamicControl::keyPressed (key, originatingComponent);
    return true;
}

juce::String ControlsContainer::getTooltip()
{
    // A view with a tooltip of its own speaks for the container. The cast of a null view is null
    // too, so the list state falls through to the general text.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (view.get()))
        return client->getTooltip();
    return listTooltip;
}

DynamicControl* ControlsContainer::clone()
{
    auto* copy = new ControlsContainer (getEffectsHost());
    // The copy looks the control up by the shown view's own name, so the host must list it under
    // that name. In the list state the name is "Control", and unless the host offers a control
    // called that, the copy stays on its list.
    copy->setControlToView (getName());
    return copy;
}

//==============================================================================
void ControlsContainer::resized()
{
    DynamicControl::resized();
    // There is nothing to arrange before the constructor has made the back button or after the
    // destructor has dropped it.
    if (backButton == nullptr)
        return;
    if (view != nullptr)
        layOutView();
    else if (!listButtons.isEmpty())
        layOutList();
}

void ControlsContainer::layOutView()
{
    const int w = getWidth(), h = getHeight();
    backButton->setBounds (w - 14, 2, 12, 12);
    view->setBounds (margin, margin, w - 30, h - 25);
    for (auto* button : listButtons)
        button->setVisible (false);
    // The width is read back because a view may refuse the one it was given. One that insists on
    // 210 in a cell of 225 exceeds 200, so the cell grows to 230; the nested pass asks for 230
    // again, which changes nothing and ends the recursion.
    if (w > 50 && view->getWidth() > w - 25)
        setSize (view->getWidth() + 20, h);
}

void ControlsContainer::layOutList()
{
    const int w = getWidth(), h = getHeight(), n = listButtons.size();
    backButton->setSize (0, 0);
    // The division needs at least one button, which resized() has checked. With 8 buttons and a
    // height of 150, 18 is raised to 20; the usable 126 then hold 6 rows of 21, and the last two
    // buttons start a second column at x = 90.
    int firstRowHeight = juce::jmin (h / n, maximumRowHeight);
    if (firstRowHeight <= minimumRowHeight)
        firstRowHeight = minimumRowHeight;
    const int usable = h - listReservedHeight;
    const int rowsPerColumn = usable / firstRowHeight;
    // Also keeps zero out of the division and the remainder below.
    if (rowsPerColumn < 1)
    {
        for (auto* button : listButtons)
            button->setVisible (false);
        return;
    }
    const float rowHeight = (float)usable / (float)rowsPerColumn;
    for (int i = 0; i < n; ++i)
    {
        auto* button = listButtons[i];
        button->setBounds (margin + listButtonWidth * (i / rowsPerColumn),
                           (int)std::floor ((float)(i % rowsPerColumn) * rowHeight + (float)margin),
                           listButtonWidth, (int)std::floor (rowHeight));
        button->setVisible (w > 50);
    }
    // The right edge depends on the height and the number of buttons, not on the width, so the
    // nested resized() asks for the same size and stops there.
    if (w > 25)
        setSize (listButtons.getLast()->getRight() + margin, h);
}
