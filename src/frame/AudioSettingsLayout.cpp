/*
 * Puts JUCE's audio and MIDI device selector on a page in a settings window. Opening a page builds
 * it over the device manager taken from the shared state, and each resize refreshes the selector's
 * look and fits it inside a 10 pixel margin. A colour newly set on the selector triggers its
 * colour hook, which passes the colours on to its descendants.
 */
#include "frame/AudioSettingsLayout.h"

#include "frame/Screen.h"
#include "frame/SettingsWindow.h"

namespace
{
constexpr int maxChannels = 16;
constexpr int pageWidth = 400;
constexpr int pageHeight = 500;
} // namespace

BW_AudioDevSelector::~BW_AudioDevSelector() = default;

void BW_AudioDevSelector::colourChanged()
{
    auto recolour = [this] (juce::Component& c)
    {
        copyAllExplicitColoursTo (c);
        // Set after the copy, so green wins over a thumb colour set on the selector itself.
        c.setColour (juce::Slider::thumbColourId, juce::Colours::green);
    };
    for (auto* child : getChildren())
    {
        recolour (*child);
        for (auto* grandchild : child->getChildren())
            recolour (*grandchild);
    }
}

//==============================================================================
AudioSettingsLayout::AudioSettingsLayout()
{
    deviceManager = &sharedData->getDeviceManager();
    selector = std::make_unique<BW_AudioDevSelector> (*deviceManager, 0, maxChannels, 0, maxChannels, true,
                                                      true, true, false);
    addAndMakeVisible (*selector);
    setRepaintsOnMouseActivity (true);
    setSize (pageWidth, pageHeight);
    setOpaque (false);
}

AudioSettingsLayout::~AudioSettingsLayout()
{
    // Members die in reverse order, so sharedData would let go first; the reset ends the selector
    // while the manager is still held.
    selector.reset();
}

AudioSettingsLayout* AudioSettingsLayout::open()
{
    auto* page = new AudioSettingsLayout();
    new Screen (new SettingsWindow ("Audio & Midi", page), {});
    return page;
}

void AudioSettingsLayout::resized()
{
    selector->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    selector->sendLookAndFeelChange();
    selector->setBounds (10, 10, getWidth() - 20, getHeight() - 20);
}
