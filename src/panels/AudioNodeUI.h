#pragma once

#include "core/AudioNode.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"
#include "ui/LevelMeters.h"

#include <memory>

/** The "Mixing" control of a player or a deck: a 90 pixel column over its channel strip with
    the editable name (the owner's shared display name, so renaming here renames it everywhere),
    the output meter without its fader, a pan knob, mute and, while the strip offers it, solo
    beside mute.
    Message thread only; the meter reads the strip's levels lock-free. */
class AudioNodeUI : public juce::Component,
                    public juce::Button::Listener,
                    public juce::Timer,
                    public juce::TooltipClient
{
public:
    static constexpr int rowWidth = 90, initialHeight = 100;
    static constexpr int timerPeriodMs = 100;

    /** The row of node (not owned, outlives the row) named by name. */
    AudioNodeUI (AudioNode* node, juce::Value name);
    ~AudioNodeUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    juce::String getTooltip() override;
    /** Moves the text colour towards the look-and-feel's, until the hues agree. */
    void timerCallback() override;

    AudioNode* const node;
    std::unique_ptr<AudioLevelIndicator> meter;
    BW_Slider panSlider;
    BW_Button muteButton;
    BW_Button soloButton;
    juce::Label nameLabel{"node"};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioNodeUI)
};
