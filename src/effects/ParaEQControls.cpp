/*
 * Shows and edits the bands of a parametric equaliser through a response graph, a column of band
 * rows and a set of sliders. A timer rebuilds the graph's curve from the band designs, holding a
 * band's design lock while reading it, and paint strokes the curve last built. Mouse presses and
 * drags on the graph write a band's frequency and gain parameters directly, between gesture begin
 * and end calls. Selection travels by change messages to ParaEQControls, which copies it to the
 * other view and rebinds the sliders. The graph sends its messages synchronously, while the
 * selector's arrive later from the message loop.
 */
#include "effects/ParaEQControls.h"

#include "style/Style.h"

#include <cmath>
#include <optional>

namespace
{
constexpr float topDb = 20.0f, spanDb = 40.0f, floorDb = -100.0f, ceilingDb = 100.0f;

juce::Colour darkened (juce::Colour c)
{
    return c.withMultipliedBrightness (1.0f / 1.4f);
}

/** The position of the design parameter with id, -1 for none. */
int positionOf (const Dsp::Filter& design, Dsp::ParamIdent id)
{
    return design.findParamIndex (id);
}

// Converts the plain value back to the 0 to 1 range the handles use. A missing parameter gives 0,
// the left or bottom edge.
float positionOf (MidiParam* p)
{
    return p != nullptr ? p->convertTo0to1 (p->getPlainValue()) : 0.0f;
}
} // namespace

ParaFreqGraph::ParaFreqGraph (ParametricEQProcessor* p) : processor (p)
{
    spectrumView.reset (processor->fftProcessor.createNativeUI());
    if (spectrumView != nullptr)
    {
        // The view covers the whole graph, so without this it would take the presses meant for the
        // handles.
        spectrumView->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*spectrumView);
    }
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    startTimer (timerPeriodMs);
}

ParaFreqGraph::~ParaFreqGraph()
{
    stopTimer();
    // The graph can be destroyed in the middle of a drag; this gives the gestures already begun
    // their matching ends.
    endGestures();
}

juce::Point<float> ParaFreqGraph::handleOf (DynFilterProcessor& band)
{
    return {positionOf (band.getControlParameter (DynFilterProcessor::freqIndex)),
            positionOf (band.getControlParameter (DynFilterProcessor::gainIndex))};
}

// Uses the first band's frequency mapping for the whole graph and takes that band's lock on every
// call. Without a design the result is 0, which puts the grid lines at the left edge.
double ParaFreqGraph::controlOf (double f)
{
    auto& first = processor->bands[0];
    const juce::ScopedLock sl (first.designLock);
    const auto* design = first.getDesign();
    const int position = design != nullptr ? positionOf (*design, Dsp::ParamIdent::Frequency) : -1;
    return position >= 0 ? design->getParamInfo (position).toControlValue (f) : 0.0;
}

