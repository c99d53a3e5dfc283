#pragma once

#include <juce_opengl/juce_opengl.h>

#include "frame/AP_Layout.h"

#include <atomic>
#include <functional>

/** The editor of every internal processor: the toolbar layout around the processor's own
    component, scaled uniformly to the editor's width between two thirds and twice its
    natural size at a fixed aspect ratio. The width is remembered per processor name in the
    user data; the main processor's frame restores the colour scheme and renders through
    OpenGL where that is accelerated (the deployment setting "editorOpenGL": "0" or "false"
    never, "always" even on a software rasteriser), with an "openGL" toggle shown in debug
    mode. A software rasteriser paints on the render thread while holding the message thread,
    which then answers a click only after the frame, so the frame detaches from it and paints
    without OpenGL. The destructor stores the size and the look. Message thread; the renderer
    runs on the OpenGL render thread. */
class AP_Editor : public juce::AudioProcessorEditor, private juce::AsyncUpdater
{
public:
    /** Takes ownership of nativeUI (through the layout). */
    AP_Editor (juce::Component* nativeUI, juce::AudioPluginInstance* processor);
    ~AP_Editor() override;

    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** Clears each frame to black before the components are painted over it; reads the
        renderer's name when a context is made and tells the editor of a software rasteriser. */
    class CustomOpenGlRenderer : public juce::OpenGLRenderer
    {
    public:
        explicit CustomOpenGlRenderer (AP_Editor& editor) : owner (editor) {}
        /** OpenGL render thread. */
        void newOpenGLContextCreated() override;
        /** OpenGL render thread. */
        void renderOpenGL() override;
        void openGLContextClosing() override {}

        /** Set once the renderer's name has been read from a context. */
        std::atomic<bool> rendererKnown{false};
        /** Whether that renderer rasterises in software (valid once rendererKnown). */
        std::atomic<bool> softwareRenderer{false};

    private:
        AP_Editor& owner;
    };

    /** Whether an OpenGL renderer name (GL_RENDERER) names a software rasteriser. */
    static bool isSoftwareRenderer (const juce::String& rendererName);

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
    /** True when the deployment setting "editorOpenGL" is "always": a software rasteriser is
        kept. Message thread. */
    static bool softwareOpenGLAllowed();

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
    /** Detaches from a software rasteriser unless the deployment keeps it. */
    void handleAsyncUpdate() override;
    void applyStoredLook();
    void storeSettings();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
