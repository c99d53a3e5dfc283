/*
 * Checks the editor frame by building AP_Editor objects around test processors and reading back
 * their size, scale, OpenGL state and stored properties. The shared nodes and the style sheet are
 * both input and output: a test writes properties before construction, lets the editor leave its
 * scope and reads what the destructor stored. An effect keeps its size in a child node of its own,
 * the main processor in the product node. Tests that need a live OpenGL context pump the message
 * loop and skip themselves if the display provides none.
 */
#include "FrameTestSupport.h"

using frametest::FrameProcessor;

namespace
{
class AP_EditorTest : public frametest::FrameTest
{
protected:
    juce::ValueTree product() { return clock.shared->getProductNode(); }
    // A missing child is created on access, so a size can be prepared before the first editor
    // exists. Tests pass the processor's name without its spaces, FrameTest for Frame Test.
    juce::ValueTree sizeNode (const juce::String& name)
    {
        return clock.shared->userData.getOrCreateChildWithName (name, nullptr);
    }
    juce::Colour seed() { return sheet.findColour (StyleSheet::seedColourId); }
};

/** A processor whose own component is 1192 x 670, so its layout is 1200 x 700. */
std::unique_ptr<FrameProcessor> wideProcessor (const juce::String& name = "Frame Test")
{
    // The layout adds 4 pixels on each side, 26 above and 4 below: 1192 + 8 = 1200 and 670 + 30 =
    // 700.
    return std::make_unique<FrameProcessor> (name, 1192, 670);
}
} // namespace

TEST_F (AP_EditorTest, SizeIsRestoredWithinTheLimitsAtTheLayoutsAspectRatio)
{
    struct Case
    {
        juce::var storedWidth;
        int width, height;
        const char* name;
    };
    // The limits are two thirds and twice the natural width, and the height follows from the
    // clamped width: 800 * 700 / 1200 is 466.67, cut to 466 rather than rounded to 467.
    const Case cases[] = {
        {1500, 1500, 875, "stored 1500: 1500 / (1200 / 700)"},
        {{}, 1200, 700, "nothing stored: natural size"},
        {0, 1200, 700, "stored 0: natural size"},
        {5000, 2400, 1400, "too wide: the largest size"},
        {10, 800, 466, "too narrow: the smallest size"},
    };
    for (const auto& c : cases)
    {
        auto p = wideProcessor();
        // The node outlives each editor, and the destructor in the previous case has written a
        // width into it, so it must be emptied first.
        sizeNode ("FrameTest").removeAllProperties (nullptr);
        if (!c.storedWidth.isVoid())
            sizeNode ("FrameTest").setProperty ("width", c.storedWidth, nullptr);
        AP_Editor editor (p->createNativeUI(), p.get());
        EXPECT_EQ (editor.getWidth(), c.width) << c.name;
        EXPECT_EQ (editor.getHeight(), c.height) << c.name;
        // The layout keeps its natural bounds and is drawn through a transform whose scale comes
        // from the width alone, so 1500 gives 1.25. Taken from the cut height, the smallest size
        // would give 466 / 700 instead of 800 / 1200.
        EXPECT_NEAR (editor.layout.getTransform().mat00, (float)c.width / 1200.0f, 1e-5f) << c.name;
        EXPECT_EQ (editor.layout.getBounds().withZeroOrigin(), juce::Rectangle<int> (1200, 700)) << c.name;
    }

    auto p = wideProcessor();
    AP_Editor editor (p->createNativeUI(), p.get());
    const auto* limits = editor.getConstrainer();
    EXPECT_EQ (limits->getMinimumWidth(), 800);
    EXPECT_EQ (limits->getMinimumHeight(), 466);
    EXPECT_EQ (limits->getMaximumWidth(), 2400);
    EXPECT_EQ (limits->getMaximumHeight(), 1400);
    EXPECT_NEAR (limits->getFixedAspectRatio(), 1200.0 / 700.0, 1e-9);

    // The requested height of 600 gives way to 900 * 700 / 1200 = 525, and the scale becomes 900 /
    // 1200 = 0.75.
    editor.setSize (900, 600);
    EXPECT_EQ (editor.getHeight(), 525) << "dragged to 900 wide";
    EXPECT_NEAR (editor.layout.getTransform().mat00, 0.75f, 1e-6f);
    const auto image = gltest::saveSnapshot (editor, "editor_900_wide");
    EXPECT_TRUE (gltest::hasContent (image));

    // Without an interface the layout has no size from which a ratio could be taken, and the frame
    // falls back to 100 x 100.
    struct NoInterface : FrameProcessor
    {
        juce::Component* createNativeUI() override { return nullptr; }
    } empty;
    AP_Editor emptyEditor (empty.createNativeUI(), &empty);
    EXPECT_EQ (emptyEditor.getBounds().withZeroOrigin(), juce::Rectangle<int> (100, 100))
        << "a zero-size layout";
}

