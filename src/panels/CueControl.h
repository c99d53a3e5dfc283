#pragma once

#include "panels/CueWaveform.h"
#include "panels/PanelParameters.h"
#include "ui/BW_buttons.h"

#include <memory>

class SamplePlayer;

/** The "Cues" control of a sample player: its cue waveform over a row of eight hot-cue
    buttons bound to the player's "Cue1" to "Cue8", for playing the cue points by hand.

    Message thread only. */
class CueControl : public ColorShiftingComponent, public juce::Value::Listener, public juce::TooltipClient
{
public:
    /** Builds the control over player (not owned), "Sampler Cues", 250 by 150. */
    explicit CueControl (SamplePlayer* player);
    ~CueControl() override;

    /** Refreshes the colours; the children draw everything. */
    void paint (juce::Graphics&) override { refreshColors(); }
    /** The waveform over the top two thirds, the buttons in eighths of the width below. */
    void resized() override;
    void valueChanged (juce::Value&) override {}
    juce::String getTooltip() override;

    static constexpr int numCues = 8;
    static constexpr int initialWidth = 250, initialHeight = 150;

    SamplePlayer* const player;
    juce::OwnedArray<BW_Button> cueButtons;
    std::unique_ptr<CueWaveform> waveform;

private:
    /** Outlives the buttons, which the destructor deletes first. */
    PanelParameters parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueControl)
};
