/*
 * Puts a borrowed component into a bordered holder inside a floating desktop window. The window
 * owns the holder, but the holder only points at the component, so teardown detaches it and leaves
 * it alive.
 */
#include "frame/TempWindow.h"

#include "frame/AP_Editor.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
constexpr int titleBarPixels = 15;
constexpr int holderMargin = 4;
} // namespace

TempWindow::HolderComponent::HolderComponent (juce::Component& c) : content (&c)
{
    content->setVisible (true);
    addAndMakeVisible (content);
}

TempWindow::HolderComponent::~HolderComponent()
{
    // The component may have been given another parent meanwhile; it is then no longer this
    // holder's to remove.
    if (content != nullptr && content->getParentComponent() == this)
        removeChildComponent (content);
}

void TempWindow::HolderComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));
    paintBorder (g, this);
}

void TempWindow::HolderComponent::resized()
{
    if (content != nullptr)
        content->setBounds (holderMargin, holderMargin, getWidth() - 2 * holderMargin,
                            getHeight() - 2 * holderMargin);
}

//==============================================================================
TempWindow::TempWindow (juce::Component& content)
    : juce::DocumentWindow (content.getName(), juce::Colours::black, juce::DocumentWindow::allButtons, true)
{
    setResizable (true, true);
    setAlwaysOnTop (true);
    toFront (true);
    setOpaque (true);
    setVisible (true);
    setTitleBarHeight (titleBarPixels);

    auto* holder = new HolderComponent (content);
    // A 200 x 100 component gets a 208 x 108 holder, which resized() insets by 4 on each side,
    // giving back 200 x 100.
    holder->centreWithSize (content.getWidth() + 2 * holderMargin, content.getHeight() + 2 * holderMargin);
    setContentOwned (holder, true);
    centreWithSize (holder->getWidth(), holder->getHeight());

    if (AP_Editor::openGLAllowed())
        openGLContext.attachTo (*this);
    addToDesktop (getDesktopWindowStyleFlags());
    toFront (true);
}

TempWindow::~TempWindow()
{
    // Rendering is detached while the window and holder still exist; clearing the content then
    // deletes the holder.
    openGLContext.detach();
    clearContentComponent();
}

void TempWindow::closeButtonPressed()
{
    // No member may be touched after this.
    delete this;
}
