/*
 * Draws the ring modulator's editor around an animated scope that also serves as a two-way
 * control. The scope's paint takes new values from the processor's queue, winds them round a
 * centre as a path, fades and turns its last picture and strokes the path over it, so painting
 * advances the animation as well as showing it. The editor ties slider i to parameter i and relies
 * on that for its layout. The section buttons, their parameters and their knobs are kept in step
 * in two directions: buttonClicked writes to the parameters and refreshUI reads them back.
 */
#include "effects/RingModUI.h"

#include "effects/FeedbackResampler.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
using R = RingModProcessor;
constexpr int editorWidth = 620, editorHeight = 400;
/** Width of the "Mix" strip and height of the "Freq" strip beside the scope. */
constexpr int stripSize = 13;
/** Below this size the scope paints only its border. */
constexpr int minimumScopeSize = 20;
constexpr int buttonHeight = 20, shapeKnobHeight = 20, shapeRowStep = 24;

/** Sets the gesture bracket's begin or end on p when it is linked. */
void bracket (MidiParam* p, bool begin)
{
    // The null test lets callers pass the scope's optional y parameter without checking it
    // themselves.
    if (p == nullptr || p->getParamObject() == nullptr)
        return;
    if (begin)
        p->beginGesture();
    else
        p->endGesture();
}
} // namespace

//==============================================================================
CircleScope::CircleScope (RingModProcessor* p) : processor (p)
{
    setOpaque (true);
    startTimer (timerPeriodMs);
}

void CircleScope::setFromMouse (const juce::MouseEvent& e)
{
    // A size of 0 is raised to 1 so that the divisions below stay defined.
    const auto w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    xParameter->updateValue (juce::jlimit (0.0f, 1.0f, (float)e.x / w), true, 0.0);
    // Screen y grows downwards, so it is turned over: in a scope 386 high, y = 193 gives 0.5 and
    // the top edge gives 1. The limits hold the value when a drag leaves the component.
    if (yParameter != nullptr)
        yParameter->updateValue (juce::jlimit (0.0f, 1.0f, 1.0f - (float)e.y / h), true, 0.0);
}

void CircleScope::mouseDown (const juce::MouseEvent& e)
{
    if (xParameter == nullptr)
        return;
    // The gesture opens before the first value is set and closes in mouseUp, so that one drag
    // falls inside one pair.
    bracket (xParameter, true);
    bracket (yParameter, true);
    setFromMouse (e);
}

void CircleScope::mouseDrag (const juce::MouseEvent& e)
{
    if (xParameter != nullptr)
        setFromMouse (e);
}

void CircleScope::mouseUp (const juce::MouseEvent&)
{
    if (xParameter == nullptr)
        return;
    bracket (xParameter, false);
    bracket (yParameter, false);
}

bool CircleScope::driftAllowed() const
{
    const auto position = processor->sharedData->readPositionInfo();
    const int beatsPerBar = position.timeSigNumerator;
    // While playing, drift is allowed only in the first beat of a bar: with 4 beats, position 8.7
    // gives 8 % 4 = 0 and passes, 9.2 gives 1 and does not. The test for 0 comes first and
    // protects the remainder from a division by zero.
    return beatsPerBar == 0 || !position.isPlaying ||
           (juce::int64)std::floor (position.ppqPosition) % beatsPerBar == 0;
}

