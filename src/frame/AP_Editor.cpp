/*
 * Shows a processor's toolbar layout in an editor that scales as a whole. The constructor takes
 * the layout's natural size as the base for the limits, the aspect ratio and the stored width;
 * after that the width leads, and resized turns it into a scale and a matching height. The main
 * processor's editor also restores the colours and attaches OpenGL. The renderer's name is read on
 * the render thread, which posts an async update, and the message thread then decides whether to
 * detach.
 */
#include "frame/AP_Editor.h"

#include "frame/FrameConstants.h"
#include "globals/ColourIds.h"
#include "globals/DeploymentSettings.h"
#include "style/Style.h"

using namespace gl::colourIds;

namespace
{
/** The deployment setting that leaves OpenGL detached when "0" or "false". */
constexpr const char* openGLSettingKey = "editorOpenGL";

AP_Editor::DisplayAreas& displayAreaSource()
{
    static AP_Editor::DisplayAreas source;
    return source;
}

juce::Array<juce::Rectangle<int>> displayAreas()
{
    if (const auto& source = displayAreaSource())
        return source();
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (d.userArea);
    return areas;
}

StyleSheet* styleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

juce::String seedText()
{
    const auto seed = juce::LookAndFeel::getDefaultLookAndFeel().findColour (seedColourId);
    return juce::String::toHexString ((int)seed.getARGB());
}
} // namespace

AP_Editor::AP_Editor (juce::Component* nativeUI, juce::AudioPluginInstance* edited)
    : juce::AudioProcessorEditor (edited), layout (nativeUI, edited), plugin (edited), renderer (*this)
{
    // JUCE requires the renderer to be set before the context is attached.
    openGLContext.setRenderer (&renderer);
    addAndMakeVisible (layout);

    if (isMain())
    {
        // The colours are rebuilt before the look-and-feel change is sent, so that components
        // already built pick up the restored scheme.
        applyStoredLook();
        attachOpenGL();
        getTopLevelComponent()->sendLookAndFeelChange();

        addChildComponent (openGLButton);
        openGLButton.setButtonText ("openGL");
        openGLButton.setColour (juce::TextButton::buttonColourId, juce::Colours::darkgreen);
        openGLButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);
        openGLButton.setColour (lightColourId, juce::Colours::green);
        openGLButton.setClickingTogglesState (true);
        openGLButton.setToggleState (true, juce::dontSendNotification);
        openGLButton.onClick = [this]
        {
            if (openGLButton.getToggleState())
                attachOpenGL();
            else
                openGLContext.detach();
        };
    }

    juce::Desktop::getInstance().setGlobalScaleFactor (desktopScaleFor (displayAreas()));

    const int w = layout.getWidth();
    const int h = layout.getHeight();
    setResizeLimits (2 * w / 3, 2 * h / 3, 2 * w, 2 * h);
    setResizable (true, true);
    // A ratio of 0 switches the constrainer's fixed shape off, for a layout without height.
    const double ratio = h > 0 ? juce::jmax (0.0, (double)w / (double)h) : 0.0;
    getConstrainer()->setFixedAspectRatio (ratio);

    auto node = sharedData->userData.getOrCreateChildWithName (sizeNodeName (plugin->getName()), nullptr);
    const int storedWidth = (int)node.getProperty ("width", 0);
    // The height follows from the present natural shape, not from the stored one. With 600 x 300
    // natural, a stored width of 1500 is limited to 1200 and gives a height of 600.
    if (storedWidth > 0 && w > 0 && h > 0)
    {
        const int width = juce::jlimit (2 * w / 3, 2 * w, storedWidth);
        setSize (width, (int)((double)width / ((double)w / (double)h)));
    }
    else if (w > 0 && h > 0)
    {
        setSize (w, h);
    }
    else
    {
        setSize (100, 100);
    }
}

AP_Editor::~AP_Editor()
{
    // Runs before the detach because useGL records whether the context is attached.
    storeSettings();
    openGLContext.detach();
    // Comes after the detach, since until then the render thread could still trigger an update.
    cancelPendingUpdate();
}

bool AP_Editor::isMain() const
{
    const auto* internal = dynamic_cast<InternalPlugin*> (plugin);
    return internal != nullptr && internal->isMainProcessor.load();
}

bool AP_Editor::openGLAllowed()
{
    const auto setting = gl::DeploymentSettings::get (openGLSettingKey, "1").trim();
    return !(setting == "0" || setting.equalsIgnoreCase ("false"));
}

bool AP_Editor::softwareOpenGLAllowed()
{
    return gl::DeploymentSettings::get (openGLSettingKey, "1").trim().equalsIgnoreCase ("always");
}

void AP_Editor::attachOpenGL()
{
    if (openGLAllowed())
        openGLContext.attachTo (*this);
}

void AP_Editor::handleAsyncUpdate()
{
    // The toggle may have detached the context between the render thread's trigger and this call,
    // so its state is tested again.
    if (!renderer.softwareRenderer.load() || softwareOpenGLAllowed() || !openGLContext.isAttached())
        return;
    openGLContext.detach();
    openGLButton.setToggleState (false, juce::dontSendNotification);
}

