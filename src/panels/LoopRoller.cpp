/*
 * Lays out the loop and speed widgets of either a sample player or a deck, and implements the loop
 * row, speed bar and phase display among them. The two public constructors choose the parameters
 * to bind, and the shared constructor and addWidgets do the rest. Input in the loop row is written
 * to the parameters, and its painting reads them back, so the row, the length slider and the roll
 * button stay views of the same values. The speed bar and phase display instead draw from live
 * deck values.
 */
#include "panels/LoopRoller.h"

#include "sampler/SamplePlayer.h"
#include "turntable/Turntable.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
/** True when two values are the same but for the rounding of a skewed range's round trip
    (0.5 is stored as 0.49999994). */
bool sameValue (float a, float b) noexcept
{
    // The tolerance is relative, so short and long loops are treated alike, and neighbouring
    // cells, a factor of two apart, can't be confused. The comparison includes equality so that 0
    // matches 0.
    return std::abs (a - b) <= 1.0e-4f * juce::jmax (std::abs (a), std::abs (b));
}

/** Sets p to the plain value x unless p is absent or already there. */
void setPlain (MidiParam* p, float x)
{
    // Dragging within one cell computes the same length at each mouse move; this test keeps those
    // moves from writing the parameter again.
    if (p != nullptr && !sameValue (p->getPlainValue(), x))
        p->setPlainValue (x);
}

/** Translucent colour of the hovered arrow strip and the untriggered active cell. */
constexpr juce::uint8 hoverAlpha = 0x4C;
constexpr float cellCorner = 6.0f;
} // namespace

//==============================================================================
TrackLoopControl::TrackLoopControl (MidiParam* length, MidiParam* trigger)
    : lengthParam (length), triggerParam (trigger)
{
    setOpaque (true);
    setRepaintsOnMouseActivity (true);
    // Either parameter may be null. Those given must outlive this control, since its destructor
    // calls them to unregister.
    for (auto* p : {lengthParam, triggerParam})
        if (p != nullptr)
            p->addChangeListener (this);
}

TrackLoopControl::~TrackLoopControl()
{
    for (auto* p : {lengthParam, triggerParam})
        if (p != nullptr)
            p->removeChangeListener (this);
}

TrackLoopControl::Cells TrackLoopControl::cellsFor (int w) noexcept
{
    // Takes as many whole cells as fit, up to maxCells, and then widens them to share the leftover
    // pixels, so the row fills the space between the arrows. A count of 0 comes with a width of 0,
    // so callers must check the count before dividing by the width.
    const int inner = juce::jmax (0, w - 2 * arrowWidth);
    const int count = juce::jmin (inner / cellPixels, maxCells);
    return {count, count > 0 ? (float)inner / (float)count : 0.0f};
}

juce::String TrackLoopControl::labelFor (float bars)
{
    static constexpr const char* names[] = {"1/64", "1/32", "1/16", "1/8", "1/4", "1/2",
                                            "1",    "2",    "4",    "8",   "16"};
    // The first name belongs to shortestLength and each later one to twice the length before.
    // Exact comparison works because doubling a float is exact; a length that matches no step gets
    // an empty label.
    float length = shortestLength;
    for (const auto* name : names)
    {
        if (bars == length)
            return name;
        length *= 2.0f;
    }
    return {};
}

float TrackLoopControl::cellLength (int k) const noexcept
{
    // Doubles the base once per cell: from a base of 0.25, cell 3 is 2 bars and cell -1 is 0.125.
    // Limiting k keeps a drag far outside the row from overflowing the result.
    return std::ldexp (baseLength, juce::jlimit (-64, 64, k));
}

int TrackLoopControl::cellAt (int x, bool clampToRow) const noexcept
{
    const auto cells = cellsFor (getWidth());
    // Needs at least one cell. A press exactly at w - arrowWidth still counts as inside the row
    // but gives the index cells.count, one past the end, which is what clamping corrects.
    const int k = (int)((float)(x - arrowWidth) / cells.width);
    return clampToRow ? juce::jlimit (0, cells.count - 1, k) : k;
}

