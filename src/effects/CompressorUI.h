#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/BrickWallChart.h"
#include "effects/CompressorProcessor.h"
#include "effects/DynamicsCurveGraph.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"
#include "ui/LevelMeters.h"
#include "style/ColorShiftingComponent.h"

#include <array>

/** The compressor's scrolling level history: the detector and output levels of the last
    historyLength history entries, the newest on the right, 0 dB near the top; a drag sets
    "Threshold" from the vertical position. It drains the compressor's history queues at every
    paint, so a stopped transport (which pushes nothing) leaves the traces standing.

    Message thread only; the compressor is not owned and must outlive the graph. */
class HistoryGraph : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int historyLength = 300;
    static constexpr int timerPeriodMs = 40;

    explicit HistoryGraph (CompressorProcessor* processor);
    ~HistoryGraph() override;

    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override { repaint(); }

    /** Moves the queued values into the histories at writeIndex, which advances by the number
        of detector values read. */
    void drainQueues();
    /** The curve of one history, newest value at x = historyLength - 1, y = -dB, before it is
        fitted to the graph. */
    juce::Path buildCurve (const juce::Array<float>& history) const;

    /** Detector level, gain and output level, dB. */
    std::array<juce::Array<float>, 3> histories;
    /** The next history slot to fill. */
    int writeIndex = 0;

private:
    CompressorProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryGraph)
};

/** The compressor's editor, 600 x 500 when made: the level history over the upper two thirds
    with the knob row at its foot, the detector equaliser's chart and the transfer-curve graph
    below, the input and output meters with the pre and post gain at the sides and the switch
    buttons. Message thread only; the processor outlives the editor. */
class CompressorUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    /** Below this size a layout keeps the previous one. */
    static constexpr int minimumWidth = 150, minimumHeight = 100;

    explicit CompressorUI (CompressorProcessor* processor);
    ~CompressorUI() override;

    /** "Release" follows "AutoRelease" being off; "Freq" and "Res" follow the detector
        equaliser being on. */
    void refreshUI();

    void paint (juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshUI(); }

    CompressorProcessor* processor;
    /** One per host parameter, in parameter order. */
    juce::OwnedArray<BW_Slider> knobs;
    std::unique_ptr<DynamicsCurveGraph> curveGraph;
    HistoryGraph historyGraph;
    AudioLevelIndicator inputMeter, outputMeter;
    BW_Button autoReleaseButton, feedbackButton, peakButton, softClipButton, equaliserButton, sidechainButton,
        makeupButton;
    /** "Ratio" under the curve graph and "Threshold" left of it. */
    BW_Slider ratioStrip, thresholdStrip;
    std::unique_ptr<BrickWallChart> equaliserChart;

private:
    MidiParam* parameter (int index) const { return processor->getControlParameter (index); }
    /** The knob of parameter index, null when the processor has fewer. */
    BW_Slider* knob (int index) const { return knobs[index]; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorUI)
};
