/*
 * Shows and edits the envelope-driven filter. The envelope graph drains the follower's level and
 * envelope queues into two ring histories each time it paints, scales both curves to its size and
 * turns the mouse's height into the threshold. The editor around it makes one slider per
 * parameter, found by parameter index, and points the filter chart at this processor's own
 * parameters. Its layout runs from left to right, each part placed from the bounds of the one
 * before, so the order of the steps in resized matters.
 */
#include "effects/RodUdiUI.h"

#include "effects/AutoFilterUI.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
// Thickness in pixels of the narrow sliders and of the mode button.
constexpr int strip = 15;

/** A radial gradient from inner at centre to outer at edge (moved a pixel off a centre it equals). */
juce::ColourGradient radial (juce::Colour inner, juce::Point<float> centre, juce::Colour outer,
                             juce::Point<float> edge)
{
    // Equal points would give the gradient a radius of zero.
    if (edge == centre)
        edge.x += 1.0f;
    return juce::ColourGradient (inner, centre, outer, edge, true);
}

/** Maps path's bounds onto the area x0 .. x0 + w, y0 .. y0 + h. */
void fit (juce::Path& path, float x0, float w, float y0, float h)
{
    const auto b = path.getBounds();
    // The lower limit keeps a flat or empty path from dividing by zero.
    const float sx = w / juce::jmax (1.0e-6f, b.getWidth()), sy = h / juce::jmax (1.0e-6f, b.getHeight());
    path.applyTransform (
        juce::AffineTransform::translation (-b.getX(), -b.getY()).scaled (sx, sy).translated (x0, y0));
}
} // namespace

EnvGraphWithThreshold::EnvGraphWithThreshold (EnvFollowerProcessor* f, MidiParam* t)
    : follower (f), threshold (t)
{
    // Both histories are filled to full length at once, because readQueues and paint wrap their
    // indices by that length and never check for a shorter array.
    levelHistory.insertMultiple (0, 0.0f, historyLength);
    envelopeHistory.insertMultiple (0, 0.0f, historyLength);
    startTimer (timerPeriodMs);
}

EnvGraphWithThreshold::~EnvGraphWithThreshold()
{
    stopTimer();
    // Closes a drag that is still going on when the graph is deleted, so that each begun gesture
    // gets its end.
    if (gestureOpen && threshold != nullptr)
        threshold->endGesture();
}

void EnvGraphWithThreshold::readQueues()
{
    if (follower == nullptr)
        return;
    const int n = levelHistory.size();
    // Each write index moves on by the number of values taken and wraps, so it then points at the
    // oldest entry. With a length of 200, an index of 190 and 25 new values, it becomes 215 % 200
    // = 15.
    if (follower->levelQueue.getNumReady() > 0)
        levelWriteIndex =
            (levelWriteIndex + follower->levelQueue.writeToArray (&levelHistory, levelWriteIndex)) % n;
    if (follower->envelopeQueue.getNumReady() > 0)
        envelopeWriteIndex = (envelopeWriteIndex +
                              follower->envelopeQueue.writeToArray (&envelopeHistory, envelopeWriteIndex)) %
                             n;
}

void EnvGraphWithThreshold::setThreshold (const juce::MouseEvent& e)
{
    if (threshold == nullptr || getHeight() <= 0)
        return;
    const float y = (float)e.getPosition().y;
    // The top edge is 1 and the bottom edge 0: at a height of 160, y = 40 gives 0.75. The limit is
    // needed because a drag can leave the component.
    threshold->updateValue (juce::jlimit (0.0f, 1.0f, 1.0f - y / (float)getHeight()), true, 0.0);
}

void EnvGraphWithThreshold::mouseDown (const juce::MouseEvent& e)
{
    // A second press during a drag must not open a second gesture, as mouseUp ends just one.
    if (threshold != nullptr && !gestureOpen)
    {
        gestureOpen = true;
        threshold->beginGesture();
    }
    // Follows beginGesture, so that the first change already belongs to the gesture.
    setThreshold (e);
}

void EnvGraphWithThreshold::mouseDrag (const juce::MouseEvent& e)
{
    setThreshold (e);
}

void EnvGraphWithThreshold::mouseUp (const juce::MouseEvent&)
{
    if (gestureOpen && threshold != nullptr)
        threshold->endGesture();
    gestureOpen = false;
}

