#pragma once

#include <juce_opengl/juce_opengl.h>

#include "app/frame/AP_Layout.h"

#include <functional>

/** The editor of every internal processor: the toolbar layout around the processor's own
    component, scaled uniformly to the editor's width between two thirds and twice its
    natural size at a fixed aspect ratio. The width is remembered per processor name in the
    user data; the main processor's frame restores the colour scheme and renders through
    OpenGL (unless the deployment setting "editorOpenGL" is "0"), with an "openGL" toggle shown
    in debug mode. The destructor stores the size and the look. Message thread; the renderer
    runs on the OpenGL render thread. */
class AP_Editor : public juce::AudioProcessorEditor
{
public:
    /** Takes ownership of nativeUI (through the layout). */
    AP_Editor (juce::Component* nativeUI, juce::AudioPluginInstance* processor);
    ~AP_Editor() override;

    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** Clears each frame to black before the components are painted over it. */
    class CustomOpenGlRenderer : public juce::OpenGLRenderer
    {
    public:
        void newOpenGLContextCreated() override {}
        /** OpenGL render thread. */
        void renderOpenGL() override;
        void openGLContextClosing() override {}
    };

    /** The usable areas of the connected displays, as the desktop scale reads them. */
    using DisplayAreas = std::function<juce::Array<juce::Rectangle<int>>()>;
    /** Replaces where the display areas come from (empty: JUCE's displays). */
    static void setDisplayAreaSource (DisplayAreas source);
    /** The desktop scale for these areas: the narrowest of 1280 and their widths over 1280;
        areas without a positive size are ignored. */
    static float desktopScaleFor (const juce::Array<juce::Rectangle<int>>& areas) noexcept;
    /** The user-data child that keeps the size of editors of processors named name. */
    static juce::String sizeNodeName (const juce::String& name);
    /** Installs AP_Editor as the editor of every internal processor. */
    static void installAsEditorFactory();
    /** False when the deployment setting "editorOpenGL" is "0" or "false": the editors and
        their windows then draw without OpenGL. Message thread. */
    static bool openGLAllowed();

    AP_Layout layout;
    juce::OpenGLContext openGLContext;
    juce::AudioPluginInstance* plugin;
    CustomOpenGlRenderer renderer;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::TextButton openGLButton;

private:
    bool isMain() const;
    /** Attaches OpenGL unless the deployment leaves it detached. */
    void attachOpenGL();
    void applyStoredLook();
    void storeSettings();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
