#pragma once

#include "effects_host/EffectHostReferencers.h"
#include "panels/HighlightAnimator.h"
#include "ui/CachedLayer.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

class BW_Button;
class EffectsHost;
class MidiParam;

/** The frame of every layout cell of the main window: a resizable, focusable, colour-shifting
    rounded panel with its name and its host's name, a weak handle on one effects host, a
    creation flash, an optional enable button in the top-left corner, and a press anywhere
    inside it (children included) that focuses the host. Subclasses add the content and call
    this class's resized and paint first. Message thread only. */
class DynamicControl : public ColorShiftingComponent,
                       public juce::ChangeBroadcaster,
                       public juce::TooltipClient,
                       public juce::KeyListener
{
public:
    /** A cell without a host (pads, waveform cells, effect rows): 200 × 100 to 500 × 300,
        listening to its own keys, with the dragging-hand cursor. */
    explicit DynamicControl (juce::String name);
    /** A cell on host (may be null): 200 × 120 to 600 × 400; its referencer owns ten "FXmeta"
        parameters and listens to host without linking to its parameters. */
    DynamicControl (juce::String name, EffectsHost* host);
    ~DynamicControl() override;

    juce::String getTooltip() override;
    /** The host, or null once it is gone. */
    virtual EffectsHost* getEffectsHost();
    /** Reports every key as not consumed; Delete or Backspace on the cell itself is a removal
        request, which the main window's fixed cells ignore. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    /** Whether key is Delete or Backspace with none of shift, control, option or command:
        the request to remove a cell. */
    static bool isRemovalKey (const juce::KeyPress& key) noexcept;
    /** A new cell of the same kind over the same host or players, owned by the caller. */
    virtual DynamicControl* clone() = 0;
    virtual void loadMidiMap (juce::ValueTree) {}
    virtual void saveMidiMap (juce::ValueTree) {}
    virtual void loadScene (juce::ValueTree) {}
    virtual void saveScene (juce::ValueTree) {}

    /** Replaces (deleting) the enable button with one bound to parameter. */
    void addEnableButton (MidiParam* parameter);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void focusGained (juce::Component::FocusChangeType) override { repaint(); }
    void focusLost (juce::Component::FocusChangeType) override { repaint(); }
    void resized() override;

    /** The handle on the host; a child may share it. */
    EffectsReferencer::Ptr referencer;
    /** Shown in front of the cell while the host is gone; set by subclasses. */
    std::unique_ptr<juce::Component> placeholder;
    HighlightAnimator highlight;
    std::unique_ptr<BW_Button> enableButton;
    juce::ComponentBoundsConstrainer sizeLimits;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;

    /** Smallest width and height at which the resize corner shows. */
    static constexpr int minimumCornerSize = 50;

private:
    /** The cell's shaded background. */
    CachedLayer panelLayer;
    DynamicControl (juce::String name, EffectsReferencer::Ptr handle, bool ownKeys);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicControl)
};
