/*
 * Builds the mixer for the two decks of a turntable manager, with the crossfader lying over a
 * graph of its fade curves. The widgets are bound directly to parameters of the manager and the
 * decks, so the panel keeps no mixing state of its own. A deck may be null at construction; its
 * meter, pan and mute are then not created, and later steps skip them. The graph listens to the
 * three crossfade parameters, reads them at each paint and writes curve and offset when dragged.
 */
#include "panels/TTMixer.h"

#include "turntable/TurntableManager.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
/** Makes the plain value 0 the default of p's default set, so that a double click returns
    the control to it. */
void centreDefault (MidiParam& p)
{
    auto* value = p.getParamObject();
    if (value == nullptr)
        return;
    const auto& range = value->getActiveSet().currentRange;
    if (range.end <= range.start)
        return;
    // getDefaultSet returns a const reference, so the writable set is found by comparing
    // addresses; without a match nothing changes. For a range of -1 to 1 the stored default is 1 /
    // 2 = 0.5.
    for (auto* set : {&value->pitchSet, &value->unqSet, &value->beatSet})
        if (set == &value->getDefaultSet())
            set->defaultValue = (0.0f - range.start) / (range.end - range.start);
}

constexpr float curveHueTurn = 0.3f, curveSaturation = 1.7f, curveFillAlpha = 0.2f;
// Both are fractions of the graph's width.
constexpr float bandHalfWidth = 0.1f, bandEdge = 0.01f;
constexpr juce::uint8 bandAlpha = 0x99;
} // namespace