TEST_F (AP_EditorTest, DestructionStoresTheSizeAndTheLookForEveryProcessor)
{
    auto p = std::make_unique<FrameProcessor> ("Multi Band EQ");
    // This seed has two jobs: an effect's frame must not apply it, yet its destructor must
    // overwrite it with the seed that is shown.
    product().setProperty ("UISeedColor", "ff2e8b57", nullptr);
    const auto before = seed();
    {
        AP_Editor editor (p->createNativeUI(), p.get());
        EXPECT_EQ (seed(), before) << "an effect's frame never rebuilds the scheme";
        EXPECT_FALSE (editor.openGLContext.isAttached());
        EXPECT_EQ (editor.openGLButton.getParentComponent(), nullptr);
        editor.setSize (1000, 100);
    }
    const auto node = sizeNode ("MultiBandEQ");
    EXPECT_EQ ((int)node["width"], 1000);
    // The default layout is 860 + 8 by 300 + 30, so a width of 1000 gives 330 * 1000 / 868 =
    // 380.18, stored as 380. The height of 100 asked for above has no effect.
    EXPECT_EQ ((int)node["height"], (int)(330.0f * (1000.0f / 868.0f)));
    EXPECT_EQ (product()["UISeedColor"].toString(), juce::String::toHexString ((int)before.getARGB()));
    EXPECT_EQ (product()["UISeedColor"].toString().length(), 8);
    EXPECT_EQ ((bool)product()["lightColorMode"], before.getBrightness() >= 0.5f);
    EXPECT_EQ ((double)product()["contrast"], 0.0);
    // A missing property would also read as false, so the next line checks that the value was
    // really written.
    EXPECT_FALSE ((bool)product()["useGL"]);
    EXPECT_TRUE (product().hasProperty ("useGL"));
}

TEST_F (AP_EditorTest, MainProcessorRestoresTheStoredSeed)
{
    StyleSheet reference;
    reference.buildColors (juce::Colour (0xff2e8b57), 0.0f);
    const auto seaGreen = reference.findColour (StyleSheet::seedColourId);
    const auto initial = seed();

    struct Case
    {
        const char* stored;
        bool rebuilt;
    };
    // Characters that are not hex digits are skipped when the text is read, so the zz prefix still
    // yields sea green. An empty string leaves the scheme as it was constructed.
    for (const auto& c : {Case{"ff2e8b57", true}, Case{"zzff2e8b57", true}, Case{"", false}})
    {
        // Each case needs a sheet that no earlier editor has rebuilt, or the empty string would
        // still show the sea green of the case before.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        StyleSheet fresh;
        juce::LookAndFeel::setDefaultLookAndFeel (&fresh);
        product().setProperty ("UISeedColor", c.stored, nullptr);
        product().setProperty ("contrast", 0.0, nullptr);
        auto p = frametest::standaloneProcessor (true, "Gramo Lux");
        {
            AP_Editor editor (p->createNativeUI(), p.get());
            EXPECT_EQ (fresh.findColour (StyleSheet::seedColourId), c.rebuilt ? seaGreen : initial)
                << c.stored;
            EXPECT_FALSE (editor.openGLContext.isAttached()) << "the deployment leaves OpenGL detached";
        }
        EXPECT_GT ((int)product()["width"], 0) << "the main processor's size node is the product node";
        // The local sheet dies at the end of the iteration, so the fixture's sheet must be the
        // default again before that.
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    }
}

