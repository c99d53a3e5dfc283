/*
 * Draws an envelope as a curve that can be bent with the mouse, and sets that graph above four
 * sliders for the same envelope. A paint first computes the column widths; mouseMove tests the
 * pointer against those widths to choose a column, mouseDown captures the parameter positions, and
 * mouseDrag writes an offset from them back to the envelope. Nothing is cached from the envelope
 * between paints, so the timer and change messages merely ask for a repaint. Both views register
 * as listeners and must deregister before they go.
 */
#include "modulation_ui/ADSR_UI.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
/** Inner margin of the graph's drawing, pixels. */
constexpr float graphInset = 4.0f;

float positionOf (const MidiParam& p)
{
    return p.convertTo0to1 (p.getPlainValue());
}

/** A raw time, 0 when it is not a finite positive number. */
float timeOf (const MidiParam& p)
{
    const auto v = p.getPlainValue();
    return std::isfinite (v) && v > 0.0f ? v : 0.0f;
}
} // namespace

ADSR_GenGraph::ADSR_GenGraph (ADSR_Generator* e) : envelope (e)
{
    setName ("Envelope");
    setRepaintsOnMouseActivity (true);
    if (envelope != nullptr)
        envelope->addChangeListener (this);
    startTimer (timerPeriodMs);
    setSize (150, 200);
}

ADSR_GenGraph::~ADSR_GenGraph()
{
    // The envelope outlives this view and would otherwise go on calling a deleted listener.
    if (envelope != nullptr)
        envelope->removeChangeListener (this);
    stopTimer();
}

float ADSR_GenGraph::updateProportions()
{
    // Zeroed first, so the early returns leave no columns from an earlier paint for mouseMove to
    // hit.
    for (auto& p : proportions)
        p = 0.0f;
    if (envelope == nullptr)
        return 0.0f;

    const auto a = timeOf (envelope->attack), d = timeOf (envelope->decay), r = timeOf (envelope->release);
    if (envelope->useDecay.load())
    {
        const auto total = a + d + r;
        if (total <= 0.0f)
            return 0.0f;
        // Sustain has no duration, so it gets a fixed fifth and the three times share the rest.
        // Times of 100, 300 and 400 give 0.1, 0.3, 0.2 and 0.4.
        proportions[0] = 0.8f * a / total;
        proportions[1] = 0.8f * d / total;
        proportions[2] = 0.2f;
        proportions[3] = 0.8f * r / total;
        return total;
    }
    const auto total = a + r;
    if (total <= 0.0f)
        return 0.0f;
    // Without decay the two times share the full width and the middle columns stay at 0: 100 and
    // 300 give 0.25 and 0.75.
    proportions[0] = a / total;
    proportions[3] = r / total;
    return total;
}

// Dereferences the envelope, so callers check it for null first. Columns 1 to 4 yield a parameter.
MidiParam* ADSR_GenGraph::parameterOfColumn (int c) const
{
    switch (c)
    {
    case attackColumn:
        return &envelope->attackSlope;
    case decayColumn:
        return &envelope->decaySlope;
    case sustainColumn:
        return &envelope->sustain;
    case releaseColumn:
        return &envelope->releaseSlope;
    default:
        return nullptr;
    }
}

void ADSR_GenGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto x = (float)e.x;
    const auto w = (float)getWidth();
    float edge = 0.0f;
    for (int c = 0; c < 4; ++c)
    {
        // The first column whose right edge reaches the pointer wins. With shares 0.25, 0, 0, 0.75
        // and a width of 200, x = 50 is attack and x = 51 is release, so empty columns are passed
        // over. Beyond the last edge the former column stays.
        edge += proportions[c];
        if (x <= edge * w)
        {
            hoveredColumn = c + 1;
            break;
        }
    }
    repaint();
}

void ADSR_GenGraph::mouseDown (const juce::MouseEvent&)
{
    if (envelope == nullptr)
        return;
    // The drag works from these start values rather than from the last step, so rounding does not
    // add up.
    for (int c = 0; c < 4; ++c)
        valuesAtMouseDown[c] = positionOf (*parameterOfColumn (c + 1));
}

