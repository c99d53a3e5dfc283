#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "modulation_processors/FFTProcessor.h"

/** The spectrum of one FFTProcessor as a glowing curve on a logarithmic axis from 20 Hz to
    20 kHz, over a fading, drifting trail of earlier curves that turns grey while no audio
    arrives. It draws into a fixed off-screen image and scales that into the component.

    The view is its analyser's one consumer: the analysis runs from its timer, only while the
    view is showing, and nothing is drawn while the analyser has no sample rate. It reads
    hasSignal and lastBlockTime as whole values. Message thread only. */
class FFTGraphView : public juce::Component, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 100;
    static constexpr int imageWidth = 500, imageHeight = 300;
    static constexpr float maximumOpacity = 100.0f;
    /** The trail fade a new view starts with. */
    static constexpr float defaultTrailFade = 0.85f;
    /** Milliseconds after the last block that still count as audio flowing. */
    static constexpr juce::uint32 freshnessMs = 100;

    /** analyser is not owned and must outlive the view. */
    explicit FFTGraphView (FFTProcessor* analyser);
    ~FFTGraphView() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    /** Only while showing: the opacity step, then update. */
    void timerCallback() override;

    /** Active while a block arrived within freshnessMs; the opacity grows by 10 while active
        and falls by 5 while not. */
    void updateOpacity();
    /** Rebuilds the curve from a fresh analysis and repaints. */
    void update();

    /** The brightness the curve's colour stops have now. */
    float getCurveBrightness() const { return curveGradient.getColour (1).getBrightness(); }

    /** Factor applied to every trail pixel's alpha at each paint; 0 clears the picture each time. */
    float trailFade = defaultTrailFade;
    juce::Image trailImage;
    juce::Path curve;
    bool active = false;
    float opacity = 0.0f;

private:
    void setGradientBrightness (float brightness);
    void turnTrailGrey();

    FFTProcessor* analyser;
    std::unique_ptr<juce::Graphics> imageContext;
    juce::ColourGradient curveGradient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTGraphView)
};