float TrackLoopControl::limitedLength (int k) const noexcept
{
    // An unclamped index can ask for a length the parameter doesn't have, so it is held to the
    // parameter's range. Callers must have checked lengthParam.
    const auto& range = lengthParam->getNormalisableRange();
    return juce::jlimit (range.start, range.end, cellLength (k));
}

void TrackLoopControl::mouseDown (const juce::MouseEvent& e)
{
    const int x = e.getPosition().x, w = getWidth();
    const auto cells = cellsFor (w);
    // The arrows shift the row by one step and leave the parameters alone. With four cells from
    // 1/4 to 2, the left arrow gives 1/8 to 1 and the right one 1/2 to 4. Shifting stops once the
    // first cell is at shortestLength or the last at longestLength.
    if (x < arrowWidth)
    {
        if (baseLength > shortestLength)
            baseLength /= 2.0f;
    }
    else if (x > w - arrowWidth)
    {
        // The count, not c / d, which in floating point may fall one short.
        if (cellLength (juce::jmax (1, cells.count) - 1) < longestLength)
            baseLength *= 2.0f;
    }
    else if (cells.count > 0 && lengthParam != nullptr)
    {
        // A press in the row turns the trigger on, and it stays on until mouseUp. Drags in between
        // change the length alone, so the roll isn't retriggered from here.
        const float length = limitedLength (cellAt (x, true));
        setPlain (triggerParam, 1.0f);
        setPlain (lengthParam, length);
    }
    repaint();
}

void TrackLoopControl::mouseDrag (const juce::MouseEvent& e)
{
    if (cellsFor (getWidth()).count == 0 || lengthParam == nullptr)
        return;
    // The index is not clamped here, so dragging beyond the row reaches lengths that have no
    // visible cell.
    setPlain (lengthParam, limitedLength (cellAt (e.getPosition().x, false)));
    repaint();
}

void TrackLoopControl::mouseUp (const juce::MouseEvent&)
{
    setPlain (triggerParam, 0.0f);
    repaint();
}

void TrackLoopControl::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 30 || h < 30)
        return;
    const float fw = (float)w, fh = (float)h, midY = fh / 2.0f, arrow = (float)arrowWidth;

    g.fillAll (findColour (StyleSheet::baseColourId));
    const auto text = findColour (StyleSheet::textColourId);
    g.setColour (text);
    g.drawArrow ({arrow, midY, 0.0f, midY}, 0.0f, 10.0f, 10.0f);
    g.drawArrow ({fw - arrow, midY, fw, midY}, 0.0f, 10.0f, 10.0f);

    const bool over = isMouseOver();
    if (over)
    {
        g.setColour (text.withAlpha (hoverAlpha));
        const int mouseX = getMouseXYRelative().x;
        if (mouseX <= arrowWidth)
            g.fillRect (0, 0, arrowWidth, h);
        else if (mouseX > w - arrowWidth)
            g.fillRect (w - arrowWidth, 0, arrowWidth, h);
    }

    if (w > 49)
    {
        const auto cells = cellsFor (w);
        // Without a length parameter, -1 matches no cell, because the lengths shown are positive.
        const float active = lengthParam != nullptr ? lengthParam->getPlainValue() : -1.0f;
        const bool triggered = triggerParam != nullptr && triggerParam->getPlainValue() != 0.0f;
        const auto highlight = findColour (StyleSheet::highlightColourId);
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        for (int i = 0; i < cells.count; ++i)
        {
            const float t = cellLength (i);
            // Each cell's left edge is computed from its index, so fractions don't add up: at a
            // width of 40.5, cell 2 starts 81 pixels after the arrow, not 80.
            const int x = (int)(arrow + (float)i * cells.width), cw = (int)cells.width;
            const juce::Rectangle<float> cell ((float)x, 4.0f, (float)cw, fh - 8.0f);
            auto labelColour = text;
            // The active cell is filled while triggered or while the mouse is over the control,
            // and just outlined otherwise. Triggering also adds a bright rim and colours the
            // label.
            if (sameValue (t, active))
            {
                g.setColour (triggered ? highlight.withBrightness (0.1f) : text.withAlpha (hoverAlpha));
                if (triggered || over)
                    g.fillRoundedRectangle (cell, cellCorner);
                else
                    g.drawRoundedRectangle (cell, cellCorner, 1.0f);
                if (triggered)
                {
                    g.setColour (highlight.withBrightness (1.0f));
                    g.drawRoundedRectangle (cell, cellCorner, 1.0f);
                    labelColour = highlight;
                }
            }
            g.setColour (labelColour);
            g.drawFittedText (labelFor (t), x, 0, cw, h, juce::Justification::centred, 1, 1.0f);
        }
    }

    g.setColour (findColour (StyleSheet::accentColourId));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