bool AP_Editor::isSoftwareRenderer (const juce::String& rendererName)
{
    // Matched anywhere in the name and in any case; an empty name matches no word and so counts as
    // accelerated.
    for (const auto* word : {"llvmpipe", "softpipe", "swrast", "software"})
        if (rendererName.containsIgnoreCase (word))
            return true;
    return false;
}

void AP_Editor::CustomOpenGlRenderer::newOpenGLContextCreated()
{
    const auto* name = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
    // Stored before rendererKnown, so a thread that sees rendererKnown true reads a valid result.
    softwareRenderer = isSoftwareRenderer (juce::String::fromUTF8 (name != nullptr ? name : ""));
    rendererKnown = true;
    if (softwareRenderer.load())
        owner.triggerAsyncUpdate();
}

void AP_Editor::applyStoredLook()
{
    auto product = sharedData->getProductNode();
    const auto seed = product.getProperty ("UISeedColor", seedText()).toString();
    const auto contrast = (float)(double)product.getProperty ("contrast", 0.0);
    if (seed.isEmpty())
        return;
    if (auto* sheet = styleSheet())
    {
        sheet->buildColors (juce::Colour ((juce::uint32)seed.getHexValue32()), contrast);
        sheet->refreshComponentColors();
    }
}

void AP_Editor::storeSettings()
{
    auto node = sharedData->userData.getOrCreateChildWithName (sizeNodeName (plugin->getName()), nullptr);
    node.setProperty ("width", getWidth(), nullptr);
    node.setProperty ("height", getHeight(), nullptr);

    auto product = sharedData->getProductNode();
    const auto seed = juce::LookAndFeel::getDefaultLookAndFeel().findColour (seedColourId);
    // The largest channel stands for brightness: seed 204080 has 128 / 255 = 0.502 and counts as
    // light, while 127 would give 0.498.
    const float brightness = (float)juce::jmax (seed.getRed(), seed.getGreen(), seed.getBlue()) / 255.0f;
    const auto* sheet = styleSheet();
    product.setProperty ("UISeedColor", seedText(), nullptr);
    product.setProperty ("lightColorMode", brightness >= 0.5f, nullptr);
    product.setProperty ("contrast", (double)(sheet != nullptr ? sheet->contrastValue : 0.0f), nullptr);
    product.setProperty ("useGL", openGLContext.isAttached(), nullptr);
}

void AP_Editor::resized()
{
    const int naturalWidth = layout.getWidth();
    const int naturalHeight = layout.getHeight();
    if (naturalWidth <= 0)
        return;
    const float s = (float)getWidth() / (float)naturalWidth;
    layout.setTransform (juce::AffineTransform::scale (s));
    layout.setBounds (0, 0, naturalWidth, naturalHeight);

    const int wantedHeight = (int)((float)naturalHeight * s);
    // A 600 x 300 layout in a 900-wide editor gets s = 1.5 and a height of 450; setSize calls
    // resized again, which finds the height equal and stops.
    if (wantedHeight != getHeight())
        setSize (getWidth(), wantedHeight);

    if (sharedData->debugFlag && openGLButton.getParentComponent() == this)
    {
        openGLButton.setVisible (true);
        openGLButton.setBounds (getWidth() / 2 - 50, 30, 60, 20);
    }
}

void AP_Editor::childBoundsChanged (juce::Component*)
{
    const int h = layout.getHeight();
    // The natural shape can change while the editor is open: the quick-launch row adds 38 to a 600
    // x 300 layout, and the ratio falls from 2 to about 1.78.
    getConstrainer()->setFixedAspectRatio (h > 0 ? juce::jmax (0.0, (double)layout.getWidth() / (double)h)
                                                 : 0.0);
    resized();
}

void AP_Editor::CustomOpenGlRenderer::renderOpenGL()
{
    if (juce::OpenGLHelpers::isContextActive())
        juce::OpenGLHelpers::clear (juce::Colours::black);
}

float AP_Editor::desktopScaleFor (const juce::Array<juce::Rectangle<int>>& areas) noexcept
{
    // Starting at the reference width caps the scale at 1, even without a usable area; displays
    // 1920 and 1024 wide give 1024 / 1280 = 0.8.
    int narrowest = gl::frame::referenceDisplayWidth;
    for (const auto& a : areas)
        if (a.getWidth() > 0 && a.getHeight() > 0)
            narrowest = juce::jmin (narrowest, a.getWidth());
    return (float)narrowest / (float)gl::frame::referenceDisplayWidth;
}

void AP_Editor::setDisplayAreaSource (DisplayAreas source)
{
    displayAreaSource() = std::move (source);
}

juce::String AP_Editor::sizeNodeName (const juce::String& name)
{
    // Lead 2 (Mono) becomes Lead2Mono; names that differ just in the dropped characters share one
    // node.
    return name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
}

void AP_Editor::installAsEditorFactory()
{
    InternalPlugin::setEditorFactory ([] (juce::Component* nativeUI, InternalPlugin& processor)
                                      { return new AP_Editor (nativeUI, &processor); });
}
