#pragma once

#include "support/MessageRecorder.h"
#include "support/ProcessorHarness.h"
#include "support/RepaintRecorder.h"
#include "support/Snapshot.h"
#include "ui/WidgetTestSupport.h"

#include "frame/AP_Editor.h"
#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "presets/PresetSavePanel.h"

/** What the frame tests share: a processor with a plain component of a chosen size, the look
    installed, OpenGL left detached, the debug flag off, a clean user-data tree and the desktop
    scale reset after each test; user messages are collected. */
namespace frametest
{
/** A processor with one parameter, "Level" (control parameter 0). */
class FrameProcessor : public InternalPlugin
{
public:
    explicit FrameProcessor (juce::String processorName = "Frame Test", int uiWidth = 860, int uiHeight = 300)
        : InternalPlugin (stereoInOut()), name (std::move (processorName)), width (uiWidth), height (uiHeight)
    {
        autoLoadDefaultProgram = false;
        addParam (new MidiParam ("Level", juce::NormalisableRange<float> (0.0f, 1.0f)));
        initParams();
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay_internal (double, int) override {}
    void processBlock_internal (juce::AudioBuffer<float>&, juce::MidiBuffer&) noexcept override {}
    juce::Component* createNativeUI() override
    {
        auto* c = new juce::Component();
        c->setSize (width, height);
        return c;
    }

    /** Saves presets of these names through the preset files; the last one stays current. */
    void addPresets (const juce::StringArray& names)
    {
        getNumPrograms(); // the list from the preset folder first, so later saves append to it
        for (const auto& n : names)
        {
            clearMetaAndState();
            metaTree.setProperty ("name", n, nullptr);
            ASSERT_TRUE (saveCurrentPreset()) << n;
        }
    }

    juce::String name;
    int width, height;
};

/** A processor name of its own for the running test, so presets saved by other tests (in this
    run or an earlier one) are not in its list. */
inline juce::String presetTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return juce::String ("Presets ") + info->test_suite_name() + " " + info->name() + " " +
           juce::String (juce::Time::currentTimeMillis());
}

/** Builds a processor as the main processor's construction does: with the standalone wrapper
    type, and flagged as main when main is true. */
inline std::unique_ptr<FrameProcessor> standaloneProcessor (bool main, juce::String name = "Frame Test",
                                                            int w = 860, int h = 300)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<FrameProcessor> (name, w, h);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->isMainProcessor = main;
    return p;
}

class FrameTest : public gltest::ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        gl::DeploymentSettings::set ("editorOpenGL", "0");
        clock.shared->debugFlag = false;
        clock.shared->userData.removeAllChildren (nullptr);
    }

    void TearDown() override
    {
        for (auto* s : Screen::getOpenScreens())
            delete s;
        clock.shared->debugFlag = false;
        clock.shared->userData.removeAllChildren (nullptr);
        AP_Editor::setDisplayAreaSource ({});
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        ProcessorTest::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    StyleSheet sheet;
    gltest::MessageRecorder messages;
};
} // namespace frametest