PlaySpeedControl::PlaySpeedControl (MidiParam* playSpeed, Turntable* d) : BW_Slider (playSpeed), deck (d)
{
    startTimer (repaintMs);
}

float PlaySpeedControl::speedOffset (float speed) noexcept
{
    // Normal speed gives 0, and 1.5 gives 0.5. A NaN or infinite speed also gives 0, which keeps
    // it out of the integer conversion in barEnd.
    return std::isfinite (speed) ? juce::jlimit (-16.0f, 16.0f, speed - 1.0f) : 0.0f;
}

int PlaySpeedControl::barEnd (float e, int h) noexcept
{
    // An offset of 0 ends at the middle, and offsets of 1 and -1 end 10 pixels from the bottom and
    // top. At h = 200 an offset of 0.5 gives 100 + 45 = 145, so faster speeds grow downwards.
    return (int)((float)h / 2.0f + (float)(h - 20) * e / 2.0f);
}

juce::Colour PlaySpeedControl::barColour (float e)
{
    // Brightness rises by 0.1 per unit of offset, reaching its floor of 0.3 at -2 and its ceiling
    // of 1 at 5.
    return juce::Colours::violet.withRotatedHue (0.1f * e).withBrightness (
        juce::jlimit (0.3f, 1.0f, 0.5f + 0.1f * e));
}

void PlaySpeedControl::paint (juce::Graphics& g)
{
    if (deck != nullptr)
    {
        const auto* vo = deck->freqShift != nullptr ? deck->freqShift->getParamObject() : nullptr;
        // Without a value object the offset is -1, the same bar as for speed 0.
        const float e = vo != nullptr ? speedOffset (vo->value.load()) : -1.0f;
        const int w = getWidth(), h = getHeight();
        const float start = (float)h / 2.0f, end = (float)barEnd (e, h);
        // Skips a bar too short to see, whose gradient would have coinciding ends, and a width at
        // which the line thickness of w - 5 would not be positive.
        if (std::abs (end - start) >= 0.5f && w > 5)
        {
            const auto colour = barColour (e);
            g.setGradientFill (
                juce::ColourGradient (colour.withAlpha (0.0f), 0.0f, start, colour, 0.0f, end, false));
            g.drawLine ((float)w / 2.0f, start, (float)w / 2.0f, end, (float)(w - 5));
        }
    }
    // Painted last so that the slider's own drawing lies over the bar.
    BW_Slider::paint (g);
}

//==============================================================================
PhaseMonitor::PhaseMonitor (Turntable* d) : deck (d)
{
    setOpaque (true);
    startTimer (repaintMs);
}

PhaseMonitor::~PhaseMonitor()
{
    stopTimer();
}