void EnvGraphWithThreshold::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto dark = findColour (StyleSheet::darkColourId);
    g.fillAll (dark);
    readQueues();

    const int N = levelHistory.size();
    const float thresholdDb = threshold != nullptr ? threshold->getPlainValue() : 0.0f;
    // The bottom of the level plot follows the threshold downwards but stops at -100 dB.
    const float floorDb = juce::jlimit (-100.0f, 0.0f, thresholdDb - floorBelowThreshold);

    juce::Path level, envelope;
    // The lone point at 0 extends the path's bounds to 0 dB. fit therefore scales by the range
    // from 0 dB to the floor and not by the loudest value in the history; the envelope gets the
    // same treatment with 0 and 1.
    level.startNewSubPath (0.0f, 0.0f);
    level.startNewSubPath (0.0f, -floorDb);
    envelope.startNewSubPath (0.0f, 0.0f);
    envelope.startNewSubPath (0.0f, 1.0f);
    for (int i = 0; i < N; ++i)
    {
        // Starting at the write index reads the ring from oldest to newest, so time runs from left
        // to right.
        const int k = (levelWriteIndex + i) % historyLength;
        // A value that is not finite is drawn at the floor (level) or at rest (envelope).
        const float l = levelHistory[k], e = envelopeHistory[(envelopeWriteIndex + i) % historyLength];
        // Decibels are negated because y grows downwards: -20 dB is drawn at 20, above -60 dB at
        // 60. With a floor of -80, a level of -95 is drawn at 80.
        level.lineTo ((float)i, -(std::isfinite (l) ? juce::jmax (l, floorDb) : floorDb));
        envelope.lineTo ((float)i, std::isfinite (e) ? e : 0.0f);
    }
    level.lineTo ((float)(N - 1), -floorDb);
    level.closeSubPath();
    envelope.lineTo ((float)(N - 1), 1.0f);
    // The level path is at least as tall as the floor is deep, so this leaves only when the floor
    // is practically 0 dB and there is nothing to scale.
    if (level.getBounds().getHeight() < 0.01f || envelope.getBounds().getHeight() < 0.01f)
        return;

    // At a height of 166, third is 55 and twoThirds 110: the envelope covers 8 to 63 and the level
    // 55 to 157, so they overlap by 8 pixels.
    const int third = H / 3, twoThirds = 2 * H / 3;
    const auto fw = (float)W, fh = (float)H;
    fit (level, 4.0f, fw - 8.0f, (float)third, (float)(twoThirds - 8));
    fit (envelope, 4.0f, fw - 8.0f, 8.0f, (float)third);

    // The threshold's slider position, 0 to 1, shifts the hue and moves the gradient centres, so
    // the colours change as it is dragged.
    const float p = threshold != nullptr ? threshold->convertTo0to1 (thresholdDb) : 0.0f;
    const auto highlight = findColour (StyleSheet::highlightColourId);
    const auto c1 = highlight.withMultipliedBrightness (1.3f).withRotatedHue (0.2f * p);
    const auto c2 = c1.withSaturation (0.2f).withBrightness (0.3f);

    g.setGradientFill (radial (c2, {p * (float)(W / 3), (1.0f - p) * (float)third}, dark, {0.0f, fh}));
    g.fillAll();

    if (!g.getClipBounds().isEmpty())
    {
        g.setGradientFill (radial (c1, {p * fw, 2.0f * p * (float)third},
                                   findColour (StyleSheet::lightColourId).withMultipliedBrightness (0.3f),
                                   {0.0f, fh}));
        g.fillPath (level);
        g.setColour (findColour (StyleSheet::textColourId).withBrightness (0.4f));
        g.strokePath (level,
                      juce::PathStrokeType (0.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    const auto c4 = highlight.withSaturation (0.7f);
    auto line = radial (c4, {fw / 2.0f, p * fh / 2.0f},
                        c4.withMultipliedBrightness (0.4f).withRotatedHue (0.06f), {0.0f, 0.0f});
    line.addColour (0.6, c4.withRotatedHue (0.2f).withMultipliedBrightness (0.7f));
    g.setGradientFill (line);
    g.strokePath (envelope,
                  juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    g.setColour (juce::Colours::lightgrey.withAlpha ((juce::uint8)0xc4));
    // The floor is the divisor here, so a floor of 0 dB draws no line.
    if (W > 0 && floorDb != 0.0f)
        g.fillRect (0, (int)((float)third + (float)twoThirds * thresholdDb / floorDb), W, 1);

    // Painted last so that they lie over the curves.
    paintBevel (g, this, StyleSheet::lightColourId);
    paintShine (g, this);
}

//==============================================================================
RodUdiUI::RodUdiUI (RodUdiProcessor* p)
    : envelopeGraph (&p->follower, p->getControlParameter (RodUdiProcessor::thresholdIndex)),
      modeButton (p->getControlParameter (RodUdiProcessor::modeIndex)), processor (p)
{
    filterChart = std::make_unique<BrickWallChart> (&processor->filter);
    addAndMakeVisible (*filterChart);
    filterChart->showIconsExceptWhileDragging();

    addAndMakeVisible (envelopeGraph);
    addAndMakeVisible (modeButton);
    modeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);
    modeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::blue);
    modeButton.setTooltip (
        "Mode\nCause the envelope to track constantly, or trigger full ADSR on crossing threshold");

    adsrGraph = std::make_unique<ADSR_GenGraph> (&processor->follower.generator);
    addAndMakeVisible (*adsrGraph);

    lfoGraph = AutoFilterUI::makeLfoView (processor->filter);
    addAndMakeVisible (*lfoGraph);

    // Slider and parameter indices agree only while no parameter is null, as a null one would be
    // skipped and shift the rest.
    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));

    // lfoPhaseIndex is the last index, so this one test covers each slider used below.
    if (sliders.size() > RodUdiProcessor::lfoPhaseIndex)
    {
        for (int i = RodUdiProcessor::mixModIndex; i <= RodUdiProcessor::lfoAmpModIndex; ++i)
            slider (i).forceKnob = true;
        const char* const stageNames[] = {"A", "D", "S", "R"};
        for (int k = 0; k < 4; ++k)
        {
            // Relies on attack, decay, sustain and release being neighbours in ParameterIndex.
            slider (RodUdiProcessor::attackIndex + k).setName (stageNames[k]);
            slider (RodUdiProcessor::attackIndex + k).showLabels();
        }
    }

    // The chart works on the exposed "Base" and resonance parameters of this processor.
    filterChart->frequencyParam = processor->getControlParameter (RodUdiProcessor::baseIndex);
    filterChart->resonanceParam = processor->getControlParameter (RodUdiProcessor::resIndex);

    // Sends the present mode once, so that listeners attached by now start from it without waiting
    // for a change.
    if (auto* mode = processor->getControlParameter (RodUdiProcessor::modeIndex))
        mode->sendValueChangedMessageToListeners (mode->getValue());

    // Comes last because setSize calls resized, which uses the charts and sliders made above.
    setSize (400, 250);
}

