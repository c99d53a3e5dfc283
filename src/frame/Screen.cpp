/*
 * Covers the primary display with a dark translucent layer, centres one owned component on it and
 * keeps a list of the overlays now open. A click on the layer, a visibility change of the content
 * or its deletion elsewhere all end in close(), which posts the delete to the message loop. The
 * destructor then takes the overlay off the list, runs the callback and frees the content, in that
 * order.
 */
#include "frame/Screen.h"

namespace
{
juce::Array<Screen*>& openScreens()
{
    static juce::Array<Screen*> screens;
    return screens;
}
} // namespace

Screen::Screen (juce::Component* c, CloseCallback closeCallback)
    : content (c), onClose (std::move (closeCallback))
{
    openScreens().add (this);
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->addComponentListener (this);
        content->toFront (false);
        content->setAlwaysOnTop (true);
        if (content->getWidth() == 0)
            content->setSize (300, 450);
    }

    setVisible (true);
    setOpaque (false);
    setAlwaysOnTop (true);
    toFront (false);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    setBounds (display != nullptr ? display->userArea : juce::Rectangle<int>());
    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    resized();
}

Screen::~Screen()
{
    openScreens().removeFirstMatchingValue (this);
    // Content is null here if it was deleted elsewhere or never given, so the callback must accept
    // null.
    if (onClose)
        onClose (content.get());
    if (content != nullptr)
        content->removeComponentListener (this);
    content.reset();
}

juce::Rectangle<int> Screen::centred (juce::Rectangle<int> area, int width, int height) noexcept
{
    // In a 1920 x 1080 area at the origin, 300 x 450 gets its corner at (960 - 150, 540 - 225) =
    // (810, 315).
    return {area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height};
}

juce::Array<Screen*> Screen::getOpenScreens()
{
    return openScreens();
}

void Screen::close()
{
    if (closing)
        return;
    // Further triggers before the posted delete runs are ignored. If the overlay is deleted first,
    // the safe pointer yields null and the delete does nothing.
    closing = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Screen> (this)]
                                     { delete safe.getComponent(); });
}

void Screen::mouseDown (const juce::MouseEvent&)
{
    close();
}

void Screen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8)0xB2));
}

void Screen::resized()
{
    if (content != nullptr)
        content->setBounds (centred (getLocalBounds(), content->getWidth(), content->getHeight()));
    repaint();
}

void Screen::componentVisibilityChanged (juce::Component& component)
{
    if (&component == content.get())
        close();
}

void Screen::componentBeingDeleted (juce::Component& component)
{
    if (&component != content.get())
        return;
    component.removeComponentListener (this);
    content.release();
    close();
}