float PhaseMonitor::shownPhase (float deckPhase, double beats, int beatsPerBar) noexcept
{
    // The result is where the bar ends as a fraction of the width; 0.5 is the centre, which paint
    // takes as no bar.
    if (!std::isfinite (deckPhase) || !std::isfinite (beats))
        return 0.5f;
    // A beat count of zero or less is read as 4. Negative positions leave a negative remainder,
    // which the limit below turns into 0.
    const double b = beatsPerBar > 0 ? beatsPerBar : 4;
    double master = juce::jlimit (0.0, 1.0, std::fmod (beats, b) / b);
    if (std::abs (master) < 1.0e-8)
        master = 0.0;
    const double phase = deckPhase;
    // This is how far the deck is ahead of the master, wrapped into one bar. At beat 5 of 4/4 the
    // master is at 0.25, so a deck phase of 0.5 gives 0.25 and one of 0.1 gives 0.85. Equal phases
    // give 1, which the next line maps to the centre like other differences within a hundredth of
    // a bar.
    const double p = master < phase ? phase - master : phase - master + 1.0;
    return p >= 0.01 && p <= 0.99 ? (float)p : 0.5f;
}

void PhaseMonitor::paint (juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const float fw = (float)w, fh = (float)h;
    g.fillAll (findColour (StyleSheet::surfaceColourId));

    float v = 0.5f;
    if (deck != nullptr)
    {
        const auto info = deck->transport->readPositionInfo();
        v = shownPhase (deck->barPhase.load(), info.ppqPosition, info.timeSigNumerator);
    }
    // The hue turn follows the monitor's centre position in its parent. The bar's end colour
    // scales it by the distance from the middle, so a longer bar shifts further.
    const float s = (fw / 2.0f + (float)getX()) / ColorShiftingComponent::pixelsPerHueTurn;
    const auto c1 = findColour (StyleSheet::textColourId).withBrightness (0.45f - 0.2f * (v - 0.5f));
    const auto c2 = c1.withRotatedHue (5.0f * s * (v - 0.5f));
    const auto c0 = c2.withMultipliedBrightness (0.5f);
    // The exact comparison is sound because shownPhase returns this very constant when there is
    // nothing to show.
    if (v != 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (c0, fw / 2.0f, 0.0f, c2, v * fw, 0.0f, false));
        g.drawLine (fw / 2.0f, fh / 2.0f, v * fw, fh / 2.0f, fh / 2.0f);
    }

    g.setColour (findColour (StyleSheet::lightColourId).withRotatedHue (s));
    if (h > 8)
        for (const int x : {w / 4, w / 2, (3 * w) / 4})
            g.fillRect (x, 4, 1, h - 8);
    paintBorder (g, this);
}

//==============================================================================
LoopRoller::Bindings LoopRoller::bindingsOf (SamplePlayer& p)
{
    // The braces fill Bindings by position, so the order must follow its fields. The player's
    // speed is bound here and again by the slider its constructor creates, so two widgets control
    // one value.
    return {p.parameter (SamplePlayer::speedIndex), p.parameter (SamplePlayer::sliceLengthIndex),
            p.parameter (SamplePlayer::sliceTriggerIndex), p.parameter (SamplePlayer::resyncIndex),
            p.parameter (SamplePlayer::syncLockIndex)};
}

LoopRoller::Bindings LoopRoller::bindingsOf (Turntable& d)
{
    return {d.parameter (Turntable::frictionIndex), d.parameter (Turntable::sliceLengthIndex),
            d.parameter (Turntable::sliceTriggerIndex), d.parameter (Turntable::syncTriggerIndex),
            d.parameter (Turntable::slipModeIndex)};
}

LoopRoller::LoopRoller (SamplePlayer* p, Turntable* d, Bindings b)
    : player (p), deck (d), smallSlider (&b.small), lengthSlider (&b.length), rollButton (&b.roll),
      syncButton (&b.sync), slipButton (&b.slip)
{
    setName ("Loop Roll");
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::none);
    // The panel itself lets clicks through to what lies behind it, while its children still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

