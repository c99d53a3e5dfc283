/*
 * Draws the step probabilities as bars and turns pointer positions into new entries. No
 * notification comes from the sequencer: the timer repaints every 100 ms, and each paint reads the
 * entries, the current step and the play position afresh. Pressing and dragging share
 * setFromPointer, which writes straight to the sequencer, so the view keeps no copy of the values.
 */
#include "modulation_ui/ChanceSequenceUI.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

ChanceSequenceUI::ChanceSequenceUI (ProbabilitySequencer* s) : sequencer (s)
{
    setOpaque (true);
    startTimer (timerPeriodMs);
}

ChanceSequenceUI::~ChanceSequenceUI()
{
    stopTimer();
}

void ChanceSequenceUI::setFromPointer (const juce::MouseEvent& e)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    if (sequencer == nullptr || w <= 0.0f || h <= 0.0f || e.position.x < 0.0f || e.position.x > w)
        return;
    // The y axis is flipped so that the top means 1: in a view 100 high, y 25 gives 0.75. A
    // pointer beyond the left or right side is ignored, but one dragged above or below passes on a
    // value outside 0 .. 1.
    sequencer->setProbabilityAtPosition (e.position.x / w, 1.0f - e.position.y / h);
}

void ChanceSequenceUI::mouseDown (const juce::MouseEvent& e)
{
    // The new height appears with the next timer repaint; only a drag repaints at once.
    setFromPointer (e);
}

void ChanceSequenceUI::mouseDrag (const juce::MouseEvent& e)
{
    setFromPointer (e);
    repaint();
}

void ChanceSequenceUI::paint (juce::Graphics& g)
{
    if (getWidth() < minimumWidth || sequencer == nullptr)
        return;
    refreshColors();
    const auto w = (float)getWidth(), h = (float)getHeight();

    const auto seed = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId);
    const bool light = (float)juce::jmax (seed.getRed(), seed.getGreen(), seed.getBlue()) / 255.0f >= 0.5f;
    const auto base = findColour (StyleSheet::lightColourId);
    const auto a = base.withBrightness (light ? 0.3f : 0.1f), b = base.withBrightness (light ? 0.45f : 0.25f);

    juce::ColourGradient background (b, 0.0f, 0.0f, a, w, 0.0f, false);
    // Two stops almost on top of each other make a hard edge at each quarter, so the background
    // shows four separate fades from b to a.
    for (const auto quarter : {0.25, 0.5, 0.75})
    {
        background.addColour (quarter, a);
        background.addColour (quarter + (quarter == 0.5 ? 0.001 : 0.0001), b);
    }
    g.setGradientFill (background);
    g.fillAll();

    // Read once, so that a single paint highlights at most one bar; relaxed order is enough
    // because no other data depends on it.
    const auto current = sequencer->currentStep.load (std::memory_order_relaxed);
    const auto stepWidth = (w - 2.0f) / (float)ProbabilitySequencer::numSteps;
    for (int i = 0; i < ProbabilitySequencer::numSteps; ++i)
    {
        const auto x = stepWidth * (float)i + 1.0f;
        // For sixteen steps this index comes out as i: step 5 gives 0.3125 and then 5. The 0.99
        // limit keeps it at 15 or below.
        const auto entry =
            sequencer->getProbability ((int)(16.0f * juce::jlimit (0.0f, 0.99f, (float)i / 16.0f)));
        // A step of zero still shows as a sliver one pixel high. With h 100, entry 0.25 gives top
        // 75 and height 23, while entry 0 gives top 97 and height 1.
        const auto top = juce::jmin ((1.0f - entry) * h, h - 3.0f);
        const auto height = juce::jmax (h - 2.0f - top, 1.0f);
        const auto c = i == current ? findColour (StyleSheet::highlightColourId)
                                    : base.withBrightness (light ? 0.3f : 0.6f);
        const juce::Rectangle<float> bar (x + 1.0f, top + 1.0f, stepWidth - 2.0f, height);
        g.setGradientFill (juce::ColourGradient (c.withMultipliedBrightness (0.85f), 0.0f, 0.0f,
                                                 c.withMultipliedBrightness (0.33f), 0.0f, h, false));
        g.fillRect (bar);
        g.setGradientFill (juce::ColourGradient (c.withMultipliedBrightness (1.05f), 0.0f, 0.0f,
                                                 c.withMultipliedBrightness (0.75f), 0.0f, h, false));
        g.drawRect (bar, 1.0f);
    }

    if (h >= 5.0f)
    {
        const auto position = transport->readPositionInfo();
        const auto beats = position.timeSigNumerator > 0 ? position.timeSigNumerator : 4;
        // Position 5 with 4 beats gives 1.25, so the line stands at a quarter of the width. The
        // finite check matters because converting NaN to int is undefined.
        const auto phase = std::fmod (position.ppqPosition / beats, 1.0);
        if (std::isfinite (phase))
        {
            g.setColour (findColour (StyleSheet::highlightColourId));
            g.fillRect ((float)(int)(phase * w), 2.0f, 1.0f, h - 4.0f);
        }
    }

    paintBevel (g, this, StyleSheet::lightColourId);
    paintShine (g, this);

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Measure", juce::Rectangle<float> (14.0f, 5.0f, 50.0f, 12.0f),
                juce::Justification::centredLeft, true);
    // The quarter turn about (10, h) makes the text read upwards; being right-justified, it ends
    // near y 17, just under the "Measure" label.
    const auto pivot = juce::AffineTransform::rotation (-1.57f, 10.0f, h);
    g.addTransform (pivot);
    g.drawText ("Chance", juce::Rectangle<float> (5.0f, h - 8.0f, h - 12.0f, 12.0f),
                juce::Justification::centredRight, true);
    // No graphics state was saved, so the turn is undone by the opposite one about the same pivot.
    g.addTransform (juce::AffineTransform::rotation (1.57f, 10.0f, h));
}
