#pragma once

#include "frame/Screen.h"
#include "shared/PluginListWindow.h"
#include "shared/PluginWindow.h"
#include "effect_views/EffectViews.h"
#include "panels/PanelFactories.h"
#include "support/EffectSlotHarness.h"
#include "support/MessageLoop.h"
#include "style/StyleSheetProvider.h"

#include <gtest/gtest.h>

#include <optional>

/** What the effect views' tests share: the hosts' builders installed, the shared plug-in list
    holding the internal effects, and every window and overlay closed after each test. */
namespace gltest
{
constexpr int gainEffect = 40;
/** Linear 0.5. */
constexpr float minus6dB = -6.0206f;

class ViewsTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        StyleSheetProvider::install();
        gl::panels::install();
        gl::effectviews::install();
        clock.shared->playHead = &playHead;
        restoreList();
    }

    void TearDown() override
    {
        PluginWindow::closeAllWindows();
        for (auto* w : PluginListWindow::getOpenWindows())
            delete w;
        for (auto* s : Screen::getOpenScreens())
            delete s;
        restoreList();
        clock.shared->playHead = nullptr;
        ProcessorTest::TearDown();
    }

    void restoreList()
    {
        clock.shared->knownPluginList.clear();
        AddNativePlugs (&clock.shared->knownPluginList);
    }

    /** The project's test VST3 gain, scanned by its path into the shared list. */
    std::optional<juce::PluginDescription> scanTestGain()
    {
        for (auto* format : clock.shared->formatManager.getFormats())
        {
            if (format->getName() != "VST3")
                continue;
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, GL_TEST_GAIN_BUNDLE);
            for (auto* d : found)
            {
                clock.shared->knownPluginList.addType (*d);
                return *d;
            }
        }
        return std::nullopt;
    }

    /** Output over input of the third constant block through host's chain. */
    static float outputOverInput (EffectsHost& host)
    {
        juce::AudioBuffer<float> b;
        juce::MidiBuffer midi;
        for (int i = 0; i < 3; ++i)
        {
            b = constantBlock();
            host.applyEffects (b, midi);
        }
        return b.getSample (0, 100) / 0.5f;
    }

    /** Every visible child of c lies inside it with a size of its own. */
    static void expectChildrenInside (juce::Component& c, const juce::String& name)
    {
        for (auto* child : c.getChildren())
        {
            if (!child->isVisible())
                continue;
            EXPECT_TRUE (c.getLocalBounds().contains (child->getBounds()))
                << name << ": " << child->getName() << " at " << child->getBounds().toString();
            EXPECT_FALSE (child->getBounds().isEmpty()) << name << ": " << child->getName();
        }
    }

    CustomPlayHead playHead;
};
} // namespace gltest