// Makes one curve point per pixel by multiplying the magnitudes of the enabled bands, then
// converting the product to decibels. The curve is cleared first, so a graph too narrow for any
// points draws none instead of an old shape.
void ParaFreqGraph::update()
{
    curve.clear();
    const int w = getWidth(), h = getHeight();
    // A width of 300 gives 292 points, a width of 9 gives one, and anything narrower gives none.
    const int n = w < 9 ? 0 : w - 8;
    if (n == 0)
        return;

    frequencies.resize ((size_t)n);
    {
        // This block releases the first band's lock before the loop further down takes the bands'
        // locks one after another, so two are not held together here.
        auto& first = processor->bands[0];
        const juce::ScopedLock sl (first.designLock);
        const auto* design = first.getDesign();
        const int position = design != nullptr ? positionOf (*design, Dsp::ParamIdent::Frequency) : -1;
        const auto info =
            position >= 0 ? std::optional<Dsp::ParamInfo> (design->getParamInfo (position)) : std::nullopt;
        for (int i = 0; i < n; ++i)
            frequencies[(size_t)i] = info ? info->toNativeValue ((double)i / (double)n) : 0.0;
    }

    // Starting from 1 makes this a running product. With no band enabled it stays 1, which is 0 dB
    // and a flat line at half height.
    magnitudes.assign ((size_t)n, 1.0f);
    for (auto& band : processor->bands)
    {
        // A disabled band is skipped, leaving the product as it was, and so is a band without a
        // design below.
        if (band.enabledParam.getPlainValue() == 0.0f)
            continue;
        const juce::ScopedLock sl (band.designLock);
        const auto* design = band.getDesign();
        if (design == nullptr)
            continue;
        // The design's own sample rate turns hertz into the cycles per sample that response takes.
        // If the rate is missing or not positive, the factor is 0 and the whole curve drops to the
        // floor.
        const int rateIndex = positionOf (*design, Dsp::ParamIdent::SampleRate);
        const double rate = rateIndex >= 0 ? design->getParams()[rateIndex] : 0.0;
        for (int i = 0; i < n; ++i)
            magnitudes[(size_t)i] *=
                rate > 0.0 ? (float)std::abs (design->response (frequencies[(size_t)i] / rate)) : 0.0f;
    }

    for (int i = 0; i < n; ++i)
    {
        const float m = magnitudes[(size_t)i];
        // Not above 0 (or NaN) is the floor; an overflow stays a finite spike off the top.
        const float db = m > 0.0f ? juce::jlimit (floorDb, ceilingDb, 20.0f * std::log10 (m)) : floorDb;
        // At height 200, +20 dB lands at y 0, 0 dB at 100 and -20 dB at 200. The -100 dB floor
        // lands at 600, far below the visible area.
        const float y = (float)h * (topDb - db) / spanDb;
        if (i == 0)
            curve.startNewSubPath (0.0f, y);
        else
            curve.lineTo ((float)i, y);
    }
}

void ParaFreqGraph::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const bool on = processor->enabledParam.getPlainValue() != 0.0f;
    const auto text = findColour (StyleSheet::textColourId);
    const auto dim = darkened (text);
    g.fillAll (findColour (StyleSheet::baseColourId));

    // Lines at 10 .. 100 Hz in steps of 10, 200 .. 1000 in 100s, 2000 .. 10000 in 1000s, then 20 kHz.
    const auto grid = text.withMultipliedBrightness (0.3f);
    g.setFont (10.0f);
    for (double step = 10.0; step <= 1000.0; step *= 10.0)
    {
        // The later decades start at 2 because their first line was already drawn as the tenth of
        // the decade before.
        for (int k = step == 10.0 ? 1 : 2; k <= 10; ++k)
        {
            // Each grid line looks the mapping up afresh under the design lock, 29 times per paint
            // with the 20 kHz line included.
            const int x = (int)((double)w * controlOf (step * k));
            g.setColour (grid);
            g.fillRect (x, 0, 1, h);
            if (k == 10)
            {
                g.setColour (text);
                g.drawText (step == 10.0    ? "100"
                            : step == 100.0 ? "1k"
                                            : "10k",
                            x + 2, h - 12, 20, 10, juce::Justification::left, false);
            }
        }
    }
    g.setColour (grid);
    g.fillRect ((int)((double)w * controlOf (20000.0)), 0, 1, h);

    g.setColour (on ? juce::Colours::goldenrod : dim);
    g.strokePath (curve,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (on ? text : dim);
    g.drawRect (0, 0, w, h, 1);

    for (int k = 0; k < ParametricEQProcessor::numBands; ++k)
    {
        auto& band = processor->bands[(size_t)k];
        const auto handle = handleOf (band);
        // Screen y grows downwards, so the gain is flipped: at height 200 a normalised gain of
        // 0.75 is drawn at y 50. mouseDown and mouseDrag apply the reverse, and the three must
        // agree.
        const float x = (float)w * handle.x, y = (float)h * (1.0f - handle.y);
        // Selection takes precedence over the on and off colours, so a selected band stays
        // highlighted while the equaliser is disabled.
        g.setColour (&band == selectedBand ? juce::Colours::orangered
                     : on                  ? juce::Colours::darkorange
                                           : findColour (StyleSheet::lightColourId));
        g.drawEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f, 1.0f);
        g.drawText (juce::String (k + 1), (int)(x - 3.0f), (int)(y - 5.0f), 10, 10, juce::Justification::left,
                    false);
    }
}