TEST_F (AP_EditorTest, OpenGLToggleShowsOnlyInTheMainFrameAfterDebugModeIsOn)
{
    auto p = frametest::standaloneProcessor (true, "Gramo Lux");
    AP_Editor editor (p->createNativeUI(), p.get());
    EXPECT_EQ (editor.openGLButton.getParentComponent(), &editor);
    EXPECT_FALSE (editor.openGLButton.isVisible());
    clock.shared->debugFlag = true;
    // The button picks up the changed flag during layout, so resized() is called by hand.
    editor.resized();
    EXPECT_TRUE (editor.openGLButton.isVisible());
    EXPECT_EQ (editor.openGLButton.getBounds(),
               juce::Rectangle<int> (editor.getWidth() / 2 - 50, 30, 60, 20));
    EXPECT_TRUE (editor.openGLButton.getToggleState());
    EXPECT_EQ (editor.openGLButton.getButtonText(), "openGL");
    gltest::saveSnapshot (editor, "editor_main_debug");

    FrameProcessor effect;
    AP_Editor effectEditor (effect.createNativeUI(), &effect);
    effectEditor.resized();
    EXPECT_FALSE (effectEditor.openGLButton.isVisible());
}

TEST_F (AP_EditorTest, DesktopScaleFollowsTheNarrowestDisplay)
{
    using Areas = juce::Array<juce::Rectangle<int>>;
    struct Case
    {
        Areas areas;
        float scale;
        const char* name;
    };
    // The scale is the narrowest usable width over 1280, capped at 1: 1024 / 1280 = 0.8, while
    // 1600 stays at 1. It is also 1 when there is no usable area.
    const Case cases[] = {
        {Areas (juce::Rectangle<int> (0, 0, 1024, 768)), 0.8f, "one display 1024 wide"},
        {Areas (juce::Rectangle<int> (0, 0, 2560, 1440), juce::Rectangle<int> (2560, 0, 1280, 1024)), 1.0f,
         "2560 and 1280"},
        {Areas(), 1.0f, "no display"},
        {Areas (juce::Rectangle<int>(), juce::Rectangle<int> (0, 0, 1600, 1200)), 1.0f,
         "an empty area is ignored"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (AP_Editor::desktopScaleFor (c.areas), c.scale) << c.name;
        AP_Editor::setDisplayAreaSource ([&] { return c.areas; });
        FrameProcessor p;
        AP_Editor editor (p.createNativeUI(), &p);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale) << c.name;
    }
}

TEST_F (AP_EditorTest, InstalledFactoryMakesEveryProcessorsEditorAFrame)
{
    FrameProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> plain (p.createEditor());
    EXPECT_EQ (dynamic_cast<AP_Editor*> (plain.get()), nullptr);
    plain.reset();

    AP_Editor::installAsEditorFactory();
    std::unique_ptr<juce::AudioProcessorEditor> framed (p.createEditor());
    // The factory is shared by all processors, so it is cleared at once; otherwise later tests
    // would get frames from createEditor().
    InternalPlugin::setEditorFactory ({});
    EXPECT_NE (dynamic_cast<AP_Editor*> (framed.get()), nullptr);
}

TEST_F (AP_EditorTest, MainFrameStoresItsLookAtDestruction)
{
    struct Case
    {
        const char* storedSeed;
        float contrastValue;
        bool light;
        const char* name;
    };
    // A scheme is light when the seed's brightness reaches 0.5. The largest channel of the sea
    // green is 0x8b, and 139 / 255 = 0.55 is just enough.
    const Case cases[] = {
        {"ff2e8b57", 0.0f, true, "sea green: a light scheme"},
        {"ff000000", 0.25f, false, "black: a dark scheme, the sheet's own contrast"},
        {"ffffffff", 0.5f, true, "white"},
    };
    for (const auto& c : cases)
    {
        // The main processor's size lives in this node too, so clearing it removes the previous
        // case's width along with its look.
        product().removeAllProperties (nullptr);
        product().setProperty ("UISeedColor", c.storedSeed, nullptr);
        // 0.75 matches none of the sheet values in the table, so writing the stored contrast back
        // would be noticed.
        product().setProperty ("contrast", 0.75, nullptr);
        sheet.contrastValue = c.contrastValue;
        auto p = frametest::standaloneProcessor (true, "Gramo Lux");
        juce::Colour shownSeed;
        {
            AP_Editor editor (p->createNativeUI(), p.get());
            editor.setSize (1000, 100);
            shownSeed = seed();
        }
        const auto stored = product()["UISeedColor"].toString();
        EXPECT_EQ (juce::Colour ((juce::uint32)stored.getHexValue32()), shownSeed) << c.name;
        EXPECT_EQ (stored, stored.toLowerCase()) << c.name;
        EXPECT_TRUE (stored.length() == 8 && stored.startsWith ("ff")) << c.name << ": " << stored;
        EXPECT_EQ ((bool)product()["lightColorMode"], c.light) << c.name;
        EXPECT_DOUBLE_EQ ((double)product()["contrast"], (double)c.contrastValue)
            << c.name << ": the sheet's contrast value, not the stored one";
        EXPECT_FALSE ((bool)product()["useGL"]) << c.name << ": OpenGL left detached";
        EXPECT_EQ ((int)product()["width"], 1000) << c.name;
        EXPECT_EQ ((int)product()["height"], (int)(330.0f * (1000.0f / 868.0f))) << c.name;
    }
    sheet.contrastValue = 0.0f;
}

