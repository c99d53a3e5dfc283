/*
 * Shows a generator's output as a trace that scrolls left, with a handle for two parameters and a
 * wave chooser that fades in under the pointer. The timer only asks for repaints; paint itself
 * drains the generator's display queue through updateTrace, which shifts traceImage and draws just
 * the new values at its right edge. Between updates, ringPosition and lastY carry the place in the
 * ring and the height where the next piece joins. Mouse presses open a gesture on the parameters,
 * drags move them and the release closes it.
 */
#include "modulation_ui/WaveGeneratorGraph.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
/** The parameter's value as a position 0 .. 1 of its range. */
float positionOf (const MidiParam& p)
{
    return p.convertTo0to1 (p.getPlainValue());
}

/** Starts the gesture of p and applies position. */
void pressParam (MidiParam* p, float position)
{
    if (p == nullptr)
        return;
    // The gesture opens before the first value is written, so that the press itself belongs to it.
    p->beginGesture();
    p->updateValue (position, true, 0.0);
}

/** Ends the gesture of p, when p has a shared value. */
void releaseParam (MidiParam* p)
{
    if (p != nullptr && p->getParamObject() != nullptr)
        p->endGesture();
}
} // namespace

WaveGeneratorGraph::WaveGeneratorGraph (WaveGenerator* g) : generator (g)
{
    addChildComponent (waveChooser);
    waveChooser.addChangeListener (this);
    refreshUI();

    waveChooser.setVisible (true);
    fadeChooser = true;
    waveChooser.setVisible (false);

    // There has to be a valid image from the start, because resized rescales this one and a null
    // image would stay null.
    traceImage = juce::Image (juce::Image::ARGB, 400, 20, true);

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setOpaque (true);
    startTimer (timerPeriodMs);
    refreshUI();

    // updateTrace reads the ring with getUnchecked, so the ring must hold at least ringLength
    // entries before the first paint.
    valueRing.insertMultiple (0, 0.0f, defaultRingLength);
    ringPosition = 0;
}

WaveGeneratorGraph::~WaveGeneratorGraph()
{
    stopTimer();
    waveChooser.removeChangeListener (this);
}

//==============================================================================
void WaveGeneratorGraph::refreshUI()
{
    // Stopping when the types agree keeps repeated calls from sending messages. When they differ,
    // the message comes back to changeListenerCallback, which sets the type the generator already
    // has.
    if (generator == nullptr || waveChooser.selectedIndex == generator->waveType)
        return;
    waveChooser.selectedIndex = generator->waveType;
    waveChooser.repaint();
    waveChooser.sendChangeMessage();
}

void WaveGeneratorGraph::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &waveChooser && generator != nullptr)
        generator->setWaveType (waveChooser.selectedIndex);
}

void WaveGeneratorGraph::timerCallback()
{
    // While the graph is hidden nothing is painted, so the queue is not drained from here either.
    if (isShowing())
        repaint();
}