//==============================================================================
CrossfaderCurveGraph::CrossfaderCurveGraph (TurntableManager* m)
    : manager (m), crossfade (m->parameter (TurntableManager::crossfadeIndex)),
      curve (m->parameter (TurntableManager::crossfadeCurveIndex)),
      offset (m->parameter (TurntableManager::crossfadeOffsetIndex))
{
    for (auto* p : {&crossfade, &curve, &offset})
        p->addChangeListener (this);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

CrossfaderCurveGraph::~CrossfaderCurveGraph()
{
    // These are references to the manager's own parameters, so the manager has to outlive the
    // graph.
    for (auto* p : {&crossfade, &curve, &offset})
        p->removeChangeListener (this);
}

// Gives 0 until the fader has travelled past the offset, then rises linearly to 1 at the far side;
// deck 1 counts from the right edge. With w = 200 and an offset of 50, deck 0 gets 0 at x = 50 and
// 75 / 150 = 0.5 at x = 125. For x within the width the divisor is above zero, because the
// division is reached only when w exceeds the offset.
float CrossfaderCurveGraph::fadeBase (int deckIndex, float x, float w, float offsetPixels) noexcept
{
    const float travelled = deckIndex == 0 ? x : w - x;
    return travelled > offsetPixels ? (travelled - offsetPixels) / (w - offsetPixels) : 0.0f;
}

void CrossfaderCurveGraph::mouseDrag (const juce::MouseEvent& e)
{
    // Distances count from the point of the press and without sign, so up and down act alike, and
    // so do left and right. The dead zone lets a mostly horizontal drag leave the curve alone.
    const int dy = juce::roundToInt (std::abs (e.position.y - e.mouseDownPosition.y));
    if (dy >= curveDeadZone)
        curve.setPlainValue (juce::jlimit (0.0f, maximumCurve, (float)dy / pixelsPerCurveUnit));
    const int dx = juce::roundToInt (std::abs (e.position.x - e.mouseDownPosition.x));
    // Has no dead zone: the offset follows every drag event, and a purely vertical drag passes 0.
    offset.setPlainValue (juce::jlimit (0.0f, maximumOffset, (float)dx / pixelsPerOffsetUnit));
    repaint();
}

void CrossfaderCurveGraph::paint (juce::Graphics& g)
{
    refreshColors();
    const float w = (float)getWidth(), h = (float)getHeight();
    const bool inverted = crossfade.isOrientationInverted();
    const float power = curve.getPlainValue();
    // The offset is a fraction of the width; fadeBase needs it in pixels, so 0.25 at 200 pixels
    // becomes 50.
    const float g0 = offset.getPlainValue() * w;

    const auto highlight = findColour (StyleSheet::highlightColourId);
    auto left = highlight.withRotatedHue (curveHueTurn).withMultipliedSaturation (curveSaturation);
    auto right = highlight.withRotatedHue (-curveHueTurn).withMultipliedSaturation (curveSaturation);
    // Inversion swaps the colours and leaves the paths as they are; the position band is mirrored
    // further down to match.
    if (inverted)
        std::swap (left, right);

    for (int deck = 0; deck < 2; ++deck)
    {
        juce::Path path;
        path.startNewSubPath (0.0f, deck == 0 ? 0.0f : h);
        // y grows downwards, so a base of 0 puts the deck at the top and 1 at the bottom. With h =
        // 80, power 2 and a base of 0.5 the point lies at 80 * 0.25 + 1 = 21.
        for (float x = 0.0f; x <= w; x += 2.0f)
            path.lineTo (x, h * std::pow (fadeBase (deck, x, w, g0), power) + 1.0f);
        const auto colour = deck == 0 ? left : right;
        g.setColour (colour);
        // Stroked before the path is closed, so that only the curve gets an outline. The corner
        // added next, bottom left for deck 0 and bottom right for deck 1, turns the path into the
        // area beneath the curve.
        g.strokePath (path, juce::PathStrokeType (1.0f));
        path.lineTo (deck == 0 ? 0.0f : w, h);
        path.closeSubPath();
        g.setColour (colour.withAlpha (
            (juce::uint8)juce::jmin (255, juce::roundToInt (curveFillAlpha * (float)colour.getAlpha()))));
        g.fillPath (path);
    }

    const auto& range = crossfade.getNormalisableRange();
    // The fader's position from 0 to 1, or the middle when the range is empty. On a range of -1 to
    // 1 the value 0.5 gives 0.75, and 0.25 when inverted.
    float q = range.end > range.start ? (crossfade.getPlainValue() - range.start) / (range.end - range.start)
                                      : 0.5f;
    if (inverted)
        q = 1.0f - q;
    const auto clear = juce::Colours::transparentBlack;
    juce::ColourGradient band (clear, 0.0f, 0.0f, clear, w, 0.0f, false);
    // Keeps the three stops strictly inside the gradient, whose ends are already set to clear. For
    // q = 0 they fall at 0.01, 0.01 and 0.1.
    const auto at = [] (float x) { return (double)juce::jlimit (bandEdge, 1.0f - bandEdge, x); };
    band.addColour (at (q - bandHalfWidth), clear);
    band.addColour (at (q), juce::Colours::white.withAlpha (bandAlpha));
    band.addColour (at (q + bandHalfWidth), clear);
    g.setGradientFill (band);
    g.fillAll();
}

//==============================================================================
TTMixer::TTMixer (TurntableManager* m) : DynamicControl ("Controls", nullptr), manager (m)
{
    jassert (manager != nullptr);
    auto* deckI = manager->decks[0];
    auto* deckII = manager->decks[1];

    crossfader = std::make_unique<BW_Slider> (&manager->parameter (TurntableManager::crossfadeIndex));
    if (deckI != nullptr)
        leftMeter = std::make_unique<AudioLevelIndicator> (&deckI->deckNode, "Volume Left", true, "Vol L");
    if (deckII != nullptr)
        rightMeter = std::make_unique<AudioLevelIndicator> (&deckII->deckNode, "Volume Right", true, "Vol R");
    if (deckI != nullptr)
        leftPan = std::make_unique<BW_Slider> (deckI->deckNode.pan.get());
    if (deckII != nullptr)
        rightPan = std::make_unique<BW_Slider> (deckII->deckNode.pan.get());
    if (deckI != nullptr)
        leftMute = std::make_unique<BW_Button> (deckI->deckNode.mute.get());
    if (deckII != nullptr)
        rightMute = std::make_unique<BW_Button> (deckII->deckNode.mute.get());

    setName ("Turntable Mixer");
    setComponentID ("ttMixer");
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    addKeyListener (this);

    // Limits drags of the corner to 200 to 600 pixels wide and 120 to 400 high. Bounds set
    // directly in code do not pass through it.
    sizeLimits.setSizeLimits (200, 120, 600, 400);
    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, &sizeLimits);
    resizeCorner->setWantsKeyboardFocus (false);
    addAndMakeVisible (*resizeCorner);

    for (auto* meter : {leftMeter.get(), rightMeter.get()})
        if (meter != nullptr)
            addAndMakeVisible (*meter);
    // Added before the crossfader, which overlaps it: later children lie on top and get the mouse
    // first.
    curveGraph = std::make_unique<CrossfaderCurveGraph> (manager);
    addAndMakeVisible (*curveGraph);
    addAndMakeVisible (*crossfader);
    if (crossfader->label != nullptr)
        crossfader->label->setVisible (false);
    crossfader->style = 0;
    crossfader->setTooltip ("Crossfade");
    for (auto* pan : {leftPan.get(), rightPan.get()})
        if (pan != nullptr)
        {
            addAndMakeVisible (*pan);
            centreDefault (*pan->param);
        }
    for (auto* mute : {leftMute.get(), rightMute.get()})
        if (mute != nullptr)
            addAndMakeVisible (*mute);

    // The cross points are the tail of the manager's parameter list, so a parameter appended after
    // them would get a button as well.
    for (int i = TurntableManager::firstCrossPointIndex; i < TurntableManager::numParameters; ++i)
    {
        auto& point = manager->parameter (i);
        point.midiMode = MidiParam::momentaryMode;
        auto* button = crossPointButtons.add (new BW_Button (&point));
        addAndMakeVisible (*button);
        button->setConnectedEdges (8);
    }
    // Has to follow the creation of the widgets, because resized reads the crossfader's width.
    setSize (initialWidth, initialHeight);
}

