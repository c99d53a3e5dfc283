#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/BrickWallChart.h"
#include "effects/RodUdiProcessor.h"
#include "modulation_ui/ADSR_UI.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"
#include "style/ColorShiftingComponent.h"

/** The last blocks of an envelope follower: the input level in dB as a filled area in the lower
    two thirds, the envelope as a line in the upper third, and the threshold as a line that a
    press or a drag moves (top: its maximum, bottom: its minimum), inside one host gesture.

    The follower's level and envelope queues, drained in paint, are the only thing shared with
    the audio thread. Message thread only. */
class EnvGraphWithThreshold : public ColorShiftingComponent, public juce::Timer
{
public:
    /** Repaint period, milliseconds. */
    static constexpr int timerPeriodMs = 40;
    /** Blocks the histories hold. */
    static constexpr int defaultHistoryLength = 300;
    /** Levels further than this below the threshold are drawn at the floor, dB. */
    static constexpr float floorBelowThreshold = 15.0f;

    /** follower and threshold are not owned (either may be null until set). */
    EnvGraphWithThreshold (EnvFollowerProcessor* follower, MidiParam* threshold);
    ~EnvGraphWithThreshold() override;

    /** Moves every waiting level and envelope value into the histories. */
    void readQueues();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    EnvFollowerProcessor* follower = nullptr;
    MidiParam* threshold = nullptr;
    /** Rings of the levels (dB) and envelope values, oldest at the write index. */
    juce::Array<float> levelHistory, envelopeHistory;
    int historyLength = defaultHistoryLength;
    int levelWriteIndex = 0, envelopeWriteIndex = 0;

private:
    void setThreshold (const juce::MouseEvent& e);

    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvGraphWithThreshold)
};

/** RodUdi's editor: the follower's history with its threshold, the five depth knobs, the mode
    button, the follower's envelope with its A/D/S/R sliders, the filter's chart with its cutoff
    and resonance sliders, the filter's LFO wave with its sliders, and the mix strip along the
    right edge. The chart moves RodUdi's "Base" and "Res". Message thread only. */
class RodUdiUI : public ColorShiftingComponent
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit RodUdiUI (RodUdiProcessor* processor);
    ~RodUdiUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** One per parameter of the processor, in parameter order. */
    juce::OwnedArray<BW_Slider> sliders;
    EnvGraphWithThreshold envelopeGraph;
    std::unique_ptr<ADSR_GenGraph> adsrGraph;
    std::unique_ptr<BrickWallChart> filterChart;
    std::unique_ptr<WaveGeneratorGraph> lfoGraph;
    BW_Button modeButton;

private:
    BW_Slider& slider (int index) const { return *sliders[index]; }

    RodUdiProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RodUdiUI)
};
