#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/ChorusProcessor.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

#include <array>

/** The chorus's editor, 250 x 150: the LFO's wave view over the upper half (dragging sets the
    LFO's "Freq" on x and "Amp" on y, the values the chorus's "Freq" and "Depth" share), the
    knobs of "Mix", "Freq", "Delay" and "Depth" side by side below it, and three markers along
    the top edge that show the delay line at work: white at the middle, yellow-green at the
    left channel's swing and red at the centre delay, both scaled by 20 x the width over the
    ring length. The "Stereo" slider exists but is never placed. The markers read the
    processor's published atomics and are repainted by the editor's own timer.
    Message thread only. */
class ChorusUI : public ColorShiftingComponent, public juce::Timer
{
public:
    /** Repaint period of the markers, milliseconds. */
    static constexpr int timerPeriodMs = 50;
    /** Markers are 1 pixel wide and this tall, from the top edge. */
    static constexpr int markerHeight = 40;

    /** processor is not owned and must outlive the editor. Switches the processor's jump
        smoothing on. */
    explicit ChorusUI (ChorusProcessor* processor);
    ~ChorusUI() override;

    /** x of the white, the yellow-green and the red marker for the processor's current state. */
    std::array<int, 3> markerPositions() const noexcept;

    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** Repaints the marker strip. */
    void timerCallback() override;

    /** Slider i bound to parameter i. */
    juce::OwnedArray<BW_Slider> sliders;
    WaveGeneratorGraph waveGraph;

private:
    ChorusProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusUI)
};