//==============================================================================
void WaveGeneratorGraph::updateTrace()
{
    const int n = generator->displayQueue.writeToArray (&valueRing, ringPosition);
    if (n <= 0)
        return;

    const int W = traceImage.getWidth(), H = traceImage.getHeight();
    // A full ring spans the full image: with 1000 ring entries and an image 400 wide, 50 new
    // values shift the trace by 20 pixels. The fraction is dropped.
    const float shift = (float)n * (float)W / (float)ringLength;
    const int s = (int)shift;

    const auto bg = findColour (StyleSheet::darkColourId);
    traceImage.moveImageSection (0, 0, s, 0, W - s, H);
    traceImage.clear ({(int)((float)W - (float)s), 0, s, H}, bg);

    const float b = bg.getBrightness();
    // Half a turn of brightness keeps the line distinct from the background: 0.2 becomes 0.7 and
    // 0.8 becomes 0.3.
    const auto lineColour = bg.withBrightness (std::fmod (b + 0.5f, 1.0f));

    // The last column of the old trace; starting there at lastY joins the new piece to it without
    // a gap.
    const float x0 = (float)(int)((float)W - (float)s - 1.0f);
    tracePoints.clear();
    tracePoints.emplace_back (x0, lastY);

    const float depth = verticalParam != nullptr ? positionOf (*verticalParam) : 1.0f;
    for (int i = 0; i < n; ++i)
    {
        // At full depth a value of 1 gives v 0.5 and y a quarter of the way down, and -1 gives
        // three quarters, so values within -1 .. 1 stay in the middle half of the image.
        const float v = valueRing.getUnchecked ((ringPosition + i) % ringLength) * 0.5f * depth;
        const float x = (float)(int)((float)i / (float)n * (float)s + x0);
        const float y = (1.0f - (v + 1.0f) / 2.0f) * (float)H;
        addTracePoint ({x, y});
        lastY = y;
    }

    juce::Path outline, fill;
    outline.preallocateSpace (3 * (int)tracePoints.size() + 3);
    fill.preallocateSpace (3 * (int)tracePoints.size() + 12);
    outline.startNewSubPath (tracePoints.front());
    // The fill starts and ends on the centre line, enclosing the area between it and the curve.
    // The gradient below equals the background near the centre, so only larger swings stand out.
    fill.startNewSubPath (x0, (float)H / 2.0f);
    fill.lineTo (tracePoints.front());
    for (size_t i = 1; i < tracePoints.size(); ++i)
    {
        outline.lineTo (tracePoints[i]);
        fill.lineTo (tracePoints[i]);
    }
    const auto last = tracePoints.back();
    fill.lineTo (last.x + 1.0f, last.y);
    fill.lineTo (last.x + 1.0f, (float)H / 2.0f);

    juce::Graphics ig (traceImage);
    const auto lighter = bg.withBrightness (juce::jmin (1.0f, b + 0.2f));
    juce::ColourGradient gradient (lighter, 0.0f, 0.1f * (float)H, lighter, 0.0f, 0.9f * (float)H, false);
    gradient.addColour (0.45, bg);
    gradient.addColour (0.55, bg);
    ig.setGradientFill (gradient);
    ig.fillPath (fill);

    ig.setColour (lineColour);
    ig.strokePath (outline,
                   juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));

    // Advanced only after the loop above has read from the old position.
    ringPosition = (ringPosition + n) % ringLength;
}

void WaveGeneratorGraph::addTracePoint (juce::Point<float> p)
{
    // A point that only carries the trace on in the same direction replaces the one before.
    const auto n = tracePoints.size();
    if (n >= 2)
    {
        const auto a = tracePoints[n - 2], b = tracePoints[n - 1];
        const auto ab = b - a, bp = p - b;
        // A zero cross product means one line, a positive dot product the same direction. After
        // (5, 10) and (5, 14), the point (5, 20) replaces the second, but (5, 12) turns back and
        // is added, so the peak survives.
        if (ab.x * bp.y == ab.y * bp.x && ab.x * bp.x + ab.y * bp.y > 0.0f)
        {
            tracePoints[n - 1] = p;
            return;
        }
    }
    if (n == 0 || tracePoints[n - 1] != p)
        tracePoints.push_back (p);
}

void WaveGeneratorGraph::paint (juce::Graphics& g)
{
    if (generator == nullptr)
    {
        g.fillAll (findColour (StyleSheet::darkColourId));
    }
    else
    {
        // Waiting for a batch avoids updates whose shift would round down to very few pixels or
        // none.
        if (generator->displayQueue.getNumReady() > minimumValuesPerUpdate)
            updateTrace();
        g.drawImage (traceImage, 0, 0, getWidth(), getHeight(), 0, 0, traceImage.getWidth(),
                     traceImage.getHeight());
    }

    paintHandle (g);
    shine.draw (g, getWidth(), getHeight(), {findColour (StyleSheet::textColourId).getARGB()},
                [this] (juce::Graphics& layer) { paintShine (layer, this); });
    paintBorder (g, this);
}

