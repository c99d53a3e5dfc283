/*
 * Builds and paints the frame of a layout cell and passes presses inside it to the effects host.
 * Both public constructors make a handle and delegate to the private one, which adds the children,
 * listeners and first size; the size limits are set after that. Host access goes through
 * getEffectsHost, whose null result turns focusing into a no-op and leaves the host's name out of
 * the painting. A resize places the corner, enable button, placeholder and highlight, then
 * repaints.
 */
#include "panels/DynamicControl.h"

#include "core/ParameterRow.h"
#include "effects_host/EffectHost.h"
#include "globals/LookAndFeelProvider.h"
#include "ui/BW_buttons.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
constexpr const char* referencerName = "dynamic item";
constexpr const char* metaNames[] = {"FXmeta0", "FXmeta1", "FXmeta2", "FXmeta3", "FXmeta4",
                                     "FXmeta5", "FXmeta6", "FXmeta7", "FXmeta8", "FXmeta9"};

// A null host still yields a handle with the ten parameters, so code that looks them up need not
// depend on a host being present.
EffectsReferencer::Ptr hostHandle (EffectsHost* host)
{
    EffectsReferencer::Ptr handle = new EffectsReferencer (referencerName, host);
    for (auto* name : metaNames)
        handle->addParam (new MidiParam (ParameterSpec{name, "", 0.0f, 1.0f}));
    return handle;
}
} // namespace

DynamicControl::DynamicControl (juce::String name)
    : DynamicControl (name, new EffectsReferencer (referencerName), true)
{
    sizeLimits.setSizeLimits (200, 100, 500, 300);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

DynamicControl::DynamicControl (juce::String name, EffectsHost* host)
    : DynamicControl (name, hostHandle (host), false)
{
    sizeLimits.setSizeLimits (200, 120, 600, 400);
}

DynamicControl::DynamicControl (juce::String name, EffectsReferencer::Ptr handle, bool ownKeys)
    : referencer (std::move (handle))
{
    baseHueShift = -0.05f;
    saturationFactor = 1.08f;
    setName (name);
    setComponentID (name);
    highlight.setVisible (true);
    addAndMakeVisible (highlight);
    // The true asks for events of nested children too, so a press on a control inside the cell
    // also reaches mouseDown and focuses the host.
    addMouseListener (this, true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);
    if (ownKeys)
        addKeyListener (this);
    // The corner keeps a pointer to sizeLimits and consults it while being dragged. That is why
    // the public constructors can fill in the limits afterwards, and why the setSize below isn't
    // held to them.
    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, &sizeLimits);
    resizeCorner->setWantsKeyboardFocus (false);
    addAndMakeVisible (*resizeCorner);
    // Must follow the creation of the corner, because setSize calls resized, which uses the corner
    // unchecked. During construction this reaches this class's resized, not a subclass's override.
    setSize (400, 100);
    highlight.flash (findColour (StyleSheet::accentColourId), 0.7f);
}

DynamicControl::~DynamicControl()
{
    highlight.stopTimer();
    removeKeyListener (this);
    removeMouseListener (this);
    resizeCorner.reset();
    enableButton.reset();
    referencer = nullptr;
    placeholder.reset();
}

juce::String DynamicControl::getTooltip()
{
    return "Dynamic Control\n select a control to view";
}

EffectsHost* DynamicControl::getEffectsHost()
{
    // The destructor clears the handle before the placeholder goes, hence the null test.
    return referencer != nullptr ? referencer->getEffectsHost() : nullptr;
}

bool DynamicControl::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}

bool DynamicControl::isRemovalKey (const juce::KeyPress& key) noexcept
{
    const bool removal =
        key.getKeyCode() == juce::KeyPress::backspaceKey || key.getKeyCode() == juce::KeyPress::deleteKey;
    const auto held = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier |
                      juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;
    // testFlags is true if at least one of the given flags is set, so Shift+Delete is refused just
    // as Ctrl+Shift+Delete is.
    return removal && !key.getModifiers().testFlags (held);
}

void DynamicControl::addEnableButton (MidiParam* parameter)
{
    enableButton = std::make_unique<BW_Button> (parameter);
    // Off is fully transparent and on is about a quarter opaque (64 of 255), so the panel shows
    // through in both states.
    enableButton->setColour (juce::TextButton::buttonColourId,
                             juce::Colours::goldenrod.withAlpha ((juce::uint8)0));
    enableButton->setColour (juce::TextButton::buttonOnColourId,
                             juce::Colours::goldenrod.withAlpha ((juce::uint8)0x40));
    enableButton->setName ("enable");
    if (const auto* power = gl::findIcon (gl::FrameworkIcon::power))
        enableButton->setIcon (*power);
    // Children a subclass adds later go behind it unless they are always on top as well.
    enableButton->setAlwaysOnTop (true);
    addAndMakeVisible (*enableButton);
}

void DynamicControl::mouseDown (const juce::MouseEvent&)
{
    if (auto* host = getEffectsHost())
        host->focus();
}

void DynamicControl::resized()
{
    const int w = getWidth(), h = getHeight();
    resizeCorner->setVisible (w >= minimumCornerSize && h >= minimumCornerSize);
    resizeCorner->setBounds (w - 12, h - 12, 12, 12);
    if (enableButton != nullptr)
        enableButton->setBounds (2, 2, 16, 16);
    if (placeholder != nullptr)
    {
        // The host is looked up at each resize, so its loss takes effect here with the next one.
        // Without a host the placeholder is raised, with a request for keyboard focus, and
        // stretched over the cell, but its visible flag isn't touched.
        if (getEffectsHost() != nullptr)
            placeholder->setVisible (false);
        else
        {
            placeholder->toFront (true);
            placeholder->setBounds (0, 0, w, h);
        }
    }
    highlight.setBounds (0, 0, w, h);
    repaint();
}

void DynamicControl::paint (juce::Graphics& g)
{
    refreshColors();
    paintShadedPanel (g, *this, panelLayer);

    g.setColour (findColour (StyleSheet::textTranslucentColourId));
    const int wi = getWidth(), hi = getHeight();
    const auto h = (float)hi;
    // Turns the text a quarter turn anticlockwise about (10, h - 10). At h = 100 the rectangle (2,
    // 80, 80, 20) lands on x 0 to 20 and y 18 to 98: a strip up the left edge that ends below the
    // enable button.
    const auto drawVertical = [&] (const juce::String& text)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (-1.57f, 10.0f, h - 10.0f));
        g.drawText (text, 2, hi - 20, hi - 20, 20, juce::Justification::centred, true);
    };
    g.setFont (juce::Font (12.0f));
    if (wi > 20)
    {
        g.setFont (juce::Font (12.0f, juce::Font::italic));
        // Starts at x = 20 to clear the enable button, which ends at 18.
        g.drawText (getName(), 20, 4, 100, 15, juce::Justification::centredLeft, true);
        if (auto* host = getEffectsHost())
        {
            g.setFont (juce::Font (12.0f));
            drawVertical (host->displayName.toString());
        }
        return;
    }
    const auto label = getName().isNotEmpty() ? getName() : referencer->name;
    if (hi > 20)
        drawVertical (label);
    else
        g.drawText (label, 0, 0, wi, 20, juce::Justification::centred, true);
}
