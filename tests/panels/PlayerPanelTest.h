#pragma once

#include "sampler/SamplePlayer.h"
#include "support/AudioFiles.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "style/StyleSheetProvider.h"

#include <gtest/gtest.h>

#include <string>

/** A full paint of component with its children into a new image of its size (at least 1 by 1). */
inline juce::Image paintedImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                       juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** Prepared players at a low device rate, with sine clips written in a temporary folder;
    the program's look-and-feel installed. Message thread. */
class PlayerPanelTest : public gltest::ProcessorTest
{
protected:
    static constexpr double deviceRate = 8000.0;

    void SetUp() override
    {
        ProcessorTest::SetUp();
        StyleSheetProvider::install();
        folder = juce::File::createTempFile ("player panels");
        folder.createDirectory();
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        ProcessorTest::TearDown();
    }

    std::unique_ptr<SamplePlayer> makePlayer()
    {
        clock.setDeviceRate (deviceRate);
        auto p = std::make_unique<SamplePlayer>();
        p->autoLoadDefaultProgram = false;
        prepare (*p, deviceRate);
        return p;
    }

    /** Loads a sine clip of seconds into p and waits for its analysis; false on a time-out. */
    bool loadSine (SamplePlayer& p, double seconds)
    {
        const auto f = folder.getChildFile (juce::String (seconds) + " s.wav");
        if (!f.existsAsFile() && !gltest::writeSineWav (f, seconds, deviceRate))
            return false;
        p.loadAudio (f);
        return gltest::runMessageLoopUntil (
            [&] { return !p.clip->loading.load() && p.clip->file == f && p.metaTree.hasProperty ("bpm"); },
            20000);
    }

    /** The bytes of a sine WAV of seconds, written as name in folder (empty when it cannot be),
        for the loopback server to answer with. */
    std::string sineWavBytes (const juce::String& name, double seconds)
    {
        const auto f = folder.getChildFile (name);
        juce::MemoryBlock bytes;
        if (!gltest::writeSineWav (f, seconds, deviceRate) || !f.loadFileAsData (bytes))
            return {};
        return std::string ((const char*)bytes.getData(), bytes.getSize());
    }

    juce::File folder;
};