int CircleScope::buildTrace (juce::Path& trace)
{
    const int m = juce::jmin (processor->scopeQueue.getNumReady(), (int)sampleBuffer.size());
    processor->scopeQueue.readFrom (sampleBuffer.data(), m);
    if (m < minimumValues)
        return 0;

    const auto size = (float)imageSize;
    // A quarter of the image per unit lets a value of 2, a full carrier plus a full output, just
    // reach the edge.
    const float radius = size / 4.0f;
    const juce::Point<float> centre (size / 2.0f, size / 2.0f);
    // The division rounds down, so a frame can hold up to nearly twice pointsPerFrame points; the
    // minimum of 1 keeps the loop moving when there are few values.
    const int stride = juce::jmax (m / pointsPerFrame, 1);
    int points = 0;
    for (int t = 0; t < m; t += stride, ++points)
    {
        // The angle carries over between frames, so a new trace goes on turning where the last one
        // stopped. Negative values land on the opposite side of the centre.
        spinAngle += angleStep;
        const float s = sampleBuffer[(size_t)t];
        const auto point = centre + juce::Point<float> (s * radius * std::cos (spinAngle),
                                                        s * radius * std::sin (spinAngle));
        // Bends the start of the trace towards the feedback motion and lets its end go free. With
        // m = 100 the weight is 1 at t = 0, 0.5 at t = 50 and 0.01 at t = 99. feedbackTransform is
        // still the one of the previous drawn frame, because paint replaces it only after this
        // method.
        const auto pulled =
            point + (point.transformedBy (feedbackTransform) - point) * (1.0f - (float)t / (float)m);
        if (points == 0)
            trace.startNewSubPath (pulled);
        else
            trace.lineTo (pulled);
        lastPoint = pulled;
    }
    return points;
}

