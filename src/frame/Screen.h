#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** An overlay that dims the primary display and shows one owned component centred on top. It
    deletes itself when the dimmed area is clicked, when the content's visibility changes, or
    when the content is deleted elsewhere (then without deleting it again); one still open at
    shut-down is deleted then. Create it with new; it owns itself. Message thread. */
class Screen : public juce::Component, public juce::ComponentListener, public juce::DeletedAtShutdown
{
public:
    /** Called with the content just before the overlay deletes it; may be empty. */
    using CloseCallback = std::function<void (juce::Component*)>;

    /** Takes ownership of content (may be null); a content of width 0 is given 300 x 450. */
    Screen (juce::Component* content, CloseCallback onClose);
    /** Calls onClose with the content, then deletes the content. */
    ~Screen() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component* getContent() const noexcept { return content.get(); }

    /** A width by height rectangle centred in area: its corner at the area's centre less half
        the size (halves as integers), as JUCE's centreWithSize places a component. */
    static juce::Rectangle<int> centred (juce::Rectangle<int> area, int width, int height) noexcept;

    /** The overlays alive now, oldest first. */
    static juce::Array<Screen*> getOpenScreens();

private:
    /** Deletes the overlay once the current callback has returned. */
    void close();

    std::unique_ptr<juce::Component> content;
    CloseCallback onClose;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};