void WaveGeneratorGraph::paintHandle (juce::Graphics& g)
{
    if (horizontalParam == nullptr || getWidth() < 10 || getHeight() < 10)
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // The handle is centred on its value, so at 0 or 1 half of it lies outside; the clip also
    // keeps it off the outermost pixel. The saved state lifts the clip before the shine and border
    // are drawn.
    g.reduceClipRegion (1, 1, getWidth() - 2, getHeight() - 2);

    const float w = (float)getWidth(), h = (float)getHeight();
    const float px = positionOf (*horizontalParam);
    const float py = verticalParam != nullptr ? positionOf (*verticalParam) : 0.0f;
    const juce::Rectangle<float> handle (px * w - 5.0f, h - py * h - 5.0f, 10.0f, 10.0f);

    const auto colour = findColour (StyleSheet::highlightColourId);
    g.setColour (colour.withAlpha ((juce::uint8)0x99));
    g.fillEllipse (handle);
    g.setColour (colour);
    g.drawEllipse (handle, 1.3f);
}

void WaveGeneratorGraph::resized()
{
    ColorShiftingComponent::resized();
    if (getWidth() < 11 || getHeight() < 11)
        return;

    // Rescaling serves to get an image of the new size; the old trace is wiped at once and builds
    // up again from the right.
    traceImage = traceImage.rescaled (getWidth(), getHeight());
    traceImage.clear (traceImage.getBounds(), findColour (StyleSheet::darkColourId));
    waveChooser.setBounds (getWidth() - 42, 2, 40, 20);
}

//==============================================================================
void WaveGeneratorGraph::fadeChooserIn (int ms)
{
    if (waveChooser.isVisible() && waveChooser.getAlpha() >= 1.0f)
        return;
    // Made transparent before it becomes visible, so it does not flash at full strength; a chooser
    // caught halfway through a fade starts again from 0.
    waveChooser.setAlpha (0.0f);
    waveChooser.setVisible (true);
    animator.animateComponent (&waveChooser, waveChooser.getBounds(), 1.0f, ms, false, 1.0, 1.0);
}

void WaveGeneratorGraph::fadeChooserOut (int ms)
{
    // fadeOut animates a snapshot, so the real chooser can be hidden at once and takes no clicks
    // while it appears to fade.
    if (waveChooser.isShowing())
        animator.fadeOut (&waveChooser, ms);
    waveChooser.setVisible (false);
}

void WaveGeneratorGraph::mouseEnter (const juce::MouseEvent&)
{
    waveChooser.toFront (false);
    fadeChooserIn (250);
}

void WaveGeneratorGraph::mouseExit (const juce::MouseEvent&)
{
    // Moving onto the chooser also leaves the graph; counting children as part of it keeps the
    // chooser from vanishing under the pointer.
    if (isMouseOver (true))
        return;
    fadeChooserOut (1000);
}

void WaveGeneratorGraph::mouseDown (const juce::MouseEvent& e)
{
    if (horizontalParam != nullptr)
    {
        // A press lies within the bounds and needs no limiting, unlike a drag, which can leave
        // them. Without a horizontal parameter the vertical one is ignored too.
        pressParam (horizontalParam, (float)e.x / (float)getWidth());
        pressParam (verticalParam, 1.0f - (float)e.y / (float)getHeight());
    }
    if (fadeChooser)
        fadeChooserOut (500);
}

void WaveGeneratorGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (horizontalParam == nullptr)
        return;
    horizontalParam->updateValue (juce::jlimit (0.0f, 1.0f, (float)e.x / (float)getWidth()), true, 0.0);
    if (verticalParam != nullptr)
        verticalParam->updateValue (juce::jlimit (0.0f, 1.0f, 1.0f - (float)e.y / (float)getHeight()), true,
                                    0.0);
}

void WaveGeneratorGraph::mouseUp (const juce::MouseEvent&)
{
    if (fadeChooser)
        fadeChooserIn (500);
    // Closes the gestures opened in mouseDown, on the same condition, so that press and release
    // stay paired.
    if (horizontalParam != nullptr)
    {
        releaseParam (horizontalParam);
        releaseParam (verticalParam);
    }
}
