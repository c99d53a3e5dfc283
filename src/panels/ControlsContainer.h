#pragma once

#include "panels/DynamicControl.h"

#include <memory>

class ControlsContainer;

/** Covers a controls container while it has no live host: a rounded panel with an "Item to
    Control" box drawn in it. A display only; it never sends its change message. Message
    thread only. */
class HostSelectorScreen : public juce::Component, public juce::ChangeBroadcaster
{
public:
    /** The box drawn in the middle of the screen. */
    class SelectorBox : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    explicit HostSelectorScreen (ControlsContainer& owner);
    ~HostSelectorScreen() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    ControlsContainer& owner;
    SelectorBox selectorBox;
    EffectsReferencer::Ptr referencer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostSelectorScreen)
};

/** The layout cell that lists the controls its host offers, one button per name, and shows
    the one chosen (built by the host, owned here) until the back button, Delete or Backspace
    returns to the list. Message thread only. */
class ControlsContainer : public DynamicControl, public juce::Button::Listener, public juce::ChangeListener
{
public:
    /** Width of a column of list buttons. */
    static constexpr int listButtonWidth = 70;
    /** Margin left of and above the list and the view. */
    static constexpr int margin = 20;

    /** A cell over host (may be null), 120 × 150, in its list state. */
    explicit ControlsContainer (EffectsHost* host);
    ~ControlsContainer() override;

    /** Shows view (taking ownership), replacing the current one; ignores null. */
    void setControlToView (juce::Component* view);
    /** Shows the host's control named name (ignoring case); clears the view for a name the
        host lacks or without a live host. */
    void setControlToView (const juce::String& name);
    /** Deletes the view and returns to the list. */
    void clearUI();
    /** The control shown, or null in the list state. */
    juce::Component* getView() const noexcept { return view.get(); }

    void buttonClicked (juce::Button* button) override;
    /** Delete or Backspace on the container itself: clears the view, or without one is the
        cell's removal request; either way consumed. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { resized(); }
    juce::String getTooltip() override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void resized() override;
    /** A container over the same host showing the control named like this cell. */
    DynamicControl* clone() override;

    /** One per control name of the host, in the host's order. */
    juce::OwnedArray<juce::TextButton> listButtons;
    std::unique_ptr<juce::DrawableButton> backButton;
    /** The cell's placeholder. */
    HostSelectorScreen* selectorScreen = nullptr;

private:
    void layOutList();
    void layOutView();

    std::unique_ptr<juce::Component> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsContainer)
};