TTMixer::~TTMixer()
{
    removeKeyListener (this);
    crossPointButtons.clear();
    rightMute.reset();
    leftMute.reset();
    curveGraph.reset();
    rightPan.reset();
    leftPan.reset();
    rightMeter.reset();
    leftMeter.reset();
    crossfader.reset();
}

juce::String TTMixer::getTooltip()
{
    return "Turntable Mixer \nCrossfading and mixing for the turntables.";
}

DynamicControl* TTMixer::clone()
{
    // The copy is bound to the same manager, so both panels control the same decks; it starts at
    // the initial size, and the caller owns it.
    return new TTMixer (manager);
}

bool TTMixer::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The result tells JUCE whether the key is consumed: a removal key stops here, and others
    // travel on.
    return isRemovalKey (key);
}

void TTMixer::paint (juce::Graphics& g)
{
    refreshColors();
    paintShadedPanel (g, *this, panelLayer);
}

void TTMixer::resized()
{
    DynamicControl::resized();
    const int w = getWidth(), h = getHeight();
    const int d = w / 7, k = (2 * d) / 3;
    const auto place = [] (juce::Component* c, int x, int y, int width, int height)
    {
        // Narrow or low panels make some of the computed sizes negative; they become 0 here.
        if (c != nullptr)
            c->setBounds (x, y, juce::jmax (0, width), juce::jmax (0, height));
    };

    const juce::Rectangle<int> leftBounds (5, h / 8, 35, (7 * h) / 8);
    const juce::Rectangle<int> rightBounds (w - 40, h / 8, 35, (7 * h) / 8);
    place (leftMeter.get(), leftBounds.getX(), leftBounds.getY(), leftBounds.getWidth(),
           leftBounds.getHeight());
    place (rightMeter.get(), rightBounds.getX(), rightBounds.getY(), rightBounds.getWidth(),
           rightBounds.getHeight());
    // The pan knobs end above the row of cue-point buttons; the right one keeps its right edge.
    const int pointY = (2 * h) / 3 - crossPointSize;
    const int pan = juce::jmin (d, pointY - 15);
    place (leftPan.get(), leftBounds.getRight(), 15, pan, pan);
    // With full-sized pan knobs the mutes mirror each other. At w = 420, d is 60 and k is 40: the
    // left knob ends at 100 and its mute starts at 105, while the right mute ends at 315 and its
    // knob starts at 320.
    place (leftMute.get(), w / 84 + leftBounds.getRight() + d, 20, k, k);
    place (rightPan.get(), rightBounds.getX() - pan, 15, pan, pan);
    place (rightMute.get(), rightBounds.getX() - d - (9 * d) / 12, 20, k, k);

    const int innerX = leftBounds.getRight() + 5;
    const int innerWidth = rightBounds.getX() - leftBounds.getRight() - 10;
    place (curveGraph.get(), innerX, (2 * h) / 3, innerWidth, h / 3 - 7);
    // Starts 12 pixels below the graph's top and is 12 shorter, so both end on the same line.
    place (crossfader.get(), innerX, (2 * h) / 3 + 12, innerWidth, h / 3 - 19);

    // Left, centre and right over the crossfader, whose width is read back and so must be set
    // first. There has to be an entry for each cross-point button, since the loop below indexes
    // this array by button.
    const int pointXs[] = {innerX, innerX + crossfader->getWidth() / 2 - crossPointSize / 2,
                           innerX + crossfader->getWidth() - crossPointSize};
    for (int i = 0; i < crossPointButtons.size(); ++i)
        place (crossPointButtons[i], pointXs[i], pointY, crossPointSize, crossPointSize);
}