TEST_F (AP_EditorTest, MainFrameRendersThroughOpenGLWhenTheDeploymentAllowsIt)
{
    // This display's OpenGL may be a software rasteriser, which only "always" keeps.
    gl::DeploymentSettings::set ("editorOpenGL", "always");
    FrameProcessor effect;
    {
        AP_Editor effectEditor (effect.createNativeUI(), &effect);
        EXPECT_EQ (effectEditor.openGLContext.getTargetComponent(), nullptr)
            << "an effect's frame never attaches";
    }
    EXPECT_FALSE ((bool)product()["useGL"]);

    auto p = frametest::standaloneProcessor (true, "Gramo Lux");
    std::atomic<bool> rendered{false}; // outlives the editor, whose context may still run the job
    {
        AP_Editor editor (p->createNativeUI(), p.get());
        auto& context = editor.openGLContext;
        // The target component is set as soon as the context is told to attach, while isAttached()
        // turns true only once a native context exists. That needs a visible component on the
        // desktop, hence the next two lines and the wait.
        EXPECT_EQ (context.getTargetComponent(), &editor) << "attached at construction";
        editor.addToDesktop (0);
        editor.setVisible (true);
        if (!gltest::runMessageLoopUntil ([&] { return context.isAttached(); }, 3000))
            GTEST_SKIP() << "no OpenGL context can be made on this display";

        // The last argument makes the call return without waiting; the job runs later on the
        // render thread, so its flag is polled.
        context.executeOnGLThread ([&] (juce::OpenGLContext& c) { rendered = c.isActive(); }, false);
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return rendered.load(); }, 3000))
            << "the render thread runs with the context active";

        // The state is set without a notification and the handler is called by hand, so it runs
        // once per change.
        editor.openGLButton.setToggleState (false, juce::dontSendNotification);
        editor.openGLButton.onClick();
        EXPECT_FALSE (context.isAttached()) << "the toggle detaches";
        EXPECT_EQ (context.getTargetComponent(), nullptr);
        editor.openGLButton.setToggleState (true, juce::dontSendNotification);
        editor.openGLButton.onClick();
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return context.isAttached(); }, 3000))
            << "and attaches again";
    }
    EXPECT_TRUE ((bool)product()["useGL"]) << "destroyed while rendering through OpenGL";
}

TEST_F (AP_EditorTest, SoftwareRasterisersAreNamedByTheirRendererStrings)
{
    // Words that both kinds share must not decide: Mesa appears in both, and LLVM also occurs in
    // the string of a hardware driver. An empty name does not count as software.
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Gallium 0.4 on softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& [name, software] : cases)
        EXPECT_EQ (AP_Editor::isSoftwareRenderer (name), software) << name;
}

TEST_F (AP_EditorTest, MainFrameLeavesASoftwareRasteriserUnlessTheDeploymentKeepsIt)
{
    // With this setting the context is attached but given up once its renderer proves to be
    // software, whereas "always" would keep it.
    gl::DeploymentSettings::set ("editorOpenGL", "1");
    auto p = frametest::standaloneProcessor (true, "Gramo Lux");
    AP_Editor editor (p->createNativeUI(), p.get());
    editor.addToDesktop (0);
    editor.setVisible (true);
    if (!gltest::runMessageLoopUntil ([&] { return editor.renderer.rendererKnown.load(); }, 3000))
        GTEST_SKIP() << "no OpenGL context can be made on this display";
    if (!editor.renderer.softwareRenderer.load())
        GTEST_SKIP() << "this display's OpenGL is accelerated";

    // Detaching may come some time after the renderer is known, so this needs a wait of its own.
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !editor.openGLContext.isAttached(); }, 3000))
        << "detached from the software rasteriser";
    EXPECT_EQ (editor.openGLContext.getTargetComponent(), nullptr);
    EXPECT_FALSE (editor.openGLButton.getToggleState()) << "the debug toggle shows it";
    gltest::saveSnapshot (editor, "editor_main_software_gl_left");
}