void ADSR_GenGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (envelope != nullptr && hoveredColumn >= attackColumn && hoveredColumn <= releaseColumn)
    {
        // A drag of 100 pixels covers the full range, and y grows downwards. Dragging up 30 pixels
        // gives d = -0.3, which takes a sustain of 0.6 to 0.9 but a slope of 0.6 to 0.3.
        const auto d = (float)juce::roundToInt (e.position.y - e.mouseDownPosition.y) / 100.0f;
        const auto captured = valuesAtMouseDown[hoveredColumn - 1];
        const auto value = hoveredColumn == sustainColumn ? captured - d : captured + d;
        parameterOfColumn (hoveredColumn)->updateValue (juce::jlimit (0.0f, 1.0f, value), true, 0.0);
    }
    repaint();
}

void ADSR_GenGraph::paint (juce::Graphics& g)
{
    refreshColors();
    g.fillAll (findColour (StyleSheet::darkColourId));
    const auto total = updateProportions();
    // A null envelope gives a total of 0 as well, so the envelope can be dereferenced from here
    // on.
    if (total <= 0.0f)
        return;

    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto useDecay = envelope->useDecay.load();
    const auto v = juce::jlimit (0.0f, 1.0f, (float)envelope->currentValue.load());
    const auto state = envelope->state.load();
    // Distance of the sustain level from the top, as a share of the height; 0 without decay, so
    // the release then starts at the peak.
    const auto drop = useDecay ? 1.0f - positionOf (envelope->sustain) : 0.0f;
    const auto pa = positionOf (envelope->attackSlope), pd = positionOf (envelope->decaySlope),
               pr = positionOf (envelope->releaseSlope);

    // Longer envelopes shift the colours further: a total of 10000 rotates the hue by 0.15.
    const auto hue = total * 0.3f / 20000.0f;
    const auto highlight = findColour (StyleSheet::highlightColourId);
    const auto light = findColour (StyleSheet::lightColourId);
    juce::ColourGradient fill (highlight.withRotatedHue (0.5f * hue), w / 2.0f, 0.0f,
                               light.withRotatedHue (hue).withBrightness (0.0f), w, h, true);
    fill.addColour (0.66, light.withRotatedHue (0.8f * hue));
    fill.addColour (0.8, light.withRotatedHue (hue));

    const auto xa = proportions[0] * w;
    const auto xd = (proportions[0] + proportions[1]) * w;
    const auto xs = (proportions[0] + proportions[1] + proportions[2]) * w;
    const auto xr = (proportions[0] + proportions[1] + proportions[2] + proportions[3]) * w;
    const auto ys = useDecay ? h * drop : 0.0f;
    const auto xp = useDecay ? xs : xa;
    // The release slope moves the control point between the level where the release starts (0) and
    // the bottom (1). With h = 200, drop = 0.5 and pr = 0.5 it lies at 150, midway between 100 and
    // 200.
    const juce::Point<float> releaseControl (xp + (xr - xp) / 2.0f, h + (pr - 1.0f) * h * (1.0f - drop));

    juce::Path outline;
    outline.startNewSubPath (0.0f, h);
    // y is 0 at the top, so an attack slope of 0 bulges the curve upwards and 1 makes it sag.
    outline.quadraticTo (xa / 2.0f, h * pa, xa, 0.0f);
    if (useDecay)
    {
        outline.quadraticTo (xa + (xd - xa) / 2.0f, pd * ys, xd, ys);
        outline.lineTo (xs, ys);
    }
    outline.quadraticTo (releaseControl, {xr, h});

    juce::Path segment;
    float segmentLength = 0.0f;
    // Repeats the part of the outline that is playing, with the same points, so the highlight lies
    // on the curve. Other states leave it empty.
    switch (state)
    {
    case ADSR_Generator::stateAttack:
        segment.startNewSubPath (0.0f, h);
        segment.quadraticTo (xa / 2.0f, h * pa, xa, 0.0f);
        segmentLength = timeOf (envelope->attack);
        break;
    case ADSR_Generator::stateDecay:
        segment.startNewSubPath (xa, 0.0f);
        segment.quadraticTo (xa + (xd - xa) / 2.0f, pd * ys, xd, ys);
        segmentLength = timeOf (envelope->decay);
        break;
    case ADSR_Generator::stateSustain:
        segment.startNewSubPath (xd, ys);
        segment.lineTo (xd + 0.2f * w, ys);
        break;
    case ADSR_Generator::stateRelease:
        segment.startNewSubPath (xp, ys);
        segment.quadraticTo (releaseControl, {xr, h});
        segmentLength = timeOf (envelope->release);
        break;
    default:
        break;
    }
    // Two single points in opposite corners stretch the segment's bounds to the whole graph.
    // Without them the scaling below would blow the segment up to fill the view instead of keeping
    // it on the outline.
    segment.startNewSubPath (0.0f, 0.0f);
    segment.closeSubPath();
    segment.startNewSubPath (w, h);
    segment.closeSubPath();
    // Share of the segment's time already played. Sustain has no length, so it stays at 0 and gets
    // no glow.
    const auto progress = segmentLength > 0.0f ? (float)envelope->segmentTime.load() / segmentLength : 0.0f;

    const juce::Rectangle<float> inner (graphInset, graphInset, w - 2.0f * graphInset, h - 2.0f * graphInset);
    outline.applyTransform (outline.getTransformToScaleToFit (inner, false));
    segment.applyTransform (segment.getTransformToScaleToFit (inner, false));

    const juce::PathStrokeType curved (1.2f, juce::PathStrokeType::curved);
    g.setGradientFill (fill);
    g.strokePath (outline, curved);
    g.fillPath (outline);
    // Black at 0xCC, 80 percent, leaves the gradient showing dimly inside the curve.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0xCC));
    g.fillPath (outline);

    const auto segmentColour = highlight.withBrightness (0.5f + 0.5f * v).withRotatedHue (0.1f * v);
    g.setColour (segmentColour);
    g.strokePath (segment, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved));

    if (std::isfinite (progress) && progress != 0.0f)
    {
        constexpr float tolerance = 0.36f;
        const auto at =
            segment.getPointAlongPath (progress * segment.getLength ({}, tolerance), {}, tolerance);
        const auto glow = segmentColour.withRotatedHue (0.1f * v).withMultipliedBrightness (1.0f + 0.3f * v);
        const auto radius = 6.0f * v + 3.0f;
        // The gradient fades to transparent at the radius, 3 to 9 pixels depending on the level,
        // so filling the whole view paints just the spot.
        g.setGradientFill (
            juce::ColourGradient (glow, at, glow.withAlpha (0.0f), at.translated (radius, 0.0f), true));
        g.fillAll();
    }

    if (isMouseOverOrDragging() && hoveredColumn != noColumn)
    {
        const auto c = hoveredColumn - 1;
        // Decay and sustain have no width while decay is off, so they get no hover mark.
        if (useDecay || c == 0 || c == 3)
        {
            float before = 0.0f;
            for (int i = 0; i < c; ++i)
                before += proportions[i];
            g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0x21));
            g.fillRect (graphInset + before * inner.getWidth(), graphInset, proportions[c] * inner.getWidth(),
                        inner.getHeight());
        }
    }

    paintShine (g, this);
    paintBevel (g, this, StyleSheet::lightColourId);
}

