/*
 * Draws a titled frame around one owned component and keeps the two sizes in step both ways:
 * resized() derives the content's bounds from the window, and childBoundsChanged() derives the
 * window's from the content. Closing goes by visibility. The button only hides the window, while
 * hiding the content posts the window's own deletion.
 */
#include "frame/SettingsWindow.h"

#include "frame/FramePainting.h"
#include "frame/Screen.h"
#include "globals/ColourIds.h"

namespace
{
constexpr int margin = 10;
constexpr int titleHeight = 30;
// A 300 x 200 content gives a 320 x 240 window: 10 pixels at each side, the 30 pixel title above
// and 10 below.
constexpr int extraWidth = 2 * margin;
constexpr int extraHeight = titleHeight + margin;
} // namespace

SettingsWindow::SettingsWindow (juce::String windowTitle, juce::Component* c)
    : title (std::move (windowTitle)), content (c)
{
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->addComponentListener (this);
    }
    closeButton.setButtonText ("X");
    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
    setOpaque (false);
    // Sizing comes after both children are added, because the resized() it triggers places them.
    if (content != nullptr)
        setSize (content->getWidth() + extraWidth, content->getHeight() + extraHeight);
    else
        setSize (extraWidth, extraHeight);
}

SettingsWindow::~SettingsWindow()
{
    // The content is freed after this body, when the members are destroyed, so the listener must
    // go first or the content's destruction would call back into a window already being torn down.
    if (content != nullptr)
        content->removeComponentListener (this);
}

void SettingsWindow::paint (juce::Graphics& g)
{
    using namespace gl::colourIds;
    const float w = (float)juce::jmax (0, getWidth());
    const float h = (float)juce::jmax (0, getHeight());
    const auto surface = findColour (surfaceColourId);

    g.setColour (surface);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);

    // The gradient is radial, from a brighter centre near the top left to a darker tone. The hue
    // shift grows with width: 700 pixels turn it by 0.05 of the colour circle.
    g.setGradientFill (juce::ColourGradient (
        surface.withMultipliedBrightness (1.35f), 0.2f * w, 0.2f * h,
        surface.withMultipliedBrightness (0.75f).withRotatedHue (w / 14000.0f), 0.9f * w, 0.9f * h, true));
    gl::frame::drawDoubleOutline (g, {w, h});

    g.setColour (findColour (lightColourId).withAlpha ((juce::uint8)0x99));
    g.fillRoundedRectangle (0.0f, 0.0f, w, (float)titleHeight, 4.0f);
    g.setColour (findColour (highlightColourId));
    g.setFont (20.0f);
    g.drawText (title, juce::Rectangle<int> (0, 0, getWidth(), titleHeight), juce::Justification::centred,
                true);
}

void SettingsWindow::componentBeingDeleted (juce::Component& component)
{
    if (&component == content.get())
        (void)content.release();
}

void SettingsWindow::resized()
{
    if (content != nullptr)
        content->setBounds (margin, titleHeight, getWidth() - extraWidth, getHeight() - extraHeight);
    closeButton.setBounds (getWidth() - 25, 5, 20, 20);
}

void SettingsWindow::childBoundsChanged (juce::Component* child)
{
    if (child == nullptr || child != content.get())
        return;
    // The setBounds below leads back through resized(), which computes the size the content
    // already has, so the exchange settles instead of looping.
    const int w = content->getWidth() + extraWidth;
    const int h = content->getHeight() + extraHeight;
    if (auto* parent = getParentComponent())
        setBounds (Screen::centred (parent->getLocalBounds(), w, h));
    else
        setSize (w, h);
}

void SettingsWindow::buttonClicked (juce::Button* button)
{
    // Hiding notifies the window's component listeners; a Screen that has this window as its
    // content closes on that and deletes it.
    if (button == &closeButton)
        setVisible (false);
}

void SettingsWindow::componentVisibilityChanged (juce::Component& component)
{
    // Showing the content raises this callback too, and must not delete the window.
    if (&component != content.get() || content->isVisible())
        return;
    // Deleted once the content's own call has returned.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SettingsWindow> (this)]
                                     { delete safe.getComponent(); });
}