// The player must not be null: it is dereferenced for the bindings before the body runs. The same
// holds for the deck below.
LoopRoller::LoopRoller (SamplePlayer* p) : LoopRoller (p, nullptr, bindingsOf (*p))
{
    setComponentID ("LoopRoll" + juce::String (p->index.load()));
    addWidgets (std::make_unique<BW_Slider> (&p->parameter (SamplePlayer::speedIndex)));
}

LoopRoller::LoopRoller (Turntable* d) : LoopRoller (nullptr, d, bindingsOf (*d))
{
    setComponentID ("LoopRoller");
    // Must exist before addWidgets, whose setSize triggers the layout that reserves room for it.
    phaseMonitor = std::make_unique<PhaseMonitor> (d);
    addAndMakeVisible (*phaseMonitor);
    addWidgets (std::make_unique<PlaySpeedControl> (&d->parameter (Turntable::playSpeedIndex), d));
}

LoopRoller::~LoopRoller()
{
    loopControl.reset();
    speedSlider.reset();
    phaseMonitor.reset();
}

void LoopRoller::addWidgets (std::unique_ptr<BW_Slider> speed)
{
    speedSlider = std::move (speed);
    speedSlider->style = 1;
    speedSlider->setName ("Speed");
    speedSlider->showLabels();
    addAndMakeVisible (*speedSlider);
    addAndMakeVisible (smallSlider);

    // Works on the same parameters as the length slider and roll button, so pressing a cell moves
    // both.
    loopControl = std::make_unique<TrackLoopControl> (lengthSlider.param, rollButton.param);
    addAndMakeVisible (*loopControl);

    addChildComponent (syncButton);
    syncButton.setName ("sync");
    syncButton.setTooltip ("Sync\nResync this turntables pitch, tempo and position");
    syncButton.setColour (juce::TextButton::textColourOnId, juce::Colours::goldenrod);
    // In JUCE's flags 2 is the right edge and 1 the left, so this button's right side joins the
    // slip button's left.
    syncButton.setConnectedEdges (2);
    addChildComponent (slipButton);
    slipButton.setTooltip (
        "Slip Mode\nAutomatically resync this turntable whenever not scratching or looping");
    slipButton.setConnectedEdges (1);

    lengthSlider.setName ("length");
    lengthSlider.showLabels();
    addAndMakeVisible (lengthSlider);
    addAndMakeVisible (rollButton);
    rollButton.setShortText ("Roll");
    // Has to come last, because it triggers resized, which uses loopControl and speedSlider
    // unchecked.
    setSize (initialWidth, initialHeight);
}

juce::String LoopRoller::getTooltip()
{
    return "Loop Controls \nControl loops rolls, and play speed";
}

void LoopRoller::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 300 by 100 with a phase monitor, the monitor takes y 0 to 14 and the loop row y 16 to 71,
    // both 255 wide. The length slider and roll button sit at y 73 to 98, and the speed slider
    // fills x 260 to 300. Without a monitor the loop row keeps its height but starts at 0.
    const int rowWidth = juce::jmax (0, w - 45);
    int top = 0;
    if (phaseMonitor != nullptr)
    {
        phaseMonitor->setBounds (0, 0, rowWidth, 14);
        top = phaseMonitor->getHeight() + 2;
    }
    loopControl->setBounds (0, top, rowWidth, juce::jmax (0, h - 45));
    lengthSlider.setBounds (0, h - 27, w / 4, 25);
    rollButton.setBounds (lengthSlider.getRight() + 2, h - 27, 25, 25);
    speedSlider->setBounds (w - 40, 0, 40, h);
    smallSlider.setBounds (speedSlider->getX() - 65, h - 25, 60, 20);
    // In a narrow panel this slider overlaps its neighbours: at width 120 it covers x 15 to 75
    // while the length slider covers 0 to 30. Raising it keeps it reachable, and false leaves the
    // keyboard focus where it is.
    smallSlider.toFront (false);
    // Each layout hides these two again, so code that shows them must do so after resizing.
    syncButton.setVisible (false);
    slipButton.setVisible (false);
}