//==============================================================================
ADSR_ControlUI::ADSR_ControlUI (ADSR_Generator* e) : graph (e), envelope (e)
{
    addAndMakeVisible (graph);
    setName ("Envelope");
    setRepaintsOnMouseActivity (true);
    if (envelope != nullptr)
    {
        envelope->addChangeListener (this);
        // resized and changeListenerCallback address the sliders by position, so this order must
        // hold.
        for (auto* p : {&envelope->attack, &envelope->decay, &envelope->sustain, &envelope->release})
            addAndMakeVisible (sliders.add (new BW_Slider (p)));
    }
    setSize (150, 200);
}

ADSR_ControlUI::~ADSR_ControlUI()
{
    if (envelope != nullptr)
        envelope->removeChangeListener (this);
    sliders.clear();
}

void ADSR_ControlUI::resized()
{
    const auto w = getWidth(), half = getHeight() / 2;
    // Four equal columns inside 4 pixel margins: a width of 150 gives q = 35.5 and sliders 35 wide
    // at x = 4, 39, 75 and 110.
    const auto q = (float)(w - 8) / 4.0f;
    graph.setBounds (0, 0, w, half);
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds ((int)(4.0f + (float)i * q), 4 + half, (int)q, half - 4);
}

void ADSR_ControlUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // With a null envelope no sliders were made, so indices 1 and 2 (decay and sustain) need this
    // check.
    if (envelope != nullptr && sliders.size() == 4)
    {
        const auto useDecay = envelope->useDecay.load();
        sliders[1]->setEnabled (useDecay);
        sliders[2]->setEnabled (useDecay);
    }
    repaint();
}