// Each full paint is one step of the animation, so its speed depends on how often the component is
// painted, not on elapsed time.
void CircleScope::paint (juce::Graphics& g)
{
    if (!isVisible())
        return;
    if (getWidth() < minimumScopeSize || getHeight() < minimumScopeSize)
    {
        paintBorder (g, this);
        return;
    }
    const float mixN = yParameter != nullptr ? yParameter->getValue() : 0.0f;
    const float freqN = xParameter != nullptr ? xParameter->getValue() : 0.0f;

    auto& random = juce::Random::getSystemRandom();
    if (driftAllowed())
    {
        const auto next = [&random] { return random.nextDouble(); };
        // The values in this block are random walks held within limits. A step of fade, for
        // example, is at most 0.005 either way within 0.6 to 0.9.
        fade = (float)juce::jlimit (0.6, 0.9, fade + (0.5 - next()) * 0.01);
        hueDrift = (float)juce::jlimit (-0.025, 0.025, hueDrift + (0.5 - next()) * 0.015);
        // "Mix" tilts this walk: the average step is 0.0125 up at full mix, 0.0125 down at none
        // and 0 in the middle.
        saturation =
            (float)juce::jlimit (0.0, 1.0, saturation + (((double)mixN - 0.5) * 0.25 + 0.5 - next()) * 0.1);
        zoom = (float)juce::jlimit (-0.02, 0.1, zoom + 0.005 - 0.01 * next());
        turn = (float)juce::jlimit (-0.04, 0.04, turn + 0.005 - 0.01 * next());
    }
    // The spin wanders on every full paint, even when driftAllowed holds the other walks still.
    angleStep = juce::jlimit (-0.005f, 0.005f, angleStep + 0.0005f - 0.001f * random.nextFloat());
    // Too small a step would squeeze the trace towards a straight line, so the spin reverses and
    // speeds up: 0.00005 becomes -0.0005.
    if (std::abs (angleStep) <= 0.0001f)
        angleStep *= -10.0f;

    const auto colour =
        traceColour.withRotatedHue (freqN * hueDrift).withSaturation (saturation).withAlpha (1.0f);
    // Must be copied before buildTrace, which moves lastPoint to the end of the new trace.
    const auto previousPoint = lastPoint;
    juce::Path trace;
    if (buildTrace (trace) == 0)
        return;
    // Silence puts the points on the centre and leaves a box without area. The feedback picture is
    // not advanced in that case.
    const auto box = trace.getBounds();
    if (box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
    {
        paintBorder (g, this);
        return;
    }

    g.fillAll (findColour (StyleSheet::darkColourId));
    // The old end of the trace gets the strength the picture is about to fade to, for example 0.8
    // x 255 = 204, and the new end stays opaque.
    const auto alpha =
        (juce::uint8)juce::jmin (255, juce::roundToInt (colour.getFloatAlpha() * 255.0f * fade));
    const auto size = (float)imageSize;
    // Turns and scales about the image's centre. The limit of 0.04 for turn is 3.6 degrees a
    // frame, and zoom scales by 0.98 to 1.1.
    feedbackTransform =
        juce::AffineTransform::rotation (turn * juce::MathConstants<float>::halfPi, size / 2.0f, size / 2.0f)
            .scaled (1.0f + zoom, 1.0f + zoom, size / 2.0f, size / 2.0f);
    // Done before the strokes, so that the new trace appears at full strength and starts to fade
    // only in the next frame.
    FeedbackResampler::fadeAndTransform (feedbackImage, previousFrame, fade, feedbackTransform);

    imageGraphics.setGradientFill (
        juce::ColourGradient (colour.withAlpha (alpha), previousPoint, colour, lastPoint, true));
    imageGraphics.strokePath (
        trace, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The second stroke is transparent at the centre and gains the shifted hue outwards, so it
    // tints mainly the loud parts of the trace.
    imageGraphics.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, size / 2.0f,
                                                         size / 2.0f, colour.withRotatedHue (0.2f),
                                                         size / 4.0f, size / 4.0f, true));
    imageGraphics.strokePath (
        trace, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto inner = getLocalBounds().reduced (1);
    // The shown image is sized in device pixels so that drawing it needs no further scaling: an
    // area of 411 x 384 at a factor of 2 takes 822 x 768. It is allocated again only when that
    // size changes.
    const auto deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int shownWidth = juce::roundToInt ((float)inner.getWidth() * deviceScale);
    const int shownHeight = juce::roundToInt ((float)inner.getHeight() * deviceScale);
    if (shownFrame.getWidth() != shownWidth || shownFrame.getHeight() != shownHeight)
        shownFrame = juce::Image (juce::Image::ARGB, shownWidth, shownHeight, false);
    FeedbackResampler::stretch (feedbackImage, shownFrame);
    g.drawImage (shownFrame, inner.toFloat());

    if (xParameter != nullptr)
    {
        // The clip keeps the dot off the border when a value is near its limits, and leaving the
        // scope restores it before the shine and border are painted. The dot's centre inverts the
        // mapping in setFromMouse.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (inner);
        const juce::Rectangle<float> dot (freqN * (float)getWidth() - 5.0f,
                                          (1.0f - mixN) * (float)getHeight() - 5.0f, 10.0f, 10.0f);
        const auto highlight = findColour (StyleSheet::highlightColourId);
        g.setColour (highlight.withAlpha ((juce::uint8)0x99));
        g.fillEllipse (dot);
        g.setColour (highlight);
        g.drawEllipse (dot, 1.3f);
    }
    paintShine (g, this);
    paintBorder (g, this);
}

//==============================================================================
RingModUI::RingModUI (RingModProcessor* p)
    : processor (p), waveView (&p->carrier.waveGenerator), circleScope (p)
{
    addAndMakeVisible (waveView);
    waveView.horizontalParam = processor->getControlParameter (R::freqIndex);
    waveView.verticalParam = processor->getControlParameter (R::mixIndex);
    addAndMakeVisible (circleScope);
    circleScope.xParameter = processor->getControlParameter (R::freqIndex);
    circleScope.yParameter = processor->getControlParameter (R::mixIndex);

    const std::array<juce::Colour, 3> colours{juce::Colours::darkred, juce::Colours::darkgreen,
                                              juce::Colours::darkblue};
    for (size_t i = 0; i < sections().size(); ++i)
    {
        auto* button = sections()[i].button;
        addAndMakeVisible (*button);
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->setClickingTogglesState (true);
        button->addListener (this);
        button->setColour (juce::TextButton::buttonColourId, colours[i]);
        button->setColour (StyleSheet::lightColourId, colours[i]);
    }

    // Every parameter gets a slider so that positions in the array equal parameter indexes. The
    // four enable sliders are given no bounds in resized and so take up no space.
    for (int i = 0; i < R::numParameters; ++i)
        addAndMakeVisible (sliders.add (new BW_Slider (processor->getControlParameter (i))));
    for (int i = R::flangerMixIndex; i <= R::filterResIndex; ++i)
        sliders[i]->forceKnob = true;
    const std::pair<int, const char*> names[] = {
        {R::flangerMixIndex, "Mix"}, {R::flangerFreqIndex, "Freq"}, {R::flangerFeedbackIndex, "Feedback"},
        {R::chorusMixIndex, "Mix"},  {R::chorusFreqIndex, "Freq"},  {R::chorusDepthIndex, "Depth"},
        {R::filterMixIndex, "Mix"},  {R::filterFreqIndex, "Freq"},  {R::filterResIndex, "Res"}};
    for (const auto& [index, name] : names)
    {
        sliders[index]->setName (name);
        sliders[index]->showLabels();
    }

    processor->carrier.addChangeListener (this);
    processor->addChangeListener (this);
    refreshUI();
    // Comes after the sliders exist, because setSize calls resized, which indexes them.
    setSize (editorWidth, editorHeight);
}

RingModUI::~RingModUI()
{
    // The processor outlives the editor, so a listener left registered would be called after its
    // destruction.
    processor->removeChangeListener (this);
    processor->carrier.removeChangeListener (this);
}

void RingModUI::enableSectionKnobs (int enableIndex, bool on)
{
    // Relies on ParameterIndex placing a section's three knobs right after its switch: index 7
    // governs 8, 9 and 10.
    for (int i = enableIndex + 1; i <= enableIndex + 3; ++i)
        sliders[i]->setEnabled (on);
}

void RingModUI::refreshUI()
{
    waveView.refreshUI();
    for (const auto& section : sections())
    {
        const bool on = processor->getControlParameter (section.enableIndex)->getPlainValue() != 0.0f;
        // Set without notification, otherwise reading the state back would run buttonClicked as if
        // the user had clicked.
        section.button->setToggleState (on, juce::dontSendNotification);
        enableSectionKnobs (section.enableIndex, on);
    }
}

void RingModUI::buttonClicked (juce::Button* button)
{
    for (const auto& section : sections())
    {
        if (section.button != button)
            continue;
        // The button has already flipped its state when this runs, so the state read here is the
        // one wanted. The comparison below avoids writing a value the parameter already has.
        const bool on = button->getToggleState();
        auto* parameter = processor->getControlParameter (section.enableIndex);
        if ((parameter->getPlainValue() != 0.0f) != on)
            parameter->setPlainValue (on ? 1.0f : 0.0f);
        enableSectionKnobs (section.enableIndex, on);
    }
}

void RingModUI::resized()
{
    const int w = getWidth(), h = getHeight();
    const int scopeWidth = (2 * w) / 3, right = stripSize + scopeWidth;
    // The frequency bar is at least 14 high (a bar's least height), and ends at the foot.
    const int barHeight = juce::jmax (stripSize, 14);
    sliders[R::mixIndex]->setBounds (0, 0, stripSize, h - barHeight);
    circleScope.setBounds (stripSize, 0, scopeWidth, h - barHeight);
    sliders[R::freqIndex]->setBounds (stripSize, h - barHeight, scopeWidth, barHeight);
    waveView.setBounds (right, 0, w - right, h / 4);

    // The right column is stacked from the bounds just set, so waveView must be placed before the
    // shape knobs and "depth" before the buttons. At 620 x 400 the column starts at 426, the shape
    // rows lie at 100 and 124, the buttons at 152 and the knob rows, 76 high, at 172, 248 and 324.
    const int half = (w - right) / 2, y1 = waveView.getBottom();
    sliders[R::warpIndex]->setBounds (right, y1, half, shapeKnobHeight);
    sliders[R::phaseIndex]->setBounds (right + half, y1, half, shapeKnobHeight);
    sliders[R::toneIndex]->setBounds (right, y1 + shapeRowStep, half, shapeKnobHeight);
    sliders[R::depthIndex]->setBounds (right + half, y1 + shapeRowStep, half, shapeKnobHeight);

    const int c = right + 4, e = sliders[R::depthIndex]->getBottom() + 8;
    const float g = (float)(w - c) / 3.0f;
    const int top = e + buttonHeight, k = (h - top) / 3;
    for (size_t i = 0; i < sections().size(); ++i)
    {
        const int x = c + (int)((float)i * g);
        sections()[i].button->setBounds (x, e, (int)g, buttonHeight);
        for (int row = 0; row < 3; ++row)
            sliders[sections()[i].enableIndex + 1 + row]->setBounds (x, top + row * k, (int)g, k);
    }
}
