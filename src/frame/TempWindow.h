#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

/** A small always-on-top window that shows a toolbar's automation panel outside the editor,
    rendered through OpenGL. The panel stays owned by its toolbar: the window only borrows it,
    and the toolbar deletes the window before the panel goes. Deleted by its close button.
    Message thread. */
class TempWindow : public juce::DocumentWindow
{
public:
    /** Shows content (not owned) in a bordered holder; titled with content's component name. */
    explicit TempWindow (juce::Component& content);
    ~TempWindow() override;

    void focusLost (FocusChangeType) override {}
    void closeButtonPressed() override;

    /** The bordered holder of the borrowed component. */
    class HolderComponent : public juce::Component
    {
    public:
        /** Shows content (not owned) as its child, 4 pixels inside its border. */
        explicit HolderComponent (juce::Component& content);
        /** Releases the content without deleting it. */
        ~HolderComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Component* content;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HolderComponent)
    };

    juce::OpenGLContext openGLContext;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempWindow)
};
