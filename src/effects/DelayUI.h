#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/BrickWallChart.h"
#include "effects/DelayProcessor.h"
#include "ui/BW_Slider.h"
#include "style/ColorShiftingComponent.h"

/** The delay's editor: two mirrored panels, one per line, each with its filter's chart between
    an upper and a lower pair of slider rows, and the "Dry" and "Wet" faders at the right. The
    sliders of "Enabled" and of the two offsets exist but are never placed (they are reached
    through MIDI learn, automation and scenes). Message thread only. */
class DelayUI : public ColorShiftingComponent
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit DelayUI (DelayProcessor* processor);
    ~DelayUI() override;

    void paint (juce::Graphics&) override {}
    /** Columns of (w - 50) / 4 and rows of min (h / 8, 20); the charts take the rest of the
        height. */
    void resized() override;

    /** One per processor parameter, slider i bound to parameter i. */
    juce::OwnedArray<BW_Slider> sliders;
    /** Line 1's filter chart at index 0, line 2's at index 1. Dragging in a chart sets its
        line's Sweep (x) and Res (y). */
    juce::OwnedArray<BrickWallChart> charts;

private:
    BW_Slider* lineSlider (int line, int k) const { return sliders[DelayProcessor::lineParameter (line, k)]; }
    /** Places line's panel from x on; returns the right edge of its lower rows. */
    int layOutLine (int line, int x, int column, int row);

    DelayProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayUI)
};
