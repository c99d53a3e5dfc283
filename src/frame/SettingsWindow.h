#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"

#include <memory>

/** A titled panel with a close button around one owned content component. It takes the
    content's size + (20, 40) and re-centres on its parent when the content changes size; the
    close button hides it, and a hidden content deletes it. Message thread. */
class SettingsWindow : public juce::Component, public juce::Button::Listener, public juce::ComponentListener
{
public:
    /** Takes ownership of content (may be null), titled title. */
    SettingsWindow (juce::String title, juce::Component* content);
    ~SettingsWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    /** The close button hides the window. */
    void buttonClicked (juce::Button*) override;
    /** A content that is no longer visible deletes the window (and itself with it). */
    void componentVisibilityChanged (juce::Component& component) override;
    /** A content deleted elsewhere (a deleted-at-shut-down one) is let go, never deleted again. */
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    const juce::String& getTitle() const noexcept { return title; }

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::String title;
    std::unique_ptr<juce::Component> content;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
