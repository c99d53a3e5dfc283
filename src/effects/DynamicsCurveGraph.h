#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "effects/CompressorProcessor.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** The transfer curve of one compressor, the operating point as a fading trail of dots and the
    applied gain reduction as a bar; a press or drag sets "Threshold" (vertically, top 0 dB)
    and "Ratio" (horizontally, right 1). The level scale of the dot and the bar runs from the
    lower end of the current "Threshold" range to 0 dB.

    Message thread only; it reads the compressor's measurement atomics and its message-thread
    gain curve. The compressor is not owned and must outlive the graph. */
class DynamicsCurveGraph : public ColorShiftingComponent, public juce::Timer
{
public:
    /** Repaint period, milliseconds. */
    static constexpr int timerPeriodMs = 40;
    /** Size of the trail image before the first layout. */
    static constexpr int initialTrailWidth = 500, initialTrailHeight = 200;
    /** Below this width or height a layout keeps the trail image as it is. */
    static constexpr int minimumTrailSize = 30;
    /** Below this width the curve, the background and the shine are left out. */
    static constexpr int minimumCurveWidth = 20;
    /** Opacity a trail dot keeps from one paint to the next. */
    static constexpr float trailFade = 0.85f;

    explicit DynamicsCurveGraph (CompressorProcessor* processor);
    ~DynamicsCurveGraph() override;

    /** Decibels of a linear level, -100 for silence or a level that is not finite. */
    static double levelDb (float level) noexcept;

    /** The bottom of the level scale: the lower end of the current "Threshold" range, dB
        (-100 when that is not below 0). */
    float scaleBottomDb() const;
    /** The operating point in trail-image pixels (input level to the right, output level up). */
    juce::Point<float> operatingPoint() const;
    /** The gain bar's fill fraction: 1 at unity gain (an empty bar), 0 at the scale bottom. */
    float gainFraction() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }

    /** The fading dots, kept from paint to paint and stretched over the graph. */
    juce::Image trail;

private:
    /** Writes "Threshold" and "Ratio" from the mouse position, clamped to the graph. */
    void setFromMouse (const juce::MouseEvent& e);
    void paintCurve (juce::Graphics& g, float w, float h);
    void paintTrail (juce::Graphics& g, float w, float h);
    void paintGainBar (juce::Graphics& g, float h);

    CompressorProcessor* processor;
    std::unique_ptr<juce::Graphics> trailContext;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsCurveGraph)
};