void ParaFreqGraph::resized()
{
    ColorShiftingComponent::resized();
    if (spectrumView != nullptr)
        spectrumView->setBounds (getLocalBounds());
}

void ParaFreqGraph::mouseDown (const juce::MouseEvent& e)
{
    // The minimum of 1 avoids a division by zero before the graph has a size.
    const float w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    const float xn = juce::jlimit (0.0f, 1.0f, (float)e.x / w),
                yn = juce::jlimit (0.0f, 1.0f, (h - (float)e.y) / h);
    // Closes any pair still open from an earlier press, so begin and end calls stay balanced.
    endGestures();
    const bool hadSelection = selectedBand != nullptr;
    selectedBand = nullptr;
    for (auto& band : processor->bands)
    {
        const auto handle = handleOf (band);
        // The reach scales with the component: at 300 by 200 it is 15 pixels to either side and 20
        // pixels up or down.
        if (std::abs (handle.x - xn) < reachAcross && std::abs (handle.y - yn) < reachUp)
        {
            selectedBand = &band;
            // Listeners run inside this call, so the sliders are already rebound when the gestures
            // begin below. The loop goes on afterwards, so a later overlapping handle replaces
            // this choice.
            sendSynchronousChangeMessage();
        }
    }
    if (selectedBand == nullptr)
    {
        if (hadSelection) // the selector lets go of the band too
            sendSynchronousChangeMessage();
        return;
    }
    {
        // Remembered apart from selectedBand, which a queued selector message can change before
        // the button is released. The ends must reach the band that had the begins.
        gestureBand = selectedBand;
        for (int index : {DynFilterProcessor::freqIndex, DynFilterProcessor::gainIndex})
            gestureBand->getControlParameter (index)->beginGesture();
    }
}

// The values come from the pointer's absolute position, so the handle jumps to the pointer on the
// first drag. Clamping pins a parameter at its limit when the pointer leaves the graph.
void ParaFreqGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (selectedBand == nullptr)
        return;
    const float w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    const float xn = juce::jlimit (0.0f, 1.0f, (float)e.x / w),
                yn = juce::jlimit (0.0f, 1.0f, (h - (float)e.y) / h);
    selectedBand->getControlParameter (DynFilterProcessor::freqIndex)->updateValue (xn, true, 0.0);
    selectedBand->getControlParameter (DynFilterProcessor::gainIndex)->updateValue (yn, true, 0.0);
}

void ParaFreqGraph::mouseUp (const juce::MouseEvent&)
{
    endGestures();
}

// Clearing gestureBand makes repeated calls harmless, which matters because a new press, a release
// and the destructor all come here.
void ParaFreqGraph::endGestures()
{
    if (gestureBand == nullptr)
        return;
    for (int index : {DynFilterProcessor::freqIndex, DynFilterProcessor::gainIndex})
        gestureBand->getControlParameter (index)->endGesture();
    gestureBand = nullptr;
}

void ParaFreqGraph::timerCallback()
{
    update();
    repaint();
}

//==============================================================================
void BasicSelector::mouseDown (const juce::MouseEvent& e)
{
    // Integer division picks the row: y 40 gives 2. With four items, y 70 gives 4, which
    // changeListenerCallback turns into no band.
    selectedIndex = juce::jmax (0, e.y) / rowHeight;
    sendChangeMessage();
}