RodUdiUI::~RodUdiUI() = default;

void RodUdiUI::resized()
{
    ColorShiftingComponent::resized();
    // With fewer sliders the indices below would run past the end, so nothing is placed.
    if (sliders.size() <= RodUdiProcessor::lfoPhaseIndex)
        return;
    using P = RodUdiProcessor;
    const int W = getWidth(), H = getHeight();
    const double fH = H;

    // At 400 x 250 this is x = 15, 133 wide and 166 high; the strip to its left holds the
    // threshold slider.
    envelopeGraph.setBounds (strip, 0, W / 3, 2 * H / 3);
    const auto G = envelopeGraph.getBounds();
    slider (P::thresholdIndex).setBounds (0, G.getY(), strip, G.getHeight());
    // The five depth knobs share the full height, 50 pixels each at a height of 250.
    for (int k = 0; k < 5; ++k)
        slider (P::mixModIndex + k).setBounds (G.getRight() + 4, k * (H / 5), W / 6, H / 5);

    modeButton.setBounds (0, G.getBottom() + 4, G.getWidth() + strip, strip);
    modeButton.toFront (false);
    const int t = modeButton.getBottom();
    // Leaves one strip below for the four stage sliders: at 250 high, t is 185, the graph gets 50
    // pixels and the sliders start at 235.
    adsrGraph->setBounds (0, t, G.getRight(), (int)(fH - strip - t));
    const auto A = adsrGraph->getBounds();
    const double q = A.getWidth() * 0.25;
    for (int k = 0; k < 4; ++k)
        slider (P::attackIndex + k).setBounds ((int)(k * q), A.getBottom(), (int)q, strip);

    const auto& s10 = slider (P::freqModIndex);
    auto& res = slider (P::resIndex);
    res.setBounds (s10.getRight() + 4, 0, strip, 2 * H / 3 - strip);
    const int r = res.getRight();
    // The width left after the mix strip and a gap of 4: 400 - 237 - 15 - 4 = 144.
    filterChart->setBounds (r, 0, W - r - strip - 4, 2 * H / 3 - strip);
    const auto C = filterChart->getBounds();
    auto& base = slider (P::baseIndex);
    base.setBounds (C.getX(), C.getBottom(), C.getWidth(), strip);

    const int u = base.getBottom() + 4;
    // The 30 pixels kept free are two strips: the LFO's frequency, then skew and phase side by
    // side.
    lfoGraph->setBounds (r, u, C.getWidth(), H - u - 30);
    const auto L = lfoGraph->getBounds();
    slider (P::lfoFreqIndex).setBounds (L.getX(), L.getBottom(), L.getWidth(), strip);
    slider (P::lfoAmpIndex).setBounds (L.getX() - strip, L.getY(), strip, L.getHeight());
    slider (P::lfoWarpIndex).setBounds (L.getX(), L.getBottom() + strip, L.getWidth() / 2, strip);
    slider (P::lfoPhaseIndex)
        .setBounds (L.getX() + L.getWidth() / 2, L.getBottom() + strip, L.getWidth() / 2, strip);
    slider (P::mixIndex).setBounds (W - strip, 0, strip, H);
}