void BasicSelector::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const auto c1 = findColour (StyleSheet::textColourId), c2 = findColour (StyleSheet::lightColourId);
    const auto c3 = darkened (c1);
    const float rows = (float)(rowHeight * items.size());
    g.setFont (12.0f);
    for (int i = 0; i < items.size(); ++i)
    {
        const float t = (float)(rowHeight * i), b = t + (float)rowHeight;
        g.setColour (c1);
        g.drawLine (w, rows, w, h);
        if (i == selectedIndex)
        {
            g.drawLine (0.0f, t, 0.0f, b);
            g.drawLine (0.0f, t, w, t);
            g.drawLine (0.0f, b, w, b);
            g.setColour (findColour (StyleSheet::highlightColourId));
        }
        else
        {
            g.setColour (c2);
            g.drawLine (0.0f, t, 0.0f, b);
            g.drawLine (0.0f, t, w - 2.0f, t);
            g.drawLine (0.0f, b - 1.0f, w - 2.0f, b - 1.0f);
            g.setColour (c1);
            // Unselected rows get this right-hand edge; leaving it out is what makes the selected
            // row look open.
            g.drawLine (w, t, w, b);
            g.setColour (c3);
        }
        g.drawText (items[i], 5, (int)t + 1, 50, 15, juce::Justification::left, false);
    }
}

//==============================================================================
ParaEQControls::ParaEQControls (ParametricEQProcessor* p) : graph (p), processor (p)
{
    setName ("tt filter control");
    processor->addChangeListener (this);
    selector.items.addArray ({"1", "2", "3", "4"});
    // Fills the sliders without touching the graph's or selector's selection, so no row or handle
    // is highlighted at first.
    showBand (&processor->bands[initialSliderBand]);
    addAndMakeVisible (graph);
    addAndMakeVisible (selector);
    selector.addChangeListener (this);
    graph.addChangeListener (this);
    setSize (300, 200);
    resized();
}

ParaEQControls::~ParaEQControls()
{
    // The processor outlives this editor, so it would otherwise keep a pointer to a destroyed
    // listener.
    processor->removeChangeListener (this);
    selector.removeChangeListener (this);
    graph.removeChangeListener (this);
}

void ParaEQControls::showBand (DynFilterProcessor* band)
{
    // Null keeps the previous band's sliders on screen, so letting go of a selection does not
    // empty the panel. Showing the same band again keeps its existing sliders.
    if (band == nullptr || band == sliderBand)
        return;
    sliderBand = band;
    sliders.clear();
    for (int i = 0; i < 3; ++i)
        if (auto* param = band->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));
    // The new sliders have no bounds yet, and the editor's size has not changed to trigger a
    // layout.
    resized();
}

void ParaEQControls::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));
}

// At 300 by 200 the sliders start at y 20, 78 and 136 and are 51 high, beside a 25 pixel selector
// and a graph of 200 by 185.
void ParaEQControls::resized()
{
    ColorShiftingComponent::resized();
    const int w = getWidth(), h = getHeight();
    selector.setBounds (0, 10, 25, h - 20);
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (35, i * ((h - 25) / 3) + 20, 35, h / 3 - 15);
    graph.setBounds (100, 10, w - 100, h - 15);
}

void ParaEQControls::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& bands = processor->bands;
    if (source == &selector)
    {
        const int index = selector.selectedIndex;
        // The selector's message is delivered later, so a graph press may have reset the index by
        // then. The graph's choice is then kept.
        if (index == -1)
            return;
        // Written directly, without a graph message, so the two views do not answer each other in
        // a loop.
        graph.selectedBand =
            juce::isPositiveAndBelow (index, (int)bands.size()) ? &bands[(size_t)index] : nullptr;
        showBand (graph.selectedBand);
        repaint();
    }
    else if (source == &graph)
    {
        // Stays -1 when the graph has no selection, since no band's address matches null.
        selector.selectedIndex = -1;
        for (size_t k = 0; k < bands.size(); ++k)
            if (&bands[k] == graph.selectedBand)
                selector.selectedIndex = (int)k;
        showBand (graph.selectedBand);
        selector.repaint();
        repaint();
    }
    else
    {
        // Reached by the processor's own change messages, which leave the selection alone.
        repaint();
    }
}
